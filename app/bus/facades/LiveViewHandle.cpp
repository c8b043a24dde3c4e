#include "LiveViewHandle.h"

#include "AlarmLinkItem.h"
#include "BusCodes.h"
#include "CConfigureHandle.h"
#include "CInitLanguage.h"
#include "CPlayWndInfo.h"
#include "ChannelPlayState.h"
#include "CommonHelpers.h"
#include "DeviceRef.h"
#include "MainWindowHost.h"
#include "OperationLogPost.h"
#include "PtzRunState.h"
#include "RecordStorageManager.h"
#include "RuntimeState.h"
#include "StoragePathLimit.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace {
std::mutex g_instanceMutex;
LiveViewHandle* g_instance = nullptr;

// Bus codes of live video this facade posts.
enum LiveCode : int32_t {
    kCloseWindow = 152,
    kCloseCamera = 153,
    kCloseDevice = 154,
    kSwapPanes = 156,
    kStartRecord = 157,
    kStopRecord = 158,
    kDecodeParam = 159,
    kOpenVideo = 160,
    kCapture = 162,
    kOpenSound = 163,
    kCloseSound = 164,
    kSetColour = 165,
    kGetColour = 166,
    kSetVolume = 167,
    kGetVolume = 168,
    kReplayOpen = 272,
    kStartTalk = 352,
    kStopTalk = 353,
};

// Window kind 2 is the alarm-video grid (grid 1 of the main window); every other kind the live grid.
constexpr int kAlarmWindowKind = 2;
constexpr int kOperatorWindowKind = 1;
constexpr int kSchemeWindowKind = 3;
// The device's channel-name table holds this many names.
constexpr int kNamedChannels = 32;
// Capture reason of an operator's capture; reasons 15 and 16 are filed as 11.
constexpr int kOperatorCapture = 14;
// The code whose answers the recording texts of GetOpenRecordErrorText describe.
constexpr int kOpenRecordCode = 403;
// A recording file this small holds nothing worth keeping.
constexpr qint64 kEmptyRecordingBytes = 1024;
// Notice type of a lost device.
constexpr int kNoticeDeviceLost = 7;
// Device status of a device whose connection was lost and that waits for its reconnection.
constexpr int kDeviceLost = 3;
constexpr int kDeviceOnline = 2;
constexpr int kDeviceLoggedOut = 0;
// The live module's answer to an open of a device that is not online or was lost while it answered.
constexpr int kOpenDeviceOffline = -3;
// Its answer when no decoder is free (every port is taken by other panes).
constexpr int kOpenNoDecoder = -15;
// Operation-log entry kind of a login.
constexpr int kOperationLogin = 10;
// Reasons of the live module's recording-finished event.
constexpr int kRecordCut = 1;
constexpr int kRecordSpaceEnded = 2;
constexpr int kRecordDeviceLost = 3;
constexpr int kRecordWriteFailed = 4;

QByteArray ChannelKey(int deviceId, int channel) {
    return QByteArray::number(deviceId) + ':' + QByteArray::number(channel);
}

int GridOfKind(int windowKind) {
    return windowKind == kAlarmWindowKind ? 1 : 0;
}

bool IsSingleChannel(const DEVICE_INFO& device) {
    return device.DevType == 2 || device.DevType == 3;
}

int64_t Now() {
    return QDateTime::currentSecsSinceEpoch();
}

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The icon of a channel after the last pane let it go. A single-channel device's channel icon is the
// device's own, which keeps showing offline while the device is not online.
void SetIdleIcon(const DEVICE_INFO& device, int channel) {
    const bool single = IsSingleChannel(device);
    if (single && DataCenter::GetInstance()->GetDeviceStatus(device.ID) != 2)
        return;
    MainWindowHost::Get()->SetChannelImage(device.TreeItem, channel, single ? 0 : 1, single, false);
}

// The icon after a recording change: the device's own for a single-channel device.
void SetRecordingIcon(const DEVICE_INFO& device, int channel, int state) {
    if (IsSingleChannel(device))
        MainWindowHost::Get()->SetDevImage(device.TreeItem, state, true);
    else
        MainWindowHost::Get()->SetChannelImage(device.TreeItem, channel, state, false, false);
}

// The local index entry of a finished file.
RecordFileEntry IndexEntry(const DEVICE_INFO& device, int channel, int64_t start, int64_t end, const QString& path,
                           qint64 bytes) {
    RecordFileEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.deviceId = device.ID;
    entry.channel = uint8_t(channel);
    entry.startTime = int32_t(start);
    entry.endTime = int32_t(end);
    CopyTextField(entry.localPath, sizeof entry.localPath, path);
    entry.fileSize = int32_t(bytes / 1024);
    std::memcpy(entry.localAddress, device.Adress, sizeof entry.localAddress - 1);
    return entry;
}

// Visits every live pane, then every alarm-video pane: visit(record, pane, grid). Under the pane lock.
template <class Visit> void ForEachPane(Visit visit) {
    RuntimeState* state = RuntimeState::GetInstance();
    for (int i = 0; i < RuntimeState::kLivePanes; ++i)
        visit(state->GetPreviewWndInfo(i), i, 0);
    for (int i = 0; i < RuntimeState::kAlarmPanes; ++i)
        visit(state->GetAlarmWndInfo(i), i, 1);
}

// A pane that keeps its channel while its stream is lost, and shows it again once it is back: the
// operator's live panes, and the alarm panes whose stay goes on. Under the pane lock.
bool WaitsForItsStream(const CPlayWndInfo* record, int grid) {
    return grid == 0 ? record->m_nLiveGridKind == kOperatorWindowKind
                     : record->m_nLiveGridKind == kAlarmWindowKind && record->m_nMode == 1;
}

// The channel key of a live pane that shows live video; empty for any other pane, and with
// showingOnly for a pane that waits for its device.
QByteArray LiveChannelKey(CPlayWndInfo* record, bool showingOnly = false) {
    auto lock = RuntimeState::GetInstance()->LockPlayWnds();
    if (record->m_nMode != 1 || (showingOnly && record->m_bAwaitReconnect))
        return QByteArray();
    return ChannelKey(record->m_nDevID, record->m_nChannel);
}

// Why a recording start was refused, in words for the log.
QString RefusalReason(int result) {
    switch (result) {
    case -1:
        return QStringLiteral("no folder for manual recordings is set");
    case -2:
        return QStringLiteral("its disk cannot be read or has no more than the minimum free space");
    case -3:
        return QStringLiteral("no file can be made in it");
    case -4:
        return QStringLiteral("its path is too long");
    case LiveViewHandle::kRecordOffline:
        return QStringLiteral("the device is offline");
    default:
        return QStringLiteral("unknown");
    }
}

// The minimum free space of the manual-record disk, in MiB (at least 1).
qint64 MinimumFreeMiB() {
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    return std::max<qint64>(1, storage.MiniLimitSpace);
}

} // namespace

LiveViewHandle::LiveViewHandle() {
    SetDiskHooks(nullptr, nullptr);
}

LiveViewHandle* LiveViewHandle::GetInstance() {
    std::lock_guard<std::mutex> locker(g_instanceMutex);
    if (!g_instance)
        g_instance = new LiveViewHandle();
    return g_instance;
}

void LiveViewHandle::ReleaseInstance() {
    std::lock_guard<std::mutex> locker(g_instanceMutex);
    delete g_instance;
    g_instance = nullptr;
}

void LiveViewHandle::SetDiskHooks(FreeSpaceCheck check, Cleanup cleanup) {
    m_freeSpaceCheck =
        check ? std::move(check) : [](const QString& folder) { return CheckFreeDiskSpace(folder, MinimumFreeMiB()); };
    m_cleanup =
        cleanup ? std::move(cleanup) : [](bool wait) { RecordStorageManager::GetInstance()->StartCleanup(1, wait); };
}

int LiveViewHandle::Post(CommandMessage* message) {
    return MainWindowHost::Get()->Post(message);
}

void LiveViewHandle::PostDevice(int code, int kind, int deviceId) {
    CommandMessage message;
    message.code = code;
    message.kind = kind;
    message.deviceId = deviceId;
    Post(&message);
}

CPlayWndInfo* LiveViewHandle::PaneRecord(int pane, int windowKind) {
    RuntimeState* state = RuntimeState::GetInstance();
    return windowKind == kAlarmWindowKind ? state->GetAlarmWndInfo(pane) : state->GetPreviewWndInfo(pane);
}

// ---- devices ----

void LiveViewHandle::LoginDevice(int deviceId, bool tellFailure) {
    CommandMessage login;
    login.code = kCodeLoginDevice;
    login.kind = kMessageRequest;
    login.deviceId = deviceId;
    login.param2 = tellFailure ? kLoginTellFailure : 0;
    Post(&login);
}

void LiveViewHandle::LoginAddedDevice(int deviceId) {
    LoginDevice(deviceId, true);
}

void LiveViewHandle::CloseDevice(int deviceId) {
    bool loggedIn = false;
    {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
        loggedIn = device && device->LoginHandle != 0;
    }
    if (loggedIn && !CloseDeviceVideo(deviceId, true))
        PostDevice(kCodeLogoutDevice, kMessageNotify, deviceId);
    StopTalk(deviceId);
}

QList<LiveViewHandle::PaneRef> LiveViewHandle::ResetDevicePanes(int deviceId) {
    QList<PaneRef> found;
    if (deviceId == 0)
        return found;
    auto lock = RuntimeState::GetInstance()->LockPlayWnds();
    ForEachPane([&](CPlayWndInfo* record, int pane, int grid) {
        if (record->m_nDevID == deviceId) {
            record->Reset();
            found.append({pane, grid});
        }
    });
    return found;
}

void LiveViewHandle::LogoutDevice(int deviceId, int loginHandle, int fac) {
    const QList<PaneRef> panes = ResetDevicePanes(deviceId);
    for (const PaneRef& pane : panes)
        MainWindowHost::Get()->ResetWnd(pane.pane, pane.grid);
    CommandMessage message;
    message.deviceId = deviceId;
    message.param7 = loginHandle;
    message.param2 = fac;
    if (!panes.isEmpty()) {
        message.code = kCloseDevice;
        message.kind = kMessageRequest;
        message.param1 = 1;
    } else {
        message.code = kCodeLogoutDevice;
        message.kind = kMessageNotify;
    }
    Post(&message);
}

bool LiveViewHandle::CloseDeviceVideo(int deviceId, bool logout) {
    if (ResetDevicePanes(deviceId).isEmpty())
        return false;
    CommandMessage message;
    message.code = kCloseDevice;
    message.deviceId = deviceId;
    message.param1 = logout ? 1 : 0;
    Post(&message);
    return true;
}

void LiveViewHandle::StartTalk(int deviceId, int talkParam) {
    CommandMessage message;
    message.code = kStartTalk;
    message.deviceId = deviceId;
    message.param1 = talkParam;
    Post(&message);
    RuntimeState::GetInstance()->m_nTalkingDevice = deviceId;
}

void LiveViewHandle::StopTalk(int deviceId) {
    PostDevice(kStopTalk, kMessageRequest, deviceId);
    RuntimeState::GetInstance()->m_nTalkingDevice = 0;
}

void LiveViewHandle::NotifyDeviceOffline(int deviceId) {
    PostDevice(kCodeDeviceOffline, kMessageNotify, deviceId);
}

void LiveViewHandle::AddReconnectDevice(int deviceId) {
    PostDevice(kCodeQueueDevice, kMessageNotify, deviceId);
}

void LiveViewHandle::RemoveReconnectDevice(int deviceId) {
    PostDevice(kCodeUnqueueDevice, kMessageNotify, deviceId);
}

void LiveViewHandle::MarkDeviceReconnecting(int deviceId) {
    CommandMessage message;
    message.code = kCodeReconnectDevice;
    message.kind = kMessageNotify;
    message.deviceId = deviceId;
    message.param2 = kLoginTellFailure;
    Post(&message);
}

// ---- opening and closing panes ----

void LiveViewHandle::OpenVideo(int deviceId, int channel, int streamType, int pane, int windowKind) {
    RuntimeState* state = RuntimeState::GetInstance();
    CommandMessage open;
    open.code = kOpenVideo;
    open.kind = kMessageNotify;
    open.deviceId = deviceId;
    open.param1 = channel;
    open.param2 = streamType;
    open.param3 = windowKind;
    open.param8 = pane;
    bool hasRecord = false;
    bool showsLive = false;
    {
        auto lock = state->LockPlayWnds();
        if (CPlayWndInfo* record = PaneRecord(pane, windowKind)) {
            hasRecord = true;
            showsLive = record->m_nMode == 1;
            open.param5 = intptr_t(record->m_pRenderWnd);
            open.param6 = intptr_t(record->m_hWnd);
        }
    }
    DataCenter* store = DataCenter::GetInstance();
    DeviceRef device(store->GetDevice(deviceId));
    const int status = store->GetDeviceStatus(deviceId);
    // A device waiting to log in again is asked for at once when the operator opens it; a tour or
    // an alarm leaves it to its back-off.
    const bool login = device && device->LoginHandle == 0 && (status != 3 || windowKind == kOperatorWindowKind);
    // The operator's pane keeps what it shows until the device it is to show has logged in: the
    // open is replayed then, and a login that fails leaves the pane as it was.
    const bool keepShowing = login && windowKind == kOperatorWindowKind;
    if (showsLive && !keepShowing)
        CloseWindowVideo(pane, windowKind);
    if (!keepShowing)
        MainWindowHost::Get()->SetLiveFunctionParam(pane, 0);
    ForgetPaneOffline(pane, windowKind);
    if (!device)
        return;
    if (login) {
        CommandMessage request;
        request.code = kCodeLoginDevice;
        request.deviceId = deviceId;
        request.param1 = windowKind == kSchemeWindowKind ? 1 : 0;
        // The operator hears once why a device he opened did not log in, naming it.
        if (windowKind == kOperatorWindowKind) {
            std::lock_guard<std::mutex> locker(m_parkedMutex);
            if (!m_toldLogins.contains(deviceId)) {
                m_toldLogins.insert(deviceId);
                request.param2 = kLoginTellFailure;
            }
        }
        request.linkId = ParkRequest(open);
        Post(&request);
        return;
    }
    if (device->LoginHandle == 0 || status != 2 || !hasRecord) {
        // A plan's or an alarm's pane is not left empty without a word.
        if (hasRecord && windowKind != kOperatorWindowKind)
            TellPaneOffline(pane, windowKind, deviceId, channel);
        return;
    }

    // The module's state of the channel lags behind closes posted just before; what the panes show
    // now tells whether the stream stays open for another pane.
    bool shownInAPane = false;
    {
        auto lock = state->LockPlayWnds();
        ForEachPane([&](CPlayWndInfo* record, int, int) {
            if (record->m_nMode == 1 && record->IsChannel(deviceId, channel) && record->m_nStreamType == streamType)
                shownInAPane = true;
        });
    }
    // The operator's open is decided and marked as waiting for its answer in one step: an answer or
    // another thread's open of the channel between the two is not lost.
    bool send = false;
    store->EditChannelPlayState(ChannelKey(deviceId, channel), [&](ChannelPlayState& play) {
        const bool sameStream = play.opened == 1 && play.streamType == streamType && shownInAPane;
        // A plan's window shows the stream even where it is already open: the module adds the window
        // to the open stream (or opens it again once a close posted just before has ended it).
        send = (!sameStream || windowKind == kSchemeWindowKind) &&
               (play.openAnswered == 1 || windowKind != kOperatorWindowKind);
        if (!send || windowKind != kOperatorWindowKind)
            return false;
        play.openAnswered = 0;
        return true;
    });
    if (!send)
        return;
    const bool hasAudio = channel < device->AudioChannel;
    {
        auto lock = state->LockPlayWnds();
        CPlayWndInfo* record = PaneRecord(pane, windowKind);
        record->m_nDevID = deviceId;
        record->m_nChannel = channel;
        record->m_nStreamType = streamType;
        record->m_nPlayStatus = 1;
        record->m_nMode = 1;
        record->m_nLiveGridKind = windowKind;
        record->m_bAudioChannel = hasAudio ? 1 : 0;
    }
    Post(&open);
}

bool LiveViewHandle::RestoreVideo(int deviceId, int channel, int streamType, int pane) {
    DataCenter* store = DataCenter::GetInstance();
    bool loggedIn = false;
    {
        DeviceRef device(store->GetDevice(deviceId));
        if (!device)
            return false;
        loggedIn = device->LoginHandle != 0;
    }
    if (loggedIn && store->GetDeviceStatus(deviceId) == kDeviceOnline) {
        OpenVideo(deviceId, channel, streamType, pane, kOperatorWindowKind);
        return false;
    }
    return WaitInPane(pane, deviceId, channel, streamType);
}

bool LiveViewHandle::WaitInPane(int pane, int deviceId, int channel, int streamType) {
    int audioChannels = 0;
    {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
        if (!device)
            return false;
        audioChannels = device->AudioChannel;
    }
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        CPlayWndInfo* record = RuntimeState::GetInstance()->GetPreviewWndInfo(pane);
        if (!record || record->m_nMode != 0)
            return false;
        record->m_nDevID = deviceId;
        record->m_nChannel = channel;
        record->m_nStreamType = streamType;
        record->m_nPlayStatus = 1;
        record->m_nMode = 1;
        record->m_nLiveGridKind = kOperatorWindowKind;
        record->m_bAudioChannel = channel < audioChannels ? 1 : 0;
        record->m_bAwaitReconnect = 1;
    }
    qInfo().noquote() << QStringLiteral("live pane %1 waits for %2 channel %3: the device is not online")
                             .arg(pane + 1)
                             .arg(DeviceLogName(deviceId))
                             .arg(channel + 1);
    MainWindowHost* host = MainWindowHost::Get();
    host->SetWndPictureGone(pane, 0, OfflineText(deviceId, channel));
    host->StartReconnectTimer();
    return true;
}

CommandMessage LiveViewHandle::TakeCloseMessage(CPlayWndInfo* record) {
    CommandMessage close;
    close.code = kCloseWindow;
    close.deviceId = record->m_nDevID;
    close.param1 = record->m_nChannel;
    close.param2 = record->nWndNo;
    close.param3 = record->m_bRecording;
    close.param4 = record->m_nLiveGridKind;
    close.param5 = intptr_t(record->m_pRenderWnd);
    record->Reset();
    return close;
}

void LiveViewHandle::CloseCameraVideo(int deviceId, int channel) {
    QList<CommandMessage> closes;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        ForEachPane([&](CPlayWndInfo* record, int, int) {
            if (deviceId != 0 && record->IsChannel(deviceId, channel))
                closes.append(TakeCloseMessage(record));
        });
    }
    for (CommandMessage& close : closes)
        Post(&close);
}

void LiveViewHandle::CloseWindowVideo(int pane, int windowKind) {
    ForgetPaneOffline(pane, windowKind);
    CommandMessage close;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        CPlayWndInfo* record = PaneRecord(pane, windowKind);
        if (!record)
            return;
        close = TakeCloseMessage(record);
    }
    Post(&close);
}

// ---- recording, capture, sound, colour ----

int LiveViewHandle::StartRecordingChecked(CPlayWndInfo* record) {
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    const QString& folder = storage.HandleRecordPath;
    if (folder.isEmpty())
        return -1;
    if (!StoragePathLimit::FolderFits(folder))
        return -4;
    QDir().mkpath(folder);
    const QFileInfo made(folder);
    if (!made.isDir() || !made.isWritable())
        return -3;
    int free = m_freeSpaceCheck(folder);
    if (free == -1)
        return -2;
    if (free == -2) {
        if (!storage.isCover)
            return -2;
        m_cleanup(true);
        free = m_freeSpaceCheck(storage.HandleRecordPath);
        if (free != 0)
            return -2;
    }
    StartRecording(record);
    return 0;
}

QString LiveViewHandle::TalkRefusalText(int result) {
    // The talk module's answers: busy, refused by the device, offline, cannot talk, no sound device.
    switch (result) {
    case -1: // the device is gone from the store
    case -4:
        return LanguageText("Tip.The device is offline.");
    case -2:
        return LanguageText("Tip.Another talk is running.");
    case -3:
        return LanguageText("Tip.The device did not start the talk.");
    case -5:
        return LanguageText("Tip.The device offers no talk.");
    case -6:
        return LanguageText("Tip.The sound device cannot be opened.");
    default:
        return LanguageText("Tip.Unknown error!");
    }
}

QString LiveViewHandle::RecordRefusalText(int result) {
    static const char* const kKeys[] = {"Tip.The directory is not exist!", "Tip.There is no enough disk space!",
                                        "Tip.The folder is not writable!", "Tip.The path is too long!"};
    // A pane waiting for its device has nothing to record: no folder is concerned.
    if (result == kRecordOffline)
        return LanguageText("Tip.The device is offline.");
    if (result >= 0 || result < -4)
        return QString();
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    return RecordFailureNotice::Prompt(LanguageText(kKeys[-result - 1]), storage.HandleRecordPath);
}

int LiveViewHandle::StartAllRecording() {
    m_recordFailures.Rearm();
    RuntimeState* state = RuntimeState::GetInstance();
    for (int i = 0; i < RuntimeState::kLivePanes; ++i) {
        CPlayWndInfo* record = state->GetPreviewWndInfo(i);
        // A pane waiting for its device has nothing to record; its channel is not asked.
        const QByteArray key = LiveChannelKey(record, true);
        if (key.isEmpty() || DataCenter::GetInstance()->IsChannelRecording(key))
            continue;
        const int result = StartRecordingChecked(record);
        if (result != 0) {
            LogRecordRefusal(result, record);
            return result;
        }
    }
    return 0;
}

void LiveViewHandle::LogRecordRefusal(int result, CPlayWndInfo* record) {
    int deviceId = 0, channel = 0;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        deviceId = record->m_nDevID;
        channel = record->m_nChannel;
    }
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    qWarning().noquote() << QStringLiteral("recording refused: %1 channel %2 into \"%3\": %4")
                                .arg(DeviceLogName(deviceId))
                                .arg(channel + 1)
                                .arg(storage.HandleRecordPath, RefusalReason(result));
}

void LiveViewHandle::StopAllRecording() {
    RuntimeState* state = RuntimeState::GetInstance();
    for (int i = 0; i < RuntimeState::kLivePanes; ++i) {
        CPlayWndInfo* record = state->GetPreviewWndInfo(i);
        const QByteArray key = LiveChannelKey(record);
        if (!key.isEmpty() && DataCenter::GetInstance()->IsChannelRecording(key))
            StopRecording(record);
    }
}

int LiveViewHandle::ToggleRecording(int pane) {
    m_recordFailures.Rearm();
    CPlayWndInfo* record = RuntimeState::GetInstance()->GetPreviewWndInfo(pane);
    if (!record)
        return 0;
    const QByteArray key = LiveChannelKey(record);
    if (key.isEmpty())
        return 0;
    if (DataCenter::GetInstance()->IsChannelRecording(key)) {
        StopRecording(record);
        return 0;
    }
    bool waiting = false;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        waiting = record->m_bAwaitReconnect != 0;
    }
    const int result = waiting ? kRecordOffline : StartRecordingChecked(record);
    if (result != 0)
        LogRecordRefusal(result, record);
    return result;
}

CommandMessage LiveViewHandle::PaneMessage(int code, int kind, CPlayWndInfo* record) {
    CommandMessage message;
    message.code = code;
    message.kind = kind;
    auto lock = RuntimeState::GetInstance()->LockPlayWnds();
    message.deviceId = record->m_nDevID;
    message.param1 = record->m_nChannel;
    message.linkId = record->nWndNo;
    return message;
}

void LiveViewHandle::StartRecording(CPlayWndInfo* record) {
    if (!record)
        return;
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    CommandMessage message = PaneMessage(kStartRecord, kMessageRequest, record);
    message.param2 = storage.RecordType;
    Post(&message);
}

void LiveViewHandle::StopRecording(CPlayWndInfo* record) {
    if (!record)
        return;
    CommandMessage message = PaneMessage(kStopRecord, kMessageRequest, record);
    Post(&message);
}

bool LiveViewHandle::CapturePicture(int pane, const QString& path, int pictureFormat) {
    CommandMessage message;
    message.code = kCapture;
    message.kind = kMessageNotify;
    message.param2 = kOperatorCapture;
    message.param7 = pictureFormat;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        CPlayWndInfo* record = RuntimeState::GetInstance()->GetPreviewWndInfo(pane);
        if (!record || record->m_nPlayStatus != 1)
            return false;
        message.deviceId = record->m_nDevID;
        message.param1 = record->m_nChannel;
        message.param3 = record->m_nLiveGridKind;
    }
    const QByteArray local = path.toLocal8Bit();
    CopyTextField(message.text, sizeof message.text, local.constData());
    Post(&message);
    return true;
}

bool LiveViewHandle::PostPaneNotify(int code, CPlayWndInfo* record, int param2, bool needsPlaying) {
    if (!record)
        return false;
    CommandMessage message;
    message.code = code;
    message.kind = kMessageNotify;
    message.param2 = param2;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        if (needsPlaying && record->m_nPlayStatus == 0)
            return false;
        message.deviceId = record->m_nDevID;
        message.param1 = record->m_nChannel;
    }
    Post(&message);
    return true;
}

bool LiveViewHandle::StartListen(CPlayWndInfo* record) {
    int send = 0;
    if (record) {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        send = record->m_bListening;
    }
    PostPaneNotify(kOpenSound, record, send, false);
    return true;
}

bool LiveViewHandle::StopListen(CPlayWndInfo* record) {
    PostPaneNotify(kCloseSound, record, 1, false);
    return true;
}

bool LiveViewHandle::SetVideoColor(int brightness, int contrast, int saturation, int hue) {
    RuntimeState* state = RuntimeState::GetInstance();
    CommandMessage message;
    message.code = kSetColour;
    message.kind = kMessageNotify;
    message.param2 = brightness;
    message.param3 = contrast;
    message.linkId = saturation;
    message.requestId = hue;
    {
        auto lock = state->LockPlayWnds();
        CPlayWndInfo* record = state->GetPreviewWndInfo(state->m_nActiveLiveWnd);
        if (!record || record->m_nPlayStatus == 0)
            return false;
        message.deviceId = record->m_nDevID;
        message.param1 = record->m_nChannel;
    }
    Post(&message);
    return true;
}

bool LiveViewHandle::GetVideoColor(CPlayWndInfo* record) {
    return PostPaneNotify(kGetColour, record, 0, true);
}

bool LiveViewHandle::SetVolume(CPlayWndInfo* record, int volume) {
    PostPaneNotify(kSetVolume, record, volume, false);
    return true;
}

bool LiveViewHandle::GetVolume(CPlayWndInfo* record) {
    PostPaneNotify(kGetVolume, record, 0, false);
    return true;
}

// ---- PTZ ----

void LiveViewHandle::SendPtzCommand(int command, int value, int speed) {
    RuntimeState* state = RuntimeState::GetInstance();
    CommandMessage message;
    message.kind = kMessageRequest;
    {
        auto lock = state->LockPlayWnds();
        CPlayWndInfo* record = state->GetPreviewWndInfo(state->m_nActiveLiveWnd);
        if (!record || record->m_nMode != 1)
            return;
        message.deviceId = record->m_nDevID;
        message.param1 = record->m_nChannel;
    }
    if (speed == 0)
        speed = state->m_nPtzSpeed;
    PtzRunState run;
    const bool hasRun =
        DataCenter::GetInstance()->GetPtzRunState(ChannelKey(message.deviceId, message.param1), &run) == 0;
    // The same button stops a run of its own kind while that run is going on.
    auto pair = [&](int start, int runMode) { return hasRun && run.mode == runMode ? start + 1 : start; };
    auto set = [&](int code, int p2, int p3, int p8) {
        message.code = code;
        message.param2 = p2;
        message.param3 = p3;
        message.param8 = p8;
    };
    switch (command) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 32:
    case 33:
    case 34:
    case 35:
        set(259, command, speed, value);
        break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        set(260, command, speed, value);
        break;
    case 11:
        if (value != 0)
            return;
        set(261, 11, state->m_nPtzPresetPoint, 0);
        break;
    case 14:
        set(261, 14, state->m_nPtzCruise, value);
        break;
    case 15:
    case 16:
        set(261, value != 0 ? 54 : 53, command == 15 ? 1 : 2, 0);
        break;
    case 40:
        set(261, pair(40, 4), 0, 0);
        break;
    case 44:
        set(261, pair(44, 1), 1, 0);
        break;
    case 48:
        set(261, pair(48, 2), 1, 0);
        break;
    case 42:
    case 43:
    case 45:
    case 46:
    case 47:
    case 49:
    case 53:
    case 54:
        set(261, command, 1, 0);
        break;
    default:
        return;
    }
    Post(&message);
}

// ---- parked requests ----

int LiveViewHandle::ParkRequest(CommandMessage message) {
    std::lock_guard<std::mutex> locker(m_parkedMutex);
    const int id = m_parkedIds.Next();
    m_parked.insert(id, message);
    return id;
}

int LiveViewHandle::TakeParkedRequest(int id, CommandMessage* message) {
    std::lock_guard<std::mutex> locker(m_parkedMutex);
    auto it = m_parked.find(id);
    if (it == m_parked.end())
        return -1;
    *message = it.value();
    m_parked.erase(it);
    return 0;
}

// ---- answers ----

int LiveViewHandle::OnResponse(const CommandMessage& request, const CommandMessage& response) {
    switch (request.code) {
    case kCloseWindow:
        OnCloseAnswered(request);
        break;
    case kCloseCamera:
        OnCloseCameraAnswered(request);
        break;
    case kCloseDevice:
        OnCloseDeviceAnswered(request, response);
        break;
    case kSwapPanes:
        OnPaneSwapped(response);
        break;
    case kStartRecord:
        OnRecordingAnswered(request);
        if (response.result != 0) {
            StorageSettings storage;
            DataCenter::GetInstance()->GetStorageSettings(&storage);
            TellRecordFailure(GetOpenRecordErrorText(kOpenRecordCode, response.result), storage.HandleRecordPath);
        }
        break;
    case kStopRecord:
        OnRecordingAnswered(request);
        break;
    case kDecodeParam:
        OnDecodeParamAnswered(response);
        break;
    case kCodeLoginDevice:
        OnLoginAnswered(request, response);
        break;
    case kReplayOpen:
        OnReplayAnswered(request);
        break;
    case kStartTalk:
        if (response.result != 0) {
            RuntimeState::GetInstance()->m_nTalkingDevice = 0;
            // The operator hears that no talk runs, and why: "Start Talk: <cause>".
            MainWindowHost::Get()->ShowPrompt(LanguageText("Dev.StartTalk") + QStringLiteral(": ") +
                                              TalkRefusalText(response.result));
        }
        break;
    default:
        break;
    }
    return 0;
}

QList<int> LiveViewHandle::IdleLivePanes() {
    QList<int> idle;
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    for (int i = 0; i < RuntimeState::kLivePanes; ++i)
        if (state->GetPreviewWndInfo(i)->m_nMode == 0)
            idle.append(i);
    return idle;
}

bool LiveViewHandle::ChannelOpened(int deviceId, int channel) {
    ChannelPlayState play;
    return DataCenter::GetInstance()->GetChannelPlayState(ChannelKey(deviceId, channel), &play) && play.opened != 0;
}

void LiveViewHandle::OnCloseAnswered(const CommandMessage& request) {
    DeviceRef device(DataCenter::GetInstance()->GetDevice(request.deviceId));
    if (!device)
        return;
    if (!ChannelOpened(request.deviceId, request.param1))
        SetIdleIcon(*device, request.param1);
    const int grid = GridOfKind(request.param4);
    const bool exists = PaneRecord(request.param2, request.param4) != nullptr;
    if (!exists)
        return;
    MainWindowHost::Get()->ResetWnd(request.param2, grid);
    // The pane closed to show a channel of an offline device goes on saying so.
    const QString offline = PaneOfflineText(request.param2, request.param4);
    if (!offline.isEmpty())
        MainWindowHost::Get()->SetWndMessage(request.param2, grid, offline);
}

void LiveViewHandle::TellPaneOffline(int pane, int windowKind, int deviceId, int channel) {
    const QString text = OfflineText(deviceId, channel);
    {
        std::lock_guard<std::mutex> locker(m_offlineMutex);
        m_offlinePanes.insert(qMakePair(GridOfKind(windowKind), pane), text);
    }
    qInfo().noquote() << QStringLiteral("%1 pane %2 cannot show %3 channel %4: the device is offline")
                             .arg(windowKind == kAlarmWindowKind    ? QStringLiteral("alarm")
                                  : windowKind == kSchemeWindowKind ? QStringLiteral("tour")
                                                                    : QStringLiteral("live"))
                             .arg(pane + 1)
                             .arg(DeviceLogName(deviceId))
                             .arg(channel + 1);
    MainWindowHost::Get()->SetWndMessage(pane, GridOfKind(windowKind), text);
}

void LiveViewHandle::ForgetPaneOffline(int pane, int windowKind) {
    bool was = false;
    {
        std::lock_guard<std::mutex> locker(m_offlineMutex);
        was = m_offlinePanes.remove(qMakePair(GridOfKind(windowKind), pane)) > 0;
    }
    if (was)
        MainWindowHost::Get()->SetWndMessage(pane, GridOfKind(windowKind), QString());
}

QString LiveViewHandle::PaneOfflineText(int pane, int windowKind) {
    std::lock_guard<std::mutex> locker(m_offlineMutex);
    return m_offlinePanes.value(qMakePair(GridOfKind(windowKind), pane));
}

void LiveViewHandle::OnCloseCameraAnswered(const CommandMessage& request) {
    DeviceRef device(DataCenter::GetInstance()->GetDevice(request.deviceId));
    if (!device || ChannelOpened(request.deviceId, request.param1))
        return;
    SetIdleIcon(*device, request.param1);
    for (int pane : IdleLivePanes())
        MainWindowHost::Get()->ResetWnd(pane, 0);
}

void LiveViewHandle::OnCloseDeviceAnswered(const CommandMessage& request, const CommandMessage& response) {
    if (response.result != 0)
        return;
    for (int pane : IdleLivePanes())
        MainWindowHost::Get()->ResetWnd(pane, 0);
    if (request.param1 != 0) {
        CommandMessage logout;
        logout.code = kCodeLogoutDevice;
        logout.kind = kMessageNotify;
        logout.deviceId = request.deviceId;
        logout.param7 = request.param7;
        logout.param2 = request.param2;
        Post(&logout);
    }
}

void LiveViewHandle::OnPaneSwapped(const CommandMessage& response) {
    const int source = response.deviceId;
    const int destination = response.param7;
    RuntimeState* state = RuntimeState::GetInstance();
    bool destinationIdle = false, sourceIdle = false;
    QString sourceTitle, destinationTitle;
    {
        auto lock = state->LockPlayWnds();
        CPlayWndInfo* to = state->GetPreviewWndInfo(destination);
        CPlayWndInfo* from = state->GetPreviewWndInfo(source);
        if (!to || !from)
            return;
        destinationIdle = to->m_nPlayStatus == 0;
        sourceIdle = from->m_nPlayStatus == 0;
        CPlayWndInfo spare(-1);
        spare.CopyFrom(*to);
        to->CopyFrom(*from);
        from->CopyFrom(spare);
        sourceTitle = from->m_strTitle;
        destinationTitle = to->m_strTitle;
    }
    MainWindowHost* host = MainWindowHost::Get();
    if (destinationIdle)
        host->ResetWnd(source, 0);
    if (sourceIdle)
        host->ResetWnd(destination, 0);
    host->SetActiveWnd(destination);
    host->SetWndTitle(source, 0, sourceTitle);
    host->SetWndTitle(destination, 0, destinationTitle);
}

void LiveViewHandle::OnRecordingAnswered(const CommandMessage& request) {
    const int recording = DataCenter::GetInstance()->IsChannelRecording(ChannelKey(request.deviceId, request.param1));
    const int pane = request.linkId;
    int iconState = 0;
    int channel = request.param1;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        if (CPlayWndInfo* record = RuntimeState::GetInstance()->GetPreviewWndInfo(pane)) {
            record->m_bRecording = recording ? 1 : 0;
            if (record->m_nMode == 1) {
                iconState = recording ? 3 : 2;
                channel = record->m_nChannel;
            }
        }
    }
    {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(request.deviceId));
        if (device)
            SetRecordingIcon(*device, channel, iconState);
    }
    // Recording again: the word that it had stopped is no longer true.
    bool told = false;
    if (recording) {
        std::lock_guard<std::mutex> locker(m_offlineMutex);
        told = m_recordStoppedPanes.remove(pane);
    }
    if (told)
        MainWindowHost::Get()->SetWndMessage(pane, 0, QString());
    MainWindowHost::Get()->FreshRtMonitor(pane);
}

void LiveViewHandle::RefreshPaneButtons(int pane) {
    int recording = 0, sound = 0;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        CPlayWndInfo* record = RuntimeState::GetInstance()->GetPreviewWndInfo(pane);
        if (!record)
            return;
        recording = record->m_bRecording;
        sound = record->m_bSoundOn;
    }
    MainWindowHost::Get()->SetWndBtnState(pane, 1, recording);
    MainWindowHost::Get()->SetWndBtnState(pane, 4, sound);
}

void LiveViewHandle::OnDecodeParamAnswered(const CommandMessage& response) {
    if (response.result != 0 || response.param5 == 0)
        return;
    const int active = RuntimeState::GetInstance()->m_nActiveLiveWnd;
    if (response.param6 == 0) {
        RefreshPaneButtons(response.param3);
        if (response.param3 == active)
            MainWindowHost::Get()->FreshRtMonitor(active);
        return;
    }
    RefreshPaneButtons(response.param3);
    RefreshPaneButtons(response.param8);
    MainWindowHost::Get()->FreshRtMonitor(active);
}

void LiveViewHandle::OnLoginAnswered(const CommandMessage& request, const CommandMessage& response) {
    const int64_t now = Now();
    MainWindowHost* host = MainWindowHost::Get();
    {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(request.deviceId));
        if (device) {
            QString text = LanguageText("Oper.Device") + QStringLiteral("[%1]").arg(DeviceTitleName(*device));
            bool write = true;
            if (response.result == 0) {
                const bool single = IsSingleChannel(*device);
                host->CreateDevChannelItem(device->TreeItem, device->ID, device->TotalChannel,
                                           device->DevFac == 3 ? device->AlarmOutChannel : 0, single);
                host->SetDevImage(device->TreeItem, 0, single);
                host->InsertDeviceToPlaybackDlg(device->ID, 0);
                host->OnDeviceLogined(device->ID);
                text += LanguageText("Tip.Login success");
            } else if (device->LoginHandle == 0) {
                text += LanguageText("Tip.Login error");
                write = request.param1 != 1;
                // The page that asked for the login tells the operator.
                CConfigureHandle::GetInstance()->DeviceLoginFailed(device->ID);
            } else {
                text += LanguageText("Tip.Login success");
            }
            if (write) {
                CommandMessage entry;
                // The notice names its device, and goes with it.
                entry.deviceId = device->ID;
                entry.param2 = kOperationLogin;
                entry.param7 = int32_t(now);
                CopyTextField(entry.text, sizeof entry.text, text);
                host->InsertOperateInfo(entry);
            }
            // A device just added, or opened by the operator, that does not log in is told at once, not
            // only by a grey icon.
            if (request.param2 == kLoginTellFailure && response.result < 0)
                TellLoginFailure(*device, response.result);
        }
    }
    if (request.param2 == kLoginTellFailure) {
        std::lock_guard<std::mutex> locker(m_parkedMutex);
        m_toldLogins.remove(request.deviceId);
    }
    CommandMessage parked;
    if (TakeParkedRequest(request.linkId, &parked) != 0)
        return;
    if (parked.code != kOpenVideo)
        return;
    if (response.result != 0 && response.result != 1) {
        // A plan's or an alarm's pane says why it is empty. The operator's pane keeps what it showed; an
        // empty one takes the channel and waits for its device as for a lost one (a device that left the
        // login schedule, deleted, is not waited for).
        if (parked.param3 == kSchemeWindowKind || parked.param3 == kAlarmWindowKind)
            TellPaneOffline(parked.param8, parked.param3, parked.deviceId, parked.param1);
        else if (parked.param3 == kOperatorWindowKind && response.result != -1)
            WaitInPane(parked.param8, parked.deviceId, parked.param1, parked.param2);
        return;
    }
    switch (parked.param3) {
    case kOperatorWindowKind:
    case kSchemeWindowKind:
        OpenVideo(parked.deviceId, parked.param1, parked.param2, parked.param8, parked.param3);
        break;
    case kAlarmWindowKind:
        if (host->HasAlarmVideoDlg())
            host->OpenAlarmVideo(parked.deviceId, parked.param1, parked.param9, parked.param8, parked.param7 != 0,
                                 QString::fromUtf8(parked.text), parked.param4);
        break;
    default:
        break;
    }
}

void LiveViewHandle::TellLoginFailure(const DEVICE_INFO& device, int result) {
    // The answer of a login the operator waits for, as the adapters' reason.
    static constexpr std::pair<int, int> kReasons[] = {
        {kLoginRefused, LoginFailureCredentials}, {kLoginLocked, LoginFailureLocked},
        {kLoginBusy, LoginFailureRefused},        {-2, LoginFailureUnreachable},
        {kLoginSilent, LoginFailureSilent},       {kLoginBrokenOff, LoginFailureBrokenOff},
    };
    int failure = LoginFailureUnknown;
    for (const auto& [told, reason] : kReasons) {
        if (told == result)
            failure = reason;
    }
    MainWindowHost::Get()->ShowPrompt(LanguageText("Tip.The device %1 could not log in: %2")
                                          .arg(DeviceTitleName(device), GetLoginFailureText(failure)));
}

void LiveViewHandle::OnReplayAnswered(const CommandMessage& request) {
    CommandMessage parked;
    if (TakeParkedRequest(request.linkId, &parked) == 0)
        OpenVideo(parked.deviceId, parked.param1, parked.param2, parked.param8, parked.param3);
}

// ---- events ----

int LiveViewHandle::OnEvent(const CommandMessage& event) {
    switch (event.code) {
    case kEventDeviceState:
        OnDeviceStatus(event);
        break;
    case kEventOpenVideo:
        OnOpenResult(event);
        break;
    case kEventAlarmLinkage:
        OnAlarmLinkage(event);
        break;
    case kEventVideoClosed:
        OnVideoClosed(event);
        break;
    case kEventRecordFinished:
        OnRecordingFinished(event);
        break;
    case kEventDiskLow:
        m_cleanup(false);
        break;
    case kEventCaptureDone:
        OnCaptureDone(event);
        break;
    case kEventLiveDelay:
        OnLiveDelay(event);
        break;
    case kEventTalkEnded:
        OnTalkEnded(event.deviceId);
        break;
    default:
        break;
    }
    return 0;
}

void LiveViewHandle::OnTalkEnded(int deviceId) {
    // The menus, the listen buttons and the tree follow the talking device: nobody talks any more. The
    // notice list says why, as for a talk ended by the device's loss.
    int talking = deviceId;
    if (!RuntimeState::GetInstance()->m_nTalkingDevice.compare_exchange_strong(talking, 0))
        return;
    QString name;
    {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
        if (device)
            name = DeviceTitleName(*device);
    }
    const QString text = name + QStringLiteral(": ") + LanguageText("Tip.Talk ended by the device");
    CommandMessage entry;
    entry.deviceId = deviceId;
    entry.param7 = int32_t(Now());
    CopyTextField(entry.text, sizeof entry.text, text);
    MainWindowHost::Get()->InsertOperateInfo(entry);
}

void LiveViewHandle::OnDeviceStatus(const CommandMessage& event) {
    MainWindowHost* host = MainWindowHost::Get();
    const int deviceId = event.deviceId;
    DataCenter* store = DataCenter::GetInstance();
    if (store->GetDeviceStatus(deviceId) == 2) {
        host->InsertDeviceToPlaybackDlg(deviceId, 0);
        host->NotifyDeviceUpdated(deviceId);
        CConfigureHandle::GetInstance()->ChannelNamesRead(deviceId);
        CConfigureHandle::GetInstance()->DeviceOnline(deviceId);
    } else {
        int alarmInputs = 0, group = 0;
        bool exists = false;
        {
            DeviceRef device(store->GetDevice(deviceId));
            if (device) {
                exists = true;
                alarmInputs = device->AlarmChannel;
                group = device->OrgID;
            }
        }
        if (exists) {
            if (event.param7 != 0)
                OnConnectionLost(deviceId, event.param7);
            // The login after the operator's edit failed: told as a double click's failure is.
            if (event.param7 == 0 && event.param2 == kLoginTellFailure) {
                DeviceRef device(store->GetDevice(deviceId));
                if (device)
                    TellLoginFailure(*device, event.param3);
            }
            host->EmitDeviceAlarmsCleared(deviceId, alarmInputs);
            host->DelGroupDevFromPlaybackDlg(deviceId, group, 1);
            CConfigureHandle::GetInstance()->DeviceOffline(deviceId);
        }
    }
    host->MonitorOptionNotify(event);
}

void LiveViewHandle::OnConnectionLost(int deviceId, int loginHandle) {
    MainWindowHost* host = MainWindowHost::Get();
    CommandMessage logout;
    logout.code = kCodeLogoutDevice;
    logout.kind = kMessageNotify;
    logout.deviceId = deviceId;
    logout.param7 = loginHandle;
    logout.param2 = kLogoutConnectionLost;
    Post(&logout);
    NotifyDeviceOffline(deviceId);
    MarkPanesReconnecting(deviceId, -1);
    // The talk module ends the talk of a device it hears is offline; the menus and the listen buttons
    // follow the talking device, so it goes with the talk, and the operator reads why it ended.
    int talking = deviceId;
    if (RuntimeState::GetInstance()->m_nTalkingDevice.compare_exchange_strong(talking, 0)) {
        QString name;
        {
            DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
            if (device)
                name = DeviceTitleName(*device);
        }
        CommandMessage entry;
        entry.deviceId = deviceId;
        entry.param7 = int32_t(Now());
        CopyTextField(entry.text, sizeof entry.text,
                      name + QStringLiteral(": ") + LanguageText("Tip.Talk ended, the device is disconnected"));
        host->InsertOperateInfo(entry);
    }
    CommandMessage notice;
    notice.deviceId = deviceId;
    notice.param1 = 0;
    notice.param2 = kNoticeDeviceLost;
    notice.param7 = int32_t(Now());
    host->InsertAlarmInfo(notice);
}

QString LiveViewHandle::DelayedTitle(const QString& title) {
    return NotedTitle(title, LanguageText("Tip.delayed"));
}

QString LiveViewHandle::NotedTitle(const QString& title, const QString& note) {
    return note.isEmpty() ? title : QStringLiteral("%1 (%2)").arg(title, note);
}

QString LiveViewHandle::PicturesNote(int pictures) {
    switch (pictures) {
    case kLivePicturesBehind:
        return LanguageText("Tip.delayed");
    case kLivePicturesStopped:
        return LanguageText("Tip.no new picture");
    default:
        return QString();
    }
}

void LiveViewHandle::OnLiveDelay(const CommandMessage& event) {
    // The title is seldom in sight: the picture itself says that it comes late, or that no new one comes,
    // until it is in time again.
    const QString note = PicturesNote(event.param2);
    QList<QPair<PaneRef, QString>> titles;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        ForEachPane([&](CPlayWndInfo* record, int pane, int grid) {
            if (record->m_nMode == 1 && !record->m_bAwaitReconnect && record->IsChannel(event.deviceId, event.param1))
                titles.append({{pane, grid}, NotedTitle(record->m_strTitle, note)});
        });
    }
    MainWindowHost* host = MainWindowHost::Get();
    for (const auto& title : titles) {
        host->SetWndTitle(title.first.pane, title.first.grid, title.second);
        host->SetWndNote(title.first.pane, title.first.grid, note);
    }
}

QString LiveViewHandle::PaneText(int deviceId, int channel, const QString& why) {
    DataCenter* store = DataCenter::GetInstance();
    QString name;
    {
        DeviceRef device(store->GetDevice(deviceId));
        if (device)
            name = DeviceTitleName(*device);
    }
    QString channelName =
        channel >= 0 && channel < kNamedChannels ? store->GetChannelName(deviceId, channel) : QString();
    if (channelName.isEmpty())
        channelName = QString::number(channel + 1);
    return QStringLiteral("%1:%2\n%3").arg(name, channelName, why);
}

QString LiveViewHandle::OfflineText(int deviceId, int channel) {
    return PaneText(deviceId, channel, LanguageText("Tip.offline, reconnecting"));
}

bool LiveViewHandle::WaitForDecoder(CPlayWndInfo* record, int deviceId, int channel) {
    auto lock = RuntimeState::GetInstance()->LockPlayWnds();
    if (!record->IsChannel(deviceId, channel) || record->m_nMode != 1)
        return false;
    record->m_bAwaitReconnect = 1;
    return true;
}

namespace {
// The open of a marked pane's channel; false for a pane that is not marked.
bool ReopenOf(CPlayWndInfo* record, int pane, CommandMessage* open) {
    auto lock = RuntimeState::GetInstance()->LockPlayWnds();
    if (!record || !record->m_bAwaitReconnect)
        return false;
    open->code = kOpenVideo;
    open->kind = kMessageNotify;
    open->param1 = record->m_nChannel;
    open->param2 = record->m_nStreamType;
    open->param3 = record->m_nLiveGridKind;
    open->param5 = intptr_t(record->m_pRenderWnd);
    open->param6 = intptr_t(record->m_hWnd);
    open->deviceId = record->m_nDevID;
    open->param8 = pane;
    return true;
}
} // namespace

int LiveViewHandle::ReopenWaitingPanes() {
    RuntimeState* state = RuntimeState::GetInstance();
    DataCenter* store = DataCenter::GetInstance();
    QList<CommandMessage> marked;
    for (int pane = 0; pane < RuntimeState::kLivePanes; ++pane) {
        CommandMessage open;
        if (ReopenOf(state->GetPreviewWndInfo(pane), pane, &open))
            marked.append(open);
    }
    for (int pane = 0; pane < RuntimeState::kAlarmPanes; ++pane) {
        CommandMessage open;
        if (!ReopenOf(state->GetAlarmWndInfo(pane), pane, &open))
            continue;
        // As the pop-up opens it: the peer-to-peer paths ask for the sub stream.
        DeviceRef device(store->GetDevice(open.deviceId));
        if (device && device->bIp >= 3)
            open.param2 = 2;
        marked.append(open);
    }
    const int64_t now = SteadyMs();
    QMap<QByteArray, int> recovered;
    bool watching = false;
    {
        std::lock_guard<std::mutex> locker(m_reopenMutex);
        recovered = m_reopens.TakeRecovered(now);
        watching = m_reopens.Watching();
    }
    for (auto it = recovered.cbegin(); it != recovered.cend(); ++it) {
        const QList<QByteArray> parts = it.key().split(':');
        qInfo().noquote() << QStringLiteral("live stream of %1 channel %2 runs again after %3 failed opens")
                                 .arg(DeviceLogName(parts.value(0).toInt()))
                                 .arg(parts.value(1).toInt() + 1)
                                 .arg(it.value());
    }
    for (CommandMessage& open : marked) {
        if (store->GetDeviceStatus(open.deviceId) != kDeviceOnline)
            continue;
        {
            std::lock_guard<std::mutex> locker(m_reopenMutex);
            if (!m_reopens.Due(ChannelKey(open.deviceId, open.param1), now))
                continue;
        }
        // The live module's answer to the open allows the next one of the channel. One open of a
        // channel at a time; a channel open in a pane of another kind (a live pane and an alarm pane
        // showing one camera) is added to.
        const int kindBit = 1 << (open.param3 - 1);
        const bool send =
            store->EditChannelPlayState(ChannelKey(open.deviceId, open.param1), [&](ChannelPlayState& play) {
                if (play.openAnswered != 1 || (play.opened != 0 && (play.windowKinds & kindBit) != 0))
                    return false;
                play.openAnswered = 0;
                return true;
            });
        if (send)
            Post(&open);
    }
    return marked.isEmpty() && watching ? 1 : marked.size();
}

void LiveViewHandle::NoteStreamEnded(int deviceId, int channel, bool failedOpen, const char* how) {
    // A device's loss is logged by itself, not channel by channel, and its logins have a back-off of
    // their own.
    if (!how)
        return;
    int failures = 0;
    {
        std::lock_guard<std::mutex> locker(m_reopenMutex);
        failures = m_reopens.Ended(ChannelKey(deviceId, channel), SteadyMs(), failedOpen);
    }
    // One line when it ends after running a while, or for its first failure, and one when it keeps
    // failing; the count comes with the line of its recovery.
    if (failures <= 1)
        qInfo().noquote() << QStringLiteral("live stream of %1 channel %2 %3: it is opened again")
                                 .arg(DeviceLogName(deviceId))
                                 .arg(channel + 1)
                                 .arg(QLatin1String(how));
    else if (failures == 2)
        qInfo().noquote() << QStringLiteral("live stream of %1 channel %2 keeps failing right after it opens: "
                                            "it is opened again less and less often")
                                 .arg(DeviceLogName(deviceId))
                                 .arg(channel + 1);
}

int LiveViewHandle::MarkPanesReconnecting(int deviceId, int channel) {
    struct Marked {
        PaneRef pane;
        int channel;
        QString title;
    };
    QList<Marked> marked;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        ForEachPane([&](CPlayWndInfo* record, int pane, int grid) {
            if (WaitsForItsStream(record, grid) && record->m_nDevID == deviceId &&
                (channel < 0 || record->m_nChannel == channel)) {
                record->m_bAwaitReconnect = 1;
                marked.append({{pane, grid}, record->m_nChannel, record->m_strTitle});
            }
        });
    }
    MainWindowHost* host = MainWindowHost::Get();
    for (const Marked& m : marked) {
        // No picture comes: the last one goes at once with its note, and the pane says why.
        host->SetWndTitle(m.pane.pane, m.pane.grid, m.title);
        host->SetWndPictureGone(m.pane.pane, m.pane.grid, OfflineText(deviceId, m.channel));
    }
    if (!marked.isEmpty())
        host->StartReconnectTimer();
    return marked.size();
}

void LiveViewHandle::OnOpenResult(const CommandMessage& event) {
    const int deviceId = event.deviceId;
    const int channel = event.param1;
    const int result = event.param2;
    const int pane = event.param4;
    const int kind = event.param7;
    const int grid = GridOfKind(kind);
    MainWindowHost* host = MainWindowHost::Get();
    DataCenter* store = DataCenter::GetInstance();
    RuntimeState* state = RuntimeState::GetInstance();

    // The answer allows the channel's next open; an absent state reads as answered already.
    const QByteArray key = ChannelKey(deviceId, channel);
    store->EditChannelPlayState(key, [](ChannelPlayState& play) {
        if (play.openAnswered == 1)
            return false;
        play.openAnswered = 1;
        return true;
    });

    CPlayWndInfo* record = PaneRecord(pane, kind);
    bool stale = false;
    CommandMessage close;
    if (record) {
        auto lock = state->LockPlayWnds();
        stale = !record->IsChannel(deviceId, channel);
        close.code = kCloseWindow;
        close.deviceId = deviceId;
        close.param1 = channel;
        close.param2 = record->nWndNo;
        // The stream opened for this event's grid: its kind tells the module which pane kind to drop.
        close.param4 = kind;
        close.param5 = intptr_t(record->m_pRenderWnd);
    }
    if (stale) {
        // The pane moved on while its open was under way: an opened stream is let go again.
        qInfo().noquote() << QStringLiteral("live open of %1 channel %2 answered for a pane that shows another now")
                                 .arg(DeviceLogName(deviceId))
                                 .arg(channel + 1);
        if (result == 0)
            Post(&close);
        return;
    }

    if (result != 0) {
        // The device was not online when the live module took the open, or it was lost while it
        // answered: an operator's pane waits for it as for any lost device, unless the operator
        // logged it out.
        if (record && result == kOpenDeviceOffline && grid == 0 && kind == kOperatorWindowKind &&
            store->GetDeviceStatus(deviceId) != kDeviceLoggedOut) {
            MarkPanesReconnecting(deviceId, channel);
            return;
        }
        QString message = GetResultMessage(event);
        if (record && result == kOpenNoDecoder && WaitForDecoder(record, deviceId, channel)) {
            // The pane keeps its channel and says why it is empty; the reconnect pass opens it once
            // another pane has let its decoder go.
            host->SetWndPictureGone(pane, grid, PaneText(deviceId, channel, message));
            host->StartReconnectTimer();
            return;
        }
        if (record) {
            auto lock = state->LockPlayWnds();
            if (result == -14) {
                const int count = grid == 0 ? RuntimeState::kLivePanes : RuntimeState::kAlarmPanes;
                for (int i = 0; i < count; ++i) {
                    CPlayWndInfo* other = PaneRecord(i, kind);
                    if (other != record && other->m_nMode == 1 && other->IsSameStream(*record)) {
                        record->Reset();
                        break;
                    }
                }
            } else if (!record->m_bAwaitReconnect) {
                record->Reset();
            }
        }
        // A pane that waits for its channel to come back keeps saying so.
        bool waiting = false;
        if (record) {
            auto lock = state->LockPlayWnds();
            waiting = record->m_bAwaitReconnect != 0 && record->IsChannel(deviceId, channel);
        }
        if (waiting) {
            NoteStreamEnded(deviceId, channel, true, "did not open");
            host->SetWndPictureGone(pane, grid, OfflineText(deviceId, channel));
            return;
        }
        if (kind != kOperatorWindowKind && store->GetDeviceStatus(deviceId) != kDeviceOnline) {
            // A plan's or an alarm's pane of a device that is not online says so as the live grid does.
            TellPaneOffline(pane, kind, deviceId, channel);
            return;
        }
        host->SetWndMessage(pane, grid, message);
        return;
    }
    ForgetPaneOffline(pane, kind);
    if (!record)
        return;

    QString name;
    {
        DeviceRef device(store->GetDevice(deviceId));
        if (device) {
            const bool single = IsSingleChannel(*device);
            host->SetChannelImage(device->TreeItem, channel, single ? 2 : 0, single, false);
            name = DeviceTitleName(*device);
        }
    }
    bool active = false;
    bool resume = false;
    bool reopened = false;
    {
        auto lock = state->LockPlayWnds();
        reopened = record->m_bAwaitReconnect != 0;
        resume = reopened && record->m_bRecording != 0;
        record->m_bAwaitReconnect = 0;
        active = grid == 0 && pane == state->m_nActiveLiveWnd;
        // An alarm pane's stay runs from its first showing, through a loss of its device.
        if (grid == 1 && (!reopened || record->m_tAlarmOpen == 0))
            record->m_tAlarmOpen = Now();
    }
    int failures = 0;
    {
        std::lock_guard<std::mutex> locker(m_reopenMutex);
        failures = m_reopens.Failures(key);
        m_reopens.Opened(key, SteadyMs());
    }
    // A channel that keeps failing is told once it runs again (ReopenWaitingPanes).
    if (!reopened && kind == kOperatorWindowKind)
        qInfo().noquote() << QStringLiteral("live pane %1 shows %2 channel %3")
                                 .arg(pane + 1)
                                 .arg(DeviceLogName(deviceId))
                                 .arg(channel + 1);
    else if (reopened && failures <= 1)
        qInfo().noquote() << QStringLiteral("%1 pane %2 shows %3 channel %4 again")
                                 .arg(grid == 0 ? QStringLiteral("live") : QStringLiteral("alarm"))
                                 .arg(pane + 1)
                                 .arg(DeviceLogName(deviceId))
                                 .arg(channel + 1);
    // A new stream: nothing said of the pictures of the one before holds.
    host->SetWndNote(pane, grid, QString());
    host->SetWndMessage(pane, grid, QString());
    // The active pane's buttons, and the PTZ pad and lens buttons, follow what it shows now.
    if (active) {
        host->RefreshWndBtnStatus(record);
        host->FreshRtMonitor(pane);
    }
    // The name table holds 32 channels; a channel beyond it has no name of its own.
    const QString channelName =
        channel >= 0 && channel < kNamedChannels ? store->GetChannelName(deviceId, channel) : QString();
    const QString title = QStringLiteral("%1:%2").arg(name, channelName);
    {
        auto lock = state->LockPlayWnds();
        record->m_strTitle = title;
    }
    host->SetWndTitle(pane, grid, title);
    // The recording the channel's loss ended goes on in a new file.
    if (resume)
        StartRecording(record);
}

void LiveViewHandle::OnAlarmLinkage(const CommandMessage& event) {
    PendingLinkage linkage;
    if (RuntimeState::GetInstance()->TakePendingLinkage(event.param1, &linkage) != 0)
        return;
    // This handler owns the item now, whatever path it leaves by.
    std::unique_ptr<AlarmLinkItem> item(linkage.item);
    const AlarmSettings alarm = DataCenter::GetInstance()->GetSystemSettings().Alarm;
    MainWindowHost* host = MainWindowHost::Get();
    if (!host->HasAlarmVideoDlg())
        return;
    const int alarmState = event.param3;
    if (alarm.PopDialog && alarmState == 1)
        host->ShowAlarmVideoDlg();
    if (alarmState == 1)
        host->ShowAlarmLink(linkage);
    if (item && item->Emap) {
        if (alarm.PopEmap && alarmState == 1)
            host->ShowEmapRequest();
        host->EmitEmapAlarm(linkage.deviceId, linkage.channel, linkage.alarmType != 0 ? 1 : 0, alarmState);
    }
}

void LiveViewHandle::OnVideoClosed(const CommandMessage& event) {
    const QString text = GetResultMessage(event);
    const int deviceId = event.deviceId;
    const int channel = event.param7;
    // The operator's live panes of a stream that stalled or whose connection broke, or of a device whose
    // connection is lost, keep their channel for the reconnect pass.
    const bool reconnect = event.param3 == kVideoClosedStalled || event.param3 == kVideoClosedBroken ||
                           DataCenter::GetInstance()->GetDeviceStatus(deviceId) == kDeviceLost;
    struct Closed {
        PaneRef pane;
        int kind;
    };
    QList<Closed> panes;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        ForEachPane([&](CPlayWndInfo* record, int pane, int grid) {
            if (reconnect && WaitsForItsStream(record, grid))
                return;
            if (deviceId != 0 && record->IsChannel(deviceId, channel)) {
                const int kind = grid == 1 ? kAlarmWindowKind : record->m_nLiveGridKind;
                record->Reset();
                panes.append({{pane, grid}, kind});
            }
        });
    }
    MainWindowHost* host = MainWindowHost::Get();
    const bool offline = DataCenter::GetInstance()->GetDeviceStatus(deviceId) != kDeviceOnline;
    for (const Closed& closed : panes) {
        host->ResetWnd(closed.pane.pane, closed.pane.grid);
        host->FreshRtMonitor(closed.pane.pane);
        // A tour's or an alarm's pane of a device that is lost says so as the live grid does, until its
        // plan moves it on.
        if (offline && closed.kind != kOperatorWindowKind)
            TellPaneOffline(closed.pane.pane, closed.kind, deviceId, channel);
        else
            host->SetWndMessage(closed.pane.pane, closed.pane.grid, text);
    }
    if (reconnect && deviceId != 0 && MarkPanesReconnecting(deviceId, channel) > 0)
        NoteStreamEnded(deviceId, channel, false,
                        event.param3 == kVideoClosedStalled  ? "brought no data for a while"
                        : event.param3 == kVideoClosedBroken ? "broke off"
                                                             : nullptr);
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    if (device)
        SetIdleIcon(*device, channel);
}

void LiveViewHandle::OnRecordingFinished(const CommandMessage& event) {
    const int deviceId = event.deviceId;
    const int channel = event.param1;
    const int reason = event.param2;
    RuntimeState* state = RuntimeState::GetInstance();
    int pane = -1;
    {
        auto lock = state->LockPlayWnds();
        if (CPlayWndInfo* record = state->FindLivePreviewWnd(deviceId, channel))
            pane = record->nWndNo;
    }
    DataCenter* store = DataCenter::GetInstance();
    DeviceRef device(store->GetDevice(deviceId));
    if (!device)
        return;
    const bool still = reason == kRecordCut;
    store->SetChannelRecording(ChannelKey(deviceId, channel), still ? 1 : 0);
    int iconState = 0;
    if (pane >= 0) {
        MainWindowHost::Get()->SetWndBtnState(pane, 1, still ? 1 : 0);
        MainWindowHost::Get()->FreshRtMonitor(pane);
        auto lock = state->LockPlayWnds();
        CPlayWndInfo* record = state->GetPreviewWndInfo(pane);
        // A recording the operator started and the device's loss ended stays wanted: it resumes
        // in a new file once the pane's video is back (OnOpenResult).
        const bool resumes = reason == kRecordDeviceLost && record->m_nLiveGridKind == kOperatorWindowKind;
        if (record->IsChannel(deviceId, channel) && !resumes)
            record->m_bRecording = still ? 1 : 0;
        iconState = still ? 3 : 2;
    }
    if (reason == kRecordSpaceEnded || reason == kRecordWriteFailed) {
        // The pane says that its recording stopped, and why, until it records again or the operator has
        // acted on it.
        const QString text =
            LanguageText(reason == kRecordSpaceEnded ? "Tip.Recording stopped: there is not enough disk space!"
                                                     : "Tip.Recording stopped: the file could not be written!");
        if (pane >= 0) {
            {
                std::lock_guard<std::mutex> locker(m_offlineMutex);
                m_recordStoppedPanes.insert(pane);
            }
            MainWindowHost::Get()->SetWndMessage(pane, 0, text);
        }
        CommandMessage notice;
        notice.deviceId = deviceId;
        notice.param1 = channel;
        notice.param7 = int32_t(Now());
        CopyTextField(notice.text, sizeof notice.text,
                      QStringLiteral("%1:%2 %3").arg(DeviceTitleName(*device), QString::number(channel + 1), text));
        MainWindowHost::Get()->InsertOperateInfo(notice);
        TellRecordFailure(text, QString::fromUtf8(event.text2));
    }
    const QString path = QString::fromUtf8(event.text2) + QLatin1Char('/') + QString::fromUtf8(event.text);
    const QFileInfo file(path);
    if (file.exists()) {
        if (file.size() <= kEmptyRecordingBytes) {
            QFile::remove(path);
        } else {
            RecordFileEntry entry = IndexEntry(*device, channel, event.param7, event.param8, path, file.size());
            entry.recordType = 4;
            RecordStorageManager::GetInstance()->AddRecord(entry);
        }
    }
    if (reason != 3)
        SetRecordingIcon(*device, channel, iconState);
}

void LiveViewHandle::TellRecordFailure(const QString& text, const QString& folder) {
    const QString prompt = m_recordFailures.Take(text, folder);
    if (!prompt.isEmpty())
        MainWindowHost::Get()->ShowPrompt(prompt);
}

void LiveViewHandle::OnCaptureDone(const CommandMessage& event) {
    if (event.result != 0) {
        // The operator asked for the picture and hears why there is none; a linked capture of an
        // alarm is told in the notice list.
        if (event.param2 == kOperatorCapture)
            MainWindowHost::Get()->ShowPrompt(GetCaptureErrorText(event.result));
        else
            PostLinkageFailure(event.deviceId, event.param1,
                               LanguageText("Tip.Alarm capture failed:") + QLatin1Char(' ') +
                                   GetCaptureErrorText(event.result));
        return;
    }
    DeviceRef device(DataCenter::GetInstance()->GetDevice(event.deviceId));
    if (!device)
        return;
    const QString path = QString::fromUtf8(event.text);
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists())
        return;
    RecordFileEntry entry = IndexEntry(*device, event.param1, event.param7, event.param7, path, file.size());
    entry.typeAboveTen = 1; // a picture
    entry.recordType = uint8_t(event.param2 == 15 || event.param2 == 16 ? 11 : event.param2);
    RecordStorageManager::GetInstance()->AddRecord(entry);
}
