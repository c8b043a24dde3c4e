/*
 * Runs the live streams of every device channel: it opens and closes them, takes pictures, records
 * them, and closes streams that broke or fell silent. Requests and notifies reach the module's
 * thread, which finds the channel's session in one table under m_sessionLock and answers with a
 * reply or an event to the user interface. Calls that may block on a device go to m_lanes, and the
 * result of an open comes back as a message to the module itself; until then, later messages about
 * that device are held in order. The exception and stall threads only queue such messages, while
 * the record watch ends and cuts recordings itself under m_sessionLock. At the end the callbacks
 * and threads go first, then the sessions, then the lanes that still carry their stops.
 */
#include "CRealPlayMdl.h"

#include "AppPaths.h"
#include "CInitLanguage.h"
#include "CMyThread.h"
#include "ChannelPlayState.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "FreeSpaceReading.h"
#include "MessagePoint.h"
#include "NetSdkInterface.h"
#include "RealPlaySession.h"
#include "RecordFailureNotice.h"
#include "SafePathComponent.h"
#include "SdkRegistry.h"
#include "StoragePathLimit.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPoint>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr int kOnline = 2;
constexpr int kMonitorPlanBit = 4; // window kind 3 may show a channel any number of times
// Marks an unused device slot of a held message. Waiting checks skip it, so a message with two
// such slots is never held.
constexpr int kNoDevice = INT_MIN;
// A session's answer when no decode port or decoder is free.
constexpr int kNoDecoderFree = -10009;
// The result of an open of a device that is not online, or that was lost while it answered.
constexpr int kOpenDeviceOffline = -3;

// The window-kind bit of a kind (1 live, 2 alarm, 3 monitor plan); 0 for any other kind.
int KindBit(int kind) {
    // Kind 1 gives 1, kind 2 gives 2 and kind 3 gives 4, which is kMonitorPlanBit. The 0 for an
    // unknown kind sets and clears nothing when it is combined with a channel's windowKinds.
    return kind >= 1 && kind <= 3 ? 1 << (kind - 1) : 0;
}

// Messages carry window handles in integer fields. Every handler turns them back here, so both
// directions must keep the full pointer width.
void* Widget(intptr_t field) {
    return reinterpret_cast<void*>(field);
}

// The translation key of an alarm capture's prefix by capture reason.
const char* AlarmCaptureKey(int reason) {
    switch (reason) {
    case 2:
    case 12:
        return "Alarm.Motion";
    case 16:
        return "Alarm.Shelter";
    case 15:
        return "Alarm.Lost";
    default:
        return "Alarm.AlarmSensor";
    }
}

// A live stream in the log: "name (address:port) channel N".
QString StreamName(int deviceId, int channel) {
    // Channels count from 0 in messages and session keys but from 1 in the log: channel 0 is
    // written as "channel 1".
    return QStringLiteral("%1 channel %2").arg(DeviceLogName(deviceId)).arg(channel + 1);
}

// Why a stream did not open, in words for the log: the device's start or the decoder's set-up.
QString OpenFailureWords(int opened) {
    static const struct {
        int value;
        const char* words;
    } kWords[] = {
        {StreamErrorLoginLost, "the device no longer knows the login"},
        {kNoDecoderFree, "no decode port or decoder is free"},
        {-10005, "the device did not answer in time"},
        {-11200, "the device could not open the channel"},
        {-11202, "the device could not reach the camera"},
        {-11204, "the digital channel is not connected"},
        {-1, "the device refused it"},
    };
    // A value without a row is not lost: it falls through to the general text below, which carries
    // the number itself.
    for (const auto& row : kWords)
        if (row.value == opened)
            return QLatin1String(row.words);
    return QStringLiteral("the device refused it (error %1)").arg(opened);
}

// Why a recording ended, in words for the log (reasons of event 10).
QString RecordEndWords(int reason) {
    switch (reason) {
    case CRealPlayMdl::kRecordStopped:
        return QStringLiteral("stopped");
    case CRealPlayMdl::kRecordCut:
        return QStringLiteral("its file is full and the next begins");
    case CRealPlayMdl::kRecordDiskFull:
        return QStringLiteral("no room on the disk");
    case CRealPlayMdl::kRecordDeviceOffline:
        return QStringLiteral("the stream was lost");
    default:
        return QStringLiteral("its file takes no more data");
    }
}

// Why a picture could not be written to path: -8 its folder cannot be written, -2 the folder's disk
// is full, -1 otherwise (the texts of GetCaptureErrorText).
int CaptureFailure(const QString& path) {
    // The folder is judged before the disk, so a missing or read-only folder answers -8 even when
    // its disk is full as well. An empty path, which MakeCaptureFileName gives for a device that
    // is gone, also counts as -8. Only an answer of exactly -2 from the space check means a full
    // disk; any other answer leaves the cause open as -1.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (path.isEmpty() || !folder.isDir() || !folder.isWritable())
        return -8;
    return CheckFreeDiskSpace(folder.absoluteFilePath(), 1) == -2 ? -2 : -1;
}

} // namespace

// What one start of a stream shares between the module's thread and the lane's worker. Both hold
// it through a shared_ptr, because either may be finished with it first: the worker can outlive
// the module, and it then still needs start to stop the stream it got.
struct CRealPlayMdl::StartOutcome {
    RealPlaySession::StreamStart start;
    // Written by the worker before it reports, while the module lives.
    bool done = false;
    // The handle of the started stream. 0 means that there is no stream, and PostStop then has
    // nothing to stop.
    int stream = 0;
    int error = 0;
};

// The three threads are only made here. StartRecordWatch, StartExceptionThread and StartStallWatch
// start them when there is first something to watch. The callbacks are registered last, because a
// report may arrive as soon as they are set and it needs the exception thread to exist.
CRealPlayMdl::CRealPlayMdl(CProcessBase* router, SdkRegistry* registry, DecodeChannelManager* channels)
    : CProcessBase(router, false), m_registry(registry ? registry : SdkRegistry::GetInstance()), m_channels(channels),
      m_watchThread(new CMyThread()), m_exceptionThread(new CMyThread()), m_stallThread(new CMyThread()) {
    m_watchThread->SetThreadFunc(&CRealPlayMdl::RecordWatchLoop, this);
    m_exceptionThread->SetThreadFunc(&CRealPlayMdl::ExceptionLoop, this);
    m_stallThread->SetThreadFunc(&CRealPlayMdl::StallLoop, this);
    int stallSeconds = kDefaultStallSeconds;
    if (!AppPaths::GlobalUserFolder().isEmpty()) {
        const QSettings config(AppPaths::GlobalUserFolder() + QStringLiteral("/Config.ini"), QSettings::IniFormat);
        bool number = false;
        const int configured = config.value(QStringLiteral("Video/StallSeconds")).toInt(&number);
        // Text that is no number and negative values keep the default, while 0 is accepted as a
        // setting of its own.
        if (number && configured >= 0)
            stallSeconds = configured;
    }
    SetStallSeconds(stallSeconds);
    RegisterCallbacks(true);
}

// TearDown walks m_opens without a lock, so the module's own message handling has to be ended by
// Stop before it.
CRealPlayMdl::~CRealPlayMdl() {
    Stop(-1);
    TearDown();
}

// The order of the steps matters. No new reports may come in before the loops end, the loops must
// be gone before the sessions are taken away, and the sessions must close before the lanes shut
// down, because their stops are posted to those lanes.
void CRealPlayMdl::TearDown() {
    RegisterCallbacks(false);
    // Starts not begun see the gate shut and start nothing; one still running stops its stream itself.
    m_gate->Close();
    {
        // The flags are set under the mutex that the loops hold while they test them. Otherwise a
        // loop could test its flag, miss the notify that follows and sleep through its whole
        // pause. CheckRecordDisk publishes its reading under the same mutex, so a reading is
        // either cancelled here or sees m_watchStop itself.
        std::lock_guard<std::mutex> locker(m_wakeMutex);
        m_watchStop = true;
        m_exceptionStop = true;
        m_stallStop = true;
        if (m_diskReading)
            m_diskReading->Cancel();
    }
    m_wake.notify_all();
    delete m_watchThread; // waits for a running loop
    delete m_exceptionThread;
    delete m_stallThread;
    // Every stream stops on its device's lane, a stream started whose report was never handled too;
    // the decoders close here.
    for (const auto& open : m_opens) {
        if (open.second.outcome->done)
            PostStop(open.first, open.second.outcome->start, open.second.outcome->stream);
    }
    // The table is swapped out under the lock and destroyed outside it, so no session closes while
    // m_sessionLock is held. Closing a session may post through the callback given in
    // HandleOpenVideo, which uses this module and m_lanes; both must still be whole at this point.
    SessionTable sessions;
    {
        std::lock_guard<std::mutex> locker(m_sessionLock);
        sessions.swap(m_sessions);
    }
    sessions.clear();
    // A device that has not answered its stop within the lanes' wait is left behind with it.
    const int left = m_lanes.Shutdown();
    if (left > 0)
        qDebug("%d live stream calls had not returned at shutdown and were left behind", left);
}

// Each adapter gets a user pointer of its own, looked up by its Fac(). OnStreamException reads the
// maker back from it, which it needs because a stream handle is only matched together with its
// maker. With on false, both the function and the user pointer are withdrawn.
void CRealPlayMdl::RegisterCallbacks(bool on) {
    for (NetSdkInterface* adapter = m_registry->FirstNetSdk(); adapter; adapter = m_registry->NextNetSdk())
        adapter->Korv_SetMessageCallback(MessageCallbackRealPlay,
                                         on ? reinterpret_cast<void*>(&CRealPlayMdl::OnStreamException) : nullptr,
                                         on ? m_callbackUsers.For(adapter->Fac()) : nullptr);
}

void CRealPlayMdl::SetClock(std::function<int64_t()> clock) {
    m_clock = std::move(clock);
}

void CRealPlayMdl::SetFreeSpaceProbe(std::function<bool(const QString&, qint64*)> probe) {
    m_freeSpace = std::move(probe);
}

void CRealPlayMdl::SetPace(int recordWatchMs, int exceptionMs) {
    m_watchMs = recordWatchMs;
    m_exceptionMs = exceptionMs;
}

// With false the three Start functions return without starting a thread. The passes then run only
// when they are called directly, such as RecordWatchPass, ExceptionPass and StallPass.
void CRealPlayMdl::SetThreadsOnDemand(bool on) {
    m_threadsOnDemand = on;
}

void CRealPlayMdl::SetStallClock(std::function<int64_t()> clock) {
    m_stallClock = std::move(clock);
}

// A negative time counts as 0. The product is formed in 64 bits, since 3000000 seconds would be
// 3000000000 ms, more than a 32-bit int holds.
void CRealPlayMdl::SetStallSeconds(int seconds) {
    m_stall.SetStallMs(int64_t(std::max(seconds, 0)) * 1000);
}

int CRealPlayMdl::StallSeconds() const {
    return int(m_stall.StallMs() / 1000);
}

void CRealPlayMdl::SetStallPace(int ms) {
    m_stallPaceMs = ms;
}

bool CRealPlayMdl::AwaitDeviceCalls(int timeoutMs) {
    return m_lanes.AwaitIdle(timeoutMs);
}

// Milliseconds on a steady clock, used to measure how long a stream has been silent. A change of
// the computer's time therefore does not make a stream look stalled. It must not be mixed with
// Now(), which counts seconds.
int64_t CRealPlayMdl::StallNow() const {
    if (m_stallClock)
        return m_stallClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Wall-clock seconds since the epoch, used for capture names and for the length of a recording
// file.
int64_t CRealPlayMdl::Now() const {
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

// ---- session table ----

QByteArray CRealPlayMdl::SessionKey(int deviceId, int channel) {
    // Device 2 with channel 0 gives "2:0". The colon keeps pairs apart that would otherwise read
    // alike: device 1 with channel 23 is "1:23" and device 12 with channel 3 is "12:3".
    return QByteArray::number(deviceId) + ':' + QByteArray::number(channel);
}

// The caller holds m_sessionLock and keeps it for as long as it uses the pointer, since an erase
// of the entry destroys the session.
RealPlaySession* CRealPlayMdl::SessionLocked(int deviceId, int channel) {
    const auto it = m_sessions.find(SessionKey(deviceId, channel));
    return it == m_sessions.end() ? nullptr : it->second.get();
}

// The lock covers the search, not the use of the result. The pointer stays good only until the
// entry is erased or replaced, so the caller must know that neither happens meanwhile.
RealPlaySession* CRealPlayMdl::FindSession(const QByteArray& key) {
    std::lock_guard<std::mutex> locker(m_sessionLock);
    const auto it = m_sessions.find(key);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

RealPlaySession* CRealPlayMdl::FindSessionByHandle(int fac, int handle) {
    std::lock_guard<std::mutex> locker(m_sessionLock);
    return SessionByHandleLocked(fac, handle, nullptr);
}

// Two makers may give out the same handle number, so both the maker and the handle must match. The
// key is filled in only when a session is found and the caller passed a place for it. The caller
// holds m_sessionLock.
RealPlaySession* CRealPlayMdl::SessionByHandleLocked(int fac, int handle, QByteArray* key) {
    if (handle == 0) // the handle of every closed session
        return nullptr;
    for (const auto& entry : m_sessions) {
        if (entry.second->StreamHandle() == handle && entry.second->Fac() == fac) {
            if (key)
                *key = entry.first;
            return entry.second.get();
        }
    }
    return nullptr;
}

// A session already stored under the key is replaced, and thereby destroyed while the lock is
// held.
void CRealPlayMdl::InsertSession(const QByteArray& key, std::unique_ptr<RealPlaySession> session) {
    std::lock_guard<std::mutex> locker(m_sessionLock);
    m_sessions[key] = std::move(session);
}

void CRealPlayMdl::RemoveSession(const QByteArray& key) {
    std::lock_guard<std::mutex> locker(m_sessionLock);
    m_sessions.erase(key);
}

int CRealPlayMdl::SessionCount() {
    std::lock_guard<std::mutex> locker(m_sessionLock);
    return int(m_sessions.size());
}

void CRealPlayMdl::StoreClosedState(const QByteArray& key) {
    DataCenter::GetInstance()->SetChannelPlayState(key, ChannelPlayState());
}

// ---- events ----

void CRealPlayMdl::PostToUi(const CommandMessage& event) {
    SendEventToUi(event, kModuleRealPlay);
}

// Success and failure both post the event; a failure is logged as well. When no file name could be
// made, time is 0 and path is empty, as the callers set them up. The event carries the time in 32
// bits.
void CRealPlayMdl::PostCapture(int result, int deviceId, int channel, int reason, int64_t time, const QString& path) {
    if (result != 0) {
        const char* why = result == -8   ? "its folder cannot be written"
                          : result == -2 ? "its disk is full"
                                         : "the picture could not be taken";
        qWarning().noquote() << QStringLiteral("capture failed: %1, %2: %3")
                                    .arg(StreamName(deviceId, channel), path, QLatin1String(why));
    }
    CommandMessage event;
    event.code = kEventCaptureDone;
    event.result = result;
    event.deviceId = deviceId;
    event.param1 = channel;
    event.param2 = reason;
    event.param7 = int32_t(time);
    CopyTextField(event.text, sizeof event.text, path);
    PostToUi(event);
}

int CRealPlayMdl::FailureReason(int error) {
    return RecordFailureNotice::IsNoSpace(error) ? kRecordDiskFull : kRecordFailed;
}

// Reads the times, the file and the folder from the session as they stand now. It must therefore
// run after StopRecord, and before a StartRecord that would put the next file's values in their
// place.
CommandMessage CRealPlayMdl::FinishedEvent(RealPlaySession* session, int reason, int error) {
    CommandMessage event;
    event.code = kEventRecordFinished;
    event.deviceId = session->DeviceId();
    event.param1 = session->Channel();
    event.param2 = reason;
    event.param3 = error;
    event.param7 = session->RecordStartTime();
    event.param8 = session->RecordStopTime();
    CopyTextField(event.text, sizeof event.text, QFileInfo(session->RecordPath()).fileName());
    CopyTextField(event.text2, sizeof event.text2, session->RecordFolder());
    return event;
}

// Does nothing for a session that is not recording, so the closing paths call it without asking
// first. The recording is stopped before the event is built, so that the event describes a
// finished file. The session stays in the table, which lets callers use this while they iterate
// over it.
void CRealPlayMdl::EndRecording(RealPlaySession* session, int reason, int error) {
    if (!session->IsRecording())
        return;
    session->StopRecord();
    qInfo().noquote() << QStringLiteral("recording ended (%1): %2, %3")
                             .arg(RecordEndWords(reason), StreamName(session->DeviceId(), session->Channel()),
                                  QFileInfo(session->RecordPath()).fileName());
    PostToUi(FinishedEvent(session, reason, error));
}

// Ends the recordings whose file reported a write error; RecordFailure gives 0 as long as there is
// none. The error goes both into the reason, disk full or failed, and unchanged into the event.
// The caller holds m_sessionLock.
void CRealPlayMdl::EndFailedRecordingsLocked() {
    for (const auto& entry : m_sessions) {
        RealPlaySession* session = entry.second.get();
        const int error = session->IsRecording() ? session->RecordFailure() : 0;
        if (error == 0)
            continue;
        qWarning().noquote() << QStringLiteral("recording of %1: its file %2 takes no more data (%3)")
                                    .arg(StreamName(session->DeviceId(), session->Channel()), session->RecordPath(),
                                         QString::fromUtf8(std::strerror(error)));
        EndRecording(session, FailureReason(error), error);
    }
}

// Closes the current file and begins the next one. The event is built between the two steps,
// because it has to name the file that just ended. If the next file cannot be made, the same event
// changes its reason from cut to the failure, so the user interface gets one event that says the
// recording is over.
void CRealPlayMdl::CutRecordingLocked(RealPlaySession* session) {
    session->StopRecord();
    CommandMessage event = FinishedEvent(session, kRecordCut, 0);
    if (!session->StartRecord(-1)) {
        const int error = session->StartFailure();
        qWarning().noquote() << QStringLiteral("recording of %1: its next file cannot be made in %2 (%3)")
                                    .arg(StreamName(session->DeviceId(), session->Channel()), session->RecordFolder(),
                                         QString::fromUtf8(std::strerror(error)));
        event.param2 = FailureReason(error);
        event.param3 = error;
    }
    PostToUi(event);
}

void CRealPlayMdl::EndAllRecordingsLocked(int reason) {
    for (const auto& entry : m_sessions)
        EndRecording(entry.second.get(), reason);
}

// ---- dispatch ----

int CRealPlayMdl::DealWithOneRequest(const RoutedMessage& request) {
    // A 0 from here means that the answer is given elsewhere: by the handler, or by HandleHeld
    // once a held request has run. Any other value is sent back as the request's result.
    if (HoldBehindOpen(request))
        return 0;
    return HandleRequest(request);
}

int CRealPlayMdl::DealWithNotify(const RoutedMessage& notify) {
    if (!HoldBehindOpen(notify))
        HandleNotify(notify);
    return 0;
}

// Fills in which devices a message is about. A swap of panes can touch two. The module's own
// messages name none and so are never held: a kCodeOpenDone kept behind the open that it ends
// would never run, and every message held for that device would wait for good.
void CRealPlayMdl::DevicesOf(const CommandMessage& m, int devices[2]) {
    devices[0] = m.deviceId;
    devices[1] = kNoDevice;
    switch (m.code) {
    case kCodeSwapPanes:
        devices[0] = m.param1;
        devices[1] = m.param2;
        break;
    case kCodeStreamException:
    case kCodeStallCheck:
    case kCodeOpenDone:
        devices[0] = kNoDevice; // about no one device
        break;
    default:
        break;
    }
}

// Keeps a message back while its device has an open under way, and also while an earlier kept
// message about the same device waits, so that the order per device holds. Example: device 5 is
// opening, so a swap between 5 and 7 is held; a later close on 7 is then held behind that swap,
// while a message about device 9 runs at once.
bool CRealPlayMdl::HoldBehindOpen(const RoutedMessage& message) {
    if (m_opens.empty() && m_held.empty())
        return false;
    HeldMessage held{message, {kNoDevice, kNoDevice}};
    DevicesOf(message.message, held.devices);
    const auto waits = [this](int device) {
        if (device == kNoDevice)
            return false;
        if (m_opens.count(device) != 0)
            return true;
        for (const HeldMessage& earlier : m_held) {
            if (earlier.devices[0] == device || earlier.devices[1] == device)
                return true;
        }
        return false;
    };
    if (!waits(held.devices[0]) && !waits(held.devices[1]))
        return false;
    m_held.push_back(held);
    return true;
}

// Each round starts again from the front, because a message just handled may have opened a stream
// and blocked its device anew. It ends when nothing that is left can run. It must be called
// without m_sessionLock, which the handlers take themselves.
void CRealPlayMdl::RunHeld() {
    for (;;) {
        // The first kept message whose devices are free: none has an open under way, and no message
        // about it was kept before this one and still waits.
        std::set<int> waiting;
        auto next = m_held.begin();
        for (; next != m_held.end(); ++next) {
            bool free = true;
            for (int device : next->devices) {
                if (device != kNoDevice && (m_opens.count(device) != 0 || waiting.count(device) != 0))
                    free = false;
            }
            if (free)
                break;
            // The devices of a message that must wait block the later ones too. With device 5
            // still opening and a swap of 5 and 7 kept before a close on 7, the set becomes {5, 7}
            // and the close waits as well, although 7 has no open of its own.
            for (int device : next->devices) {
                if (device != kNoDevice)
                    waiting.insert(device);
            }
        }
        if (next == m_held.end())
            return;
        // Copied before the erase, since the handler gets the message by reference and the kept
        // entry is gone by then.
        const RoutedMessage message = next->message;
        m_held.erase(next);
        HandleHeld(message); // may open a stream again, which holds what follows about its device
    }
}

// Goes straight to the handlers and not through DealWithOneRequest or DealWithNotify. Those would
// ask HoldBehindOpen again and could put the message back behind later ones about the same device.
void CRealPlayMdl::HandleHeld(const RoutedMessage& message) {
    if (message.message.kind != kMessageRequest) {
        HandleNotify(message);
        return;
    }
    // The answer Step gives a request whose handler returned a result.
    const int result = HandleRequest(message);
    if (result != 0 && Router()) {
        RoutedMessage reply;
        MakeReply(message, &reply, result);
        Router()->Enqueue(reply);
    }
}

// A handler that returns 0 has sent its reply itself. Any other result leaves the reply to the
// caller, so a new handler must do exactly one of the two, or the request gets two answers or
// none. An unknown code answers -1.
int CRealPlayMdl::HandleRequest(const RoutedMessage& request) {
    switch (request.message.code) {
    case kCodeCloseByPane:
        return HandleCloseVideoByWndNo(request);
    case kCodeCloseByCamera:
        return HandleCloseVideoByCamera(request);
    case kCodeCloseDevice:
        return HandleCloseDevice(request);
    case kCodeSwapPanes:
        return HandleSwapPanes(request);
    case kCodeStartRecord:
        return HandleStartRecord(request);
    case kCodeStopRecord:
        return HandleStopRecord(request);
    case kCodeDecodeParam:
        return HandleDecodeParam(request);
    default:
        return -1;
    }
}

void CRealPlayMdl::HandleNotify(const RoutedMessage& notify) {
    const CommandMessage& m = notify.message;
    switch (m.code) {
    case kCodeOpenVideo:
        HandleOpenVideo(m);
        break;
    case kCodeCapture:
        HandleCapture(m);
        break;
    case kCodeOpenSound:
    case kCodeCloseSound:
    case kCodeSetColor:
    case kCodeGetColor:
    case kCodeSetVolume:
    case kCodeGetVolume:
    case kCodeDrawRect:
    case kCodeZoomRegion:
        HandleSessionNotify(m);
        break;
    case kCodeDeviceOffline:
        HandleDeviceOffline(m.deviceId);
        break;
    case ::kCodeLogoutDevice:
        HandleLogoutDevice(notify);
        break;
    case kCodeStreamException:
        // The module's internal codes count only when the module itself is the source, because
        // their fields hold handles and open ids that mean nothing coming from elsewhere.
        if (notify.source == kModuleRealPlay)
            HandleStreamException(m.param3, m.param1, m.param2);
        break;
    case kCodeStallCheck:
        if (notify.source == kModuleRealPlay) {
            // StallPass runs first, so streams that it closes have left the table before DelayPass
            // looks at their pictures. Each pass takes m_sessionLock itself, so neither may be
            // called with it held.
            StallPass();
            DelayPass();
            m_lanes.LogOverdue(); // a device start that has not returned for long
        }
        break;
    case kCodeOpenDone:
        if (notify.source == kModuleRealPlay)
            HandleOpenDone(m.deviceId, m.param1);
        break;
    default:
        break;
    }
}

// ---- open and capture ----

void CRealPlayMdl::HandleOpenVideo(const CommandMessage& m) {
    // Opens a channel or adds a window to a stream that is already open. An unknown device (-7) or
    // one that is not online (-3) is answered at once, before any session is made. Otherwise the
    // session is prepared under the lock, and the start itself, which waits for the device, goes
    // to StartOpen after the lock is released.
    CommandMessage event;
    event.code = kEventOpenVideo;
    event.deviceId = m.deviceId;
    event.param1 = m.param1;
    event.param4 = m.param8;
    event.param7 = m.param3;
    DataCenter* store = DataCenter::GetInstance();
    int fac = 0;
    {
        DeviceRef device(store->GetDevice(m.deviceId));
        if (device)
            fac = device->LoginMaker();
        else
            event.param2 = -7;
    }
    if (event.param2 == 0 && store->GetDeviceStatus(m.deviceId) != kOnline)
        event.param2 = kOpenDeviceOffline;
    if (event.param2 != 0) {
        PostToUi(event);
        return;
    }
    const QByteArray key = SessionKey(m.deviceId, m.param1);
    const int bit = KindBit(m.param3);
    auto outcome = std::make_shared<StartOutcome>();
    {
        std::lock_guard<std::mutex> locker(m_sessionLock);
        // Indexing the table creates an empty entry for a new key. It has to be filled before the
        // lock is released, because the loops over m_sessions use the pointer without testing it.
        std::unique_ptr<RealPlaySession>& slot = m_sessions[key];
        if (!slot) {
            slot = std::make_unique<RealPlaySession>(m.deviceId, m.param1, m_channels, m_registry);
            // The callbacks capture this module, so a session must not outlive it; TearDown
            // destroys the sessions for that reason.
            slot->SetClock([this] { return Now(); });
            slot->SetSteadyClock([this] { return StallNow(); });
            const int deviceId = m.deviceId;
            // The session's device calls take the same lane as its starts and the logout, so the
            // calls for one device keep their order and the module's thread does not wait for
            // them.
            slot->SetDeviceCalls([this, deviceId](int maker, const QString& what, std::function<void()> call) {
                m_lanes.Post(maker, deviceId, QStringLiteral("%1 of %2").arg(what, DeviceLogName(deviceId)),
                             std::move(call));
            });
        }
        RealPlaySession* session = slot.get();
        int result = 0;
        if (session->StreamHandle() != 0) {
            // The channel's stream is open already: the window is added to it. Its kind is checked
            // and taken in one step, so that a second pane of one kind never gets in between.
            const bool added = store->EditChannelPlayState(key, [bit](ChannelPlayState& state) {
                // With windowKinds at 1, a second live pane (bit 1) is refused, and an alarm pane
                // (bit 2) makes it 3. A monitor plan pane (bit 4) is let in even when its bit is
                // already set. A kind without a bit adds its window but marks nothing.
                if ((state.windowKinds & bit) != 0 && bit != kMonitorPlanBit)
                    return false;
                state.windowKinds |= bit;
                return true;
            });
            if (added) {
                session->AddWindow(Widget(m.param5), uint64_t(m.param6));
            } else {
                qInfo().noquote() << QStringLiteral("live open refused: %1 is already shown in a pane of its kind")
                                         .arg(StreamName(m.deviceId, m.param1));
                result = -14;
            }
        } else {
            session->SetStreamType(m.param2);
            // Only the preparation happens here; it fills in what the worker needs for the start.
            // If it fails, the session stays in the table with handle 0, and the next open of the
            // channel uses it again.
            const int prepared = session->PrepareOpen(Widget(m.param5), uint64_t(m.param6), &outcome->start);
            if (prepared == 0)
                fac = session->Fac();
            else
                result = OpenedLocked(m, prepared);
        }
        // Not opening means that the outcome is known already: a window was added or refused, or
        // the preparation failed. Only a session that waits for its device goes on to StartOpen.
        if (!session->IsOpening()) {
            AnswerOpenLocked(m, session, result);
            return;
        }
    }
    StartOpen(m, fac, std::move(outcome));
}

// Hands the start to the device's lane and notes it in m_opens. The table has room for one open
// per device; HoldBehindOpen ensures that by keeping back a second open until the first is
// answered. The id lets HandleOpenDone recognise the answer to this very open.
void CRealPlayMdl::StartOpen(const CommandMessage& m, int fac, std::shared_ptr<StartOutcome> outcome) {
    const int id = ++m_lastOpenId;
    m_opens[m.deviceId] = OpenUnderWay{id, fac, m, outcome};
    ++m_opensUnderWay;
    const int deviceId = m.deviceId;
    const std::shared_ptr<LifeGate> gate = m_gate;
    m_lanes.Post(fac, deviceId,
                 QStringLiteral("live open of channel %1 of %2").arg(m.param1 + 1).arg(DeviceLogName(deviceId)),
                 [this, gate, outcome, deviceId, id] {
                     {
                         // This pass ends with its block, before the start runs, so that no pass
                         // is held for the time the device takes to answer.
                         LifeGate::Pass before(gate);
                         if (!before)
                             return; // the module ends: nothing is started any more
                     }
                     int error = 0;
                     const int stream = outcome->start.Run(&error);
                     // Asked for again, because the module may have ended while the device
                     // answered. The pass is kept to the end of the call, which writes the outcome
                     // and uses the module in Enqueue. Without it only the shared outcome may be
                     // touched, and the stream is stopped right here.
                     LifeGate::Pass pass(gate);
                     if (!pass) {
                         outcome->start.Stop(stream); // the module is gone: nobody takes the stream
                         return;
                     }
                     outcome->stream = stream;
                     outcome->error = error;
                     // Set after the stream and the error, so that done stands for a complete
                     // result. TearDown relies on it to find streams whose report was never
                     // handled.
                     outcome->done = true;
                     RoutedMessage done;
                     done.message.code = kCodeOpenDone;
                     done.message.kind = kMessageNotify;
                     done.message.deviceId = deviceId;
                     done.message.param1 = id;
                     done.source = kModuleRealPlay;
                     done.destination = kModuleRealPlay;
                     Enqueue(done);
                 });
}

// Stops a stream that no session owns. The call holds its own copy of start, so it needs neither
// the session nor the entry of m_opens by the time the lane reaches it. A failed start has stream
// 0 and posts nothing.
void CRealPlayMdl::PostStop(int deviceId, const RealPlaySession::StreamStart& start, int stream) {
    if (stream == 0 || !start.adapter)
        return;
    m_lanes.Post(start.adapter->Fac(), deviceId,
                 QStringLiteral("live stop of channel %1 of %2").arg(start.channel + 1).arg(DeviceLogName(deviceId)),
                 [start, stream] { start.Stop(stream); });
}

// Takes in the result of a start on the module's thread. The open is removed from m_opens first,
// then the session gets the stream or the failure, and the held messages run last. An answer whose
// id is no longer the current one for the device is ignored.
void CRealPlayMdl::HandleOpenDone(int deviceId, int id) {
    const auto found = m_opens.find(deviceId);
    if (found == m_opens.end() || found->second.id != id)
        return;
    // A copy, since the erase on the next step destroys the entry while the request and the
    // outcome are still needed below.
    const OpenUnderWay open = found->second;
    m_opens.erase(found);
    --m_opensUnderWay;
    const CommandMessage& m = open.request;
    const StartOutcome& outcome = *open.outcome;
    // A device lost while it answered (its login ended or replaced meanwhile) gives a stream of a login
    // that is gone: the open fails as for a device that is not online, and the pane waits for the device.
    int loginNow = 0;
    {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
        if (device)
            loginNow = device->LoginHandle;
    }
    // Being online is not enough. If the device started the stream under login 5, was lost and
    // came back under login 8, its status is online again, but the stream belongs to a login that
    // has ended.
    const bool lost =
        DataCenter::GetInstance()->GetDeviceStatus(deviceId) != kOnline || loginNow != outcome.start.login;
    // Says who has to stop the stream. Once the session has been given it through FinishOpen, that
    // is the session's task; in every other case it stays false and PostStop below does it, so
    // that no stream is left running on the device.
    bool taken = false;
    {
        std::lock_guard<std::mutex> locker(m_sessionLock);
        // The session waited for the answer: every message about its device was kept meanwhile.
        const QByteArray key = SessionKey(m.deviceId, m.param1);
        RealPlaySession* session = SessionLocked(m.deviceId, m.param1);
        if (session && session->IsOpening()) {
            taken = !lost;
            if (lost) {
                qDebug().noquote() << QStringLiteral("%1 was lost while channel %2 opened: the open failed")
                                          .arg(DeviceLogName(deviceId))
                                          .arg(m.param1 + 1);
                // The session gets stream 0, so it stops waiting without ever owning the stream
                // that belongs to the old login.
                session->FinishOpen(0, StreamErrorLoginLost);
                AnswerOpenLocked(m, session, kOpenDeviceOffline);
            } else {
                const int opened = session->FinishOpen(outcome.stream, outcome.error);
                AnswerOpenLocked(m, session, OpenedLocked(m, opened));
                // A break the adapter reported before the start was answered ends the stream now.
                for (auto early = m_earlyEnds.begin(); opened == 0 && early != m_earlyEnds.end(); ++early) {
                    // The answer to the open has been posted already, so the user interface hears
                    // of the opening before it hears that the stream closed.
                    if (early->fac == open.fac && early->handle == outcome.stream) {
                        // The code is read before the erase, which invalidates the iterator. The
                        // loop has to be left right after it for the same reason.
                        const int code = early->code;
                        m_earlyEnds.erase(early);
                        StreamEndedLocked(session, key, code);
                        break;
                    }
                }
            }
        }
    }
    if (!taken)
        PostStop(deviceId, outcome.start, outcome.stream);
    // Reports of streams that no open of their maker can take any more name nothing.
    const bool makerOpening = std::any_of(m_opens.begin(), m_opens.end(),
                                          [&open](const auto& other) { return other.second.fac == open.fac; });
    if (!makerOpening)
        m_earlyEnds.erase(std::remove_if(m_earlyEnds.begin(), m_earlyEnds.end(),
                                         [&open](const Exception& e) { return e.fac == open.fac; }),
                          m_earlyEnds.end());
    // Comes last and outside the lock: the open is off the table, so messages about this device
    // are free to run, and their handlers lock m_sessionLock themselves.
    RunHeld();
}

// Turns the session's result into the answer for the user interface and does what belongs to it:
// it stores the channel's play state and starts the stall watch on success, or logs the failure.
// The caller holds m_sessionLock.
int CRealPlayMdl::OpenedLocked(const CommandMessage& m, int opened) {
    // Any result other than a missing decoder ends the wait. If -10009 comes three times in a row,
    // the first is logged; after a success in between, the next one is logged again.
    if (opened != kNoDecoderFree)
        m_waitingForDecoder.erase(SessionKey(m.deviceId, m.param1));
    if (opened == 0) {
        DataCenter::GetInstance()->SetChannelPlayState(SessionKey(m.deviceId, m.param1),
                                                       ChannelPlayState{1, m.param2, KindBit(m.param3), 1});
        StartStallWatch();
    } else if (opened != kNoDecoderFree || m_waitingForDecoder.insert(SessionKey(m.deviceId, m.param1)).second) {
        // A pane that waits for a decoder is tried again each second: its wait is logged once.
        qWarning().noquote() << QStringLiteral("live open of %1 failed: %2")
                                    .arg(StreamName(m.deviceId, m.param1), OpenFailureWords(opened));
        // The device no longer knows the login: it is logged in again rather than asked again, and
        // the pane waits for it as for a device that is not online.
        if (opened == StreamErrorLoginLost) {
            // The answer skips the general mapping on purpose: the caller gets -3, the same as for
            // a device that was offline from the start.
            ReportDeviceLost(m.deviceId);
            return kOpenDeviceOffline;
        }
    }
    int result = 0;
    MapOpenVideoError(opened, &result);
    return result;
}

// Posts the answer to an open and, when the open succeeded and param7 asks for it, takes a picture
// at once. The event goes first, so the pane is known to be open before the capture is told. Kind
// and param8 come back unchanged, so that the receiver can match the answer to its request.
void CRealPlayMdl::AnswerOpenLocked(const CommandMessage& m, RealPlaySession* session, int result) {
    CommandMessage event;
    event.code = kEventOpenVideo;
    event.deviceId = m.deviceId;
    event.param1 = m.param1;
    event.param2 = result;
    event.param4 = m.param8;
    event.param7 = m.param3;
    PostToUi(event);
    if (result == 0 && m.param7 != 0) {
        DataCenter* store = DataCenter::GetInstance();
        StorageSettings storage;
        store->GetStorageSettings(&storage);
        int64_t time = 0;
        const QString path = MakeCaptureFileName(m.deviceId, m.param1, m.param4, &time);
        // A path that is too long is not tried at all. Whichever half fails, CaptureFailure then
        // finds the reason from the folder and the disk.
        const bool done = StoragePathLimit::PathFits(path) && session->Capture(path, storage.PictureFormat);
        PostCapture(done ? 0 : CaptureFailure(path), m.deviceId, m.param1, m.param4, time, path);
    }
}

// A device that is not online gets a log line and no event. A channel without a session is
// answered with -1, an empty path and time 0.
void CRealPlayMdl::HandleCapture(const CommandMessage& m) {
    if (DataCenter::GetInstance()->GetDeviceStatus(m.deviceId) != kOnline) {
        qWarning().noquote() << QStringLiteral("capture failed: %1 channel %2 is offline")
                                    .arg(DeviceLogName(m.deviceId))
                                    .arg(m.param1 + 1);
        return;
    }
    std::lock_guard<std::mutex> locker(m_sessionLock);
    int result = -1;
    int64_t time = 0;
    QString path;
    if (RealPlaySession* session = SessionLocked(m.deviceId, m.param1)) {
        path = MakeCaptureFileName(m.deviceId, m.param1, m.param2, &time);
        result = StoragePathLimit::PathFits(path) && session->Capture(path, m.param7) ? 0 : CaptureFailure(path);
    }
    PostCapture(result, m.deviceId, m.param1, m.param2, time, path);
}

// Builds the full path of a picture. An operator's capture of channel 0 on a device named Gate
// begins with "[RealCapture][Gate_1]", followed by the time and the extension. If the device is
// gone, the path is empty and captureTime is left as it was, so callers set it to 0 first.
QString CRealPlayMdl::MakeCaptureFileName(int deviceId, int channel, int reason, int64_t* captureTime) {
    DataCenter* store = DataCenter::GetInstance();
    QString deviceText;
    {
        DeviceRef device(store->GetDevice(deviceId));
        if (!device)
            return QString();
        deviceText = QString::fromUtf8(device->DevName);
        // A device without a name is called by its address, so pictures of different devices stay
        // apart.
        if (deviceText.isEmpty())
            deviceText = QString::fromUtf8(device->Adress);
    }
    StorageSettings storage;
    store->GetStorageSettings(&storage);
    const int64_t now = Now();
    *captureTime = now;
    const QString timeText = QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyyMMdd_hhmmss"));
    // The result is not needed here: if the folder could not be made, the capture fails and
    // CaptureFailure answers -8.
    QDir().mkpath(storage.PicturePath);
    const QString prefix =
        reason == kCaptureByOperator
            ? QStringLiteral("[RealCapture]")
            : QLatin1Char('[') +
                  SafePathComponent(CInitLanguage::GetInstance()->GetText(QLatin1String(AlarmCaptureKey(reason)))) +
                  QLatin1Char(']');
    const QString stem = storage.PicturePath + QLatin1Char('/') + prefix + QLatin1Char('[') +
                         SafePathComponent(deviceText) + QLatin1Char('_') + QString::number(channel + 1) +
                         QLatin1Char(']') + timeText;
    const QString extension = storage.PictureFormat != 0 ? QStringLiteral(".bmp") : QStringLiteral(".jpg");
    // A second picture of the channel within the same second gets a name of its own.
    QString path = stem + extension;
    // The first name has no number, the second ends in _2 and the third in _3. The search goes on
    // until a name is free, so an earlier picture is not written over.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QLatin1Char('_') + QString::number(n) + extension;
    return path;
}

// ---- closing ----

int CRealPlayMdl::HandleCloseVideoByWndNo(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    const QByteArray key = SessionKey(m.deviceId, m.param1);
    void* window = Widget(m.param5);
    std::lock_guard<std::mutex> locker(m_sessionLock);
    RealPlaySession* session = SessionLocked(m.deviceId, m.param1);
    if (!session)
        return -1;
    // The recording ends before the window closes when the request asks for it or when this is the
    // last window, because the stream goes with that window and the event still needs the session.
    if (m.param3 != 0 || (session->WindowCount() == 1 && session->HasWindow(window)))
        EndRecording(session, kRecordStopped);
    session->CloseVideo(window, uint64_t(m.param6));
    DataCenter* store = DataCenter::GetInstance();
    // A handle that is still set means that other windows show the stream, so only this kind's bit
    // is cleared: 3 without the live bit 1 becomes 2. A kind of 0 in the request counts as live.
    // With the stream gone, the session is erased and must not be used afterwards.
    if (session->StreamHandle() != 0) {
        const int bit = KindBit(m.param4 == 0 ? 1 : m.param4);
        store->EditChannelPlayState(key, [bit](ChannelPlayState& state) {
            state.windowKinds &= ~bit;
            return true;
        });
    } else {
        m_sessions.erase(key);
        StoreClosedState(key);
    }
    SendReply(request, 0);
    return 0;
}

int CRealPlayMdl::HandleCloseVideoByCamera(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    std::lock_guard<std::mutex> locker(m_sessionLock);
    RealPlaySession* session = SessionLocked(m.deviceId, m.param1);
    if (!session)
        return -1;
    // The session is closed but stays in the table with handle 0. Passes over the table skip such
    // a session, and a later open of the channel takes it up again.
    if (session->Port() >= 0) {
        EndRecording(session, kRecordStopped);
        session->CloseVideo(nullptr, 0);
        StoreClosedState(SessionKey(m.deviceId, m.param1));
    }
    SendReply(request, 0);
    return 0;
}

int CRealPlayMdl::HandleCloseDevice(const RoutedMessage& request) {
    {
        std::lock_guard<std::mutex> locker(m_sessionLock);
        DropDeviceSessionsLocked(request.message.deviceId, kRecordStopped, true);
    }
    SendReply(request, 0);
    return 0;
}

void CRealPlayMdl::HandleDeviceOffline(int deviceId) {
    // The device login module resets the channel states of a lost device.
    std::lock_guard<std::mutex> locker(m_sessionLock);
    DropDeviceSessionsLocked(deviceId, kRecordDeviceOffline, false);
}

void CRealPlayMdl::HandleLogoutDevice(const RoutedMessage& logout) {
    const CommandMessage& m = logout.message;
    {
        // A lost device's channel states are reset by the device login module.
        const bool lost = m.param2 == kLogoutConnectionLost;
        std::lock_guard<std::mutex> locker(m_sessionLock);
        DropDeviceSessionsLocked(m.deviceId, lost ? kRecordDeviceOffline : kRecordStopped, !lost);
    }
    // A copy that differs only in its source and destination, so the login module gets the request
    // as it was sent.
    RoutedMessage onward = logout;
    onward.source = kModuleRealPlay;
    onward.destination = kModuleLoginDevice;
    int fac = -1;
    {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(m.deviceId));
        if (device)
            fac = device->LoginMaker();
        else if (m.param2 != kLogoutConnectionLost)
            fac = m.param2; // a deleted device's logout carries the maker it logged in through
    }
    // Without a maker there is no lane to choose, so the logout goes on at once.
    if (fac < 0) {
        SendToModule(onward, nullptr);
        return;
    }
    // The logout goes on behind the stops of the device's streams on its lane: the adapter hears of
    // every stream's end before the login's.
    const std::shared_ptr<LifeGate> gate = m_gate;
    m_lanes.Post(fac, m.deviceId, QStringLiteral("logout of %1 after its live streams").arg(DeviceLogName(m.deviceId)),
                 [this, gate, onward] {
                     // The lane may reach this after the module has ended. The logout is then
                     // dropped, since sending it would use the module.
                     LifeGate::Pass pass(gate);
                     if (pass)
                         SendToModule(onward, nullptr);
                 });
}

// Closes every open stream of one device, each recording before its stream. Sessions with handle 0
// have nothing to close and stay. With storeClosedState false the channel states are left alone.
// The caller holds m_sessionLock.
void CRealPlayMdl::DropDeviceSessionsLocked(int deviceId, int reason, bool storeClosedState) {
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        RealPlaySession* session = it->second.get();
        if (session->DeviceId() != deviceId || session->StreamHandle() == 0) {
            ++it;
            continue;
        }
        EndRecording(session, reason);
        session->CloseVideo(nullptr, 0);
        // Copied before the erase, because the key inside the table goes away with its entry.
        const QByteArray key = it->first;
        it = m_sessions.erase(it);
        if (storeClosedState)
            StoreClosedState(key);
    }
}

// ---- panes, recording, decode parameters ----

int CRealPlayMdl::HandleSwapPanes(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    {
        // The first channel moves from window param5 to param6 and the second the other way.
        // Either may have no session, as when a stream is swapped with an empty pane; then only
        // the other one moves, and the answer is still 0.
        std::lock_guard<std::mutex> locker(m_sessionLock);
        if (RealPlaySession* a = SessionLocked(m.param1, m.param3))
            a->SwapWindow(Widget(m.param5), Widget(m.param6));
        if (RealPlaySession* b = SessionLocked(m.param2, m.param4))
            b->SwapWindow(Widget(m.param6), Widget(m.param5));
    }
    SendReply(request, 0);
    return 0;
}

int CRealPlayMdl::HandleStartRecord(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    std::lock_guard<std::mutex> locker(m_sessionLock);
    RealPlaySession* session = SessionLocked(m.deviceId, m.param1);
    if (!session || session->IsRecording())
        return -1;
    const bool started = session->StartRecord(m.param2);
    // Stored for a failure as well, so that the channel is not shown as recording after a refused
    // start.
    DataCenter::GetInstance()->SetChannelRecording(SessionKey(m.deviceId, m.param1), started ? 1 : 0);
    if (!started) {
        const int error = session->StartFailure();
        qWarning().noquote() << QStringLiteral("recording refused: %1 channel %2: no file can be made in %3 (%4)")
                                    .arg(DeviceLogName(m.deviceId))
                                    .arg(m.param1 + 1)
                                    .arg(session->RecordFolder(), QString::fromUtf8(std::strerror(error)));
        // A path that is too long gets an answer of its own, because neither more room nor another
        // try would help. The rest is split into a full disk and any other failure to make the
        // file.
        if (error == ENAMETOOLONG)
            return kRecordPathTooLong;
        return FailureReason(error) == kRecordDiskFull ? kRecordNoSpace : kRecordFileFailed;
    }
    qInfo().noquote() << QStringLiteral("recording started: %1 channel %2, %3")
                             .arg(DeviceLogName(m.deviceId))
                             .arg(m.param1 + 1)
                             .arg(session->RecordPath());
    // Called with m_sessionLock still held. RecordWatchPass marks its loop as ended under the same
    // lock, so a new recording is either seen by the running loop or starts a new one.
    StartRecordWatch();
    SendReply(request, 0);
    return 0;
}

int CRealPlayMdl::HandleStopRecord(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    std::lock_guard<std::mutex> locker(m_sessionLock);
    RealPlaySession* session = SessionLocked(m.deviceId, m.param1);
    if (!session || !session->IsRecording())
        return -1;
    // The reply goes out before the event of the finished recording, so the requester has its
    // answer first.
    SendReply(request, 0);
    EndRecording(session, kRecordStopped);
    return 0;
}

int CRealPlayMdl::HandleDecodeParam(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    std::lock_guard<std::mutex> locker(m_sessionLock);
    RealPlaySession* session = SessionLocked(m.deviceId, m.param1);
    if (!session || !session->SetDecodeParam(m.param2, m.text, Widget(m.param5), uint64_t(m.param6)))
        return -1;
    SendReply(request, 0);
    return 0;
}

// Works in two steps. The questions for colour and volume are answered even without a session,
// with default values, so that the asker is not left waiting. The other codes act on the session
// and are dropped if there is none.
void CRealPlayMdl::HandleSessionNotify(const CommandMessage& m) {
    std::lock_guard<std::mutex> locker(m_sessionLock);
    RealPlaySession* session = SessionLocked(m.deviceId, m.param1);
    CommandMessage event;
    event.deviceId = m.deviceId;
    event.param1 = m.param1;
    switch (m.code) {
    case kCodeGetColor: {
        int colour[4] = {64, 64, 64, 64};
        // Read into a separate array, so that a reading that fails halfway leaves all four
        // defaults of 64 as they are.
        int read[4];
        if (session && session->GetColor(&read[0], &read[1], &read[2], &read[3]))
            std::memcpy(colour, read, sizeof colour);
        event.code = kEventColour;
        event.param2 = colour[0];
        event.param3 = colour[1];
        event.param4 = colour[2];
        event.param7 = colour[3];
        PostToUi(event);
        return;
    }
    case kCodeGetVolume: {
        int volume = 0;
        if (session && !session->GetVolume(&volume))
            volume = 0;
        event.code = kEventVolume;
        event.param2 = volume;
        PostToUi(event);
        return;
    }
    default:
        break;
    }
    if (!session)
        return;
    switch (m.code) {
    case kCodeOpenSound:
        session->OpenSound(m.param2);
        break;
    case kCodeCloseSound:
        session->CloseSound();
        break;
    case kCodeSetColor:
        session->SetColor(m.param2, m.param3, m.linkId, m.requestId);
        break;
    case kCodeSetVolume:
        session->SetVolume(m.param2);
        break;
    case kCodeDrawRect:
        session->DrawRect(Widget(m.param5), PointOf(m.text), PointOf(m.text2));
        break;
    case kCodeZoomRegion:
        session->SetZoomRegion(Widget(m.param5), PointOf(m.text), PointOf(m.text2), m.param3 != 0 ? 1 : 0);
        break;
    default:
        break;
    }
}

// ---- record watch ----

int CRealPlayMdl::CheckRecordDisk() {
    // Answers -1 when the recording disk is low or cannot be read, and 0 otherwise. The minimum is
    // at least 1 MiB even if the setting is 0. With a minimum of 1024 MiB, 1024 free is already
    // low and 1025 is not.
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    const qint64 minimumMiB = std::max<qint64>(1, storage.MiniLimitSpace);
    qint64 freeMiB = 0;
    // The disk is read on a thread of its own: a folder that does not answer holds up no end.
    FreeSpaceReading::Probe probe = m_freeSpace;
    if (!probe)
        probe = [](const QString& folder, qint64* free) { return GetDriveSpace(free, folder, 1); };
    const auto reading = std::make_shared<FreeSpaceReading>(std::move(probe), storage.HandleRecordPath);
    {
        // If the stop came before this point, TearDown found no reading to cancel, so it is
        // cancelled here; if it comes later, TearDown finds this one. Either way the wait below
        // ends.
        std::lock_guard<std::mutex> locker(m_wakeMutex);
        if (m_watchStop)
            reading->Cancel();
        m_diskReading = reading;
    }
    const FreeSpaceReading::Outcome outcome = reading->Wait(&freeMiB);
    {
        std::lock_guard<std::mutex> locker(m_wakeMutex);
        m_diskReading.reset();
    }
    if (outcome == FreeSpaceReading::Outcome::Cancelled)
        return 0; // the module ends
    const bool read = outcome == FreeSpaceReading::Outcome::Read;
    const bool low = !read || freeMiB <= minimumMiB;
    // Told once when the disk turns low, not at every pass while it stays so.
    if (low && !m_diskLowTold) {
        const QString disk =
            read ? QStringLiteral("has %1 MiB free, no more than the minimum of %2 MiB").arg(freeMiB).arg(minimumMiB)
                 : QStringLiteral("cannot be read");
        qWarning().noquote() << QStringLiteral("the recording disk of \"%1\" %2: %3")
                                    .arg(storage.HandleRecordPath, disk,
                                         storage.isCover ? QStringLiteral("the oldest recordings make room")
                                                         : QStringLiteral("recordings stop"));
    }
    // Cleared as soon as the disk has room again, so that the next shortage is logged anew.
    m_diskLowTold = low;
    return low ? -1 : 0;
}

// One round of the record watch: disk first, then failed files, then files that are full. The disk
// is read without m_sessionLock, so that a slow folder does not hold up the module's thread. A
// false ends the loop.
bool CRealPlayMdl::RecordWatchPass() {
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    const int disk = CheckRecordDisk();
    // A cancelled reading also gives 0, so the stop has to be checked before that value is taken
    // as room on the disk.
    if (m_watchStop)
        return false;
    if (disk != 0) {
        if (!storage.isCover) {
            std::lock_guard<std::mutex> locker(m_sessionLock);
            EndAllRecordingsLocked(kRecordDiskFull);
            // Under the lock, so that a start of recording from now on starts the loop again.
            m_watchRunning = false;
            m_diskLowTold = false; // a later start that meets a low disk again is told again
            return false;
        }
        CommandMessage event;
        event.code = kEventDiskLow;
        PostToUi(event);
    }
    // The interval is in minutes, and 0 stands for 30. That gives 1800 seconds: a file begun at
    // second 1000 is cut in the first round at second 2800 or later.
    const int64_t length = int64_t(storage.HandlePackInterval != 0 ? storage.HandlePackInterval : 30) * 60;
    const int64_t now = Now();
    std::lock_guard<std::mutex> locker(m_sessionLock);
    // Failed files go first, so that they end with their own error and are not cut as if they were
    // full.
    EndFailedRecordingsLocked();
    for (const auto& entry : m_sessions) {
        RealPlaySession* session = entry.second.get();
        if (session->IsRecording() && now - session->RecordStartTime() >= length)
            CutRecordingLocked(session);
    }
    return true;
}

// The exchange lets one caller through until the loop marks itself as ended. The caller may hold
// m_sessionLock during the wait, so the loop must not take that lock again once it has cleared
// m_watchRunning.
void CRealPlayMdl::StartRecordWatch() {
    if (!m_threadsOnDemand || m_watchRunning.exchange(true))
        return;
    m_watchThread->wait(); // a loop that has just ended
    m_watchThread->start(QThread::InheritPriority);
}

// Sleeps for up to ms and tells whether the loop has to stop. The condition variable is shared, so
// a stream report wakes this wait too; the predicate then sends it back to sleep for the rest of
// its time.
bool CRealPlayMdl::Pause(int ms, const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> locker(m_wakeMutex);
    m_wake.wait_for(locker, std::chrono::milliseconds(ms), [&stop] { return stop.load(); });
    return stop.load();
}

int CRealPlayMdl::RecordWatchLoop(void* context) {
    auto* self = static_cast<CRealPlayMdl*>(context);
    while (!self->m_watchStop.load()) {
        // The mark is not cleared here, because the pass has done so under the lock. By now a new
        // recording may have set it again, and clearing it would wipe that out.
        if (!self->RecordWatchPass())
            return 0;
        if (self->Pause(self->m_watchMs, self->m_watchStop))
            break;
    }
    self->m_watchRunning = false;
    return 0;
}

// ---- stream exceptions ----

void CRealPlayMdl::OnStreamException(int handle, int code, void* user) {
    // Called by an adapter, so it does no work on sessions and takes no m_sessionLock: it queues
    // the report and wakes the exception thread. The user pointer says which module and which
    // maker the report belongs to.
    const auto* from = AdapterCallbackUsers<CRealPlayMdl>::From(user);
    if (!from)
        return;
    CRealPlayMdl* self = from->module;
    {
        std::lock_guard<std::mutex> locker(self->m_exceptionLock);
        self->m_exceptions.push_back(Exception{from->fac, handle, code});
        self->StartExceptionThread();
    }
    // A broken stream is told at once, not at the end of the exception thread's pause.
    {
        std::lock_guard<std::mutex> wake(self->m_wakeMutex);
        // Set under the mutex of the wait and after the report is queued. The thread thus either
        // sees the flag before it sleeps or is woken by the notify, and finds the report in both
        // cases.
        self->m_exceptionWaiting = true;
    }
    self->m_wake.notify_all();
}

// Unlike the record watch there is no old loop to wait for, as this one runs until the module
// stops.
void CRealPlayMdl::StartExceptionThread() {
    if (!m_threadsOnDemand || m_exceptionRunning.exchange(true))
        return;
    m_exceptionThread->start(QThread::InheritPriority);
}

// Moves one report from the queue to the module's own messages and answers false when none is
// left. The fields must match what HandleNotify reads: handle, code and maker in param1 to param3.
bool CRealPlayMdl::ExceptionPass() {
    Exception report;
    {
        std::lock_guard<std::mutex> locker(m_exceptionLock);
        if (m_exceptions.empty())
            return false;
        report = m_exceptions.front();
        m_exceptions.pop_front();
    }
    // The module's thread closes the stream: it is the one thread that works on sessions.
    RoutedMessage message;
    message.message.code = kCodeStreamException;
    message.message.kind = kMessageNotify;
    message.message.param1 = report.handle;
    message.message.param2 = report.code;
    message.message.param3 = report.fac;
    message.source = kModuleRealPlay;
    message.destination = kModuleRealPlay;
    Enqueue(message);
    return true;
}

int CRealPlayMdl::ExceptionLoop(void* context) {
    auto* self = static_cast<CRealPlayMdl*>(context);
    while (!self->m_exceptionStop.load()) {
        // Every report queued meanwhile goes on at once: streams that broke together are told together.
        while (self->ExceptionPass()) {
        }
        std::unique_lock<std::mutex> locker(self->m_wakeMutex);
        self->m_wake.wait_for(locker, std::chrono::milliseconds(self->m_exceptionMs),
                              [self] { return self->m_exceptionStop.load() || self->m_exceptionWaiting; });
        // Cleared under the mutex and before the queue is emptied again. A report that comes in
        // during the emptying sets the flag anew, and the next wait returns at once.
        self->m_exceptionWaiting = false;
        if (self->m_exceptionStop.load())
            break;
    }
    return 0;
}

// Acts on the codes 0 to 6 and 8 and ignores the rest. A handle that belongs to no session may
// come from a start still under way, whose handle is not known yet. It can therefore be matched by
// maker alone, and HandleOpenDone compares the handle later.
void CRealPlayMdl::HandleStreamException(int fac, int handle, int code) {
    if (code < 0 || (code > 6 && code != 8))
        return;
    std::lock_guard<std::mutex> locker(m_sessionLock);
    QByteArray key;
    RealPlaySession* session = SessionByHandleLocked(fac, handle, &key);
    if (session) {
        StreamEndedLocked(session, key, code);
        return;
    }
    // The stream may be one whose start has not been answered yet: its end is kept for the answer,
    // once per stream.
    const bool opening =
        std::any_of(m_opens.begin(), m_opens.end(), [fac](const auto& open) { return open.second.fac == fac; });
    const bool kept = std::any_of(m_earlyEnds.begin(), m_earlyEnds.end(),
                                  [&](const Exception& e) { return e.fac == fac && e.handle == handle; });
    if (opening && !kept && handle != 0)
        m_earlyEnds.push_back(Exception{fac, handle, code});
}

// Closes the stream and tells the user interface. The session stays in the table with handle 0, so
// the caller's pointer and key remain good. The caller holds m_sessionLock.
void CRealPlayMdl::StreamEndedLocked(RealPlaySession* session, const QByteArray& key, int code) {
    // A broken connection is opened again by the reconnect pass, its recording with it.
    const bool broken = code == RealPlayStreamBroken;
    if (broken) {
        // The user interface logs it for the panes that wait for it, once for a run of breaks.
        qDebug().noquote() << QStringLiteral("live stream of %1 broke off: closed, to be opened again")
                                 .arg(StreamName(session->DeviceId(), session->Channel()));
        EndRecording(session, kRecordDeviceOffline);
    }
    session->CloseVideo(nullptr, 0);
    StoreClosedState(key);
    CommandMessage event;
    event.code = kEventVideoClosed;
    event.deviceId = session->DeviceId();
    // The closed event carries the channel in param7, not in param1 as the open and record events
    // do; CloseStalledLocked fills it the same way.
    event.param7 = session->Channel();
    event.param1 = 1;
    MapDeviceMessageCode(code, &event.param2);
    event.param3 = broken ? kVideoClosedBroken : 0;
    PostToUi(event);
}

// ---- stalled streams ----

void CRealPlayMdl::StartStallWatch() {
    // The loop runs until the module stops, so the first successful open starts it and later ones
    // find it running.
    if (!m_threadsOnDemand || m_stallRunning.exchange(true))
        return;
    m_stallThread->start(QThread::InheritPriority);
}

int CRealPlayMdl::StallLoop(void* context) {
    auto* self = static_cast<CRealPlayMdl*>(context);
    while (!self->Pause(self->m_stallPaceMs, self->m_stallStop)) {
        // The module's thread looks: it is the one thread that works on sessions.
        RoutedMessage message;
        message.message.code = kCodeStallCheck;
        message.message.kind = kMessageNotify;
        message.source = kModuleRealPlay;
        message.destination = kModuleRealPlay;
        self->Enqueue(message);
    }
    return 0;
}

// Sorts first and acts afterwards, because closing a stream erases it from the table being walked.
// If device 3 has two silent streams and one that delivers, the two are closed one by one. If the
// only stream of device 4 is silent, the whole device is reported lost and its session is left in
// place here. The answer counts all three.
int CRealPlayMdl::StallPass() {
    // Every open stream is looked at, also with the stall time off: DelayPass tells pictures that stopped.
    const int64_t now = StallNow();
    std::lock_guard<std::mutex> locker(m_sessionLock);
    std::set<QByteArray> open;
    std::map<int, std::vector<QByteArray>> stalled; // by device
    std::set<int> delivering;                       // devices with a stream that is not stalled
    for (const auto& entry : m_sessions) {
        const RealPlaySession* session = entry.second.get();
        if (session->StreamHandle() == 0)
            continue;
        open.insert(entry.first);
        if (m_stall.Stalled(entry.first, session->DataBlocks(), now))
            stalled[session->DeviceId()].push_back(entry.first);
        else
            delivering.insert(session->DeviceId());
    }
    m_stall.Retain(open);
    int count = 0;
    for (const auto& device : stalled) {
        count += int(device.second.size());
        if (delivering.count(device.first) == 0) {
            ReportDeviceLost(device.first);
            continue;
        }
        for (const QByteArray& key : device.second)
            CloseStalledLocked(key);
    }
    return count;
}

// Works out for each open stream whether its pictures are in time, behind or stopped, and tells
// only a change since the last time. Stopped outranks behind. The answer counts all streams that
// are not in time, including those told earlier.
int CRealPlayMdl::DelayPass() {
    const int64_t now = StallNow();
    std::lock_guard<std::mutex> locker(m_sessionLock);
    int late = 0;
    std::set<QByteArray> open;
    for (const auto& entry : m_sessions) {
        RealPlaySession* session = entry.second.get();
        if (session->StreamHandle() == 0)
            continue;
        open.insert(entry.first);
        // Pictures decoded, not data received: a stream whose data decodes to nothing shows nothing. A
        // stream that has shown none since it opened is waited for from its open.
        m_pictures.Look(entry.first, session->Pictures(), now, session->OpenedMs());
        const bool stopped = m_pictures.QuietMs(entry.first, now) >= kPicturesStopMs;
        const int pictures = stopped              ? kLivePicturesStopped
                             : session->Delayed() ? kLivePicturesBehind
                                                  : kLivePicturesInTime;
        late += pictures != kLivePicturesInTime ? 1 : 0;
        if (pictures == session->PicturesTold())
            continue;
        session->SetPicturesTold(pictures);
        static const char* const kHow[] = {"in time again", "behind its device: older pictures are dropped",
                                           "bringing no pictures"};
        // The state is the index into kHow, so the order of the texts has to follow the values of
        // the kLivePictures constants.
        qInfo().noquote() << QStringLiteral("live stream of %1 is %2")
                                 .arg(StreamName(session->DeviceId(), session->Channel()),
                                      QLatin1String(kHow[pictures]));
        CommandMessage event;
        event.code = kEventLiveDelay;
        event.deviceId = session->DeviceId();
        event.param1 = session->Channel();
        event.param2 = pictures;
        PostToUi(event);
    }
    m_pictures.Retain(open);
    return late;
}

// Asks the login module to reconnect the device. It closes nothing itself and takes no
// m_sessionLock, which its callers hold already.
void CRealPlayMdl::ReportDeviceLost(int deviceId) {
    // A device already being taken through the reconnect pass needs no second report.
    if (DataCenter::GetInstance()->GetDeviceStatus(deviceId) != kOnline)
        return;
    qDebug().noquote() << QStringLiteral("no live data from %1 for %2 s: its connection is taken as lost")
                              .arg(DeviceLogName(deviceId))
                              .arg(StallSeconds());
    RoutedMessage lost;
    lost.message.code = kCodeReconnectDevice;
    lost.message.kind = kMessageNotify;
    lost.message.deviceId = deviceId;
    lost.source = kModuleRealPlay;
    lost.destination = kModuleLoginDevice;
    SendToModule(lost, nullptr);
}

// Closes one silent stream while others of its device go on. Here the session is erased, so the
// event is filled in before that and posted after it. The key is still used after the erase and
// must not be a reference into the table; StallPass passes a copy.
void CRealPlayMdl::CloseStalledLocked(const QByteArray& key) {
    const auto found = m_sessions.find(key);
    if (found == m_sessions.end())
        return;
    RealPlaySession* session = found->second.get();
    // The user interface logs it for the panes that wait for it, once for a run of stalls.
    qDebug().noquote() << QStringLiteral("no live data from %1 for %2 s: the stream is closed and opened again")
                             .arg(StreamName(session->DeviceId(), session->Channel()))
                             .arg(StallSeconds());
    EndRecording(session, kRecordDeviceOffline);
    CommandMessage event;
    event.code = kEventVideoClosed;
    event.deviceId = session->DeviceId();
    event.param7 = session->Channel();
    event.param1 = 1;
    event.param2 = -2;
    event.param3 = kVideoClosedStalled;
    session->CloseVideo(nullptr, 0);
    m_sessions.erase(found);
    StoreClosedState(key);
    PostToUi(event);
}
