#pragma once

#include "CommandMessage.h"
#include "IPlaybackPage.h"

#include <QString>
#include <QWidget>

class CPlaybackHandle;
class CVideoPane;

// The playback page as far as the command bus needs it, until the page itself is built: it installs
// itself in the playback facade, hands the answers to 403 and 404 and the progress events to the
// facade, reports download states and idle panes as signals, and shows the active pane's day
// timeline in the playback grid's time bar.
class CPlayBackDlg : public QWidget, public IPlaybackPage {
    Q_OBJECT
public:
    // Null facade: the program's.
    explicit CPlayBackDlg(QWidget* parent = nullptr, CPlaybackHandle* facade = nullptr);
    ~CPlayBackDlg() override;

    // The playback grid whose time bar shows the active pane's records (null: none).
    void SetGrid(CVideoPane* grid) { m_grid = grid; }

    // The answers of 402-406 and 408 with their kept requests, on the dispatcher's thread. 0.
    int OnResponse(const CommandMessage& request, const CommandMessage& response);
    // Playback events (7), on the dispatcher's thread. 0.
    int OnEvent(const CommandMessage& event);

    void EmitFlushDownLoadStatus(int sessionId, int state, const QString& text) override;
    void EmitResetWndBtnStatus(int pane) override;

signals:
    void sig_FlushDownLoadStatus(int sessionId, int state, QString text);
    void sig_ResetWndBtnStatus(int pane);
    // A playback's or download's progress as event 7 tells it (type 3: position, or 0-10000 of a
    // download), for what the page shows of it.
    void sig_PlaybackProgress(int sessionId, int type, int value);

public slots:
    void slot_onActiveWnd(int pane);

private:
    CPlaybackHandle* const m_facade;
    CVideoPane* m_grid = nullptr;
};
