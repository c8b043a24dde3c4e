/*
 * Logs devices in and out, retries those whose login failed, and turns adapter messages into alarm
 * events. A device waits in m_reconnect, moves to m_underWay while its login runs, and returns to
 * the queue after a failure worth another try; m_reconnectMutex guards both. Logins and logouts
 * asked for on the bus run on m_lanes, keyed by maker number. Device messages take another path:
 * the adapter callback queues them, MessagePass compares them with the device's alarm row, and
 * RefreshPass reports alarms off once their hold time has passed.
 */
#include "CLoginDeviceMdl.h"

#include "CMyThread.h"
#include "ChannelPlayState.h"
#include "DataCenter.h"
#include "DdnsClient.h"
#include "DeviceRef.h"
#include "NetSdkInterface.h"
#include "SdkRegistry.h"

#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// The rest a poller takes after a pass that returned false. The reconnect pass does so each time
// and handles at most one device, so the queue is worked off at about one device per second.
constexpr unsigned long kPollMs = 1000;
constexpr int kPollerPriority = 7;
// Time-outs of the two reads after a login (ms); -1 lets the adapter use its own.
constexpr int kChannelNameTimeoutMs = -1;
constexpr int kTalkFormatTimeoutMs = 1000;
// How long the probe of a device that refused a login waits for its address to answer.
constexpr int kProbeTimeoutMs = 1500;

// The adapter's connect type for a device's connection mode.
int ConnectTypeOf(int bIp) {
    // Modes 1 and 2 fall to the default as well: a name is resolved and a DDNS entry is queried
    // before the login, so both end with an address that is connected to directly.
    switch (bIp) {
    case 3:
        return LoginConnectDeviceId;
    case 4:
        return LoginConnectPeerForward;
    case 5:
        return LoginConnectPortMapping;
    default:
        return LoginConnectDirect;
    }
}

// Blocks the calling thread until the lookup ends. A failed lookup gives an empty string.
QString FirstAddressOf(const QString& name) {
    const QHostInfo info = QHostInfo::fromName(name);
    return info.addresses().isEmpty() ? QString() : info.addresses().first().toString();
}

// Cuts the text by bytes and terminates it: a field of 16 bytes takes at most 15 bytes of text.
// The size must be at least 1, since size - 1 would wrap round for 0.
void CopyText(char* field, size_t size, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const size_t n = std::min(static_cast<size_t>(utf8.size()), size - 1);
    std::memcpy(field, utf8.constData(), n);
    field[n] = '\0';
}

} // namespace

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* router, SdkRegistry* registry, bool startPollers)
    : CProcessBase(router, false), m_registry(registry ? registry : SdkRegistry::GetInstance()) {
    RegisterCallbacks(true);
    if (!startPollers)
        return;
    // The value a pass returns decides what its poller does next: true runs the pass again at
    // once, false lets it rest. Only the message pass can return true, so that it drains its queue
    // without pauses.
    m_pollers[0].pass = [](CLoginDeviceMdl* m) {
        m->ReconnectPass();
        return false;
    };
    m_pollers[1].pass = [](CLoginDeviceMdl* m) { return m->MessagePass(); };
    m_pollers[2].pass = [](CLoginDeviceMdl* m) {
        m->RefreshPass();
        return false;
    };
    for (Poller& poller : m_pollers) {
        poller.module = this;
        poller.thread = new CMyThread();
        poller.thread->SetThreadFunc(&CLoginDeviceMdl::PollLoop, &poller);
        poller.end.Started();
        poller.thread->start(static_cast<QThread::Priority>(kPollerPriority));
    }
}

CLoginDeviceMdl::~CLoginDeviceMdl() {
    Stop(-1);
    // The callbacks receive a pointer that leads to this module, so they are taken back before the
    // queues and pollers they feed are torn down.
    RegisterCallbacks(false);
    for (Poller& poller : m_pollers) {
        // The flag is set under the mutex the poller waits with. Otherwise the wake-up could fall
        // between the poller's test of the flag and its sleep, and the poller would rest for the
        // full interval first.
        std::lock_guard<std::mutex> locker(poller.wakeMutex);
        poller.stop = true;
        poller.wake.notify_all();
    }
    for (Poller& poller : m_pollers) {
        if (poller.thread) {
            poller.thread->wait();
            poller.end.AwaitEnd();
            delete poller.thread;
        }
    }
    // The lanes go after the pollers, because the reconnect pass posts to them, and before the
    // logouts below, because a login on a lane may still store a new handle.
    m_lanes.Shutdown();
    for (int id : DataCenter::GetInstance()->GetDeviceIds()) {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(id));
        if (!device || device->LoginHandle == 0)
            continue;
        if (NetSdkInterface* adapter = AdapterOf(device->DevFac))
            adapter->Korv_Logout(device->LoginHandle);
    }
}

void CLoginDeviceMdl::RegisterCallbacks(bool on) {
    for (NetSdkInterface* adapter = m_registry->FirstNetSdk(); adapter; adapter = m_registry->NextNetSdk()) {
        if (on) {
            // Each adapter gets its own user pointer, which carries the maker number. The
            // callbacks need it because they look a device up by maker and login handle together.
            void* user = m_callbackUsers.For(adapter->Fac());
            adapter->Korv_SetMessageCallback(MessageCallbackDevice,
                                             reinterpret_cast<void*>(&CLoginDeviceMdl::MessageCallback), user);
            adapter->Korv_SetMessageCallback(MessageCallbackException,
                                             reinterpret_cast<void*>(&CLoginDeviceMdl::ExceptionCallback), user);
        } else {
            adapter->Korv_SetMessageCallback(MessageCallbackException, nullptr, nullptr);
            adapter->Korv_SetMessageCallback(MessageCallbackDevice, nullptr, nullptr);
        }
    }
}

void CLoginDeviceMdl::SetClock(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> locker(m_clockMutex);
    m_clock = std::move(clock);
}

// Gives seconds, the unit in which the alarm hold time is compared. An installed clock replaces
// the system time; it is called with m_clockMutex held and so must not call back into SetClock or
// Now.
int64_t CLoginDeviceMdl::Now() const {
    std::lock_guard<std::mutex> locker(m_clockMutex);
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

NetSdkInterface* CLoginDeviceMdl::AdapterOf(int fac) const {
    return m_registry->GetNetSdk(fac);
}

// ---- login ----

void CLoginDeviceMdl::SetCallLimit(int ms) {
    m_lanes.SetLimit(ms);
}

bool CLoginDeviceMdl::AwaitCalls(int timeoutMs) {
    return m_lanes.AwaitIdle(timeoutMs);
}

// Blocks for the adapter's calls. Returns 0 after a login, 1 if the device was online already, -1
// if the device or its adapter is missing or the login was called off, and -2 if the address query
// or the login failed or the connection was lost meanwhile. LoginTaken decides by these codes
// whether to try again. countsChanged is written only once the adapter has returned a handle, so
// the caller must preset it.
int CLoginDeviceMdl::LoginDeviceById(int deviceId, bool* countsChanged) {
    DataCenter* store = DataCenter::GetInstance();
    // The login works on a copy; what it learns goes onto the stored record through the store,
    // which may have been replaced by an edit meanwhile.
    DEVICE_INFO device;
    {
        DeviceRef stored(store->GetDevice(deviceId));
        if (!stored)
            return -1;
        device.CopyDeviceInfo(*stored);
    }
    device.LoginHandle = 0;
    const int connectType = ConnectTypeOf(device.bIp);

    if (device.bIp == 2) {
        unsigned char answer[kDdnsAnswerSize];
        int error = 0;
        if (!DdnsClient::Lock()->QueryDevice(device.MAC, answer, &error))
            return -2;
        CopyText(device.Adress, sizeof device.Adress, DdnsClient::AnswerAddress(answer));
        device.Port = DdnsClient::AnswerPort(answer);
        store->StoreLoginResult(deviceId, device);
    }

    NetSdkInterface* adapter = AdapterOf(device.DevFac);
    if (!adapter) {
        qDebug() << "con't find the netmodule----" << device.DevFac;
        return -1;
    }
    // Status 2 is set below once a login is stored; a lost connection sets 3 and an ordinary
    // logout 0.
    if (store->GetDeviceStatus(deviceId) == 2)
        return 1;

    // A login not taken from the queue is marked under way here, so that a loss reported before
    // its handle is stored is caught all the same.
    struct Mark {
        CLoginDeviceMdl* module;
        int deviceId;
        // True only if this call made the entry. An entry made when the device was taken from the
        // queue must outlive this call, because LoginTaken still reads its retry data and then
        // erases it.
        bool own = false;
        ~Mark() {
            if (!own)
                return;
            std::lock_guard<std::mutex> locker(module->m_reconnectMutex);
            module->m_underWay.erase(deviceId);
        }
    } mark{this, deviceId};
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        if (!m_underWay.count(deviceId)) {
            m_underWay[deviceId].fac = device.DevFac;
            mark.own = true;
        }
    }

    const QString address =
        device.bIp == 1 ? FirstAddressOf(QString::fromUtf8(device.Adress)) : QString::fromUtf8(device.Adress);
    // Works in both directions: it goes in with the stored counts and comes back with those of the
    // device, which are copied to the record below.
    LoginDeviceInfo info{};
    info.totalChannels = device.TotalChannel;
    info.alarmInputs = device.AlarmChannel;
    info.alarmOutputs = device.AlarmOutChannel;
    info.ipChannels = device.DigitChannel;
    info.deviceKind = device.DevType;
    info.callerBytes[0] = device.CallerByte0;
    info.callerBytes[1] = device.CallerByte1;

    const int handle = adapter->Korv_LoginDevice(address.toUtf8().constData(), device.Port, device.UserName,
                                                 device.PassWord, &info, connectType);
    if (handle == 0)
        return -2;

    // Compared before the copy below overwrites the old counts: 4 stored channels and 8 reported
    // ones give true. Only the channel total and the alarm inputs are looked at.
    if (countsChanged)
        *countsChanged = info.totalChannels != device.TotalChannel || info.alarmInputs != device.AlarmChannel;
    device.TotalChannel = info.totalChannels;
    device.AlarmChannel = info.alarmInputs;
    device.AlarmOutChannel = info.alarmOutputs;
    device.AudioChannel = info.audioChannels;
    device.DigitChannel = info.ipChannels;
    device.DeviceValue = info.deviceValue;
    device.DevType = info.deviceKind;
    device.CallerByte0 = info.callerBytes[0];
    device.CallerByte1 = info.callerBytes[1];

    // Either read may fail without failing the login; the stored values then stay.
    RQ_CHANNELNAME_CFG names{};
    if (adapter->Korv_GetDevConfig(handle, DevConfigChannelNames, -1, nullptr, &names, kChannelNameTimeoutMs, 0, false))
        store->SetDeviceChannelNames(deviceId, names);
    TalkAudioFormatList formats{};
    if (adapter->Korv_GetDevConfig(handle, DevConfigTalkFormats, -1, nullptr, &formats, kTalkFormatTimeoutMs, 0, false))
        store->SetDeviceTalkAbility(deviceId, formats);

    // Stored under the reconnect lock, which the exception callback takes too: a loss reported
    // before this point is among the lost handles, one reported after it finds the device.
    device.LoginHandle = handle;
    const char* undone = nullptr;
    int result = 0;
    {
        // The checks and the store form one step under the lock, so no logout or loss can slip in
        // between. The results differ on purpose: a login called off or a deleted device gives -1,
        // while a lost connection gives -2, which LoginTaken puts back into the queue.
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        const LoginUnderWay& underWay = m_underWay[deviceId];
        if (underWay.calledOff) {
            undone = "it was logged out meanwhile";
            result = -1;
        } else if (std::count(underWay.lostHandles.begin(), underWay.lostHandles.end(), handle)) {
            undone = "its connection was lost during the login";
            result = -2;
        } else if (!store->StoreLoginResult(deviceId, device)) {
            undone = "it was deleted meanwhile"; // nothing is left to hold the connection
            result = -1;
        } else {
            store->SetDeviceStatus(deviceId, 2);
        }
    }
    if (undone) {
        qDebug().noquote() << QStringLiteral("login of %1 undone: %2").arg(DeviceLogName(device), undone);
        // Called after the lock is released. ExceptionCallback takes the same mutex, so an adapter
        // that reports a loss from within its logout would block on it.
        adapter->Korv_Logout(handle);
        return result;
    }
    // Also creates the row if there is none; without one CompareWithRow drops the device's
    // messages.
    ResetAlarmRow(deviceId);
    return 0;
}

void CLoginDeviceMdl::AfterLogin(int deviceId, int result, bool countsChanged) {
    if (result == 0 && countsChanged)
        PostEvent(kEventChannelCountChanged, deviceId, 0);
    if (result == 0 || result == 1)
        PostEvent(kEventDeviceState, deviceId, 0);
}

// Finishes a login whose device was moved to m_underWay beforehand: takes the entry out again and
// decides what becomes of it. Success, a device already online and a login called off all end the
// retries. A result of -2 queues the device again; -1 does so only with requeueMissing, which a
// login request sets and the reconnect pass does not.
int CLoginDeviceMdl::LoginTaken(int deviceId, bool* countsChanged, bool requeueMissing) {
    const int result = LoginDeviceById(deviceId, countsChanged);
    std::lock_guard<std::mutex> locker(m_reconnectMutex);
    auto it = m_underWay.find(deviceId);
    if (it == m_underWay.end())
        return result;
    ReconnectEntry entry = it->second.entry;
    const bool calledOff = it->second.calledOff;
    m_underWay.erase(it);
    if (result == 0) {
        qDebug().noquote() << QStringLiteral("%1 logged in").arg(DeviceLogName(deviceId));
        return result;
    }
    if (result > 0 || calledOff || (result == -1 && !requeueMissing))
        return result;
    if (entry.attempts == 0)
        qDebug().noquote()
            << QStringLiteral("login of %1 failed (%2); it is tried again").arg(DeviceLogName(deviceId)).arg(result);
    // The entry keeps its count of failures and goes to the back, so the other waiting devices get
    // their turn first. Only the first failure is logged, above.
    entry.CountFailure();
    m_reconnect.push_back(entry);
    return result;
}

// A return value of 0 means only that the job is posted; the real answer is sent from the maker's
// worker when the login has ended. The bus thread therefore does not wait for the adapter.
int CLoginDeviceMdl::HandelLoginDevice(const RoutedMessage& request) {
    const int deviceId = request.message.deviceId;
    qDebug() << "CLoginDeviceMdl::HandelLoginDevice--" << deviceId;
    int fac;
    {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
        if (!device)
            return -1;
        fac = device->DevFac;
    }
    bool taken;
    {
        // The device is taken here and not on the worker, so that the reconnect pass cannot pick
        // it up while the job still waits in its lane.
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        taken = TakeLocked(deviceId, fac);
    }
    // Answered from the maker's worker, after the maker's calls under way (a login of this device
    // by the reconnect pass among them). A device not queued is not logged in.
    m_lanes.Post(fac, QStringLiteral("login of %1").arg(DeviceLogName(deviceId)), [this, request, deviceId, taken] {
        bool countsChanged = false;
        const int result = taken ? LoginTaken(deviceId, &countsChanged, true)
                                 : (DataCenter::GetInstance()->GetDeviceStatus(deviceId) == 2 ? 1 : -1);
        // The user interface gets a changed channel count before the answer, and the new device
        // state after it.
        if (result == 0 && countsChanged)
            PostEvent(kEventChannelCountChanged, deviceId, 0);
        int answer = result;
        // A first login the operator waits for says why it failed: refused, or nothing answered.
        if (answer == -2 && request.message.param2 == kLoginTellFailure && AnswersAtItsAddress(deviceId))
            answer = kLoginRefused;
        SendReply(request, answer);
        if (answer == 0 || answer == 1)
            PostEvent(kEventDeviceState, deviceId, 0);
    });
    return 0;
}

bool CLoginDeviceMdl::AnswersAtItsAddress(int deviceId) {
    QString address;
    int port = 0;
    {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
        // Only a device reached directly at an address of its own can be asked.
        if (!device || (device->bIp != 0 && device->bIp != 1))
            return false;
        address =
            device->bIp == 1 ? FirstAddressOf(QString::fromUtf8(device->Adress)) : QString::fromUtf8(device->Adress);
        port = device->Port;
    }
    QTcpSocket probe;
    probe.connectToHost(address, quint16(port));
    // A plain TCP connection is enough to tell that something answers; no login data is sent. This
    // holds the maker's worker for up to kProbeTimeoutMs, besides any name lookup above.
    const bool answers = probe.waitForConnected(kProbeTimeoutMs);
    probe.abort();
    return answers;
}

// Takes at most one device from the queue and posts its login. The choice is made under the lock,
// the post after it is released.
void CLoginDeviceMdl::ReconnectPass() {
    m_lanes.LogOverdue();
    DataCenter* store = DataCenter::GetInstance();
    int deviceId = 0;
    int fac = 0;
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        // The oldest device whose maker has no login under way; a deleted device leaves the queue.
        auto it = m_reconnect.begin();
        bool exists = false;
        // Looks past devices whose maker is busy, so one slow maker does not hold up the others.
        // With A and B of maker 1 and C of maker 2 queued in that order, and a login of maker 1
        // under way, C is chosen and A and B keep their places.
        for (; it != m_reconnect.end(); ++it) {
            DeviceRef device(store->GetDevice(it->deviceId));
            exists = bool(device);
            if (exists)
                fac = device->DevFac;
            if (!exists || !MakerLoggingInLocked(fac))
                break;
        }
        if (it == m_reconnect.end())
            return;
        ReconnectEntry entry = *it;
        m_reconnect.erase(it);
        if (!exists)
            return;
        // A turn that is passed over still counts as a failure and moves the device to the back.
        // It uses up this pass, so no other device is tried until the next one.
        if (!entry.TryThisTurn()) {
            entry.CountFailure();
            m_reconnect.push_back(entry);
            return;
        }
        deviceId = entry.deviceId;
        // Marked under the same lock that took it out of the queue. With a gap between the two,
        // AppendLocked would find the device in neither place and queue it a second time.
        LoginUnderWay& underWay = m_underWay[deviceId];
        underWay.entry = entry;
        underWay.fac = fac;
    }
    m_lanes.Post(fac, QStringLiteral("login of %1").arg(DeviceLogName(deviceId)), [this, deviceId] {
        bool countsChanged = false;
        const int result = LoginTaken(deviceId, &countsChanged, false);
        AfterLogin(deviceId, result, countsChanged);
    });
}

// Lists waiting devices only, oldest first; a device whose login is under way is not among them.
QList<int> CLoginDeviceMdl::QueuedDevices() {
    std::lock_guard<std::mutex> locker(m_reconnectMutex);
    QList<int> ids;
    for (const ReconnectEntry& e : m_reconnect)
        ids.append(e.deviceId);
    return ids;
}

bool CLoginDeviceMdl::QueuedEntry(int deviceId, ReconnectEntry* entry) {
    std::lock_guard<std::mutex> locker(m_reconnectMutex);
    for (const ReconnectEntry& e : m_reconnect) {
        if (e.deviceId == deviceId) {
            *entry = e;
            return true;
        }
    }
    return false;
}

// The methods ending in Locked expect the caller to hold m_reconnectMutex. A login under way
// counts as queued here, since it returns to the queue by itself if it fails.
bool CLoginDeviceMdl::IsQueuedLocked(int deviceId) const {
    return m_underWay.count(deviceId) != 0 ||
           std::any_of(m_reconnect.begin(), m_reconnect.end(),
                       [deviceId](const ReconnectEntry& e) { return e.deviceId == deviceId; });
}

void CLoginDeviceMdl::AppendLocked(int deviceId) {
    if (IsQueuedLocked(deviceId))
        return;
    ReconnectEntry entry;
    entry.deviceId = deviceId;
    m_reconnect.push_back(entry);
}

// A login under way cannot be interrupted, so it is only marked. LoginDeviceById then logs the new
// handle out again, and LoginTaken does not put the device back.
void CLoginDeviceMdl::RemoveLocked(int deviceId) {
    m_reconnect.erase(std::remove_if(m_reconnect.begin(), m_reconnect.end(),
                                     [deviceId](const ReconnectEntry& e) { return e.deviceId == deviceId; }),
                      m_reconnect.end());
    auto it = m_underWay.find(deviceId);
    if (it != m_underWay.end())
        it->second.calledOff = true;
}

bool CLoginDeviceMdl::MakerLoggingInLocked(int fac) const {
    return std::any_of(m_underWay.begin(), m_underWay.end(),
                       [fac](const std::pair<const int, LoginUnderWay>& e) { return e.second.fac == fac; });
}

// Moves a waiting device to m_underWay together with its retry data. Returns false if it does not
// wait or its login is already running; the caller must then not start one.
bool CLoginDeviceMdl::TakeLocked(int deviceId, int fac) {
    auto it = std::find_if(m_reconnect.begin(), m_reconnect.end(),
                           [deviceId](const ReconnectEntry& e) { return e.deviceId == deviceId; });
    if (it == m_reconnect.end() || m_underWay.count(deviceId))
        return false;
    LoginUnderWay& underWay = m_underWay[deviceId];
    underWay.entry = *it;
    underWay.fac = fac;
    m_reconnect.erase(it);
    return true;
}

// ---- bus handlers ----

int CLoginDeviceMdl::DealWithOneRequest(const RoutedMessage& request) {
    if (request.message.code == kCodeLoginDevice)
        return HandelLoginDevice(request);
    return -1;
}

int CLoginDeviceMdl::DealWithNotify(const RoutedMessage& notify) {
    const CommandMessage& m = notify.message;
    switch (m.code) {
    case kCodeQueueDevice: {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        AppendLocked(m.deviceId);
        break;
    }
    case kCodeUnqueueDevice: {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        RemoveLocked(m.deviceId);
        break;
    }
    case kCodeReconnectDevice:
        ReconnectAfterChange(m.deviceId);
        break;
    case kCodeLogoutDevice:
        LogoutById(m.deviceId, m.param7, m.param2);
        break;
    default:
        break;
    }
    return 0;
}

// Does not log out or queue the device itself. It sets the status and reports the handle, just as
// a lost connection does; the record keeps that handle until LogoutById is called with it and
// kLogoutConnectionLost, which clears it and queues the device.
void CLoginDeviceMdl::ReconnectAfterChange(int deviceId) {
    std::lock_guard<std::mutex> locker(m_reconnectMutex);
    if (IsQueuedLocked(deviceId))
        return;
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    if (!device || device->LoginHandle == 0)
        return;
    qDebug().noquote() << QStringLiteral("%1 goes offline to log in again").arg(DeviceLogName(*device));
    DataCenter::GetInstance()->SetDeviceStatus(deviceId, 3);
    PostEvent(kEventDeviceState, deviceId, device->LoginHandle);
}

// Needs only the maker number and the handle, so it also works when the device record is already
// deleted. A handle of 0 means there is no login to end.
void CLoginDeviceMdl::PostLogout(int fac, int loginHandle, const QString& device) {
    if (!AdapterOf(fac) || loginHandle == 0)
        return;
    m_lanes.Post(fac, QStringLiteral("logout of %1").arg(device), [this, fac, loginHandle] {
        if (NetSdkInterface* adapter = AdapterOf(fac))
            adapter->Korv_Logout(loginHandle);
    });
}

// The handle and the reason select the case. A handle with kLogoutConnectionLost is a lost
// connection, and the device is queued again. A handle with another value belongs to a deleted
// device, and that value is the maker number. A handle of 0 is an ordinary logout, which takes the
// handle from the record and queues nothing.
void CLoginDeviceMdl::LogoutById(int deviceId, int loginHandle, int reason) {
    DataCenter* store = DataCenter::GetInstance();
    if (loginHandle != 0 && reason != kLogoutConnectionLost) {
        // A deleted device: reason is its maker number.
        PostLogout(reason, loginHandle, QStringLiteral("deleted device %1").arg(deviceId));
        qDebug("-----------------------delete device--------Logout device-----%d", deviceId);
        RemoveAlarmRow(deviceId);
        return;
    }
    // The record changes at once; the adapter's logout follows on the maker's worker, before any
    // later login of the maker.
    int fac = 0;
    int ended = 0;
    QString name;
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        DeviceRef device(store->GetDevice(deviceId));
        if (!device || store->GetDeviceStatus(deviceId) == 0 || !AdapterOf(device->DevFac))
            return;
        fac = device->DevFac;
        name = DeviceLogName(*device);
        if (loginHandle != 0) {
            // The connection was lost: drop the stale login and wait for a new one.
            if (device->LoginHandle == 0)
                return;
            ended = loginHandle;
            store->SetDeviceLoginHandle(deviceId, 0);
            store->SetDeviceStatus(deviceId, 3);
            store->SetDevicePlayStates(deviceId, ChannelPlayState());
            AppendLocked(deviceId);
        } else {
            ended = device->LoginHandle;
            store->SetDeviceLoginHandle(deviceId, 0);
            store->SetDeviceStatus(deviceId, 0);
            // A login under way is undone once it returns.
            auto underWay = m_underWay.find(deviceId);
            if (underWay != m_underWay.end())
                underWay->second.calledOff = true;
        }
    }
    PostLogout(fac, ended, name);
    ResetAlarmRow(deviceId);
    if (loginHandle != 0) {
        qDebug().noquote() << QStringLiteral("%1 waits for reconnection after its connection was lost").arg(name);
        return;
    }
    qDebug("-----------------------normal loginout device--------Logout device-----%d--%s", deviceId,
           name.toUtf8().constData());
    // Only an ordinary logout is announced here. For a lost connection, the state event is posted
    // where the status is first set to 3.
    PostEvent(kEventDeviceState, deviceId, 0);
}

// ---- adapter callbacks (adapter threads) ----

void CLoginDeviceMdl::ExceptionCallback(int login, int, int, void* user) {
    const auto* from = AdapterCallbackUsers<CLoginDeviceMdl>::From(user);
    if (!from || login == 0)
        return;
    CLoginDeviceMdl* self = from->module;
    // The same lock under which a login stores its handle. The lookup below therefore finds either
    // the finished record or a login still marked as under way, never a state in between.
    std::lock_guard<std::mutex> locker(self->m_reconnectMutex);
    DeviceRef device(DataCenter::GetInstance()->GetDeviceByLoginHandle(from->fac, login));
    if (!device) {
        // A login of the maker under way may not have stored this handle yet: it fails when it does.
        int underWay = 0;
        // Which login the handle belongs to is not known yet, so it is noted for each one of this
        // maker. If two are under way and handle 7 is lost, both note 7, but only the login that
        // receives 7 as its handle is undone.
        for (auto& entry : self->m_underWay) {
            if (entry.second.fac == from->fac) {
                entry.second.lostHandles.push_back(login);
                ++underWay;
            }
        }
        qDebug("the connection of login %d of maker %d was lost before a device held it (%d logins under way)", login,
               from->fac, underWay);
        return;
    }
    qDebug("-----------------------------The device is disconnected-----%d--%s", login,
           DeviceLogName(*device).toUtf8().constData());
    DataCenter::GetInstance()->SetDeviceStatus(device->ID, 3);
    self->PostEvent(kEventDeviceState, device->ID, login);
}

void CLoginDeviceMdl::MessageCallback(int login, int kind, const uint8_t* data, int length, void* user) {
    const auto* from = AdapterCallbackUsers<CLoginDeviceMdl>::From(user);
    if (!from || login == 0)
        return;
    CLoginDeviceMdl* self = from->module;
    DeviceMessageRecord record;
    record.loginHandle = login;
    record.kind = kind;
    // A negative length becomes 0 and a longer one is cut to the size of the buffer, so the copy
    // below stays within the record.
    record.length = std::max(0, std::min(length, static_cast<int>(sizeof record.data)));
    if (data && record.length > 0)
        std::memcpy(record.data, data, static_cast<size_t>(record.length));
    DeviceRef device(DataCenter::GetInstance()->GetDeviceByLoginHandle(from->fac, login));
    if (!device)
        return;
    // The handle is turned into the device number now, because the device may hold another handle
    // by the time the message is taken from the queue.
    record.deviceId = device->ID;
    std::lock_guard<std::mutex> locker(self->m_messageMutex);
    self->m_messages.push_back(record);
}

// ---- alarm rows ----

void CLoginDeviceMdl::ResetAlarmRow(int deviceId) {
    std::lock_guard<std::mutex> locker(m_alarmMutex);
    DeviceAlarmRow& row = m_alarmRows[deviceId];
    row.deviceId = deviceId;
    row.Reset();
}

void CLoginDeviceMdl::RemoveAlarmRow(int deviceId) {
    std::lock_guard<std::mutex> locker(m_alarmMutex);
    m_alarmRows.remove(deviceId);
}

// Handles one message and asks to be run again, until the queue is empty. The queue's lock is
// released before the comparison, so adapter threads can go on adding messages.
bool CLoginDeviceMdl::MessagePass() {
    DeviceMessageRecord record;
    {
        std::lock_guard<std::mutex> locker(m_messageMutex);
        if (m_messages.empty())
            return false;
        record = m_messages.front();
        m_messages.pop_front();
    }
    CompareWithRow(record);
    return true;
}

// Each byte of a message is the state of one channel, compared with the last known state so that
// only changes are posted. Messages without a matching section or row are dropped, such as those
// still queued for a deleted device.
void CLoginDeviceMdl::CompareWithRow(const DeviceMessageRecord& record) {
    if (record.kind < 0 || record.kind >= kAlarmRowSections)
        return;
    if (record.kind == DeviceMessageDiskFull && record.length != 1)
        return;
    std::lock_guard<std::mutex> locker(m_alarmMutex);
    auto it = m_alarmRows.find(record.deviceId);
    if (it == m_alarmRows.end())
        return;
    DeviceAlarmRow::Section& section = it->sections[record.kind];
    const bool motion = record.kind == DeviceMessageMotion;
    const int64_t now = Now();
    const int channels = std::min(record.length, kAlarmRowChannels);
    if (record.kind == DeviceMessageVideoLoss)
        qDebug() << "before status0:" << section.state[0] << "status1:" << section.state[1];
    for (int i = 0; i < channels; ++i) {
        const uint8_t value = record.data[i];
        // An unchanged value is skipped unless its top bit is set. A repeated 1 is ignored and
        // does not renew the on time, while a repeated 0x81 is negative as int8_t, so it is posted
        // again and restarts the hold.
        if (value == section.state[i] && static_cast<int8_t>(value) >= 0)
            continue;
        if (value != 0) {
            section.state[i] = value;
            section.onTime[i] = static_cast<uint32_t>(now);
            // Cleared so that this new alarm can be reported off again.
            section.reportedOff[i] = 0;
            PostAlarm(record.deviceId, i, record.kind, 1, now);
            continue;
        }
        if (motion) {
            // Motion is held on for the hold time; the refresh pass turns it off.
            if (now - section.onTime[i] < kAlarmHoldSeconds)
                continue;
            section.state[i] = 0;
            PostAlarm(record.deviceId, i, record.kind, 0, now);
            continue;
        }
        section.state[i] = 0;
        // If the refresh pass has already reported this alarm off, the state is cleared without a
        // second event.
        if (!section.reportedOff[i]) {
            section.reportedOff[i] = 1;
            PostAlarm(record.deviceId, i, record.kind, 0, now);
        }
    }
    if (record.kind == DeviceMessageVideoLoss)
        qDebug() << "after status0:" << section.state[0] << "status1:" << section.state[1];
}

void CLoginDeviceMdl::RefreshPass() {
    static const int heldKinds[] = {DeviceMessageVideoLoss, DeviceMessageVideoBlind, DeviceMessageAlarmInput};
    std::lock_guard<std::mutex> locker(m_alarmMutex);
    const int64_t now = Now();
    for (DeviceAlarmRow& row : m_alarmRows) {
        for (int i = 0; i < kAlarmRowChannels; ++i) {
            DeviceAlarmRow::Section& motion = row.sections[DeviceMessageMotion];
            if (motion.state[i]) {
                if (now - motion.onTime[i] < kAlarmHoldSeconds)
                    break; // the rest of this row waits for the next pass
                // The state is cleared as well, so the next motion message that is not 0 raises a
                // new alarm.
                motion.state[i] = 0;
                PostAlarm(row.deviceId, i, DeviceMessageMotion, 0, now);
            }
            for (int kind : heldKinds) {
                DeviceAlarmRow::Section& section = row.sections[kind];
                // Reported off once when the hold has passed, not again while the device keeps it on.
                if (!section.state[i] || section.reportedOff[i] || now - section.onTime[i] < kAlarmHoldSeconds)
                    continue;
                // Unlike motion, the state stays on. The device can go on repeating the same value
                // without raising the alarm again, and its later 0 clears the state silently.
                section.reportedOff[i] = 1;
                if (kind == DeviceMessageVideoLoss)
                    qDebug() << "status " << i << ":" << section.state[i];
                PostAlarm(row.deviceId, i, kind, 0, now);
            }
        }
    }
}

// ---- events ----

void CLoginDeviceMdl::PostToUi(CommandMessage event) {
    SendEventToUi(event, kModuleLoginDevice);
}

// For a device state event, param7 carries the handle of a login that was lost or has to be
// renewed; otherwise it is 0.
void CLoginDeviceMdl::PostEvent(int code, int deviceId, int param7) {
    CommandMessage event;
    event.code = code;
    event.deviceId = deviceId;
    event.param7 = param7;
    PostToUi(event);
}

// Called with m_alarmMutex held, so the events are posted in the order in which the row changed.
// The channel counts from 0, and param7 is the time of the change in seconds.
void CLoginDeviceMdl::PostAlarm(int deviceId, int channel, int kind, int on, int64_t now) {
    CommandMessage event;
    event.code = kEventDeviceAlarm;
    event.deviceId = deviceId;
    event.param1 = channel;
    event.param2 = kind;
    event.param3 = on;
    event.param7 = static_cast<int32_t>(now);
    PostToUi(event);
}

// ---- pollers ----

int CLoginDeviceMdl::PollLoop(void* context) {
    auto* poller = static_cast<Poller*>(context);
    while (!poller->stop) {
        if (!poller->pass(poller->module)) {
            std::unique_lock<std::mutex> locker(poller->wakeMutex);
            // The predicate lets the destructor end the rest early, and a wake-up without a stop
            // does not shorten it.
            poller->wake.wait_for(locker, std::chrono::milliseconds(kPollMs), [poller] { return poller->stop.load(); });
        }
    }
    // The last use of the poller on this thread; the destructor waits for it before it deletes the
    // thread object.
    poller->end.Ended();
    return 0;
}
