// Library state, logins, alarms, reconnection and device configuration of the HCNetSDK stand-in.
#include "HCNetState.h"

#include "Corvane.h"
#include "FixedText.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>

using namespace devsim;
using namespace hcnet;

namespace {

// The dotted IPv4 text of an address given as dotted text or as a host name; empty when unknown.
std::string dottedAddress(const char* address) {
    // Dotted text is returned as given, without asking the resolver.
    in_addr a{};
    if (inet_pton(AF_INET, address, &a) == 1)
        return address;
    addrinfo hints{};
    // Limits the answers to IPv4, which the cast to sockaddr_in below relies on.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(address, nullptr, &hints, &found) != 0 || !found)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    // The first address found is used, and it is turned into text before freeaddrinfo, because it
    // lies in the list that call frees.
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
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
    // Events without an alarm type are dropped, and the channel limit keeps the index inside the
    // 32 entries of the row.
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
        // An alarmHandle below 0 means that no alarm channel is set up, so events reach the
        // callback only between setup and close.
        if (it == state().logins.end() || it->second->alarmHandle < 0)
            return;
        Login& login = *it->second;
        // The row remembers the last state of each channel for this type, and each message carries
        // the whole row: motion starting on channel 3 and then on 5 gives a second message with
        // both set to 1.
        auto& stored = login.alarmRows[type];
        stored[static_cast<size_t>(channel)] = eventState == 0 ? 1 : 0; // the simulator reports 0 for active
        row = stored;
        callback = state().messageCallback;
        user = state().messageUser;
        address = login.address;
        // A count of 255 is taken as 32 inputs. The short record needs both numbers to be at most
        // 16, so 16 channels with 255 inputs still get the 32-channel record.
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
        // The record and the address text live only for this call; a callback that needs them
        // later must copy them.
        callback(HCNET_MSG_ALARM16, address.c_str(), reinterpret_cast<const char*>(&record), sizeof record, user);
    } else {
        HCNetAlarm32 record{};
        record.alarmType = type;
        record.alarmInput = type == HCNET_ALARM_INPUT ? channel : -1;
        memcpy(record.channels, row.data(), row.size());
        callback(HCNET_MSG_ALARM32, address.c_str(), reinterpret_cast<const char*>(&record), sizeof record, user);
    }
}

// Opening waits up to 5000 ms, while closing lets the session bound that wait. The last error is
// set either way, so callers need not set it on failure.
bool setAlarmChannel(const std::shared_ptr<DevsimSession>& session, bool open) {
    Writer w;
    w.u8(open ? 1 : 0);
    const int waitMs = open ? 5000 : session->boundedWait(5000);
    const int32_t r = session->request(OpAlarmChannel, w.data(), nullptr, waitMs);
    setError(errorOf(r));
    return r == ResultOk;
}

} // namespace

// Device events become alarm messages.
DevsimSession::EventHandler State::eventHandler(int id) {
    // Captures the number and not the login itself, so an event that comes after logout finds no
    // entry in deliverEvent and is dropped.
    return [id](int kind, int channel, int st) { deliverEvent(id, kind, channel, st); };
}

// Changes media and alarms without locking, so the state mutex must be held by the caller. The
// records are handed back instead of being closed here, so that the closing can follow once the
// lock is free.
StandInMediaList State::takeMedia(int id, Login& login) {
    StandInMediaList taken;
    for (const std::set<int>* handles : {&login.streams, &login.plays, &login.voices})
        takeRecords(media, *handles, &taken);
    // Erasing returns the next element, which keeps the iterator valid while entries are removed
    // during the walk.
    for (auto a = alarms.begin(); a != alarms.end();)
        a = a->second == id ? alarms.erase(a) : std::next(a);
    return taken;
}

// Takes no lock itself either. It also forgets the message callback, so deliverEvent sends nothing
// until a new one is set.
StandInMediaList State::takeAll() {
    StandInMediaList taken;
    takeAllRecords(media, &taken);
    alarms.clear();
    finds.clear(false);
    messageCallback = nullptr;
    messageUser = nullptr;
    return taken;
}

// The alarm channel and live streams of a login logged in again come back under their handles.
void State::reopen(int id, const std::vector<int>& liveStreams) {
    // Everything needed is collected under the lock and used after it, since the requests wait for
    // the device. The shared pointers keep the records alive meanwhile.
    std::shared_ptr<DevsimSession> session;
    bool alarmChannel = false;
    std::vector<std::shared_ptr<Media>> open;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = logins.find(id);
        if (it == logins.end())
            return;
        session = it->second->session;
        alarmChannel = it->second->alarmHandle >= 0;
        for (int stream : liveStreams) {
            auto m = media.find(stream);
            // A stream stopped while the connection was away is no longer in the map and is left
            // out.
            if (m != media.end())
                open.push_back(m->second);
        }
    }
    // The result is not looked at, so an alarm channel that fails does not keep the streams from
    // being reopened. The records are the old ones, so the caller's handles stay the same.
    if (alarmChannel)
        setAlarmChannel(session, true);
    for (const auto& m : open)
        openLive(m);
}

HCNET_API int NET_DVR_Init(void) {
    state().start();
    setError(HCNET_OK);
    return 1;
}

HCNET_API int NET_DVR_Cleanup(void) {
    state().stop();
    setError(HCNET_OK);
    return 1;
}

HCNET_API uint32_t NET_DVR_GetLastError(void) {
    return lastError();
}

HCNET_API int NET_DVR_SetConnectTime(uint32_t waitMs, uint32_t tryTimes) {
    return state().setConnectTime(waitMs, tryTimes) ? 1 : fail(HCNET_ERR_ARGUMENT, 0);
}

HCNET_API int NET_DVR_SetReconnect(uint32_t intervalMs, int enable) {
    return state().setReconnect(intervalMs, enable != 0) ? 1 : fail(HCNET_ERR_ARGUMENT, 0);
}

HCNET_API void HCNET_TestSetReconnectInterval(uint32_t intervalMs) {
    // Goes straight to the reconnector, without the refusal that NET_DVR_SetReconnect can return.
    state().reconnector.setTestInterval(intervalMs);
}

HCNET_API int32_t NET_DVR_Login_V30(const char* address, uint16_t port, const char* user, const char* password,
                                    HCNetDeviceInfo* info) {
    // Negative when the library is not ready; otherwise it is the wait handed on to the login. It
    // is tested before the arguments, so a call before NET_DVR_Init fails as not initialised even
    // with null pointers.
    const int waitMs = state().readyWait();
    if (waitMs < 0)
        return fail(HCNET_ERR_NOT_INIT, -1);
    if (!address || !user || !password)
        return fail(HCNET_ERR_ARGUMENT, -1);
    const std::string dotted = dottedAddress(address);
    // An unknown host name fails here, before any connection is tried.
    if (dotted.empty())
        return fail(HCNET_ERR_CONNECT, -1);
    int id;
    std::shared_ptr<Login> login;
    const int32_t r = state().login(dotted, port, user, password, "hikvision", waitMs, &id, &login);
    if (r != ResultOk)
        return fail(errorOf(r), -1);
    // The device information is optional; a null pointer still gives a valid login.
    if (info) {
        const DeviceDescription& d = login->description;
        const MakerPersonality& personality = login->personality;
        memset(info, 0, sizeof *info);
        copyText(info->serialNumber, sizeof info->serialNumber, d.model + d.deviceId);
        info->alarmInputs = reportedCountByte(d.alarmInputs);
        info->alarmOutputs = reportedCountByte(d.alarmOutputs);
        info->diskCount = countByte(d.disks);
        // A code that does not fit the byte is reported as 0 rather than cut: 255 stays 255, while
        // 300 becomes 0 and not 44.
        info->deviceType = personality.typeCode < 256 ? static_cast<uint8_t>(personality.typeCode) : 0;
        info->analogChannels = reportedCountByte(personality.reportedAnalog);
        info->firstAnalogChannel = countByte(personality.firstAnalog);
        info->audioChannels = reportedCountByte(d.talkChannels);
        info->ipChannels = reportedCountByte(personality.ipChannels);
        info->firstIpChannel = countByte(personality.firstIp);
    }
    setError(HCNET_OK);
    return id;
}

HCNET_API int NET_DVR_Logout(int32_t id) {
    if (!state().logout(id))
        return fail(HCNET_ERR_HANDLE, 0);
    setError(HCNET_OK);
    return 1;
}

HCNET_API int32_t NET_DVR_SetupAlarmChan(int32_t id) {
    auto session = state().sessionOf(id);
    if (!session)
        return fail(HCNET_ERR_HANDLE, -1);
    if (!setAlarmChannel(session, true))
        return -1;
    std::lock_guard<std::mutex> lock(state().mutex);
    // Looked up again because the request above ran without the lock and the login may have ended
    // meanwhile.
    auto it = state().logins.find(id);
    if (it == state().logins.end())
        return fail(HCNET_ERR_HANDLE, -1);
    // A second setup on the same login returns the handle it already has. The alarms map leads
    // from the handle back to the login, which NET_DVR_CloseAlarmChan needs.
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
        // Reset before the device is asked, so delivery stops at once. If the request then fails,
        // the call returns 0 but the handle is gone all the same.
        login->second->alarmHandle = -1;
        session = login->second->session;
    }
    return setAlarmChannel(session, false) ? 1 : 0;
}

HCNET_API int NET_DVR_SetDVRMessageCallBack(HCNetMessageCallback callback, void* user) {
    // Both fields change under the lock under which deliverEvent copies them, so a callback never
    // gets the other one's user pointer. An event already copied may still reach the old callback
    // just after this returns.
    std::lock_guard<std::mutex> lock(state().mutex);
    state().messageCallback = callback;
    state().messageUser = user;
    return 1;
}

HCNET_API int NET_DVR_SetExceptionCallBack(HCNetExceptionCallback callback, void* user) {
    state().setExceptionCallback(callback, user);
    return 1;
}

HCNET_API int NET_DVR_SetDVRConfig(int32_t id, uint32_t command, int32_t, const void* buffer, uint32_t size) {
    if (command != HCNET_SET_TIME)
        return fail(HCNET_ERR_NOT_SUPPORTED, 0);
    // A larger buffer is accepted and only its first sizeof(HCNetTime) bytes are read.
    if (!buffer || size < sizeof(HCNetTime))
        return fail(HCNET_ERR_ARGUMENT, 0);
    HCNetTime t;
    // Copied out because the caller's buffer need not be aligned for the struct.
    memcpy(&t, buffer, sizeof t);
    const CorvaneTimeWithDay clock{t.year, t.month, t.day, 0, t.hour, t.minute, t.second};
    Writer w;
    w.i32(CORVANE_CFG_SET_TIME).i32(-1).bytes(&clock, sizeof clock);
    return request(id, OpSetConfig, w, nullptr) == ResultOk ? 1 : 0;
}
