#pragma once

#include "AdapterCallLanes.h"
#include "AdapterCallbackUsers.h"
#include "CProcessBase.h"
#include "DeviceAlarmRow.h"
#include "DeviceMessageRecord.h"
#include "ReconnectEntry.h"
#include "ThreadEndMark.h"

#include <QMap>
#include <mutex>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

class CMyThread;
class NetSdkInterface;
class SdkRegistry;
struct DEVICE_INFO;

// The device login module (module id 7): logs devices in and out through their adapters, keeps
// them connected through the reconnect queue, and turns the adapters' device messages and lost
// connections into events for the user interface.
//
// Besides its module thread it runs three pollers, once a second each: the reconnect pass (one
// queued device per turn), the message pass and the alarm refresh pass.
//
// Logins and logouts reach the adapters on one worker per maker (AdapterCallLanes), never under a
// lock of the module: a device that takes long to answer delays neither another device's loss nor
// its logout, and a maker whose adapter hangs holds up only its own devices. The reconnect pass
// logs a call that runs past the limit.
//
// Lock order: reconnect lock, then alarm-row lock, then the router's queue lock.
class CLoginDeviceMdl : public CProcessBase {
public:
    // Seconds an alarm is held on before it is reported off.
    static constexpr int kAlarmHoldSeconds = 10;

    // Registers the message and exception callbacks with every loaded adapter of the registry
    // (null: the program's registry) and, with startPollers, starts the three pollers.
    explicit CLoginDeviceMdl(CProcessBase* router, SdkRegistry* registry = nullptr, bool startPollers = true);
    ~CLoginDeviceMdl() override;

    // The clock of the alarm hold times, seconds since 1970 (tests drive their own).
    void SetClock(std::function<int64_t()> clock);
    // How long a login or logout call may run before it is logged as hung.
    void SetCallLimit(int ms);
    // Waits until no login or logout call runs or waits; false when timeoutMs passed first.
    bool AwaitCalls(int timeoutMs);

    // One turn of each poller; the pollers call them once a second. The reconnect pass hands the
    // oldest queued device whose maker has no login under way to that maker's worker.
    void ReconnectPass();
    // Handles the oldest queued device message; false when there was none.
    bool MessagePass();
    void RefreshPass();

    // Logs a device in: 0 logged in, 1 already online, -1 no such device or no adapter (or the
    // login was called off meanwhile), -2 the DDNS query or the adapter login failed, or the
    // connection was lost before the login was stored. Sets countsChanged when event 8 is due.
    // Calls the adapter on the caller's thread.
    int LoginDeviceById(int deviceId, bool* countsChanged);
    // Whether something takes a TCP connection at the device's address and port within a short
    // time: a login it refused was then refused by the device itself.
    static bool AnswersAtItsAddress(int deviceId);

    // The queued device ids, oldest first, and one entry's counters (a device being logged in is
    // out of the queue).
    QList<int> QueuedDevices();
    bool QueuedEntry(int deviceId, ReconnectEntry* entry);

protected:
    int DealWithOneRequest(const RoutedMessage& request) override;
    int DealWithNotify(const RoutedMessage& notify) override;

private:
    // The adapters' callbacks; user is the reporting adapter's entry of m_callbackUsers.
    static void MessageCallback(int login, int kind, const uint8_t* data, int length, void* user);
    static void ExceptionCallback(int login, int code, int value, void* user);
    // One of the three pollers: its pass runs once a second, or again at once when it answers true.
    struct Poller {
        CLoginDeviceMdl* module = nullptr;
        bool (*pass)(CLoginDeviceMdl* module) = nullptr;
        std::atomic<bool> stop{false};
        std::mutex wakeMutex; // with wake, ends the one-second wait as soon as stop is set
        std::condition_variable wake;
        ThreadEndMark end; // the loop's last act, awaited after the thread ended
        CMyThread* thread = nullptr;
    };
    static int PollLoop(void* poller);

    // A device taken out of the queue for a login on its maker's worker.
    struct LoginUnderWay {
        ReconnectEntry entry;
        int fac = 0;
        bool calledOff = false;       // logged out or unqueued meanwhile: the login is undone
        std::vector<int> lostHandles; // losses of the maker's handles that matched no device meanwhile
    };

    int HandelLoginDevice(const RoutedMessage& request);
    // After a login of result 0 or 1: event 1, and event 8 when the counts changed.
    void AfterLogin(int deviceId, int result, bool countsChanged);
    void LogoutById(int deviceId, int loginHandle, int reason);
    void ReconnectAfterChange(int deviceId);
    // The login of a device taken out of the queue, on its maker's worker: a failure puts the
    // entry back at the end of the queue unless the login was called off, or found no device or
    // adapter (-1) and requeueMissing is false. The result.
    int LoginTaken(int deviceId, bool* countsChanged, bool requeueMissing);
    // Korv_Logout of a handle on the worker of maker fac.
    void PostLogout(int fac, int loginHandle, const QString& device);

    NetSdkInterface* AdapterOf(int fac) const;
    // Queue helpers; the reconnect lock is held by the caller. A device being logged in counts as
    // queued.
    bool IsQueuedLocked(int deviceId) const;
    void AppendLocked(int deviceId);
    void RemoveLocked(int deviceId);
    // Whether a login of a device of maker fac is under way.
    bool MakerLoggingInLocked(int fac) const;
    // Takes the device's entry out of the queue and marks it under way; false when it is not queued.
    bool TakeLocked(int deviceId, int fac);

    void ResetAlarmRow(int deviceId);
    void RemoveAlarmRow(int deviceId);
    void CompareWithRow(const DeviceMessageRecord& record);
    void PostToUi(CommandMessage event);
    void PostEvent(int code, int deviceId, int param7);
    void PostAlarm(int deviceId, int channel, int kind, int on, int64_t now);
    int64_t Now() const;
    void RegisterCallbacks(bool on);

    SdkRegistry* m_registry;
    AdapterCallbackUsers<CLoginDeviceMdl> m_callbackUsers{this};

    std::deque<ReconnectEntry> m_reconnect;
    std::map<int, LoginUnderWay> m_underWay; // device id -> its login under way
    std::mutex m_reconnectMutex;             // the queue, the logins under way, and the store of a login
    std::deque<DeviceMessageRecord> m_messages;
    std::mutex m_messageMutex;
    QMap<int, DeviceAlarmRow> m_alarmRows;
    std::mutex m_alarmMutex;

    Poller m_pollers[3]; // reconnect, message and refresh passes
    AdapterCallLanes m_lanes;

    std::function<int64_t()> m_clock;
    mutable std::mutex m_clockMutex;
};
