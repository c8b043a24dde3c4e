#include "CLoginDeviceMdl.h"

#include "CMyThread.h"
#include "ChannelPlayState.h"
#include "ConnectProbe.h"
#include "DataCenter.h"
#include "DeviceEventLog.h"
#include "DeviceLoginCall.h"
#include "DeviceRef.h"
#include "LoginAddress.h"
#include "LoginVerdict.h"
#include "NetSdkInterface.h"
#include "SdkRegistry.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr unsigned long kPollMs = 1000;
constexpr int kPollerPriority = 7;
// How long the probe of a device that refused a login waits for its address to answer.
constexpr int kProbeTimeoutMs = 1500;
// How long the probe before a login waits for the device's address to take the connection: a first
// packet lost on the way is sent again after a second and still answered within it.
constexpr int kAddressProbeMs = 3000;

LoginSchedule::Answer AnswerOf(platform::ConnectProbe::Answer answer) {
    switch (answer) {
    case platform::ConnectProbe::Answer::Taken:
        return LoginSchedule::Answer::Taken;
    case platform::ConnectProbe::Answer::Refused:
        return LoginSchedule::Answer::Refused;
    default:
        return LoginSchedule::Answer::Silent;
    }
}

// Runs its function when it goes out of scope.
template <typename F>
struct AtExit {
    F run;
    ~AtExit() { run(); }
};
template <typename F>
AtExit<F> MakeAtExit(F run) {
    return AtExit<F>{std::move(run)};
}

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* router, SdkRegistry* registry, bool startPollers)
    : CProcessBase(router, false), m_registry(registry ? registry : SdkRegistry::GetInstance()) {
    SetLoginLimits(AdapterCallLanes::kDefaultWorkers, AdapterCallLanes::kDefaultWorkers / 4);
    // A probe's key holds the device and the probe's number, so that the answer of a probe given up
    // finds no probe of its own.
    m_probe = std::make_unique<platform::ConnectProbe>([this](uint64_t key, platform::ConnectProbe::Answer answer) {
        ProbeAnswered(int(uint32_t(key >> 32)), uint32_t(key), AnswerOf(answer));
    });
    m_probeStart = [this](int deviceId, uint32_t probe, const QString& address, int port) {
        return m_probe->Start(uint64_t(uint32_t(deviceId)) << 32 | probe, address.toStdString(), port, kAddressProbeMs);
    };
    RegisterCallbacks(true);
    if (!startPollers)
        return;
    m_pollers[0].pass = [](CLoginDeviceMdl* m) {
        m->ReconnectPass();
        return false;
    };
    m_pollers[0].waitMs = [](CLoginDeviceMdl* m) { return m->ReconnectWaitMs(); };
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
    RegisterCallbacks(false);
    for (Poller& poller : m_pollers) {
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
    // No probe answers any more. Logins not started are dropped, and those under way get a moment
    // (those of answering devices end in it) and are then left behind, undone when they return; the logouts posted before (the operator's, a deleted device's, a lost login's) and
    // every device still online are logged out on its maker's workers, ahead of anything else and on
    // workers of their own when the maker's are busy. A device that does not answer gets the lanes'
    // shutdown wait and is then left behind, so that the client ends whatever it does.
    m_probe.reset();
    QString tally;
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        tally = TallyLineLocked(NowMs(), true);
    }
    if (!tally.isEmpty())
        qInfo().noquote() << tally;
    int logouts = 0;
    const int dropped = m_lanes.DropWaiting(&logouts);
    if (dropped > 0 || logouts > 0)
        qDebug("at shutdown %d device logins not yet started were dropped, and %d logouts waiting go ahead", dropped,
               logouts);
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        for (int id : DataCenter::GetInstance()->GetDeviceIds())
            m_schedule.Remove(id);
    }
    for (int id : DataCenter::GetInstance()->GetDeviceIds()) {
        int fac = 0, handle = 0;
        QString name;
        {
            DeviceRef device(DataCenter::GetInstance()->GetDevice(id));
            if (!device || device->LoginHandle == 0)
                continue;
            fac = device->LoginMaker(); // an edit may have changed the maker since the login
            handle = device->LoginHandle;
            name = DeviceLogName(*device);
        }
        PostLogout(fac, id, handle, name, true);
    }
    // Logins still under way by then are of devices that have not answered: they are left behind.
    m_lanes.Shutdown(AdapterCallLanes::kDefaultShutdownMs, kLoginsAtShutdownMs);
    m_gate->Close();
}

void CLoginDeviceMdl::RegisterCallbacks(bool on) {
    for (NetSdkInterface* adapter = m_registry->FirstNetSdk(); adapter; adapter = m_registry->NextNetSdk()) {
        if (on) {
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

void CLoginDeviceMdl::SetLoginClock(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> locker(m_clockMutex);
    m_loginClock = std::move(clock);
}

int64_t CLoginDeviceMdl::Now() const {
    std::lock_guard<std::mutex> locker(m_clockMutex);
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

int64_t CLoginDeviceMdl::NowMs() const {
    std::lock_guard<std::mutex> locker(m_clockMutex);
    return m_loginClock ? m_loginClock() : SteadyMs();
}

NetSdkInterface* CLoginDeviceMdl::AdapterOf(int fac) const {
    return m_registry->GetNetSdk(fac);
}

// ---- login ----

void CLoginDeviceMdl::SetCallLimit(int ms) {
    m_lanes.SetLimit(ms);
}

void CLoginDeviceMdl::SetLoginLimits(int perMaker, int doubtfulPerMaker) {
    // Each login that has stepped aside holds a worker and a descriptor until its wait has passed.
    const int budget = platform::ConnectProbe::DescriptorBudget();
    const int aside = std::min(budget, kMostAside);
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        m_schedule.SetLimits(LoginSchedule::Limits{perMaker, doubtfulPerMaker, budget, aside});
    }
    // The schedule decides how many logins run (they are posted bounded); the workers taken beyond
    // the maker's count leave again once the logins that stepped aside have ended.
    m_lanes.SetWorkers(perMaker);
    m_lanes.SetKeptWorkers(perMaker);
}

unsigned long CLoginDeviceMdl::ReconnectWaitMs() {
    int64_t next = -1;
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        next = m_schedule.NextStepAsideMs();
    }
    if (next < 0)
        return kPollMs;
    return static_cast<unsigned long>(std::clamp<int64_t>(next - NowMs(), 1, int64_t(kPollMs)));
}

bool CLoginDeviceMdl::AwaitCalls(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!AwaitProbes(timeoutMs))
        return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return m_lanes.AwaitIdle(int(std::max<int64_t>(0, left.count())));
}

void CLoginDeviceMdl::SetAddressProbe(ProbeStart start) {
    m_probeStart = std::move(start);
}

bool CLoginDeviceMdl::AwaitProbes(int timeoutMs) {
    std::unique_lock<std::mutex> locker(m_probeMutex);
    return m_probeEnded.wait_for(locker, std::chrono::milliseconds(timeoutMs), [this] { return m_probing == 0; });
}

int CLoginDeviceMdl::LoginTaken(int deviceId, bool* countsChanged, int* failure, std::optional<DEVICE_INFO>* settings) {
    // The module and the store may go while a call blocks (a login left behind at shutdown): they
    // are touched only through a pass of the gate, never across a call that blocks.
    const std::shared_ptr<LifeGate> gate = m_gate;
    DataCenter* store = DataCenter::GetInstance();
    // The login works on a copy of the record, read in one call; what it learns goes back onto the
    // stored record in one call, which sees whether an edit has replaced it meanwhile.
    DeviceLoginTicket ticket;
    LoginSchedule::Entry before;
    NetSdkInterface* adapter = nullptr;
    int result = 0;
    {
        LifeGate::Pass pass(gate);
        if (!pass)
            return -1;
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        const bool known = m_schedule.Find(deviceId, &before);
        if (!store->ReadLoginTicket(deviceId, &ticket)) {
            result = -1;
        } else {
            adapter = AdapterOf(ticket.settings.DevFac);
            // Taken for one maker and moved to another since: its turn is the new maker's.
            if (known && before.state == LoginSchedule::State::UnderWay && before.fac != ticket.settings.DevFac)
                result = kLoginSettingsChanged;
        }
    }
    DeviceLoginCall call(ticket.settings);
    if (result == 0) {
        if (!call.ResolveAddress()) {
            result = -2;
        } else {
            LifeGate::Pass pass(gate);
            if (!pass)
                return -1;
            if (!adapter) {
                qDebug() << "con't find the netmodule----" << ticket.settings.DevFac;
                result = -1;
            } else if (ticket.status == 2) {
                result = 1;
            }
        }
    }
    // The adapter is not torn down while a call of it is left behind: it may be called without a pass.
    if (result == 0 && call.LogIn(adapter) == 0)
        result = -2;
    *failure = call.Failure();
    *countsChanged = call.CountsChanged();

    DeviceLoginOutcome& outcome = call.Outcome();
    const int handle = outcome.answer.LoginHandle;
    DeviceLoginStored stored;
    bool written = false;
    // First turns this login ended in the schedule that the sign-in's line has not noted yet.
    int untold = 0;
    if (handle != 0) {
        LifeGate::Pass pass(gate);
        if (!pass) {
            adapter->Korv_Logout(handle);
            return -1;
        }
        // Stored under the reconnect lock, which the exception callback and the logout take too: a
        // loss reported before this point is among the lost handles (or marks the login lost), one
        // reported after it finds the device online.
        const char* undone = nullptr;
        {
            std::lock_guard<std::mutex> locker(m_reconnectMutex);
            const LoginSchedule::Spoilt spoilt = m_schedule.SpoiltBy(deviceId, handle);
            if (spoilt == LoginSchedule::Spoilt::CalledOff) {
                undone = "it was logged out meanwhile";
                result = -1;
            } else if (spoilt == LoginSchedule::Spoilt::Lost) {
                undone = "its connection was lost during the login";
                result = -2;
                *failure = LoginFailureBrokenOff; // it answered, then the connection went
                m_schedule.MarkLost(deviceId);
            } else {
                stored = store->StoreLoginOutcome(deviceId, outcome);
                written = true;
                if (stored.state == DeviceLoginStored::State::Gone) {
                    undone = "it was deleted meanwhile"; // nothing is left to hold the connection
                    result = -1;
                } else if (stored.state == DeviceLoginStored::State::Changed) {
                    // The old settings' login is closed through the adapter it came from.
                    undone = "its address, credentials or maker were changed meanwhile";
                    result = kLoginSettingsChanged;
                } else {
                    // Online from the moment the handle is stored: a loss after it finds the device.
                    const int left = m_schedule.FirstTurnsLeft();
                    m_schedule.Finish(deviceId, LoginSchedule::Outcome::LoggedIn, NowMs());
                    untold += left - m_schedule.FirstTurnsLeft();
                    m_turnsUntold += left - m_schedule.FirstTurnsLeft();
                }
            }
        }
        if (undone)
            qDebug().noquote() << QStringLiteral("login of %1 undone: %2").arg(DeviceLogName(outcome.answer), undone);
        else
            m_alarmRows.Reset(deviceId);
    }
    if (handle != 0 && result != 0) {
        outcome.answer.LoginHandle = 0; // nothing of it is kept
        adapter->Korv_Logout(handle);
    }

    std::optional<LifeGate::Pass> pass;
    pass.emplace(gate);
    if (!*pass)
        return result;
    const auto noted = MakeAtExit([this, &untold] { ForgetUntold(&untold); });
    LoginSchedule::Change change;
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        if (!written) {
            // A refusal of the user name or password keeps the device from further logins until the
            // operator edits it or asks for it, unless the login was called off meanwhile.
            LoginSchedule::Entry now;
            const bool current =
                m_schedule.Find(deviceId, &now) && now.state == LoginSchedule::State::UnderWay && !now.calledOff;
            if (result == -2 && current)
                outcome.failure = *failure;
            if (result == -2 && current &&
                LoginVerdict::OutcomeOf(result, *failure) == LoginSchedule::Outcome::Credentials)
                outcome.refusal = *failure;
            stored = store->StoreLoginOutcome(deviceId, outcome);
            // A failure with settings the operator has changed since says nothing of the new ones.
            // Seen here under the lock that the operator's request for a login takes too: an edit
            // made after this point is followed by a request that finds the device waiting or refused.
            if (result == -2 && stored.state == DeviceLoginStored::State::Changed)
                result = kLoginSettingsChanged;
        }
        // A login that stored its handle is online in the schedule already.
        if (result != 0) {
            const int left = m_schedule.FirstTurnsLeft();
            change = m_schedule.Finish(deviceId, LoginVerdict::OutcomeOf(result, *failure), NowMs());
            untold += left - m_schedule.FirstTurnsLeft();
            m_turnsUntold += left - m_schedule.FirstTurnsLeft();
        }
        // Waiting again after an edit: its next login goes through the maker it has now.
        if (result == kLoginSettingsChanged && stored.state != DeviceLoginStored::State::Gone)
            m_schedule.SetMaker(deviceId, stored.now.DevFac);
    }
    if (stored.state != DeviceLoginStored::State::Gone)
        settings->emplace(ticket.settings);
    const QString name = stored.state != DeviceLoginStored::State::Gone ? DeviceLogName(stored.now)
                                                                        : QStringLiteral("device %1").arg(deviceId);
    if (result == kLoginSettingsChanged) {
        if (change.known && !change.calledOff)
            qDebug().noquote()
                << QStringLiteral("%1 was edited during its login; it logs in again with the new settings").arg(name);
        return change.known && !change.calledOff ? result : -1;
    }
    if (result == 0) {
        // Back only when it was online before: a device never reached until now just logs in. The
        // first turns of the devices queued together are told in one line.
        if (before.wasOnline && before.failures > 0)
            qInfo().noquote()
                << QStringLiteral("%1 is back after %2 s").arg(name).arg((NowMs() - before.sinceMs) / 1000);
        else if (!before.wasOnline && before.failures == 0 && !before.asked)
            TallyFirstTurn(QString(), name, &untold);
        else
            qInfo().noquote() << QStringLiteral("%1 logged in").arg(name);
        return result;
    }
    if (!change.known || change.calledOff || result > 0 || result == -1)
        return result;
    const bool credentials = LoginVerdict::OutcomeOf(result, *failure) == LoginSchedule::Outcome::Credentials;
    if (credentials)
        qDebug().noquote() << QStringLiteral("%1: %2; it is not tried again until the operator edits it or asks for it")
                                  .arg(name, QString::fromUtf8(LoginVerdict::FailureText(*failure)));
    else if (change.firstFailure && !change.wasOnline && !before.asked && !change.tell)
        TallyFirstTurn(QString::fromUtf8(LoginVerdict::FailureText(*failure)), name, &untold);
    else if (change.firstFailure)
        qDebug().noquote() << QStringLiteral("%1 could not log in: %2; it is tried again in the background")
                                  .arg(name, QString::fromUtf8(LoginVerdict::FailureText(*failure)));
    if (!credentials && !change.tell) {
        // The device tree tells why it is offline.
        if (stored.failureChanged)
            PostEvent(kEventDeviceState, deviceId, 0, *failure);
        return result;
    }
    // The probe of the address blocks: it runs without the pass.
    pass.reset();
    const int told = change.tell ? ToldResult(result, *failure, *settings, gate) : 0;
    LifeGate::Pass again(gate);
    if (!again)
        return result;
    TellFailure(deviceId, *failure, told);
    return result;
}

int CLoginDeviceMdl::ToldResult(int result, int failure, const std::optional<DEVICE_INFO>& settings,
                                const std::shared_ptr<LifeGate>& gate) {
    return LoginVerdict::Told(result, failure, [&settings, &gate] {
        // Neither a deleted device nor one of a module that has ended (a login left behind at
        // shutdown) is probed.
        if (!settings)
            return false;
        {
            LifeGate::Pass pass(gate);
            if (!pass)
                return false;
        }
        return LoginAddress::Answers(*settings, kProbeTimeoutMs);
    });
}

void CLoginDeviceMdl::TellFailure(int deviceId, int failure, int told) {
    CommandMessage event;
    event.code = kEventDeviceState;
    event.deviceId = deviceId;
    event.param1 = failure;
    if (told != 0) {
        event.param2 = kLoginTellFailure;
        event.param3 = told;
    }
    PostToUi(event);
}

void CLoginDeviceMdl::PostLogin(int deviceId, int fac, const QString& name, const RoutedMessage* reply) {
    if (reply) {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        m_loginReplies.emplace(deviceId, *reply);
    }
    const std::shared_ptr<LifeGate> gate = m_gate;
    m_lanes.Post(
        fac, deviceId, QStringLiteral("login of %1").arg(name),
        [this, gate, deviceId] {
            bool countsChanged = false;
            int failure = LoginFailureUnknown;
            std::optional<DEVICE_INFO> settings;
            const int result = LoginTaken(deviceId, &countsChanged, &failure, &settings);
            if (result == kLoginSettingsChanged) {
                // The requests waiting for it are answered by the login with the new settings.
                LifeGate::Pass pass(gate);
                if (pass)
                    WakeReconnect();
                return;
            }
            // A first login the operator waits for says why it failed: refused, or nothing answered.
            bool tell = false;
            {
                LifeGate::Pass pass(gate);
                if (!pass)
                    return;
                tell = result == -2 && WaitsToBeTold(deviceId);
            }
            const int told = tell ? ToldResult(result, failure, settings, gate) : result;
            LifeGate::Pass pass(gate);
            if (!pass)
                return;
            if (result == 0 && countsChanged)
                PostEvent(kEventChannelCountChanged, deviceId, 0);
            for (const RoutedMessage& request : TakeReplies(deviceId))
                SendReply(request, request.message.param2 == kLoginTellFailure ? told : result);
            if (result == 0 || result == 1)
                PostEvent(kEventDeviceState, deviceId, 0);
            if (SlotWanted(deviceId))
                WakeReconnect(); // a slot is free
        },
        AdapterCallLanes::Order::Bounded);
}

bool CLoginDeviceMdl::WaitsToBeTold(int deviceId) {
    std::lock_guard<std::mutex> locker(m_reconnectMutex);
    const auto range = m_loginReplies.equal_range(deviceId);
    return std::any_of(range.first, range.second,
                       [](const auto& reply) { return reply.second.message.param2 == kLoginTellFailure; });
}

std::vector<RoutedMessage> CLoginDeviceMdl::TakeReplies(int deviceId) {
    std::lock_guard<std::mutex> locker(m_reconnectMutex);
    std::vector<RoutedMessage> replies;
    const auto range = m_loginReplies.equal_range(deviceId);
    for (auto it = range.first; it != range.second; ++it)
        replies.push_back(it->second);
    m_loginReplies.erase(range.first, range.second);
    return replies;
}

void CLoginDeviceMdl::AnswerLeftReplies(int deviceId) {
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        bool known = false;
        m_schedule.StateOf(deviceId, &known);
        if (known)
            return; // a login of it still comes, and answers them
    }
    for (const RoutedMessage& request : TakeReplies(deviceId))
        SendReply(request, -1);
}

int CLoginDeviceMdl::HandelLoginDevice(const RoutedMessage& request) {
    const int deviceId = request.message.deviceId;
    // The operator's request goes ahead of every waiting device, a refused one too. A login of the
    // device under way answers it once it has ended (or, when the device was edited meanwhile, the
    // login with the new settings that follows); a device neither online nor in the schedule is
    // not logged in.
    DeviceLoginTicket ticket;
    bool taken = false, underWay = false;
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        if (!DataCenter::GetInstance()->ReadLoginTicket(deviceId, &ticket))
            return -1;
        const int fac = ticket.settings.DevFac;
        // The operator's own request (a double click, an edit) brings back a device logged out too.
        if (request.message.param2 == kLoginTellFailure && ticket.status != 2)
            m_schedule.Queue(deviceId, fac, NowMs());
        if (m_schedule.Ask(deviceId, NowMs())) {
            m_schedule.SetMaker(deviceId, fac);
            taken = m_schedule.Take(deviceId, NowMs());
            underWay = !taken;
            if (underWay)
                m_loginReplies.emplace(deviceId, request);
        }
    }
    const int fac = ticket.settings.DevFac;
    const QString name = DeviceLogName(ticket.settings);
    if (taken) {
        PostLogin(deviceId, fac, name, &request);
        return 0;
    }
    if (underWay)
        return 0;
    const std::shared_ptr<LifeGate> gate = m_gate;
    m_lanes.Post(fac, deviceId, QStringLiteral("login answer of %1").arg(name), [this, gate, request, deviceId] {
        LifeGate::Pass pass(gate);
        if (!pass)
            return;
        DataCenter* store = DataCenter::GetInstance();
        bool known = false;
        {
            std::lock_guard<std::mutex> locker(m_reconnectMutex);
            m_schedule.StateOf(deviceId, &known);
        }
        const int result = store->GetDeviceStatus(deviceId) == 2 ? 1 : known ? -2 : -1;
        SendReply(request, result);
        if (result == 1)
            PostEvent(kEventDeviceState, deviceId, 0);
    });
    return 0;
}

void CLoginDeviceMdl::ReconnectPass() {
    m_lanes.LogOverdue();
    DataCenter* store = DataCenter::GetInstance();
    const int64_t now = NowMs();
    struct Login {
        int deviceId;
        int fac;
        QString name;
    };
    std::vector<Login> logins;
    std::vector<int> gone;
    std::vector<std::pair<int, uint32_t>> probes;
    LoginSchedule::Due due;
    int unreachable = 0;
    bool summary = false;
    QString tally;
    int holding = 0;
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        holding = m_holding;
    }
    const bool room = m_descriptorRoom.LoginsMayBegin(store->GetDeviceCount(), holding);
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        tally = TallyLineLocked(now, false);
        if (room) {
            due = m_schedule.TakeDue(now);
        } else {
            // Short of descriptors: addresses are still probed, but no login begins.
            const LoginSchedule::Limits limits = m_schedule.GetLimits();
            LoginSchedule::Limits held = limits;
            held.perMaker = 0;
            held.doubtfulPerMaker = 0;
            m_schedule.SetLimits(held);
            due = m_schedule.TakeDue(now);
            m_schedule.SetLimits(limits);
        }
        m_holding = due.holding;
        m_dueLeft = due.left > 0;
        // While devices known to answer are taken the passes follow each other closely; when only
        // doubtful logins move, at the pace of their stepping aside.
        m_pollers[0].gapMs = due.sure > 0 ? kReconnectGapMs : kDoubtfulGapMs;
        for (int deviceId : due.probes)
            probes.emplace_back(deviceId, m_schedule.ProbeOf(deviceId));
        for (int deviceId : due.logins) {
            DeviceRef device(store->GetDevice(deviceId));
            if (!device || !AdapterOf(device->DevFac)) {
                // A deleted device, or one without an adapter, leaves the schedule for good.
                m_schedule.Finish(deviceId, LoginSchedule::Outcome::Gone, now);
                gone.push_back(deviceId);
                continue;
            }
            // A maker changed since it was queued is seen by its login, which gives the turn back.
            logins.push_back(Login{deviceId, device->DevFac, DeviceLogName(*device)});
        }
        if (m_lastSummaryMs < 0)
            m_lastSummaryMs = now;
        if (now - m_lastSummaryMs >= kSummaryMs) {
            m_lastSummaryMs = now;
            summary = true;
            unreachable = m_schedule.Unreachable();
        }
    }
    for (int deviceId : gone)
        AnswerLeftReplies(deviceId);
    for (const Login& login : logins)
        PostLogin(login.deviceId, login.fac, login.name, nullptr);
    StartProbes(probes);
    if (!tally.isEmpty())
        qInfo().noquote() << tally;
    if (summary && unreachable > 0)
        qDebug("%d devices are still unreachable and are tried again in the background", unreachable);
}

void CLoginDeviceMdl::StartProbes(const std::vector<std::pair<int, uint32_t>>& probes) {
    DataCenter* store = DataCenter::GetInstance();
    for (const auto& [deviceId, probe] : probes) {
        QString address;
        int port = 0;
        bool direct = false;
        {
            DeviceRef device(store->GetDevice(deviceId));
            if (!device) {
                std::lock_guard<std::mutex> locker(m_reconnectMutex);
                m_schedule.Remove(deviceId);
                continue;
            }
            // Only an address of its own can be probed: a host name, a DDNS id or a peer-to-peer
            // path is the adapter's to follow.
            direct = device->bIp == 0 || device->bIp == 1;
            address = QString::fromUtf8(device->Adress).trimmed();
            port = device->Port;
        }
        {
            std::lock_guard<std::mutex> locker(m_probeMutex);
            ++m_probing;
        }
        if (!direct || !m_probeStart(deviceId, probe, address, port))
            ProbeAnswered(deviceId, probe, LoginSchedule::Answer::NotProbed);
    }
}

void CLoginDeviceMdl::ProbeAnswered(int deviceId, uint32_t probe, LoginSchedule::Answer answer) {
    LoginSchedule::Change change;
    int untold = 0;
    const auto noted = MakeAtExit([this, &untold] { ForgetUntold(&untold); });
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        const int left = m_schedule.FirstTurnsLeft();
        change = m_schedule.ProbeDone(deviceId, probe, answer, NowMs());
        untold = left - m_schedule.FirstTurnsLeft();
        m_turnsUntold += untold;
    }
    if (change.known && (answer == LoginSchedule::Answer::Taken || answer == LoginSchedule::Answer::NotProbed)) {
        WakeReconnect(); // its login is due
    } else if (change.known) {
        const char* what = answer == LoginSchedule::Answer::Refused ? "its address refused the connection"
                                                                    : "nothing answered at its address";
        if (change.firstFailure && !change.wasOnline && !change.tell)
            TallyFirstTurn(QString::fromUtf8(what), DeviceLogName(deviceId), &untold);
        else if (change.firstFailure)
            qInfo().noquote() << QStringLiteral("%1 is unreachable (%2); it is tried again in the background")
                                     .arg(DeviceLogName(deviceId), QString::fromUtf8(what));
        // The device tree tells why it is offline (a device refused for its password keeps saying so).
        const bool changed = DataCenter::GetInstance()->SetDeviceLoginFailure(deviceId, LoginFailureUnreachable);
        if (change.tell)
            TellFailure(deviceId, LoginFailureUnreachable, -2);
        else if (changed)
            PostEvent(kEventDeviceState, deviceId, 0, LoginFailureUnreachable);
    }
    std::lock_guard<std::mutex> locker(m_probeMutex);
    if (m_probing > 0 && --m_probing == 0)
        m_probeEnded.notify_all();
}

void CLoginDeviceMdl::ForgetUntold(int* untold) {
    if (*untold <= 0)
        return;
    std::lock_guard<std::mutex> locker(m_reconnectMutex);
    m_turnsUntold -= *untold;
    *untold = 0;
}

void CLoginDeviceMdl::TallyFirstTurn(const QString& failure, const QString& name, int* untold) {
    QString line;
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        if (untold) {
            m_turnsUntold -= *untold;
            *untold = 0;
        }
        const int64_t now = NowMs();
        if (failure.isEmpty())
            m_tally.LoggedIn(name, now);
        else
            m_tally.Failed(failure, name, now);
        line = TallyLineLocked(now, false);
    }
    if (!line.isEmpty())
        qInfo().noquote() << line;
}

QString CLoginDeviceMdl::TallyLineLocked(int64_t nowMs, bool all) {
    if (m_tally.Empty())
        return QString();
    if (!all && (m_schedule.FirstTurnsLeft() > 0 || m_turnsUntold > 0) && nowMs - m_tally.SinceMs() < kTallyMs)
        return QString();
    return m_tally.TakeLine();
}

bool CLoginDeviceMdl::SlotWanted(int deviceId) {
    std::lock_guard<std::mutex> locker(m_reconnectMutex);
    if (m_dueLeft)
        return true;
    LoginSchedule::Entry entry;
    return m_schedule.Find(deviceId, &entry) && entry.state == LoginSchedule::State::Waiting &&
           entry.dueMs <= NowMs();
}

void CLoginDeviceMdl::WakeReconnect() {
    Poller& poller = m_pollers[0];
    std::lock_guard<std::mutex> locker(poller.wakeMutex);
    poller.woken = true;
    poller.wake.notify_all();
}

QList<int> CLoginDeviceMdl::QueuedDevices() {
    std::lock_guard<std::mutex> locker(m_reconnectMutex);
    QList<int> ids;
    for (int id : m_schedule.Queued())
        ids.append(id);
    return ids;
}

bool CLoginDeviceMdl::QueuedEntry(int deviceId, LoginSchedule::Entry* entry) {
    std::lock_guard<std::mutex> locker(m_reconnectMutex);
    return m_schedule.Find(deviceId, entry);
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
        int fac = 0;
        {
            DeviceRef device(DataCenter::GetInstance()->GetDevice(m.deviceId));
            if (device)
                fac = device->DevFac;
        }
        {
            std::lock_guard<std::mutex> locker(m_reconnectMutex);
            m_schedule.Queue(m.deviceId, fac, NowMs());
        }
        WakeReconnect();
        break;
    }
    case kCodeUnqueueDevice: {
        std::unique_lock<std::mutex> locker(m_reconnectMutex);
        // An online device stays as it is: only a waiting or refused one, or a login under way, goes.
        bool known = false;
        if (m_schedule.StateOf(m.deviceId, &known) != LoginSchedule::State::Online)
            m_schedule.Remove(m.deviceId);
        locker.unlock();
        AnswerLeftReplies(m.deviceId);
        break;
    }
    case kCodeReconnectDevice:
        ReconnectAfterChange(m.deviceId, m.param2 == kLoginTellFailure);
        break;
    case kCodeLogoutDevice:
        LogoutById(m.deviceId, m.param7, m.param2);
        break;
    default:
        break;
    }
    return 0;
}

void CLoginDeviceMdl::ReconnectAfterChange(int deviceId, bool tell) {
    std::lock_guard<std::mutex> locker(m_reconnectMutex);
    bool known = false;
    if (m_schedule.StateOf(deviceId, &known) != LoginSchedule::State::Online && known)
        return;
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    if (!device || device->LoginHandle == 0)
        return;
    // The operator's edit: a failure of the login with the new settings is told as a double click's is.
    if (tell)
        m_schedule.TellNext(deviceId);
    qDebug().noquote() << QStringLiteral("%1 goes offline to log in again").arg(DeviceLogName(*device));
    DataCenter::GetInstance()->SetDeviceStatus(deviceId, 3);
    PostEvent(kEventDeviceState, deviceId, device->LoginHandle);
}

void CLoginDeviceMdl::PostLogout(int fac, int deviceId, int loginHandle, const QString& device, bool ahead) {
    NetSdkInterface* adapter = AdapterOf(fac);
    if (!adapter || loginHandle == 0)
        return;
    m_lanes.Post(
        fac, deviceId, QStringLiteral("logout of %1").arg(device),
        [adapter, loginHandle] { adapter->Korv_Logout(loginHandle); },
        ahead ? AdapterCallLanes::Order::Ahead : AdapterCallLanes::Order::Kept);
}

void CLoginDeviceMdl::LogoutById(int deviceId, int loginHandle, int reason) {
    DataCenter* store = DataCenter::GetInstance();
    if (loginHandle != 0 && reason != kLogoutConnectionLost) {
        // A deleted device: reason is its maker number.
        PostLogout(reason, deviceId, loginHandle, QStringLiteral("deleted device %1").arg(deviceId));
        qDebug("-----------------------delete device--------Logout device-----%d", deviceId);
        m_alarmRows.Remove(deviceId);
        return;
    }
    // The record changes at once; the adapter's logout follows on the maker's workers, before any
    // later login of the device.
    int fac = 0;
    int ended = 0;
    QString name;
    {
        std::lock_guard<std::mutex> locker(m_reconnectMutex);
        DeviceRef device(store->GetDevice(deviceId));
        if (!device || store->GetDeviceStatus(deviceId) == 0)
            return;
        // The maker the device logged in through: an edit may have changed the record's since.
        fac = device->LoginMaker();
        if (!AdapterOf(fac))
            return;
        name = DeviceLogName(*device);
        if (loginHandle != 0) {
            // The connection was lost: drop the stale login and wait for a new one. A report of a
            // login that has been replaced since changes nothing.
            if (device->LoginHandle == 0 || device->LoginHandle != loginHandle)
                return;
            ended = loginHandle;
            store->SetDeviceLoginHandle(deviceId, 0);
            store->SetDeviceStatus(deviceId, 3);
            store->SetDevicePlayStates(deviceId, ChannelPlayState());
            m_schedule.Lost(deviceId, device->DevFac, NowMs());
        } else {
            ended = device->LoginHandle;
            store->SetDeviceLoginHandle(deviceId, 0);
            store->SetDeviceStatus(deviceId, 0);
            // A login under way is undone once it returns.
            m_schedule.Remove(deviceId);
        }
    }
    AnswerLeftReplies(deviceId);
    PostLogout(fac, deviceId, ended, name);
    m_alarmRows.Reset(deviceId);
    if (loginHandle != 0) {
        qDebug().noquote() << QStringLiteral("%1 lost its connection; it is logged in again").arg(name);
        WakeReconnect();
        return;
    }
    qDebug("-----------------------normal loginout device--------Logout device-----%d--%s", deviceId,
           name.toUtf8().constData());
    PostEvent(kEventDeviceState, deviceId, 0);
}

// ---- adapter callbacks (adapter threads) ----

void CLoginDeviceMdl::ExceptionCallback(int login, int, int, void* user) {
    const auto* from = AdapterCallbackUsers<CLoginDeviceMdl>::From(user);
    if (!from || login == 0)
        return;
    CLoginDeviceMdl* self = from->module;
    std::lock_guard<std::mutex> locker(self->m_reconnectMutex);
    DeviceRef device(DataCenter::GetInstance()->GetDeviceByLoginHandle(from->fac, login));
    if (!device) {
        // A login of the maker under way may not have stored this handle yet: it fails when it does.
        const int underWay = self->m_schedule.NoteLostHandle(from->fac, login);
        qDebug("the connection of login %d of maker %d was lost before a device held it (%d logins under way)", login,
               from->fac, underWay);
        return;
    }
    qInfo().noquote() << QStringLiteral("connection lost: %1").arg(DeviceLogName(*device));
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
    record.length = std::max(0, std::min(length, static_cast<int>(sizeof record.data)));
    if (data && record.length > 0)
        std::memcpy(record.data, data, static_cast<size_t>(record.length));
    DeviceRef device(DataCenter::GetInstance()->GetDeviceByLoginHandle(from->fac, login));
    if (!device)
        return;
    record.deviceId = device->ID;
    std::lock_guard<std::mutex> locker(self->m_messageMutex);
    self->m_messages.Push(record);
}

// ---- alarm rows ----

bool CLoginDeviceMdl::MessagePass() {
    FoldedDeviceMessage message;
    {
        std::lock_guard<std::mutex> locker(m_messageMutex);
        if (!m_messages.Take(&message))
            return false;
    }
    m_alarmRows.Compare(message, Now());
    return true;
}

void CLoginDeviceMdl::RefreshPass() {
    m_alarmRows.Refresh(Now());
}

// ---- events ----

void CLoginDeviceMdl::PostToUi(CommandMessage event) {
    SendEventToUi(event, kModuleLoginDevice);
}

void CLoginDeviceMdl::PostEvent(int code, int deviceId, int param7, int param1) {
    CommandMessage event;
    event.code = code;
    event.deviceId = deviceId;
    event.param7 = param7;
    event.param1 = param1;
    PostToUi(event);
}

void CLoginDeviceMdl::PostAlarm(int deviceId, int channel, int kind, int on, int64_t now, uint32_t starts) {
    CommandMessage event;
    event.code = kEventDeviceAlarm;
    event.deviceId = deviceId;
    event.param1 = channel;
    event.param2 = kind;
    event.param3 = on;
    event.param7 = static_cast<int32_t>(now);
    if (on) {
        event.param8 = static_cast<int32_t>(std::min<uint32_t>(starts, std::numeric_limits<int32_t>::max()));
        static const char* const kKinds[] = {"alarm input", "motion",    "video blind",
                                             "video loss",  "disk full", "disk error"};
        const bool named = kind >= 0 && kind < int(sizeof kKinds / sizeof kKinds[0]);
        // An alarm's start is what an operator looks for in the log; a device flooding them is held back.
        DeviceEventLog::WriteInfo(deviceId, "alarm start",
                                  QStringLiteral("alarm started: %1 %2 %3")
                                      .arg(DeviceLogName(deviceId), QLatin1String(named ? kKinds[kind] : "event"))
                                      .arg(channel + 1));
    }
    PostToUi(event);
}

// ---- pollers ----

int CLoginDeviceMdl::PollLoop(void* context) {
    auto* poller = static_cast<Poller*>(context);
    while (!poller->stop) {
        const auto began = std::chrono::steady_clock::now();
        {
            // The pass sees whatever woke it.
            std::lock_guard<std::mutex> locker(poller->wakeMutex);
            poller->woken = false;
        }
        if (!poller->pass(poller->module)) {
            const unsigned long waitMs = poller->waitMs ? poller->waitMs(poller->module) : kPollMs;
            std::unique_lock<std::mutex> locker(poller->wakeMutex);
            poller->wake.wait_for(locker, std::chrono::milliseconds(waitMs),
                                  [poller] { return poller->stop.load() || poller->woken; });
        }
        if (poller->gapMs > 0) {
            // The wakes of a gap are gathered into one pass: each pass walks every device.
            std::unique_lock<std::mutex> locker(poller->wakeMutex);
            poller->wake.wait_until(locker, began + std::chrono::milliseconds(poller->gapMs),
                                    [poller] { return poller->stop.load(); });
        }
    }
    poller->end.Ended();
    return 0;
}
