// Library state, logins, alarms, reconnection and device configuration of the HCNetSDK stand-in.
#include "HCNetState.h"

#include "Corvane.h"
#include "FixedText.h"
#include "DevsimPersonality.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>

using namespace devsim;
using namespace hcnet;

namespace {

// The dotted IPv4 text of an address given as dotted text or as a host name; empty when unknown.
std::string dottedAddress(const char* address) {
    in_addr a{};
    if (inet_pton(AF_INET, address, &a) == 1)
        return address;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(address, nullptr, &hints, &found) != 0 || !found)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}

uint8_t countByte(int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The alarm type of a simulator event, -1 for none.
int alarmTypeOf(int eventKind) {
    switch (eventKind) {
    case EventAlarmInput:
        return HCNET_ALARM_INPUT;
    case EventVideoLoss:
        return HCNET_ALARM_VIDEO_LOSS;
    case EventMotion:
        return HCNET_ALARM_MOTION;
    case EventVideoBlind:
        return HCNET_ALARM_BLIND;
    default:
        return -1;
    }
}

// Delivers a device event as the alarm record of the device's size to the message callback.
void deliverEvent(int id, int kind, int channel, int eventState) {
    const int type = alarmTypeOf(kind);
    if (type < 0 || channel < 0 || channel >= 32)
        return;
    HCNetMessageCallback callback;
    void* user;
    std::string address;
    std::array<uint8_t, 32> row;
    bool small;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(id);
        if (it == state().logins.end() || it->second->alarmHandle < 0)
            return;
        Login& login = *it->second;
        auto& stored = login.alarmRows[type];
        stored[static_cast<size_t>(channel)] = eventState == 0 ? 1 : 0; // the simulator reports 0 for active
        row = stored;
        callback = state().messageCallback;
        user = state().messageUser;
        address = login.address;
        const int inputs = login.description.alarmInputs == 255 ? 32 : login.description.alarmInputs;
        small = login.description.channels <= 16 && inputs <= 16;
    }
    if (!callback)
        return;
    if (small) {
        HCNetAlarm16 record{};
        record.alarmType = type;
        record.alarmInput = type == HCNET_ALARM_INPUT ? channel : -1;
        for (int i = 0; i < 16; ++i)
            record.channels[i] = row[static_cast<size_t>(i)];
        callback(HCNET_MSG_ALARM16, address.c_str(), reinterpret_cast<const char*>(&record), sizeof record, user);
    } else {
        HCNetAlarm32 record{};
        record.alarmType = type;
        record.alarmInput = type == HCNET_ALARM_INPUT ? channel : -1;
        memcpy(record.channels, row.data(), row.size());
        callback(HCNET_MSG_ALARM32, address.c_str(), reinterpret_cast<const char*>(&record), sizeof record, user);
    }
}

void markLost(int id) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().logins.find(id);
    if (it == state().logins.end())
        return;
    it->second->lost = true; // the reconnector logs it in again at its next round
}

// Starts reading a login's session: device events become alarm messages, a lost connection waits
// for reconnection.
void startSession(int id, const std::shared_ptr<DevsimSession>& session) {
    int silenceLimitMs;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        silenceLimitMs = state().silenceLimitMs;
    }
    session->setSilenceLimit(silenceLimitMs);
    session->start([id](int kind, int channel, int st) { deliverEvent(id, kind, channel, st); },
                   [id]() { markLost(id); });
}

bool setAlarmChannel(const std::shared_ptr<DevsimSession>& session, bool open) {
    Writer w;
    w.u8(open ? 1 : 0);
    const int waitMs = open ? 5000 : session->boundedWait(5000);
    const int32_t r = session->request(OpAlarmChannel, w.data(), nullptr, waitMs);
    setError(errorOf(r));
    return r == ResultOk;
}

// Logs a lost login in again with its stored credentials; its alarm channel and live streams come
// back under their handles.
void reconnect(int id) {
    std::string address, user, password;
    int port, waitMs;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(id);
        if (it == state().logins.end() || !it->second->lost)
            return;
        address = it->second->address;
        port = it->second->port;
        user = it->second->user;
        password = it->second->password;
        waitMs = state().connectWaitMs;
    }
    std::shared_ptr<DevsimSession> session;
    if (DevsimSession::login(address, port, user, password, waitMs, session) != ResultOk)
        return;
    startSession(id, session);
    std::shared_ptr<DevsimSession> old;
    bool alarms = false;
    std::vector<std::shared_ptr<Media>> streams;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(id);
        if (it != state().logins.end() && it->second->lost) {
            Login& login = *it->second;
            old = login.session;
            login.session = session;
            login.lost = false;
            alarms = login.alarmHandle >= 0;
            for (int stream : login.streams) {
                auto m = state().media.find(stream);
                if (m != state().media.end())
                    streams.push_back(m->second);
            }
            session = nullptr;
        }
    }
    if (session) { // logged out meanwhile
        session->close();
        return;
    }
    old->close();
    auto current = sessionOf(id);
    if (current && alarms)
        setAlarmChannel(current, true);
    for (const auto& stream : streams)
        openLive(stream);
}

// One round of the reconnection worker: every lost login is logged in again.
void reconnectRound() {
    std::vector<int> lost;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        for (const auto& [id, login] : state().logins)
            if (login->lost)
                lost.push_back(id);
    }
    for (int id : lost)
        reconnect(id);
}

} // namespace

HCNET_API int NET_DVR_Init(void) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().ready = true;
    }
    state().reconnector.start(reconnectRound);
    setError(HCNET_OK);
    return 1;
}

HCNET_API int NET_DVR_Cleanup(void) {
    state().reconnector.stop();
    std::map<int, std::shared_ptr<Login>> logins;
    std::map<int, std::shared_ptr<Media>> media;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        logins.swap(state().logins);
        media.swap(state().media);
        state().alarms.clear();
        state().finds.clear();
        state().ready = false;
        state().messageCallback = nullptr;
        state().messageUser = nullptr;
    }
    for (auto& [id, m] : media)
        closeMedia(m);
    for (auto& [id, login] : logins)
        login->session->close();
    setError(HCNET_OK);
    return 1;
}

HCNET_API uint32_t NET_DVR_GetLastError(void) {
    return lastError();
}

HCNET_API int NET_DVR_SetConnectTime(uint32_t waitMs, uint32_t tryTimes) {
    if (waitMs == 0 || tryTimes == 0 || waitMs > 600000)
        return fail(HCNET_ERR_ARGUMENT, 0);
    std::lock_guard<std::mutex> lock(state().mutex);
    state().connectWaitMs = static_cast<int>(waitMs);
    return 1;
}

HCNET_API int NET_DVR_SetReconnect(uint32_t intervalMs, int enable) {
    if (enable && intervalMs == 0)
        return fail(HCNET_ERR_ARGUMENT, 0);
    state().reconnector.setInterval(intervalMs, enable != 0);
    return 1;
}

HCNET_API void HCNET_TestSetReconnectInterval(uint32_t intervalMs) {
    state().reconnector.setTestInterval(intervalMs);
}

HCNET_API int32_t NET_DVR_Login_V30(const char* address, uint16_t port, const char* user, const char* password,
                                    HCNetDeviceInfo* info) {
    int waitMs;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().ready)
            return fail(HCNET_ERR_NOT_INIT, -1);
        waitMs = state().connectWaitMs;
    }
    if (!address || !user || !password)
        return fail(HCNET_ERR_ARGUMENT, -1);
    const std::string dotted = dottedAddress(address);
    if (dotted.empty())
        return fail(HCNET_ERR_CONNECT, -1);
    std::shared_ptr<DevsimSession> session;
    const int32_t r = DevsimSession::login(dotted, port, user, password, waitMs, session);
    if (r != ResultOk)
        return fail(errorOf(r), -1);
    int id;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        id = state().nextLogin++;
    }
    startSession(id, session); // its handlers find nothing until the login is registered below
    MakerPersonality personality;
    if (!requestPersonality(*session, "hikvision", waitMs, &personality)) {
        session->close(); // not a device this SDK speaks to
        return fail(HCNET_ERR_CONNECT, -1);
    }
    auto login = std::make_shared<Login>();
    login->address = dotted;
    login->port = port;
    login->user = user;
    login->password = password;
    login->session = session;
    login->description = session->description();
    login->personality = personality;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().logins[id] = login;
    }
    if (info) {
        const DeviceDescription& d = login->description;
        memset(info, 0, sizeof *info);
        copyText(info->serialNumber, sizeof info->serialNumber, d.model + d.deviceId);
        info->alarmInputs = countByte(d.alarmInputs);
        info->alarmOutputs = countByte(d.alarmOutputs);
        info->diskCount = countByte(d.disks);
        info->deviceType = personality.typeCode < 256 ? static_cast<uint8_t>(personality.typeCode) : 0;
        info->analogChannels = countByte(personality.reportedAnalog);
        info->firstAnalogChannel = countByte(personality.firstAnalog);
        info->audioChannels = countByte(d.talkChannels);
        info->ipChannels = countByte(personality.ipChannels);
        info->firstIpChannel = countByte(personality.firstIp);
    }
    setError(HCNET_OK);
    return id;
}

HCNET_API int NET_DVR_Logout(int32_t id) {
    std::shared_ptr<Login> login;
    std::vector<std::shared_ptr<Media>> media;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(id);
        if (it == state().logins.end())
            return fail(HCNET_ERR_HANDLE, 0);
        login = it->second;
        state().logins.erase(it);
        for (const std::set<int>* handles : {&login->streams, &login->plays, &login->voices}) {
            for (int h : *handles) {
                auto m = state().media.find(h);
                if (m != state().media.end()) {
                    media.push_back(m->second);
                    state().media.erase(m);
                }
            }
        }
        for (auto a = state().alarms.begin(); a != state().alarms.end();)
            a = a->second == id ? state().alarms.erase(a) : std::next(a);
    }
    for (auto& m : media)
        closeMedia(m);
    login->session->request(OpLogout, {}, nullptr, login->session->boundedWait(1000));
    login->session->close();
    setError(HCNET_OK);
    return 1;
}

HCNET_API int32_t NET_DVR_SetupAlarmChan(int32_t id) {
    auto session = sessionOf(id);
    if (!session)
        return fail(HCNET_ERR_HANDLE, -1);
    if (!setAlarmChannel(session, true))
        return -1;
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().logins.find(id);
    if (it == state().logins.end())
        return fail(HCNET_ERR_HANDLE, -1);
    if (it->second->alarmHandle < 0) {
        it->second->alarmHandle = state().nextAlarm++;
        state().alarms[it->second->alarmHandle] = id;
    }
    return it->second->alarmHandle;
}

HCNET_API int NET_DVR_CloseAlarmChan(int32_t alarm) {
    int id;
    std::shared_ptr<DevsimSession> session;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().alarms.find(alarm);
        if (it == state().alarms.end())
            return fail(HCNET_ERR_HANDLE, 0);
        id = it->second;
        state().alarms.erase(it);
        auto login = state().logins.find(id);
        if (login == state().logins.end())
            return fail(HCNET_ERR_HANDLE, 0);
        login->second->alarmHandle = -1;
        session = login->second->session;
    }
    return setAlarmChannel(session, false) ? 1 : 0;
}

HCNET_API int NET_DVR_SetDVRMessageCallBack(HCNetMessageCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().messageCallback = callback;
    state().messageUser = user;
    return 1;
}

HCNET_API int NET_DVR_SetDVRConfig(int32_t id, uint32_t command, int32_t, const void* buffer, uint32_t size) {
    if (command != HCNET_SET_TIME)
        return fail(HCNET_ERR_NOT_SUPPORTED, 0);
    if (!buffer || size < sizeof(HCNetTime))
        return fail(HCNET_ERR_ARGUMENT, 0);
    HCNetTime t;
    memcpy(&t, buffer, sizeof t);
    const CorvaneTimeWithDay clock{t.year, t.month, t.day, 0, t.hour, t.minute, t.second};
    Writer w;
    w.i32(CORVANE_CFG_SET_TIME).i32(-1).bytes(&clock, sizeof clock);
    return request(id, OpSetConfig, w, nullptr) == ResultOk ? 1 : 0;
}
