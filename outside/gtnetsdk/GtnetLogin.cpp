// Library state, logins, alarms and the test hooks of the gtnetsdk stand-in.
#include "GtnetState.h"

#include "DevsimPersonality.h"
#include "FixedText.h"

#include <cstring>

using namespace devsim;
using namespace gtnet;

namespace {

// Used for the connection and again for the personality request, so GTNET_Login can wait about
// twice this, 10 s. GTNET_BeforeLogout also passes it through boundedWait.
constexpr int kLoginWaitMs = 5000;
constexpr int kSilenceLimitMs = 8000; // a lost device is reported within 10 s

// The alarm type of a simulator event, -1 for none.
int alarmTypeOf(int eventKind) {
    switch (eventKind) {
    case EventAlarmInput:
        return GTNET_ALARM_INPUT;
    case EventDiskFull:
        return GTNET_ALARM_DISK_FULL;
    case EventVideoLoss:
        return GTNET_ALARM_VIDEO_LOSS;
    case EventMotion:
        return GTNET_ALARM_MOTION;
    case EventVideoBlind:
        return GTNET_ALARM_BLIND;
    default:
        return -1;
    }
}

// Hands a record to the alarm callback when the login takes alarms.
bool deliver(int id, const GtnetAlarmInfo& info) {
    // Callback and user are copied as a pair under the lock, then called without it. The callback
    // may therefore call back into the library, whose functions take the same non-recursive mutex.
    GtnetAlarmCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(id);
        // An unknown login and one whose alarms are off look the same to the caller: false, and
        // nothing is called.
        if (it == state().logins.end() || !it->second->alarms)
            return false;
        callback = state().alarmCallback;
        user = state().alarmUser;
    }
    if (callback)
        callback(GTNET_MSG_ALARM, id, reinterpret_cast<const char*>(&info), static_cast<int>(sizeof info), user);
    // True means the login takes alarms, even when no callback is set to hear this one.
    return true;
}

// A device event as the alarm record: the state of every channel (or disk) of its type, or the
// input that changed.
void deliverEvent(int id, int kind, int index, int eventState) {
    const int type = alarmTypeOf(kind);
    // Event kinds without an alarm type end here, as does a negative index, which would turn into
    // a huge number when cast to size_t below.
    if (type < 0 || index < 0)
        return;
    GtnetAlarmInfo info{};
    info.alarmType = type;
    // Stays -1 for every type except the alarm input, where 0 is a real input number.
    info.alarmInput = -1;
    if (type == GTNET_ALARM_INPUT) {
        info.alarmInput = index;
    } else {
        // The record has room for 16 channels or disks, so only indexes 0 to 15 can be kept. Alarm
        // inputs carry a bare number and have no such limit.
        if (index >= 16)
            return;
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(id);
        if (it == state().logins.end())
            return;
        // The row remembers earlier events of this type. If motion starts on channel 2 and then on
        // channel 5, the second record shows both as 1. Rows are updated even while the login's
        // alarms are off, so the first record delivered later has the current state.
        auto& row = it->second->alarmRows[type];
        row[static_cast<size_t>(index)] = eventState == 0 ? 1 : 0; // the simulator reports 0 for active
        // Both arrays of the record hold 16 integers, so one size fits either target. Disk full
        // fills disks; the other types fill channels.
        memcpy(type == GTNET_ALARM_DISK_FULL ? info.disks : info.channels, row.data(), sizeof info.channels);
    }
    // The lock taken above has already been released: deliver takes the same mutex and would
    // deadlock otherwise.
    deliver(id, info);
}

// The connection of a login was lost: reported once, while the login is kept.
void deliverLost(int id) {
    GtnetExceptionCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // A login moves from starting to logins in one locked step, so a loss is seen in one of
        // the two places: marked here for GTNET_Login to find, or reported through the callback
        // below.
        if (!state().logins.count(id)) {
            auto starting = state().starting.find(id);
            if (starting != state().starting.end())
                starting->second = true; // the login under way fails
            return;                      // or logged out meanwhile
        }
        callback = state().exceptionCallback;
        user = state().exceptionUser;
    }
    if (callback)
        callback(GTNET_EXCEPTION_LOST, id, user);
}

} // namespace

GTNET_API int GTNET_Init(void) {
    logCall("Init");
    std::lock_guard<std::mutex> lock(state().mutex);
    state().ready = true;
    setError(GTNET_OK);
    return 1;
}

GTNET_API void GTNET_Cleanup(void) {
    logCall("Cleanup");
    // The maps are swapped into locals so that closing happens after the lock is released. The
    // event handlers take this mutex, and closing a session waits for them. A second call finds
    // both maps empty.
    std::map<int, std::shared_ptr<Login>> logins;
    std::map<MediaKey, std::shared_ptr<Media>> media;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        logins.swap(state().logins);
        media.swap(state().media);
        state().finds.clear(true);
        state().ready = false;
        state().alarmCallback = nullptr;
        state().alarmUser = nullptr;
        state().exceptionCallback = nullptr;
        state().exceptionUser = nullptr;
        // Playbacks restart at 0 while the other handles restart at 1, so handles kept from before
        // the cleanup can name something new afterwards.
        state().nextLogin = state().nextStream = state().nextTalk = 1;
        state().nextPlay = 0;
    }
    // Streams and talks are closed while the sessions they were opened through are still there;
    // the sessions follow.
    for (auto& [key, m] : media)
        closeMedia(m);
    for (auto& [id, login] : logins)
        login->session->close();
    setError(GTNET_OK);
}

GTNET_API int GTNET_GetLastError(void) {
    logCall("GetLastError");
    return lastError();
}

GTNET_API int GTNET_Login(const char* address, uint16_t port, const char* user, const char* password,
                          GtnetDeviceInfo* info, int* error) {
    logCall("Login %s %u %s", address ? address : "-", port, user ? user : "-");
    // Gives one failure to both places a caller may look: the error out, if there is one, and the
    // library's last error. It returns 0, which is not a valid login.
    auto failed = [error](int code) {
        if (error)
            *error = code;
        return fail(code, 0);
    };
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().ready)
            return failed(GTNET_ERR_NOT_INIT);
    }
    if (!address || !user || !password)
        return failed(GTNET_ERR_ARGUMENT);
    std::shared_ptr<DevsimSession> session;
    const int32_t r = DevsimSession::login(address, port, user, password, kLoginWaitMs, session);
    if (r != ResultOk)
        return failed(errorOf(r));
    int id;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // The number is taken before the device is known to be acceptable, because the event
        // handlers need it. A login that fails later leaves a gap: 1 fails, the next is 2.
        id = state().nextLogin++;
        state().starting[id] = false;
    }
    // Reading starts first (answers come through it); events find nothing until the login is kept.
    session->setSilenceLimit(kSilenceLimitMs);
    // The handlers capture only the number and look the login up for each event. After a logout
    // they find nothing, and no login object is held by its own session.
    session->start([id](int kind, int index, int st) { deliverEvent(id, kind, index, st); }, [id] { deliverLost(id); });
    MakerPersonality personality;
    const bool known = requestPersonality(*session, "gtnet", kLoginWaitMs, &personality);
    auto login = std::make_shared<Login>();
    login->session = session;
    login->description = session->description();
    bool lost;
    {
        // Reading the lost mark, removing the entry and keeping the login form one step. If the
        // lock were released in between, a loss could fall in the gap and be reported to nobody.
        std::lock_guard<std::mutex> lock(state().mutex);
        // A connection lost before the login is kept fails the login: nobody would hear of it.
        lost = state().starting[id];
        state().starting.erase(id);
        if (known && !lost)
            state().logins[id] = login;
    }
    if (!known || lost) {
        session->close(); // not a device this SDK speaks to, or its connection is gone
        return failed(GTNET_ERR_CONNECT);
    }
    if (info) {
        const DeviceDescription& d = login->description;
        memset(info, 0, sizeof *info);
        // Model and device id are joined without a separator: model "X100" and id "7" give
        // "X1007".
        copyText(info->serialNumber, sizeof info->serialNumber, d.model + d.deviceId);
        info->channels = d.channels;
        info->alarmInputs = d.alarmInputs;
        info->alarmOutputs = d.alarmOutputs;
        info->disks = d.disks;
        info->talkChannels = d.talkChannels;
    }
    if (error)
        *error = GTNET_OK;
    setError(GTNET_OK);
    return id;
}

GTNET_API int GTNET_AfterLogin(int id) {
    logCall("AfterLogin %d", id);
    auto login = loginOf(id);
    if (!login)
        return fail(GTNET_ERR_HANDLE, 0);
    Writer w;
    w.u8(1);
    // The device is asked first, and alarms are let through only after it agrees. On failure the
    // login stays usable, without alarms.
    if (request(id, OpAlarmChannel, w, nullptr) != ResultOk)
        return 0;
    std::lock_guard<std::mutex> lock(state().mutex);
    login->alarms = true;
    return 1;
}

GTNET_API int GTNET_BeforeLogout(int id) {
    logCall("BeforeLogout %d", id);
    auto login = loginOf(id);
    if (!login)
        return fail(GTNET_ERR_HANDLE, 0);
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Switched off before the device is asked, so alarms stop on this side even if the request
        // below fails or times out.
        login->alarms = false;
    }
    Writer w;
    w.u8(0);
    return request(id, OpAlarmChannel, w, nullptr, login->session->boundedWait(kLoginWaitMs)) == ResultOk ? 1 : 0;
}

GTNET_API int GTNET_Logout(int id) {
    logCall("Logout %d", id);
    std::shared_ptr<Login> login;
    std::vector<std::shared_ptr<Media>> media;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(id);
        if (it == state().logins.end())
            return fail(GTNET_ERR_HANDLE, 0);
        login = it->second;
        // Removing the login and its media under one lock makes this call their only closer. A
        // second logout of the same number gets GTNET_ERR_HANDLE.
        state().logins.erase(it);
        for (auto m = state().media.begin(); m != state().media.end();) {
            if (m->second->login == id) {
                media.push_back(m->second);
                // erase returns the next iterator, so the loop advances only in the other branch.
                m = state().media.erase(m);
            } else {
                ++m;
            }
        }
    }
    for (auto& m : media)
        closeMedia(m);
    // Goes straight to the session because the number is no longer in the map. The result is
    // ignored: the login ends here whether or not the device answers.
    login->session->request(OpLogout, {}, nullptr, login->session->boundedWait(1000));
    login->session->close(); // its event handler has ended: no alarm of it follows
    setError(GTNET_OK);
    return 1;
}

GTNET_API int GTNET_SetAlarmCallback(GtnetAlarmCallback callback, void* user) {
    logCall("SetAlarmCallback %s", callback ? "set" : "null");
    std::lock_guard<std::mutex> lock(state().mutex);
    state().alarmCallback = callback;
    state().alarmUser = user;
    return 1;
}

GTNET_API int GTNET_SetExceptionCallback(GtnetExceptionCallback callback, void* user) {
    logCall("SetExceptionCallback %s", callback ? "set" : "null");
    std::lock_guard<std::mutex> lock(state().mutex);
    state().exceptionCallback = callback;
    state().exceptionUser = user;
    return 1;
}

GTNET_API int GTNET_TestTakeCallLog(char* buffer, int size) {
    std::string text;
    std::lock_guard<std::mutex> lock(state().mutex);
    for (const std::string& line : state().calls)
        text += line + "\n";
    // The length returned is that of the whole text, without the NUL. "Init" and "GetLastError"
    // make 5 + 13 = 18 bytes, so a buffer of 19 takes it all. A call without a buffer can ask for
    // the size first.
    if (buffer && size > 0) {
        copyText(buffer, static_cast<size_t>(size), text);
        state().calls.clear();
    }
    return static_cast<int>(text.size());
}

GTNET_API int GTNET_TestRaiseAlarm(int login, const GtnetAlarmInfo* info) {
    if (!info)
        return 0;
    const GtnetAlarmInfo copy = *info;
    bool delivered = false;
    // A separate thread makes the callback run off the caller's thread, as with a real event. The
    // join makes the captured references valid and the result ready, but a caller holding a lock
    // its callback needs would wait here forever.
    std::thread device([&] { delivered = deliver(login, copy); });
    device.join();
    return delivered ? 1 : 0;
}
