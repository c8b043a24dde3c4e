/*
 * Test double for the main window that turns the calls a facade makes into data a test can
 * compare. A post is copied into one list, and the window calls that Keep writes down go into
 * another as a HostCall. One mutex guards both lists, so posts and calls may come from different
 * threads. The order is known among posts and among calls, but not between a post and a call. The
 * Take methods empty what they return, so a later check sees only what came since.
 */
#pragma once

// The main window as a facade test sees it: every post and every call is kept in order, posts go
// nowhere else. Install it for the test and uninstall it after.

#include "CPlayWndInfo.h"
#include "MainWindowHost.h"
#include "RuntimeState.h"

#include <QList>
#include <QString>

#include <mutex>
#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// One window call in comparable form: SetWndTitle(3, 1, "Gate") is kept as name "SetWndTitle",
// args {3, 1} and text "Gate". Flags are stored as 0 or 1, and text stays empty for calls that
// carry none.
struct HostCall {
    QString name;
    QList<qint64> args;
    QString text;
};

class RecordingHost : public MainWindowHost {
public:
    // The answer HasAlarmVideoDlg gives. It is read without the mutex, so set it before the calls
    // that should see it.
    bool alarmDialog = true;

    int Post(CommandMessage* message) override {
        std::lock_guard<std::mutex> locker(m_mutex);
        // Only kind 0 gets a fresh request id, and it is written into the caller's own message
        // before the copy is made. The sender and the kept post therefore agree on the id, and a
        // test can build a matching response from it.
        if (message->kind == 0)
            message->requestId = RuntimeState::GetInstance()->NextRequestId();
        m_posts.append(*message);
        return 0;
    }
    QList<CommandMessage> TakePosts() {
        std::lock_guard<std::mutex> locker(m_mutex);
        QList<CommandMessage> taken;
        taken.swap(m_posts);
        return taken;
    }
    QList<HostCall> TakeCalls() {
        std::lock_guard<std::mutex> locker(m_mutex);
        QList<HostCall> taken;
        taken.swap(m_calls);
        return taken;
    }
    // The calls of one name, taken out of the kept ones.
    QList<HostCall> Take(const QString& name) { return Take(QStringList{name}); }
    // The calls of any of the names, in the order they came, taken out of the kept ones.
    QList<HostCall> Take(const QStringList& names) {
        std::lock_guard<std::mutex> locker(m_mutex);
        QList<HostCall> found, rest;
        // Both lists are filled in one pass, so the calls left behind keep their order too.
        for (const HostCall& call : qAsConst(m_calls))
            (names.contains(call.name) ? found : rest).append(call);
        m_calls = rest;
        return found;
    }
    // Unlike the Take methods this removes nothing; a repeated name is listed once per call.
    QStringList Names() {
        std::lock_guard<std::mutex> locker(m_mutex);
        QStringList names;
        for (const HostCall& call : qAsConst(m_calls))
            names.append(call.name);
        return names;
    }

    void ResetWnd(int pane, int grid) override { Keep("ResetWnd", {pane, grid}); }
    void SetWndTitle(int pane, int grid, const QString& text) override { Keep("SetWndTitle", {pane, grid}, text); }
    void SetWndMessage(int pane, int grid, const QString& text) override { Keep("SetWndMessage", {pane, grid}, text); }
    void SetWndNote(int pane, int grid, const QString& text) override { Keep("SetWndNote", {pane, grid}, text); }
    void SetWndPictureGone(int pane, int grid, const QString& text) override {
        Keep("SetWndPictureGone", {pane, grid}, text);
    }
    void SetWndBtnState(int pane, int button, int state) override { Keep("SetWndBtnState", {pane, button, state}); }
    void RefreshWndBtnStatus(CPlayWndInfo* record) override {
        // The play-window lock is held while the record's number is read and until Keep returns,
        // so m_mutex is taken inside it. The record must not be null.
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        Keep("RefreshWndBtnStatus", {record->nWndNo});
    }
    void FreshRtMonitor(int pane) override { Keep("FreshRtMonitor", {pane}); }
    void SetActiveWnd(int pane) override { Keep("SetActiveWnd", {pane}); }
    void SetLiveFunctionParam(int pane, int mode) override { Keep("SetLiveFunctionParam", {pane, mode}); }
    void StartReconnectTimer() override { Keep("StartReconnectTimer", {}); }
    // A query rather than an instruction, so it leaves no entry among the calls.
    bool HasAlarmVideoDlg() override { return alarmDialog; }
    void ShowAlarmVideoDlg() override { Keep("ShowAlarmVideoDlg", {}); }
    void ShowAlarmLink(PendingLinkage linkage) override {
        Keep("ShowAlarmLink", {linkage.deviceId, linkage.channel, linkage.alarmType});
    }
    void OpenAlarmVideo(int deviceId, int channel, int value, int pane, bool capture, const QString& text,
                        int reason) override {
        // The reason moves ahead of the text here: it is args[5], right after capture at args[4].
        Keep("OpenAlarmVideo", {deviceId, channel, value, pane, capture, reason}, text);
    }
    void ShowEmapRequest() override { Keep("ShowEmapRequest", {}); }
    void ShowPrompt(const QString& text) override { Keep("ShowPrompt", {}, text); }
    void EmitEmapAlarm(int deviceId, int channel, int flag, int state) override {
        Keep("EmitEmapAlarm", {deviceId, channel, flag, state});
    }
    void EmitDeviceAlarmsCleared(int deviceId, int alarmInputs) override {
        Keep("EmitDeviceAlarmsCleared", {deviceId, alarmInputs});
    }
    void InsertAlarmInfo(CommandMessage e) override {
        Keep("InsertAlarmInfo", {e.deviceId, e.param1, e.param2, e.param7});
    }
    void InsertOperateInfo(CommandMessage e) override {
        // The device comes last here, at args[2], whereas InsertAlarmInfo puts it first.
        Keep("InsertOperateInfo", {e.param2, e.param7, e.deviceId}, QString::fromUtf8(e.text));
    }
    void InsertDeviceToPlaybackDlg(int deviceId, int flag) override {
        Keep("InsertDeviceToPlaybackDlg", {deviceId, flag});
    }
    void DelGroupDevFromPlaybackDlg(int deviceId, int groupId, int kind) override {
        Keep("DelGroupDevFromPlaybackDlg", {deviceId, groupId, kind});
    }
    void NotifyDeviceUpdated(int deviceId) override { Keep("NotifyDeviceUpdated", {deviceId}); }
    void OnDeviceLogined(int deviceId) override { Keep("OnDeviceLogined", {deviceId}); }
    // The item pointer is dropped, so args[0] is the device id.
    void CreateDevChannelItem(void*, long deviceId, int channels, int outputs, bool single) override {
        Keep("CreateDevChannelItem", {deviceId, channels, outputs, single});
    }
    void SetDevImage(void*, int state, bool single) override { Keep("SetDevImage", {state, single}); }
    void SetChannelImage(void*, int index, int state, bool single, bool output) override {
        Keep("SetChannelImage", {index, state, single, output});
    }
    void ShowRemoteConfigure(int deviceId) override { Keep("ShowRemoteConfigure", {deviceId}); }
    void MonitorOptionNotify(CommandMessage event) override {
        Keep("MonitorOptionNotify", {event.code, event.deviceId});
    }

private:
    // Takes the mutex itself, which is not recursive, so a caller must not already hold it.
    void Keep(const char* name, std::initializer_list<qint64> args, const QString& text = QString()) {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_calls.append({QLatin1String(name), QList<qint64>(args), text});
    }

    std::mutex m_mutex;
    QList<CommandMessage> m_posts;
    QList<HostCall> m_calls;
};
