#pragma once

#include "AdapterCallLanes.h"
#include "AdapterCallbackUsers.h"
#include "CProcessBase.h"
#include "LifeGate.h"
#include "RealPlaySession.h"
#include "StreamStallWatch.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CMyThread;
class DecodeChannelManager;
class FreeSpaceReading;
class SdkRegistry;

// The live module of the command bus (module id 1): one RealPlaySession per device channel, shared
// by every pane that shows the channel; local recording, captures, audio, colour, volume, overlay
// and zoom; every outcome reported to the user interface as an event.
//
// Three threads of its own: the record watch thread (disk test and file cuts while recordings run),
// the exception thread, which passes the adapters' stream-exception reports to the module's own thread
// (those queued meanwhile, once a second), and the stall watch thread, which has the module's own thread look once
// a second for open streams that stopped delivering or fell behind their device (see StallPass and
// DelayPass). Every call on a session runs under the session
// lock, so the record watch thread never meets a handler halfway through a session.
//
// A device's logout (notification 206) passes this module on its way to the device login module: the
// device's streams are stopped before its login ends, as the adapter interface asks.
//
// The device's start and stop of a stream may block for seconds (a silent device), so they run on
// workers of the stream's maker (AdapterCallLanes), one device per lane, in the order they were
// asked for: opens and closes of different devices run side by side, and the module's thread never
// waits for a device. While a device's open is under way, every later message about that device
// waits and is handled, in order, once the open has been answered; a close or drop of the device
// thus ends the stream as soon as the device has answered. A message about two devices (a pane
// swap) waits until neither has an open under way or a message kept before it. No lock is held
// across a device call; a device's logout goes on to the login module once the stops of its streams
// have run.
//
// Lock order: session lock, then DataCenter's locks, then the router's queue lock.
class CRealPlayMdl : public CProcessBase {
public:
    // Request and notification codes of the module.
    enum Code : int32_t {
        kCodeCloseByPane = 152,
        kCodeCloseByCamera = 153,
        kCodeCloseDevice = 154,
        kCodeSwapPanes = 156,
        kCodeStartRecord = 157,
        kCodeStopRecord = 158,
        kCodeDecodeParam = 159,
        kCodeOpenVideo = 160,
        kCodeCapture = 162,
        kCodeOpenSound = 163,
        kCodeCloseSound = 164,
        kCodeSetColor = 165,
        kCodeGetColor = 166,
        kCodeSetVolume = 167,
        kCodeGetVolume = 168,
        kCodeDrawRect = 169,
        kCodeZoomRegion = 170,
        kCodeDeviceOffline = 171,
        // Internal: a stream exception handed over by the exception thread (never routed from outside).
        kCodeStreamException = 1001,
        // Internal: the stall watch thread's call for one StallPass and DelayPass.
        kCodeStallCheck = 1002,
        // Internal: a worker's report that the device answered the start of a stream (param1: the
        // open's number).
        kCodeOpenDone = 1003,
    };
    // Seconds without stream data after which an open stream counts as stalled, unless
    // "[Video] StallSeconds" of the installation's Config.ini says otherwise (0: never).
    static constexpr int kDefaultStallSeconds = 10;
    // A stream that brought no new picture this long (from its open, when it has shown none) is told so
    // (event 16), whatever data it brings; long before it stalls.
    static constexpr int64_t kPicturesStopMs = StreamStallWatch::kPicturesStopMs;
    // Reasons of event 10.
    enum RecordEndReason : int32_t {
        kRecordStopped = 0,
        kRecordCut = 1,
        kRecordDiskFull = 2,
        kRecordDeviceOffline = 3,
        // The file stopped taking data, or the next file of a cut could not be made (event 10 carries
        // the errno in param3; a full disk is reason 2).
        kRecordFailed = 4,
    };
    // Capture reason of an operator's capture.
    static constexpr int kCaptureByOperator = 14;
    // Answer of a recording start whose file could not be opened ("Tip.Open file failed!").
    static constexpr int kRecordFileFailed = -9;
    // Answers of a recording start refused for its file: the full path is too long for the local
    // index ("Tip.The path is too long!"); the disk is full ("Tip.There is no enough disk space!").
    static constexpr int kRecordPathTooLong = -11;
    static constexpr int kRecordNoSpace = -12;
    // The reason of event 10 for a recording its file ended with this errno.
    static int FailureReason(int error);

    // Registers the stream-exception callback with every loaded adapter of the registry. Null registry
    // or channels: the program's.
    explicit CRealPlayMdl(CProcessBase* router, SdkRegistry* registry = nullptr,
                          DecodeChannelManager* channels = nullptr);
    ~CRealPlayMdl() override;

    // Test seams, set before messages flow: the clock (seconds since 1970) of recordings and
    // captures; the free MiB of the volume holding a folder (false: cannot be read); the pauses of the
    // two loops; and whether the two threads start on demand (off: the test runs their passes).
    void SetClock(std::function<int64_t()> clock);
    void SetFreeSpaceProbe(std::function<bool(const QString& folder, qint64* freeMiB)> probe);
    void SetPace(int recordWatchMs, int exceptionMs);
    void SetThreadsOnDemand(bool on);
    // The steady clock (milliseconds) of the stall watch and of the streams' key frames, the stall time
    // (0: off) and the pause of its thread between passes.
    void SetStallClock(std::function<int64_t()> clock);
    void SetStallSeconds(int seconds);
    int StallSeconds() const;
    void SetStallPace(int ms);

    // The text "%1:%2" of device id and channel.
    static QByteArray SessionKey(int deviceId, int channel);

    // The session of a key under the session lock, or null.
    RealPlaySession* FindSession(const QByteArray& key);
    // The first session in key order whose stream handle is handle, or null.
    RealPlaySession* FindSessionByHandle(int fac, int handle);
    void InsertSession(const QByteArray& key, std::unique_ptr<RealPlaySession> session);
    void RemoveSession(const QByteArray& key);
    int SessionCount();

    // Full path of a new picture, empty without a device record; sets *captureTime then.
    QString MakeCaptureFileName(int deviceId, int channel, int reason, int64_t* captureTime);
    // 0 enough room in the manual-record folder, -1 unreadable or no more free MiB than the minimum of
    // the storage settings (1 when it is 0).
    int CheckRecordDisk();

    // One pass of the record watch loop without its pause: false when the loop ends (disk full with
    // overwriting off).
    bool RecordWatchPass();
    // Hands the oldest queued stream exception to the module's thread; false when none was queued.
    bool ExceptionPass();
    // One look at every open stream. A stream without data for the stall time is handled as lost: when
    // no stream of its device delivered within that time, the device is reported to the device login
    // module as disconnected (notification 205), which takes the device through the reconnect pass of
    // a lost device; otherwise only that stream is closed and event 6 with param3 kVideoClosedStalled tells
    // the user interface to open it again. Returns the number of stalled streams.
    int StallPass();
    // One look at how every open stream's pictures come: a stream that fell behind its device by more than
    // a few seconds, or that decoded no new picture for kPicturesStopMs by these looks (from its open when
    // it has shown none; the stream stays open), and one that came back from either, is told by event 16.
    // Returns the streams behind or stopped.
    int DelayPass();
    bool IsStallWatchRunning() const { return m_stallRunning.load(); }
    bool IsRecordWatchRunning() const { return m_watchRunning.load(); }
    bool IsExceptionThreadRunning() const { return m_exceptionRunning.load(); }
    // Devices whose start of a stream has not been answered yet.
    int OpensUnderWay() const { return m_opensUnderWay.load(); }
    // Waits until no device call (start, stop, a logout passed on after the stops) runs or waits;
    // false when timeoutMs passed first.
    bool AwaitDeviceCalls(int timeoutMs);

    // Entry of the adapters' stream-exception reports (message kind 10), on an adapter thread; user
    // is the reporting adapter's entry of m_callbackUsers.
    static void OnStreamException(int handle, int code, void* user);

    void TearDown() override;

protected:
    int DealWithOneRequest(const RoutedMessage& request) override;
    int DealWithNotify(const RoutedMessage& notify) override;

private:
    struct Exception {
        int fac;
        int handle;
        int code;
    };
    using SessionTable = std::map<QByteArray, std::unique_ptr<RealPlaySession>>;
    // What a worker brings back of a device's start of a stream (defined with the module's code).
    struct StartOutcome;
    struct OpenUnderWay {
        int id = 0;
        int fac = 0;
        CommandMessage request;
        std::shared_ptr<StartOutcome> outcome;
    };
    // A message kept behind the work under way of the devices it is about (kNoDevice: none).
    struct HeldMessage {
        RoutedMessage message;
        int devices[2];
    };

    int HandleRequest(const RoutedMessage& request);
    void HandleNotify(const RoutedMessage& notify);
    // The devices a message is about (two for a pane swap; none for the module's own messages).
    static void DevicesOf(const CommandMessage& m, int devices[2]);
    // Keeps the message behind the open under way of a device it is about, or behind a message about
    // one of its devices kept before it; true when kept.
    bool HoldBehindOpen(const RoutedMessage& message);
    // Handles the kept messages, each in its order, as soon as none of its devices has an open under
    // way or an earlier message still kept.
    void RunHeld();
    void HandleHeld(const RoutedMessage& message);

    // Table helpers; the session lock is held by the caller.
    RealPlaySession* SessionLocked(int deviceId, int channel);
    // The first session in key order with the stream handle (never 0) of the adapter of maker fac,
    // and its key.
    RealPlaySession* SessionByHandleLocked(int fac, int handle, QByteArray* key);
    // Ends the recording (event 10 with the reason) and the stream of every open session of the device
    // and drops those sessions.
    void DropDeviceSessionsLocked(int deviceId, int reason, bool storeClosedState);

    int HandleCloseVideoByWndNo(const RoutedMessage& request);
    int HandleCloseVideoByCamera(const RoutedMessage& request);
    int HandleCloseDevice(const RoutedMessage& request);
    int HandleSwapPanes(const RoutedMessage& request);
    int HandleStartRecord(const RoutedMessage& request);
    int HandleStopRecord(const RoutedMessage& request);
    int HandleDecodeParam(const RoutedMessage& request);
    void HandleOpenVideo(const CommandMessage& m);
    // Runs the start of the stream prepared for open m on a worker of the device's lane.
    void StartOpen(const CommandMessage& m, int fac, std::shared_ptr<StartOutcome> outcome);
    void HandleOpenDone(int deviceId, int id);
    // The stored state or the told failure of an open that came to opened; the result of its event 3.
    int OpenedLocked(const CommandMessage& m, int opened);
    // Event 3 of open m with result, and the capture it asked for once the channel shows.
    void AnswerOpenLocked(const CommandMessage& m, RealPlaySession* session, int result);
    void HandleCapture(const CommandMessage& m);
    void HandleSessionNotify(const CommandMessage& m);
    void HandleDeviceOffline(int deviceId);
    // A device's logout on its way to the device login module: its streams stop first, then the
    // logout goes on.
    void HandleLogoutDevice(const RoutedMessage& logout);
    void HandleStreamException(int fac, int handle, int code);
    // Ends the session's stream after the adapter reported it broken or closed (code): its recording
    // ends (a break), its state is stored closed and event 6 tells the user interface; under the
    // session lock.
    void StreamEndedLocked(RealPlaySession* session, const QByteArray& key, int code);
    // Has the device's lane stop a stream (the session's stop, or one no session took).
    void PostStop(int deviceId, const RealPlaySession::StreamStart& start, int stream);

    // Stops the session's recording and posts event 10 with the reason; nothing when not recording.
    void EndRecording(RealPlaySession* session, int reason, int error = 0);
    // Event 10 of the file the session has just stopped.
    static CommandMessage FinishedEvent(RealPlaySession* session, int reason, int error);
    // Ends the recordings whose file stopped taking data; under the session lock.
    void EndFailedRecordingsLocked();
    // Ends the session's file and begins the next; under the session lock.
    void CutRecordingLocked(RealPlaySession* session);
    // Ends the recordings of every session with the reason (session lock held by the caller).
    void EndAllRecordingsLocked(int reason);
    void StoreClosedState(const QByteArray& key);
    void PostToUi(const CommandMessage& event);
    void PostCapture(int result, int deviceId, int channel, int reason, int64_t time, const QString& path);
    int64_t Now() const;
    void StartRecordWatch();
    void StartExceptionThread();
    void StartStallWatch();
    int64_t StallNow() const;
    // Closes a stalled stream whose device still delivers on other streams (session lock held).
    void CloseStalledLocked(const QByteArray& key);
    void ReportDeviceLost(int deviceId);
    void RegisterCallbacks(bool on);
    // Waits ms or until stop is set; true when stop is set.
    bool Pause(int ms, const std::atomic<bool>& stop);
    static int RecordWatchLoop(void* module);
    static int ExceptionLoop(void* module);
    static int StallLoop(void* module);

    SdkRegistry* m_registry;
    AdapterCallbackUsers<CRealPlayMdl> m_callbackUsers{this};
    DecodeChannelManager* m_channels;

    SessionTable m_sessions;
    std::mutex m_sessionLock; // standard locks: the thread sanitizer sees them

    CMyThread* m_watchThread;
    std::atomic<bool> m_watchStop{false};
    std::atomic<bool> m_watchRunning{false};
    CMyThread* m_exceptionThread;
    std::atomic<bool> m_exceptionStop{false};
    std::atomic<bool> m_exceptionRunning{false};
    std::deque<Exception> m_exceptions;
    std::mutex m_exceptionLock;
    CMyThread* m_stallThread;
    std::atomic<bool> m_stallStop{false};
    std::atomic<bool> m_stallRunning{false};
    StreamStallWatch m_stall; // used on the module's thread under the session lock
    // When each open stream's decoded pictures last moved, as DelayPass saw them; never a stall.
    StreamStallWatch m_pictures{0};
    std::function<int64_t()> m_stallClock;
    // Twice a second: a stream's last picture is known to within half a second, so that pictures that
    // stopped are told within about three seconds (kPicturesStopMs after the last look that saw one).
    int m_stallPaceMs = 500;
    std::mutex m_wakeMutex; // with m_wake, ends a pause as soon as a stop flag is set
    std::condition_variable m_wake;
    bool m_exceptionWaiting = false; // under m_wakeMutex: a stream exception was queued since the last pass
    std::shared_ptr<FreeSpaceReading> m_diskReading; // under m_wakeMutex: the record watch's reading under way

    // Opens under way by device, and the messages kept behind them; the module's thread only.
    std::map<int, OpenUnderWay> m_opens;
    std::deque<HeldMessage> m_held;
    // Stream exceptions that named no session while an open of their maker was under way: a stream
    // may break before its start has been answered (the module's thread only).
    std::vector<Exception> m_earlyEnds;
    // Channels whose last open found no decoder free, their wait logged once (the module's thread only).
    std::set<QByteArray> m_waitingForDecoder;
    int m_lastOpenId = 0;
    std::atomic<int> m_opensUnderWay{0};
    AdapterCallLanes m_lanes;
    std::shared_ptr<LifeGate> m_gate = std::make_shared<LifeGate>(); // workers reach the module through it

    std::function<int64_t()> m_clock;
    std::function<bool(const QString&, qint64*)> m_freeSpace;
    int m_watchMs = 5000;
    bool m_diskLowTold = false; // the record watch's disk test found it low at its last look
    int m_exceptionMs = 1000;
    bool m_threadsOnDemand = true;
};
