// Login paths of the native adapter: direct, by device id, through a peer-to-peer forward and
// through a local port mapping.
#include "NativeAdapter.h"
#include "P2pClient.h"

#include "LoginFailureCodes.h"
#include "ReportedCounts.h"
#include "TextConversion.h"

#include <QDebug>

#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Zero means "no port" here as it does in a record's localPort, where it tells Logout and
// MapP2PPort that there is nothing to delete.
constexpr uint16_t kNoPort = 0;

// What the SDK's login errors say about the device.
constexpr LoginFailureCode kLoginFailures[] = {
    {CORVANE_ERR_PASSWORD, LoginFailureCredentials},   {CORVANE_ERR_REFUSED, LoginFailureRefused},
    {CORVANE_ERR_CONNECT, LoginFailureUnreachable},    {CORVANE_ERR_TIMEOUT, LoginFailureSilent},
    {CORVANE_ERR_DISCONNECTED, LoginFailureBrokenOff},
};

// Cuts text that is too long and ends it with a zero: a 64-byte buffer keeps at most 63 bytes of
// text. A null text is copied as an empty one. The size must be at least 1, since size - 1 is
// unsigned and would wrap.
void CopyText(char* out, size_t size, const char* text) {
    std::strncpy(out, text ? text : "", size - 1);
    out[size - 1] = 0;
}

int DeviceKindOf(int deviceType) {
    switch (deviceType) {
    case CORVANE_TYPE_NVR:
        return DeviceKindNvr;
    case CORVANE_TYPE_IPC:
        return DeviceKindIpc;
    case CORVANE_TYPE_HVR:
        return DeviceKindHvr;
    default: // DVR, and every type the login does not map
        return DeviceKindDvr;
    }
}

} // namespace

// Overwrites only what the device reports, so a field skipped here keeps the caller's value. The
// values from before the login go to BoundReportedCounts next to the new ones.
void NativeAdapter::FillLoginInfo(const CorvaneDeviceInfo& device, const std::string& name,
                                  LoginDeviceInfo* info) const {
    constexpr int kNotReported = 255;
    const LoginDeviceInfo given = *info;
    info->deviceKind = -1;
    // The analog count decides for both fields: at 255 the total and the IP count stay as given.
    // Otherwise 16 analog and 8 IP channels make a total of 24.
    if (device.analogChannels != kNotReported) {
        // Added wide: each count is the device's word, and the bound below takes the sum.
        info->totalChannels =
            DeviceCountLimits::Bound(int64_t(device.analogChannels) + int64_t(device.ipChannels), INT32_MAX);
        info->ipChannels = device.ipChannels;
    }
    if (device.alarmInputs != kNotReported)
        info->alarmInputs = device.alarmInputs;
    if (device.alarmOutputs != kNotReported)
        info->alarmOutputs = device.alarmOutputs;
    info->audioChannels = device.talkChannels;
    info->deviceValue = device.deviceValue;
    info->deviceKind = DeviceKindOf(device.deviceType);
    // Replaces the talk channel count set above, so this test has to come after both that
    // assignment and the kind mapping.
    if (info->deviceKind == DeviceKindNvr)
        info->audioChannels = device.ipChannels;
    // One byte longer than the SDK's field, because a model name that fills the field has no
    // terminating zero and strstr would read on past it.
    char model[sizeof device.model + 1] = {};
    std::memcpy(model, device.model, sizeof device.model);
    // The model name outranks the reported type. It is tested after the NVR rule, so a device of
    // NVR type whose kind changes here keeps its IP channel count as audio channels.
    if (std::strstr(model, "QX"))
        info->deviceKind = DeviceKindIpcQx;
    BoundReportedCounts(info, given, name);
}

// Chooses host, port and SDK options by connect type and then logs in through SdkLogin; 0 means no
// login. For LoginConnectPeerForward the address and port are used as passed, so the forward must
// already be listening, unlike in PeerToPeerLogin, which sets up its own.
int NativeAdapter::LoginDevice(const char* address, int port, const char* userName, const char* password,
                               LoginDeviceInfo* info, int connectType) {
    if (!address || !info)
        return 0;
    const std::string key = address;
    PeerLoginRecord record;
    char host[64] = {};
    int flag = 0;
    int timeout = 0;
    int lastFlag = 0;
    // One port-mapping login per device at a time: a second one waits and then finds the first one's
    // login (or maps again after its failure), so no mapped port is left behind.
    std::unique_ptr<MappingClaim> claim;

    if (connectType == LoginConnectDeviceId) {
        timeout = 20000;
        flag = CORVANE_LOGIN_BY_ID;
        // Three outcomes: an unknown id is released and ends the attempt, another negative status
        // is noted as unreachable, and anything else goes on to the login with the id in place of
        // a host name.
        const int status = m_sdk.QueryIdStatus(address);
        qDebug("status:%d", status);
        if (status == CORVANE_ID_UNKNOWN) {
            m_sdk.ReleaseId(address);
            return 0;
        }
        if (status < 0) {
            info->failure = LoginFailureUnreachable; // registered, but it does not answer now
            return 0;
        }
        CopyText(host, sizeof host, address);
    } else if (connectType == LoginConnectPortMapping) {
        record.connectType = LoginConnectPortMapping;
        // The constructor may block, and it fills the record from the last login of this device,
        // which MapP2PPort then examines. The claim lasts until this method returns, past
        // StorePeerRecord below, so a waiting login reads the finished record.
        claim = std::make_unique<MappingClaim>(this, key, &record);
        const MapResult mapped = MapP2PPort(address, &port, &record);
        // For an existing login the stored handle is handed out again without a new SDK login.
        // Both callers then share one handle, and a single Logout ends it for both.
        if (mapped != MapResult::Mapped)
            return mapped == MapResult::ExistingLogin ? record.login : 0;
        qDebug("port mapping %s -> 127.0.0.1:%d", address, port);
        timeout = 15000;
        lastFlag = 1;
        // The mapped port listens on this machine, and MapP2PPort has already replaced the
        // caller's port with it.
        CopyText(host, sizeof host, "127.0.0.1");
    } else {
        CopyText(host, sizeof host, address);
    }

    const int handle = SdkLogin(host, port, userName, password, info, flag, timeout, lastFlag);
    if (handle != 0) {
        // Direct and device id logins leave no record. HasPeerLogin is therefore false for them,
        // and StartRealPlay gives their streams a timeout of 0 instead of 10000.
        if (connectType == LoginConnectPeerForward || connectType == LoginConnectPortMapping) {
            record.login = handle;
            if (connectType == LoginConnectPeerForward)
                CopyText(record.key, sizeof record.key, address);
            StorePeerRecord(key, record);
        }
    } else {
        if (connectType == LoginConnectPeerForward) {
            P2P_RemoveForward(port); // nothing when no forward listens there
            StorePeerRecord(key, PeerLoginRecord());
        } else if (connectType == LoginConnectPortMapping) {
            record.state = PeerLoginRecord::StateLoginFailed;
            // Cleared along with the DelPort below, so that the next attempt, which starts from
            // this stored record, does not delete the same port a second time.
            record.localPort = 0;
            m_sdk.DelPort(MapServer(), static_cast<uint16_t>(port));
            StorePeerRecord(key, record);
        }
    }
    return handle;
}

// The step shared by LoginDevice and PeerToPeerLogin. The user name is converted from UTF-8 to the
// local encoding, while the password goes through unchanged, with null sent as empty. On failure
// info receives the reason and no channel counts.
int NativeAdapter::SdkLogin(const char* host, int port, const char* userName, const char* password,
                            LoginDeviceInfo* info, int flag, int timeout, int lastFlag) {
    char localUser[256] = {};
    Utf8ToLocal(userName, localUser, sizeof localUser);
    CorvaneDeviceInfo device{};
    int error = 0;
    const int handle = m_sdk.Login(host, static_cast<uint16_t>(port), localUser, password ? password : "", &device,
                                   flag, &error, timeout, lastFlag);
    if (handle == 0) {
        // The host logs why once for a device that keeps failing, not at every attempt.
        NoteLoginFailure(info, error, kLoginFailures);
        return 0;
    }
    FillLoginInfo(device, std::string(host) + ":" + std::to_string(port), info);
    // The answer is not checked, so a login stands even without its alarm channel. Logout closes
    // the channel again.
    m_sdk.OpenAlarmChannel(handle);
    return handle;
}

// Finds a route first, then logs in over it and stores the record under the device id, where
// Logout finds the forward to remove. After a failed login the forward is removed here.
int NativeAdapter::PeerToPeerLogin(const char* deviceId, int devicePort, const char* userName, const char* password,
                                   LoginDeviceInfo* info) {
    if (!deviceId || !*deviceId || !info)
        return 0;
    PeerLoginRecord record;
    record.connectType = LoginConnectPeerForward;
    CopyText(record.key, sizeof record.key, deviceId);
    std::string host;
    int port = 0;
    if (!FindPeerRoute(deviceId, devicePort, &host, &port, &record))
        return 0;
    const int handle = SdkLogin(host.c_str(), port, userName, password, info, 0, 0, 0);
    if (handle != 0) {
        record.login = handle;
        StorePeerRecord(deviceId, record);
    } else {
        if (!record.direct)
            P2P_RemoveForward(record.localPort);
        StorePeerRecord(deviceId, PeerLoginRecord());
    }
    return handle;
}

// FindPeerRoute reads the value once, when it sets its deadline, so a change applies to the next
// wait and not to one already running.
void NativeAdapter::SetPeerForwardWait(int milliseconds) {
    m_peerForwardWaitMs = milliseconds;
}

// Prefers a direct address and falls back to a local forward. On false, host and port are
// untouched and no forward is left behind.
bool NativeAdapter::FindPeerRoute(const char* deviceId, int devicePort, std::string* host, int* port,
                                  PeerLoginRecord* record) {
    {
        std::lock_guard<std::mutex> lock(m_p2pLock);
        if (!m_p2pStarted)
            return false;
    }
    if (P2P_IsReady() != 1 || P2P_QueryDevice(deviceId) != 1)
        return false;

    // The device answers directly when its data names its port and the server knows its address.
    uint8_t data[1024] = {};
    char address[64] = {};
    if (P2P_QueryDeviceEx(deviceId, data, sizeof data, address, sizeof address) == 1) {
        // The port is stored in four bytes, lowest first: 0x40, 0x1F, 0, 0 give 0x1F40, which is
        // 8000. Each byte is widened before its shift so that the top one cannot overflow a signed
        // int.
        const uint32_t directPort =
            uint32_t(data[8]) | uint32_t(data[9]) << 8 | uint32_t(data[10]) << 16 | uint32_t(data[11]) << 24;
        if (data[0] && data[1] && directPort != 0 && directPort <= 65535 && address[0]) {
            *host = address;
            *port = static_cast<int>(directPort);
            record->direct = 1;
            return true;
        }
    }

    const int localPort = P2P_AddLocalForward(deviceId, devicePort, 0);
    if (localPort <= 0)
        return false;
    // The state is checked before the deadline, so even a wait of 0 gets one check. With 120 ms
    // the checks fall at about 0, 50, 100 and 150 ms, and the last one gives up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_peerForwardWaitMs.load());
    while (P2P_GetForwardState(localPort, nullptr) != 1) {
        if (std::chrono::steady_clock::now() >= deadline) {
            P2P_RemoveForward(localPort);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *host = "127.0.0.1";
    *port = localPort;
    record->localPort = localPort;
    return true;
}

// Waiting, claiming and reading the record happen under one lock, so no other login can slip in
// between. Logins to other devices do not wait. Without a stored record the caller's record stays
// as it is.
NativeAdapter::MappingClaim::MappingClaim(NativeAdapter* adapter, const std::string& key, PeerLoginRecord* record)
    : m_adapter(adapter), m_key(key) {
    std::unique_lock<std::mutex> lock(adapter->m_peerLock);
    adapter->m_peerChanged.wait(lock, [&] { return adapter->m_mappingInProgress.count(key) == 0; });
    adapter->m_mappingInProgress.insert(key);
    auto it = adapter->m_peerRecords.find(key);
    if (it != adapter->m_peerRecords.end())
        *record = it->second;
}

NativeAdapter::MappingClaim::~MappingClaim() {
    std::lock_guard<std::mutex> lock(m_adapter->m_peerLock);
    m_adapter->m_mappingInProgress.erase(m_key);
    // Waiters for all devices share one condition variable. Waking just one could pick a thread
    // that waits for another key and leave the right one asleep.
    m_adapter->m_peerChanged.notify_all();
}

// Call it only while holding the MappingClaim for this device. It changes the caller's record
// alone; LoginDevice stores the record once the login's outcome is known.
NativeAdapter::MapResult NativeAdapter::MapP2PPort(const char* deviceId, int* port, PeerLoginRecord* record) {
    int server;
    {
        std::lock_guard<std::mutex> lock(m_mapLock);
        if (m_mapServer == 0)
            m_mapServer =
                m_sdk.CreateDevNetPortServer(m_mapHost, static_cast<uint16_t>(m_mapPort), m_mapText1, m_mapText2);
        server = m_mapServer;
    }
    if (server == 0)
        return MapResult::Failed;
    // The state alone is not enough: Logout clears the login but leaves the state, so a logged-out
    // record can still be within 0 to 2.
    if (record->state >= 0 && record->state <= 2 && record->login != 0)
        return MapResult::ExistingLogin;
    if (record->localPort != 0) { // a mapping left from before is replaced, not leaked
        m_sdk.DelPort(server, static_cast<uint16_t>(record->localPort));
        record->localPort = 0;
    }
    uint16_t localPort = kNoPort;
    // This SDK call answers 0 for success, the reverse of the handle-returning calls around it.
    if (m_sdk.AddPortByChNo(server, deviceId, 1, &localPort, 20000) != 0)
        return MapResult::Failed;
    *port = localPort;
    record->localPort = localPort;
    record->state = PeerLoginRecord::StateMapped;
    CopyText(record->key, sizeof record->key, deviceId);
    return MapResult::Mapped;
}

// Takes m_mapLock itself, so a caller that already holds that lock would deadlock.
int NativeAdapter::MapServer() {
    std::lock_guard<std::mutex> lock(m_mapLock);
    return m_mapServer;
}

void NativeAdapter::StorePeerRecord(const std::string& key, const PeerLoginRecord& record) {
    std::lock_guard<std::mutex> lock(m_peerLock);
    m_peerRecords[key] = record;
}

// Records are keyed by device, hence the scan. Ask only with a live handle: 0 would match a record
// that Logout has cleared.
bool NativeAdapter::HasPeerLogin(int login) {
    std::lock_guard<std::mutex> lock(m_peerLock);
    for (const auto& entry : m_peerRecords) {
        if (entry.second.login == login)
            return true;
    }
    return false;
}

bool NativeAdapter::Logout(int login) {
    // A login whose alarm channel cannot be closed is logged out all the same; the answer tells.
    const bool ok = m_sdk.CloseAlarmChannel(login);
    m_sdk.Logout(login);
    {
        std::lock_guard<std::mutex> lock(m_versionLock);
        m_versionFlags.erase(login);
    }
    {
        // The SDK ended the login's streams with it; their routes go too.
        std::lock_guard<std::mutex> lock(m_streamLock);
        for (auto it = m_streamCallbacks.begin(); it != m_streamCallbacks.end();)
            it = it->second.login == login ? m_streamCallbacks.erase(it) : std::next(it);
    }

    // The ports are noted and cleared under the lock but released after it, so no SDK call or
    // m_mapLock is nested inside m_peerLock. They are also released after the SDK logout, because
    // the session ran through them.
    int portToDelete = 0;
    int forwardToRemove = 0;
    {
        std::lock_guard<std::mutex> lock(m_peerLock);
        for (auto& entry : m_peerRecords) {
            PeerLoginRecord& record = entry.second;
            if (record.login != login)
                continue;
            record.login = 0;
            if (record.connectType == LoginConnectPeerForward && !record.direct) {
                forwardToRemove = record.localPort;
                record.localPort = 0;
            }
            if (record.connectType == LoginConnectPortMapping && record.localPort != 0) {
                portToDelete = record.localPort;
                record.localPort = 0;
            }
            break;
        }
    }
    if (forwardToRemove != 0)
        P2P_RemoveForward(forwardToRemove);
    if (portToDelete != 0)
        m_sdk.DelPort(MapServer(), static_cast<uint16_t>(portToDelete));

    {
        std::lock_guard<std::mutex> lock(m_alarmLock);
        m_alarmStates.erase(login);
    }
    // A later login may take the handle again.
    for (const auto& [line, held] : m_eventLines.Release(uint64_t(uint32_t(login))))
        qDebug("%s (%d like lines held back)", line.c_str(), held);
    return ok;
}

// Modes other than 2 and 3 are accepted and change nothing. In mode 2 an empty host is ignored,
// and true does not mean that the client was started.
bool NativeAdapter::InitP2PServerAddress(const char* host, int port, const char* text1, const char* text2, int mode) {
    constexpr int kModePeerToPeer = 2;
    constexpr int kModePortMapping = 3;
    if (mode == kModePeerToPeer) {
        std::lock_guard<std::mutex> lock(m_p2pLock);
        if (host && host[0] != '\0') {
            CopyText(m_p2pHost, sizeof m_p2pHost, host);
            CopyText(m_p2pKey, sizeof m_p2pKey, text2);
            m_p2pPort = port;
            // Once started, a further call rewrites the stored host, key and port without calling
            // P2P_Start again.
            if (!m_p2pStarted) {
                P2P_Start(m_p2pHost, m_p2pPort, m_p2pKey);
                m_p2pStarted = true;
            }
        }
        return true;
    }
    if (mode != kModePortMapping)
        return true;
    int replaced;
    bool created;
    {
        std::lock_guard<std::mutex> lock(m_mapLock);
        CopyText(m_mapHost, sizeof m_mapHost, host);
        m_mapPort = port;
        CopyText(m_mapText1, sizeof m_mapText1, text1);
        CopyText(m_mapText2, sizeof m_mapText2, text2);
        replaced = m_mapServer;
        // If this fails, the handle becomes 0 and the call returns false, but the settings stay
        // stored, and the next port-mapping login tries to create the server from them.
        m_mapServer = m_sdk.CreateDevNetPortServer(m_mapHost, static_cast<uint16_t>(m_mapPort), m_mapText1, m_mapText2);
        created = m_mapServer != 0;
    }
    if (replaced != 0) {
        // The replaced server is freed with the ports mapped through it; no logout deletes them again.
        m_sdk.DestroyDevNetPortServer(replaced);
        std::lock_guard<std::mutex> lock(m_peerLock);
        for (auto& entry : m_peerRecords) {
            if (entry.second.connectType == LoginConnectPortMapping)
                entry.second.localPort = 0;
        }
    }
    return created;
}
