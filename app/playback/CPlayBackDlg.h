#pragma once

#include "CommandMessage.h"
#include "IPlaybackPage.h"

#include <QRect>
#include <QString>
#include <QWidget>

class CPlaybackHandle;
class CVideoPane;

// The playback page as far as the main window and the command bus need it, until the page itself is
// built: a frameless page with the playback grid of nine panes (bound to the playback pane records)
// that the main window lays over itself. It installs itself in the playback facade, hands the
// answers to 403 and 404 and the progress events to the facade, reports download states and idle
// panes as signals, and shows the active pane's day timeline in the grid's time bar.
class CPlayBackDlg : public QWidget, public IPlaybackPage {
    Q_OBJECT
public:
    // Null facade: the program's.
    explicit CPlayBackDlg(QWidget* parent = nullptr, CPlaybackHandle* facade = nullptr);
    ~CPlayBackDlg() override;

    CVideoPane* Grid() const { return m_grid; }

    // Lays the page over the main window's geometry (full screen when fullScreen) and shows it.
    void ShowOnGeometry(const QRect& geometry, bool fullScreen);
    // The page's own maximise button follows the main window's.
    void SetMaxButtonChecked(bool checked);
    bool MaxButtonChecked() const { return m_maxChecked; }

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
    // Back to a page of the main window by number (0 monitor ... 5 system).
    void sig_changeMainPage(int page);
    // Full-screen mode of the main window on or off.
    void sig_SetMainFullScreen(bool on);

public slots:
    void slot_onActiveWnd(int pane);
    // Device changes of the main window; the page lists no devices yet, so nothing changes.
    void slot_UpDateDevice(long deviceId);
    void slot_InsertDev(long deviceId, int flag);
    void slot_DelGroupDev(long deviceId, long groupId, int kind);

private:
    CPlaybackHandle* const m_facade;
    CVideoPane* m_grid;
    bool m_maxChecked = false;
};
