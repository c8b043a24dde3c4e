#pragma once

#include "CommandMessage.h"
#include "IdCounter.h"
#include "RecordFailureNotice.h"
#include "ReopenBackOff.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <mutex>

class CPlayWndInfo;
struct DEVICE_INFO;

// The user-interface side of live video, device login and PTZ. Requests: what the operator does
// with a pane and what the pages do with devices becomes bus messages posted through the main
// window; an open for a device that is not logged in is parked behind a login. Answers and events
// (OnResponse, OnEvent, on the main window's poll thread) update panes, icons, logs and the local
// record index through the main window's calls.
//
// Callable from the GUI thread, the poll thread and the scheme runner. Pane records are touched only
// under RuntimeState::LockPlayWnds, never held across a post or a call into the main window.
class LiveViewHandle {
public:
    // Created on first use (thread-safe); the main window makes the first call on the GUI thread.
    static LiveViewHandle* GetInstance();
    // Deletes the object; parked requests are dropped.
    static void ReleaseInstance();

    // Asks for the device's login now, ahead of the devices waiting for their turn (a device refused
    // for its password too); with tellFailure a failure is told to the operator with its reason.
    void LoginDevice(int deviceId, bool tellFailure = false);
    // The first login of a device just added: a failure is told to the operator with its reason.
    void LoginAddedDevice(int deviceId);
    void CloseDevice(int deviceId);
    void LogoutDevice(int deviceId, int loginHandle, int fac);
    void OpenVideo(int deviceId, int channel, int streamType, int pane, int windowKind);
    // A pane of the operator's saved live layout: opened at once when its device is online; otherwise it
    // keeps its channel, says "<device>:<channel> offline, reconnecting", and the reconnect pass opens it
    // once the device answers. True when the pane waits for its device.
    bool RestoreVideo(int deviceId, int channel, int streamType, int pane);
    void CloseCameraVideo(int deviceId, int channel);
    void CloseWindowVideo(int pane, int windowKind);
    bool CloseDeviceVideo(int deviceId, bool logout);
    void StartTalk(int deviceId, int talkParam);
    void StopTalk(int deviceId);
    void NotifyDeviceOffline(int deviceId);

    // 0, or why recording was refused before anything started: -1 no manual-record folder, -2 its
    // drive cannot be read or is full, -3 no file can be made in it, -4 its path is too long for the
    // local index. RecordRefusalText gives the prompt of a refusal.
    int StartAllRecording();
    void StopAllRecording();
    // As StartAllRecording for one pane, and kRecordOffline for a pane that waits for its device.
    static constexpr int kRecordOffline = -5;
    int ToggleRecording(int pane);
    void StartRecording(CPlayWndInfo* record);
    void StopRecording(CPlayWndInfo* record);
    // The prompt of a refused recording start (naming the manual-record folder); empty for 0.
    static QString RecordRefusalText(int result);
    // The cause of a refused talk start, by the talk module's answer.
    static QString TalkRefusalText(int result);
    bool CapturePicture(int pane, const QString& path, int pictureFormat);
    bool StartListen(CPlayWndInfo* record);
    bool StopListen(CPlayWndInfo* record);
    bool SetVideoColor(int brightness, int contrast, int saturation, int hue);
    bool GetVideoColor(CPlayWndInfo* record);
    bool SetVolume(CPlayWndInfo* record, int volume);
    bool GetVolume(CPlayWndInfo* record);
    void SendPtzCommand(int command, int value, int speed);

    void AddReconnectDevice(int deviceId);
    void RemoveReconnectDevice(int deviceId);
    // A logged-in device whose connection settings the operator changed logs in again with them; a
    // failure of that login is told as a double click's is.
    void MarkDeviceReconnecting(int deviceId);
    // One pass of the reconnect timer: each operator live pane marked as waiting for its channel, whose
    // device is online again, whose channel has no open under way and is due (a channel whose stream keeps
    // breaking right after it opens waits longer each time, ReopenBackOff), gets one open of its channel.
    // The number of panes still marked, or 1 while a channel that kept breaking is watched (the timer
    // halts at 0).
    int ReopenWaitingPanes();

    int ParkRequest(CommandMessage message);
    int TakeParkedRequest(int id, CommandMessage* message);

    // Answers (with the kept request) and events; always 0.
    int OnResponse(const CommandMessage& request, const CommandMessage& response);
    int OnEvent(const CommandMessage& event);
    // The event-4 and event-1 branches of OnEvent.
    void OnAlarmLinkage(const CommandMessage& event);
    void OnDeviceStatus(const CommandMessage& event);

    // The free-space test of the manual-record folder (0, -1 or -2 as CheckFreeDiskSpace) and the
    // clean-up of old manual recordings; tests put their own in, null restores the real ones.
    using FreeSpaceCheck = std::function<int(const QString& folder)>;
    using Cleanup = std::function<void(bool wait)>;
    void SetDiskHooks(FreeSpaceCheck check, Cleanup cleanup);

    // What a live pane shows while its channel waits to be opened again: the device's title name and the
    // channel's name (its number counted from 1 when it has none), then "Tip.offline, reconnecting".
    static QString OfflineText(int deviceId, int channel);
    // The same with another reason than "offline, reconnecting".
    static QString PaneText(int deviceId, int channel, const QString& why);
    // The title of a pane whose live stream is behind its device: its own title, then "Tip.delayed".
    static QString DelayedTitle(const QString& title);
    // The title of a pane with a note on its picture: its own title, then the note in brackets.
    static QString NotedTitle(const QString& title, const QString& note);
    // The note on the pictures of a live stream by how they come (param2 of event 16): "Tip.delayed"
    // behind, "Tip.no new picture" stopped, none in time.
    static QString PicturesNote(int pictures);

private:
    LiveViewHandle();
    ~LiveViewHandle() = default;
    LiveViewHandle(const LiveViewHandle&) = delete;
    LiveViewHandle& operator=(const LiveViewHandle&) = delete;

    struct PaneRef {
        int pane;
        int grid; // 0 live, 1 alarm video
    };

    static int Post(CommandMessage* message);
    static void PostDevice(int code, int kind, int deviceId);
    // The pane table of a window kind: 2 alarm video, anything else live. Null outside the table.
    static CPlayWndInfo* PaneRecord(int pane, int windowKind);
    // Under the pane lock: the 152 that lets the pane's stream go, with the record reset.
    static CommandMessage TakeCloseMessage(CPlayWndInfo* record);
    // Resets every live and alarm pane showing the device; the panes it reset.
    static QList<PaneRef> ResetDevicePanes(int deviceId);
    static QList<int> IdleLivePanes();
    static bool ChannelOpened(int deviceId, int channel);
    // A message of the pane's device and channel, with linkId the pane number.
    static CommandMessage PaneMessage(int code, int kind, CPlayWndInfo* record);
    static bool PostPaneNotify(int code, CPlayWndInfo* record, int param2, bool needsPlaying);
    static void RefreshPaneButtons(int pane);
    // Gives an idle live pane the channel the operator placed in it and marks it for the reconnect pass,
    // with the offline text; false when the pane shows something already.
    static bool WaitInPane(int pane, int deviceId, int channel, int streamType);
    // A pane whose open found no free decoder keeps its channel and waits for the reconnect pass; false
    // when it shows another channel by now.
    static bool WaitForDecoder(CPlayWndInfo* record, int deviceId, int channel);
    int StartRecordingChecked(CPlayWndInfo* record);
    // One line for a recording start refused with result for the pane of record.
    static void LogRecordRefusal(int result, CPlayWndInfo* record);

    void OnCloseAnswered(const CommandMessage& request);
    void OnCloseCameraAnswered(const CommandMessage& request);
    void OnCloseDeviceAnswered(const CommandMessage& request, const CommandMessage& response);
    void OnPaneSwapped(const CommandMessage& response);
    void OnRecordingAnswered(const CommandMessage& request);
    void OnDecodeParamAnswered(const CommandMessage& response);
    void OnLoginAnswered(const CommandMessage& request, const CommandMessage& response);
    // The prompt of a login the operator waits for that failed with result (a result of request 202
    // with kLoginTellFailure).
    static void TellLoginFailure(const DEVICE_INFO& device, int result);
    void OnReplayAnswered(const CommandMessage& request);
    void OnConnectionLost(int deviceId, int loginHandle);
    void OnOpenResult(const CommandMessage& event);
    void OnVideoClosed(const CommandMessage& event);
    // The stream of a channel that waits for the reconnect pass ended (or its open failed): counted for
    // its back-off, and logged (how it ended; null: with its device's loss, which is logged by itself) once
    // for a run of failures.
    void NoteStreamEnded(int deviceId, int channel, bool failedOpen, const char* how);
    // Event 16: the panes showing the channel say whether its stream is behind its device or brings no
    // pictures, in their titles and on their pictures.
    void OnLiveDelay(const CommandMessage& event);
    // Event 17: the device ended the talk; the operator is told and nobody talks any more.
    void OnTalkEnded(int deviceId);
    // Marks the operator's live panes of the device (every channel, or only channel when it is not -1)
    // for the reconnect pass and shows the offline text in them; the number marked.
    int MarkPanesReconnecting(int deviceId, int channel);
    void OnRecordingFinished(const CommandMessage& event);
    // A recording that failed (refused start or ended file): the prompt once, naming the folder.
    void TellRecordFailure(const QString& text, const QString& folder);
    void OnCaptureDone(const CommandMessage& event);
    // A plan's or an alarm's pane whose channel cannot be shown because its device is offline says so
    // with the live grid's offline text, also past the reset its earlier stream's close brings; any
    // later open of the pane, or its close, ends that.
    void TellPaneOffline(int pane, int windowKind, int deviceId, int channel);
    void ForgetPaneOffline(int pane, int windowKind);
    // The offline text of a pane that waits so, or an empty text.
    QString PaneOfflineText(int pane, int windowKind);

    FreeSpaceCheck m_freeSpaceCheck;
    Cleanup m_cleanup;
    QMap<int, CommandMessage> m_parked;
    QSet<int> m_toldLogins; // devices whose login for an operator's open tells its failure
    std::mutex m_parkedMutex; // the two above; a standard lock, which the thread sanitizer follows
    IdCounter m_parkedIds;
    RecordFailureNotice m_recordFailures;
    QMap<QPair<int, int>, QString> m_offlinePanes; // (grid, pane) to its offline text
    QSet<int> m_recordStoppedPanes;                // live panes that say their recording stopped
    std::mutex m_offlineMutex;                     // the two above
    ReopenBackOff m_reopens; // the reconnect pass's opens of channels whose streams keep breaking
    std::mutex m_reopenMutex;
};
