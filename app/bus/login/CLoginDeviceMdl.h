#pragma once

#include "AdapterCallLanes.h"
#include "AdapterCallbackUsers.h"
#include "CProcessBase.h"
#include "DeviceAlarmRows.h"
#include "DeviceMessageQueue.h"
#include "LifeGate.h"
#include "DescriptorRoom.h"
#include "LoginSchedule.h"
#include "LoginTally.h"
#include "LoginVerdict.h"
#include "ThreadEndMark.h"

#include <QMap>
#include <QString>
#include <mutex>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CMyThread;
class NetSdkInterface;
class SdkRegistry;
struct DEVICE_INFO;
namespace platform {
class ConnectProbe;
}

// The device login module (module id 7): logs devices in and out through their adapters, keeps
// them connected, and turns the adapters' device messages and lost connections into events for the
// user interface.
//
// Which device is logged in when is decided by its LoginSchedule (queued, probed, under way, online,
// lost, refused, with the back-off); the module runs what it decides. A device not known to answer
// has its address probed first (platform::ConnectProbe, many connects at once on a thread of its
// own), and only one whose address takes the connection is logged in, so that addresses that never
// answer hold up no login. Logins and logouts reach the adapters on worker pools per maker
// (AdapterCallLanes), many devices at once and one call per device at a time, never under a lock
// of the module: a device that never answers holds only its own worker, and a maker whose adapter
// hangs holds up only its own devices. At the end every device online is logged out ahead of any
// login still waiting.
//
// Besides its module thread it runs three pollers: the reconnect pass (every waiting device that
// is due, as far as the free workers allow; it runs again as soon as a probe or a login ends or a
// device is queued), the message pass and the alarm refresh pass (once a second).
//
// Lock order: reconnect lock, then alarm-row lock, then the router's queue lock.
class CLoginDeviceMdl : public CProcessBase {
public:
    // Seconds an alarm is held on before it is reported off.
    static constexpr int kAlarmHoldSeconds = DeviceAlarmRows::kHoldSeconds;
    // How often the number of devices still unreachable is logged.
    static constexpr int64_t kSummaryMs = 5 * 60 * 1000;
    // How long the logins under way at the end are waited for (the logouts get the lanes' whole wait).
    static constexpr int kLoginsAtShutdownMs = 300;
    // The least time between two reconnect passes: the probes and logins that end meanwhile are
    // followed up together (each pass walks every device of the site).
    static constexpr int kReconnectGapMs = 20;
    static constexpr int kDoubtfulGapMs = int(LoginSchedule::kStepAsideMs);
    // How long the first turns of devices queued together are gathered for one line at most.
    static constexpr int64_t kTallyMs = 10000;

    // Registers the message and exception callbacks with every loaded adapter of the registry
    // (null: the program's registry) and, with startPollers, starts the three pollers.
    explicit CLoginDeviceMdl(CProcessBase* router, SdkRegistry* registry = nullptr, bool startPollers = true);
    ~CLoginDeviceMdl() override;

    // The clock of the alarm hold times, seconds since 1970 (tests drive their own).
    void SetClock(std::function<int64_t()> clock);
    // The clock of the login schedule, milliseconds of a steady clock (tests drive their own).
    void SetLoginClock(std::function<int64_t()> clock);
    // How long a login or logout call may run before it is logged as hung.
    void SetCallLimit(int ms);
    // How many logins of one maker run at once, and how many of them may be of devices not known
    // to answer (logins that stepped aside from their slots not counted).
    void SetLoginLimits(int perMaker, int doubtfulPerMaker);
    // The most logins stepped aside from their slots at once, all makers together (fewer when the
    // process has fewer descriptors to spare).
    static constexpr int kMostAside = 1024;
    // Waits until no probe, login or logout call runs or waits; false when timeoutMs passed first.
    bool AwaitCalls(int timeoutMs);
    // Starts the probe of a device's address in place of the connect probe (tests): false when the
    // address cannot be probed. Its answer goes to ProbeAnswered with the probe's number.
    using ProbeStart = std::function<bool(int deviceId, uint32_t probe, const QString& address, int port)>;
    void SetAddressProbe(ProbeStart start);
    // What a probe of a device's address found; only the device's probe under way counts.
    void ProbeAnswered(int deviceId, uint32_t probe, LoginSchedule::Answer answer);
    // Waits until every probe started has been answered; false when timeoutMs passed first.
    bool AwaitProbes(int timeoutMs);

    // One turn of each poller. The reconnect pass hands every due device to its maker's workers, as
    // far as the free slots allow, and logs the summary when it is due.
    void ReconnectPass();
    // Handles the oldest entry of the message queue (a device's messages of one kind, folded while they
    // waited); false when there was none.
    bool MessagePass();
    void RefreshPass();

    // The result of a login whose device's address, credentials or maker were edited meanwhile (the
    // login got is logged out again).
    static constexpr int kLoginSettingsChanged = LoginVerdict::kSettingsChanged;

    // The devices waiting for a login, the soonest due first (a refused one last), and one device's
    // entry in the schedule (a device being logged in or online is in it too).
    QList<int> QueuedDevices();
    bool QueuedEntry(int deviceId, LoginSchedule::Entry* entry);

protected:
    int DealWithOneRequest(const RoutedMessage& request) override;
    int DealWithNotify(const RoutedMessage& notify) override;

private:
    // The adapters' callbacks; user is the reporting adapter's entry of m_callbackUsers.
    static void MessageCallback(int login, int kind, const uint8_t* data, int length, void* user);
    static void ExceptionCallback(int login, int code, int value, void* user);
    // One of the three pollers: its pass runs once a second, or again at once when it answers true
    // or is woken.
    struct Poller {
        CLoginDeviceMdl* module = nullptr;
        bool (*pass)(CLoginDeviceMdl* module) = nullptr;
        unsigned long (*waitMs)(CLoginDeviceMdl* module) = nullptr; // null: once a second
        std::atomic<int> gapMs{0}; // the least time from one pass's start to the next
        std::atomic<bool> stop{false};
        bool woken = false;
        std::mutex wakeMutex; // with wake, ends the wait as soon as stop is set or the pass is woken
        std::condition_variable wake;
        ThreadEndMark end; // the loop's last act, awaited after the thread ended
        CMyThread* thread = nullptr;
    };
    static int PollLoop(void* poller);
    void WakeReconnect();
    // Whether the end of the device's login is to wake the reconnect pass: devices due found no slot
    // at the last pass, or the device itself is due again at once.
    bool SlotWanted(int deviceId);
    // The end of a device's first turn since it was queued, never online meanwhile (failure: why it
    // failed, empty when it logged in): told in the line of the first turns that ended together,
    // written once every device queued has had its first turn or kTallyMs after the first of them.
    // untold: the first turns the caller ended in the schedule, now noted (the line waits for them).
    void TallyFirstTurn(const QString& failure, const QString& name, int* untold = nullptr);
    // The caller's first turns ended in the schedule that it will not note.
    void ForgetUntold(int* untold);
    // That line, when it is due (all: whatever is noted); empty when not. Under the reconnect lock.
    QString TallyLineLocked(int64_t nowMs, bool all);
    // How long the reconnect poller waits for its next pass: until the next login under way is to
    // step aside, at most a second.
    unsigned long ReconnectWaitMs();
    int64_t NowMs() const;

    int HandelLoginDevice(const RoutedMessage& request);
    void LogoutById(int deviceId, int loginHandle, int reason);
    // A logged-in device's connection settings were changed; tell: by the operator, who hears of a
    // failure of its next login.
    void ReconnectAfterChange(int deviceId, bool tell);
    // Posts the login of a device the schedule has handed out, to the workers of maker fac (name:
    // the device in the log); reply, when set, is answered with the result once it has ended.
    void PostLogin(int deviceId, int fac, const QString& name, const RoutedMessage* reply);
    // The login of a device taken from the schedule, on a worker of its maker: reads what it needs
    // from the store in one call, logs in through the adapter, writes the outcome back in one call,
    // tells the schedule how it ended and logs what changed. The result: 0 logged in, 1 already
    // online, -1 no such device or no adapter (or the login was called off meanwhile), -2 the DDNS
    // query or the adapter login failed, or the connection was lost before the login was stored,
    // kLoginSettingsChanged an edit of the device's settings meanwhile (it is due again at once).
    // countsChanged tells whether event 8 is due, failure is the adapter's LoginFailure, and settings
    // receives the settings the login was made with while the device is still stored.
    int LoginTaken(int deviceId, bool* countsChanged, int* failure, std::optional<DEVICE_INFO>* settings);
    // The operator's requests for a device's login wait here until a login of it ends and are
    // answered with its result; those of a device that leaves the schedule with -1.
    bool WaitsToBeTold(int deviceId);
    std::vector<RoutedMessage> TakeReplies(int deviceId);
    void AnswerLeftReplies(int deviceId);
    // Korv_Logout of a handle on a worker of maker fac, after the device's calls posted before;
    // ahead: before every call of other devices waiting (the logouts at the end).
    void PostLogout(int fac, int deviceId, int loginHandle, const QString& device, bool ahead = false);
    // Starts the probes of the devices' addresses (device and probe number); those that cannot be
    // probed are answered at once.
    void StartProbes(const std::vector<std::pair<int, uint32_t>>& probes);
    // The answer to a login the operator waits for (LoginVerdict::Told): a failure without a reason
    // is helped by a probe of the address the login was made with (none for a deleted device, nor
    // once the gate is closed). Blocks for the probe: called without a pass.
    static int ToldResult(int result, int failure, const std::optional<DEVICE_INFO>& settings,
                          const std::shared_ptr<LifeGate>& gate);
    // Posts event 1 for a device whose login failed where the operator hears of it: refused for its
    // user name or password, or the first login after the operator's edit, with the answer to show
    // (a result of request 202 with kLoginTellFailure; 0: none).
    void TellFailure(int deviceId, int failure, int told);

    NetSdkInterface* AdapterOf(int fac) const;

    void PostToUi(CommandMessage event);
    void PostEvent(int code, int deviceId, int param7, int param1 = 0);
    // Event 2; a start carries in param8 the number of starts it stands for.
    void PostAlarm(int deviceId, int channel, int kind, int on, int64_t now, uint32_t starts = 1);
    int64_t Now() const;
    void RegisterCallbacks(bool on);

    SdkRegistry* m_registry;
    AdapterCallbackUsers<CLoginDeviceMdl> m_callbackUsers{this};

    LoginSchedule m_schedule;
    DescriptorRoom m_descriptorRoom; // logins begin only while descriptors are to spare
    std::multimap<int, RoutedMessage> m_loginReplies; // device -> request 202 waiting for its login
    std::mutex m_reconnectMutex;                      // the schedule, the waiting requests, and the store of a login
    LoginTally m_tally;                               // under m_reconnectMutex
    int m_holding = 0;                                // under m_reconnectMutex: as the last pass left it
    int m_turnsUntold = 0; // under m_reconnectMutex: first turns ended in the schedule, not yet noted
    bool m_dueLeft = false;                           // under m_reconnectMutex: as the last pass left it
    int64_t m_lastSummaryMs = -1;
    DeviceMessageQueue m_messages;
    std::mutex m_messageMutex;
    DeviceAlarmRows m_alarmRows{[this](int deviceId, int channel, int kind, int on, int64_t now, uint32_t starts) {
        PostAlarm(deviceId, channel, kind, on, now, starts);
    }};

    Poller m_pollers[3]; // reconnect, message and refresh passes
    std::unique_ptr<platform::ConnectProbe> m_probe;
    ProbeStart m_probeStart;
    std::mutex m_probeMutex; // with m_probeEnded, the probes under way
    std::condition_variable m_probeEnded;
    int m_probing = 0;
    // Lets a login left behind at shutdown touch the module only while it lives; declared before the
    // lanes, so that it is still there while they shut down.
    std::shared_ptr<LifeGate> m_gate = std::make_shared<LifeGate>();
    AdapterCallLanes m_lanes;

    std::function<int64_t()> m_clock;
    std::function<int64_t()> m_loginClock;
    mutable std::mutex m_clockMutex;
};
