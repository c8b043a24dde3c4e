#pragma once

#include "VideoPaneTypes.h"

#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

class CPlayWndInfo;
class CVideoPane;
class QAction;
class QGridLayout;

// The centre of the live page: one live grid of 64 panes, each bound for the whole run to its live
// pane record, and what the operator does on the grid turned into live-view work (pane buttons, the
// pane menu, mouse PTZ, rectangle, region zoom, pane exchange) plus the reconnect pass that reopens
// panes whose device came back. Keeps no state of its own besides the reconnect timer; every pane's
// state lives in its record. GUI thread only.
class CDisplayWidget : public QWidget {
    Q_OBJECT
public:
    // The parent is the main window, which hears the grid's pane activation and volume changes.
    explicit CDisplayWidget(QWidget* parent = nullptr);
    ~CDisplayWidget() override;

    CVideoPane* Grid() const { return m_grid; }
    bool ReconnectTimerRunning() const { return m_reconnectTimer.isActive(); }

    // The grid's volume control shows the value.
    void SetVoiceValue(int volume);
    // The file name of a snapshot of the pane, with bmp set for BMP; empty when the pane shows no
    // live video or its device is unknown.
    QString MakeCaptureFileName(int pane, bool* bmp);

public slots:
    // The grid shows that many panes; the pane count of the run-time store follows.
    void setPageNum(int count);
    // The operator chose a layout in the grid's own toolbar: only the pane count follows.
    void onWndNumberChanged(int count);
    void slot_setActiveWnd(int pane);
    void slot_OnWndBtnClicked(int pane, Btn_type_EX button);
    void slot_resetWnd(int pane);
    // One reconnect pass over the panes waiting for their device.
    void slot_TimerOut();
    // Starts the reconnect timer unless it runs.
    void slot_startReconnectTimer();
    void slot_SetWndBtnState(int pane, Btn_type_EX button, int state);
    // Grid kind 0 is this grid; other kinds belong to the alarm video dialog.
    void slot_SetMessage(int pane, int kind, QString text);
    void slot_SetNote(int pane, int kind, QString text);
    void slot_SetPictureGone(int pane, int kind, QString text);
    void slot_SetWindTitle(int pane, int kind, QString text);
    void slot_OnRBtnWnd(int pane);
    void slot_OnMenuTriggered(QAction* action);
    void slot_OnPTZSend(int pane, int direction, int action);
    void slot_RectanglePoint(int pane, QPoint first, QPoint second);
    void slot_ExchangeDisplay(int source, int target);
    void slot_RealRange(int pane, QPoint first, QPoint second);
    void slot_DbClickWnd(int pane);
    // The toolbar from a record (null: disabled), and the pane's listen and record buttons; the pane's
    // message is cleared unless the pane waits for its channel to come back.
    void refreshWndStatus(CPlayWndInfo* record);

private:
    // The operator acted on the pane (a button, its menu): its message has been read and goes, unless
    // the pane waits for its channel to come back.
    void TakeMessageSeen(int pane);
    // Listening on one pane at a time (the listen button).
    void ToggleListen(int pane);
    // Asks before a recording pane is closed; true to go on.
    bool ConfirmCloseRecording(int pane);
    // The prompt of a recording that could not start (-1 or -2); nothing for other results.
    static void ShowRecordResult(int result);
    // The pane's mouse mode, in the grid and in the record.
    void SetMouseFunction(int pane, int mode);
    // The region zoom (170) of a pane; posts nothing unless it shows live video.
    void PostZoom(int pane, QPoint first, QPoint second);
    // The rectangle (169) or zoom (170) of a live pane, with the enable flag of 170.
    void PostPaneRegion(int code, int pane, QPoint first, QPoint second, int enable);

    CVideoPane* m_grid = nullptr;
    QGridLayout* m_layout = nullptr;
    QTimer m_reconnectTimer;
};
