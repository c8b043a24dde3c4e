/*
 * Holds the process's single adapter object and carries SDK events to the client's callbacks. Init
 * registers two static functions with the SDK and gives the object as their user pointer, which
 * each casts back before handling the event. A callback and its user pointer are copied under
 * m_callbackLock and called after its release, so a client may register callbacks from inside one.
 * Alarm states are kept per login, and an alarm that is passed on delivers its whole row of
 * channels, not just the one that changed.
 */
#include "NativeAdapter.h"

#include <QDebug>

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

NativeAdapter* g_instance = nullptr;

struct AlarmRoute {
    int sdkKind;
    int row;         // row of AlarmStateTable
    int messageKind; // DeviceMessageKind sent to the client
};

// Both input kinds share row 1, so channel 3 of either one writes the same cell. A kind without an
// entry here is not reported to the client.
constexpr AlarmRoute kAlarmRoutes[] = {
    {CORVANE_ALARM_INPUT, 1, DeviceMessageAlarmInput},       {CORVANE_ALARM_INPUT_EXT, 1, DeviceMessageAlarmInput},
    {CORVANE_ALARM_MOTION, 0, DeviceMessageMotion},          {CORVANE_ALARM_VIDEO_LOSS, 2, DeviceMessageVideoLoss},
    {CORVANE_ALARM_VIDEO_BLIND, 3, DeviceMessageVideoBlind},
};

} // namespace

NativeAdapter* NativeAdapter::GetInstance() {
    if (!g_instance)
        g_instance = new NativeAdapter(ProcessOutsideSdk());
    return g_instance;
}

void NativeAdapter::DestroyInstance() {
    NativeAdapter* adapter = GetInstance();
    // Cleanup comes before the delete because the SDK was given this object as the user pointer of
    // its callbacks.
    adapter->m_sdk.Cleanup();
    g_instance = nullptr;
    delete adapter;
}

NativeAdapter::NativeAdapter(const OutsideSdk& sdk, std::string settingsPath)
    : m_sdk(sdk), m_settingsPath(std::move(settingsPath)) {}

NativeAdapter::~NativeAdapter() {
    // A search still running ends once its request returns; the thread object waits for it. Taking
    // the search lock afterwards orders the thread's last step before everything is freed.
    m_searchThread.wait();
    std::lock_guard<std::mutex> lock(m_searchLock);
}

bool NativeAdapter::Init(int fac) {
    // Stored before the checks, so the value is kept even when Init fails.
    m_fac = fac;
    if (!m_sdk.complete) // a library or one of its entries is missing
        return false;
    if (m_sdk.Init(&NativeAdapter::OnDisconnect, this) <= 0)
        return false;
    // From here on a failure returns with the SDK already initialised; DestroyInstance does the
    // cleanup.
    if (!m_sdk.SetMessageCallback(&NativeAdapter::OnMessage, this))
        return false;
    return m_sdk.SetConnectTime(5000, 1);
}

void NativeAdapter::SetMessageCallback(int kind, void* callback, void* user) {
    // The lock makes callback and user change as a pair, so an event cannot see a new function
    // with the old pointer. An unknown kind changes nothing.
    std::lock_guard<std::mutex> lock(m_callbackLock);
    if (kind == MessageCallbackDevice) {
        m_messageCallback = reinterpret_cast<DeviceMessageCallback>(callback);
        m_messageUser = user;
    } else if (kind == MessageCallbackException) {
        m_exceptionCallback = reinterpret_cast<DeviceExceptionCallback>(callback);
        m_exceptionUser = user;
    } else if (kind == MessageCallbackRealPlay) {
        m_realPlayCallback = reinterpret_cast<RealPlayEventCallback>(callback);
        m_realPlayUser = user;
    }
}

void NativeAdapter::OnDisconnect(int login, int code, int value, void* user) {
    auto* adapter = static_cast<NativeAdapter*>(user);
    if (!adapter)
        return;
    // For this code, value carries the stream handle, and the event goes to the real-play callback
    // instead of the exception callback.
    if (code == CORVANE_DISCONNECT_STREAM) {
        adapter->OnStreamBroken(value);
        return;
    }
    DeviceExceptionCallback callback;
    void* callbackUser;
    {
        std::lock_guard<std::mutex> lock(adapter->m_callbackLock);
        callback = adapter->m_exceptionCallback;
        callbackUser = adapter->m_exceptionUser;
    }
    if (callback)
        callback(login, code, value, callbackUser);
}

void NativeAdapter::OnStreamBroken(int stream) {
    {
        // This lock is released before m_callbackLock is taken, so the two are never nested here.
        std::lock_guard<std::mutex> lock(m_streamLock);
        if (!m_streamCallbacks.count(stream))
            return; // stopped meanwhile
    }
    RealPlayEventCallback callback;
    void* callbackUser;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        callback = m_realPlayCallback;
        callbackUser = m_realPlayUser;
    }
    if (callback)
        callback(stream, RealPlayStreamBroken, callbackUser);
}

int NativeAdapter::OnMessage(int login, const CorvaneAlarmRecord* record, int length, void* user) {
    auto* adapter = static_cast<NativeAdapter*>(user);
    // A block shorter than one record is ignored; of a longer one just the first record is read.
    // The SDK gets 1 in either case.
    if (adapter && record && length >= static_cast<int>(sizeof(CorvaneAlarmRecord)))
        adapter->OnDeviceMessage(login, *record);
    return 1;
}

void NativeAdapter::OnDeviceMessage(int login, const CorvaneAlarmRecord& record) {
    DeviceMessageCallback callback;
    void* callbackUser;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        callback = m_messageCallback;
        callbackUser = m_messageUser;
    }
    if (!callback)
        return;

    const AlarmRoute* route = nullptr;
    for (const AlarmRoute& r : kAlarmRoutes) {
        if (r.sdkKind == record.kind)
            route = &r;
    }
    if (!route)
        return;
    // Logged ahead of the channel check below, so a channel outside the row still leaves a line.
    if (record.kind == CORVANE_ALARM_VIDEO_LOSS) {
        // A device that floods events would flood the log: like lines of a login wait a minute.
        char line[96];
        std::snprintf(line, sizeof line, "DeviceMsgCallback nChannel:%d status:%d", record.channel, record.state);
        int held = 0;
        // Going through uint32_t stops a negative login from being sign-extended: -1 becomes key
        // 4294967295.
        if (m_eventLines.Admit(uint64_t(uint32_t(login)), "video loss", LikeLines::NowMs(), line, &held)) {
            if (held > 0)
                qDebug("%s (%d like lines held back)", line, held);
            else
                qDebug("%s", line);
        }
    }
    // The row holds channels 0 to 31; a channel the device numbers outside them has no place.
    if (record.channel < 0 || record.channel >= kDeviceMessageRowSize)
        return;

    uint8_t row[kDeviceMessageRowSize];
    {
        std::lock_guard<std::mutex> lock(m_alarmLock);
        // The first alarm of a login creates its table here, with all rows zero.
        AlarmStateTable& table = m_alarmStates[login];
        // The meaning is inverted: SDK state 0 is stored as 1, any other state as 0. Motion on
        // channel 3 with state 0 sets rows[0][3] to 1, and the client gets the motion row with
        // that byte set.
        table.rows[route->row][record.channel] = record.state == 0 ? 1 : 0;
        // The local copy lets the callback run without m_alarmLock, while another event may
        // already be changing the table.
        std::memcpy(row, table.rows[route->row], sizeof row);
    }
    callback(login, route->messageKind, row, kDeviceMessageRowSize, callbackUser);
}
