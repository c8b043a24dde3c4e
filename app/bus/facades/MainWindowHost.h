#pragma once

#include "CommandMessage.h"
#include "PendingLinkage.h"

#include <QString>

class CPlayWndInfo;

// The main window as the bus's facades see it: they post through it and reach the widgets only
// through these calls, which the main window turns into queued signals. The main window installs
// itself while it exists; without one, requests still go to the bus and the other calls do
// nothing. Callable from any thread; a caller holds no lock of its own while calling.
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;

    // The installed host, or the default one (never null).
    static MainWindowHost* Get();
    // Makes host the program's (null: back to the default); the caller keeps it alive meanwhile.
    static void Install(MainWindowHost* host);
    // Registers a request (kind 0: new id written into message, kept copy) and hands the message
    // to the router. Always 0.
    static int PostToBus(CommandMessage* message);

    // Posts one message of a facade; the main window posts it to the bus.
    virtual int Post(CommandMessage* message) { return PostToBus(message); }

    // --- panes of the live (grid 0) and alarm-video (grid 1) grids ---
    virtual void ResetWnd(int /*pane*/, int /*grid*/) {}
    virtual void SetWndTitle(int /*pane*/, int /*grid*/, const QString& /*text*/) {}
    virtual void SetWndMessage(int /*pane*/, int /*grid*/, const QString& /*text*/) {}
    // The note over a playing pane's picture (its pictures come late); empty: none.
    virtual void SetWndNote(int /*pane*/, int /*grid*/, const QString& /*text*/) {}
    // The pane's pictures no longer come: its last picture and note go at once, and text is its message,
    // never shown over a picture that comes later.
    virtual void SetWndPictureGone(int /*pane*/, int /*grid*/, const QString& /*text*/) {}
    // Button state of a live pane (button 1 record, 4 audio).
    virtual void SetWndBtnState(int /*pane*/, int /*button*/, int /*state*/) {}
    // Refreshes the buttons of a live pane from its record.
    virtual void RefreshWndBtnStatus(CPlayWndInfo* /*record*/) {}
    virtual void FreshRtMonitor(int /*pane*/) {}
    virtual void SetActiveWnd(int /*pane*/) {}
    // The live grid's mouse mode of a pane (0 normal); never waits for the GUI thread.
    virtual void SetLiveFunctionParam(int /*pane*/, int /*mode*/) {}
    virtual void StartReconnectTimer() {}

    // --- alarm video and e-map ---
    virtual bool HasAlarmVideoDlg() { return false; }
    virtual void ShowAlarmVideoDlg() {}
    virtual void ShowAlarmLink(PendingLinkage /*linkage*/) {}
    virtual void OpenAlarmVideo(int /*deviceId*/, int /*channel*/, int /*value*/, int /*pane*/, bool /*capture*/,
                                const QString& /*text*/, int /*reason*/) {}
    virtual void ShowEmapRequest() {}
    virtual void EmitEmapAlarm(int /*deviceId*/, int /*channel*/, int /*flag*/, int /*state*/) {}
    virtual void EmitDeviceAlarmsCleared(int /*deviceId*/, int /*alarmInputs*/) {}

    // --- notices, pages and the device tree ---
    virtual void InsertAlarmInfo(CommandMessage /*entry*/) {}
    virtual void InsertOperateInfo(CommandMessage /*entry*/) {}
    virtual void InsertDeviceToPlaybackDlg(int /*deviceId*/, int /*flag*/) {}
    virtual void DelGroupDevFromPlaybackDlg(int /*deviceId*/, int /*groupId*/, int /*kind*/) {}
    virtual void NotifyDeviceUpdated(int /*deviceId*/) {}
    virtual void OnDeviceLogined(int /*deviceId*/) {}
    virtual void CreateDevChannelItem(void* /*treeItem*/, long /*deviceId*/, int /*channels*/, int /*alarmOutputs*/,
                                      bool /*singleChannel*/) {}
    virtual void SetDevImage(void* /*treeItem*/, int /*state*/, bool /*singleChannel*/) {}
    virtual void SetChannelImage(void* /*treeItem*/, int /*index*/, int /*state*/, bool /*singleChannel*/,
                                 bool /*alarmOutput*/) {}
    // Tells the operator of a failed action: the text in a prompt under "System.Prompt", OK only.
    virtual void ShowPrompt(const QString& /*text*/) {}
    // Opens the remote configuration of a device.
    virtual void ShowRemoteConfigure(int /*deviceId*/) {}
    // The live page's monitor panel hears device events.
    virtual void MonitorOptionNotify(CommandMessage /*event*/) {}

    // --- the backup program's controller (GUI thread) ---
    // The backup program's state changed or the program ended: what shows the state is refreshed.
    virtual void BackStatusChange() {}
    // Ends the client's run as the close button does: restart ends it with the restart code, ask
    // puts the question first.
    virtual void CloseMainWindow(bool /*restart*/, bool /*ask*/) {}
};
