// The device login module against the small test adapter: request 202, the reconnect schedule,
// lost connections and the alarm passes, all stepped by hand with a hand-driven clock.
#include "LoginFixture.h"

#include "DeviceRef.h"
#include "HeldCall.h"
#include "NetSdkInterface.h"
#include "SilentPort.h"
#include "TestAdapterControl.h"

#include <QDir>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A login hook that holds every login of its adapter until released.
class HeldLogin : public HeldCall {
public:
    using HeldCall::HeldCall;
    static void Hook(void* context) { static_cast<HeldLogin*>(context)->Hold(); }
};

// The debug lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_lines.clear(); // what an earlier capture kept is not this one's
        }
        s_previous = qInstallMessageHandler(&LogCapture::Keep);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    // The kept lines that hold every one of the texts.
    QStringList Lines(const QStringList& texts) {
        std::lock_guard<std::mutex> lock(s_mutex);
        QStringList found;
        for (const QString& line : s_lines)
            if (std::all_of(texts.begin(), texts.end(), [&](const QString& t) { return line.contains(t); }))
                found.append(line);
        return found;
    }

private:
    static void Keep(QtMsgType, const QMessageLogContext&, const QString& line) {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_lines.append(line);
    }
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// A scratch installation whose catalogue lists a copy of the test adapter per maker number (each
// copy keeps its own state and numbers its handles the same way).
class TestInstallation {
public:
    explicit TestInstallation(const std::vector<int>& facs = {0}) {
        QDir(m_dir.path()).mkpath(QStringLiteral("SDK"));
        QByteArray entries;
        for (int fac : facs) {
            const QByteArray file = "libadapter" + QByteArray::number(fac) + ".so";
            QFile::copy(QStringLiteral(VELMO_TEST_ADAPTER), m_dir.path() + QStringLiteral("/SDK/") + file);
            entries += "<NetSDKName path=\"" + file + "\" fac=\"" + QByteArray::number(fac) +
                       "\" Dirpath=\".\" Info=\"t\" decode=\"0\"/>";
        }
        QFile file(m_dir.path() + QStringLiteral("/SDK/SDKInfo.xml"));
        file.open(QIODevice::WriteOnly);
        file.write("<NetSDK><Total Number=\"" + QByteArray::number(int(facs.size())) + "\">" + entries +
                   "</Total></NetSDK><PlaySDK><Total Number=\"0\"/></PlaySDK>");
    }
    std::string Base() const { return m_dir.path().toStdString(); }

private:
    QTemporaryDir m_dir;
};

// The port of the test's devices whose address never answers.
constexpr int kSilentPort = 7999;

class LoginModule : public LoginFixture {
protected:
    void SetUp() override {
        StartModule(m_install.Base());
        m_module->SetLoginClock([this] { return m_nowMs.load(); });
        AnswerProbes({kSilentPort});
        NetSdkInterface* adapter = m_registry->GetNetSdk(0);
        ASSERT_NE(adapter, nullptr);
        m_adapter = std::make_unique<TestAdapterControl>(adapter->Module());
        ASSERT_TRUE(m_adapter->Valid());
    }
    void TearDown() override {
        m_adapter->SetLoginHook(nullptr, nullptr);
        LoginFixture::TearDown();
    }

    // Logs a good device in and keeps it online for a minute; its login handle.
    int OnlineDevice(int* id) {
        *id = AddDevice("127.0.0.1", 100 + ++m_ports, "admin", "good");
        Notify(kCodeQueueDevice, *id);
        EXPECT_EQ(LoginRequest(*id), 0);
        m_router.Take(kEventDeviceState);
        m_router.Take(kEventChannelCountChanged);
        m_nowMs += 60000;
        return Device(*id).LoginHandle;
    }

    void Message(int handle, int kind, std::vector<uint8_t> states) {
        m_adapter->Message(handle, kind, states.data(), static_cast<int>(states.size()));
        while (m_module->MessagePass()) {
        }
    }

    // The alarm events posted meanwhile as (channel, kind, state).
    std::vector<std::tuple<int, int, int>> Alarms() {
        std::vector<std::tuple<int, int, int>> out;
        for (const CommandMessage& m : m_router.Take(kEventDeviceAlarm)) {
            EXPECT_EQ(m.param7, m_now.load());
            out.emplace_back(m.param1, m.param2, m.param3);
        }
        return out;
    }

    // Passes one second at a time until the clock reaches untilMs; the seconds (from the start)
    // at which the adapter was asked for a login.
    std::vector<int> TriedAt(int64_t untilMs) {
        const int64_t start = m_nowMs;
        std::vector<int> tried;
        for (; m_nowMs <= untilMs; m_nowMs += 1000) {
            const int before = m_adapter->LoginCount();
            Pass();
            if (m_adapter->LoginCount() != before)
                tried.push_back(static_cast<int>((m_nowMs - start) / 1000));
        }
        return tried;
    }

    TestInstallation m_install;
    std::atomic<int64_t> m_nowMs{500000};
    int m_ports = 0;
    std::unique_ptr<TestAdapterControl> m_adapter;
};

using Alarm = std::tuple<int, int, int>;

} // namespace

TEST_F(LoginModule, QueuedDeviceLogsInWithItsCountsAndEvents) {
    const int id = AddDevice("127.0.0.1", 7000, "admin", "good");
    Notify(kCodeQueueDevice, id);
    Notify(kCodeQueueDevice, id); // queued once
    EXPECT_EQ(m_module->QueuedDevices(), QList<int>{id});
    EXPECT_EQ(LoginRequest(id), 0);
    const DEVICE_INFO d = Device(id);
    EXPECT_EQ(d.LoginHandle, 8000);
    EXPECT_EQ(d.TotalChannel, 4);
    EXPECT_EQ(d.AlarmChannel, 2);
    EXPECT_EQ(m_store->GetDeviceStatus(id), 2);
    EXPECT_EQ(m_store->GetChannelName(id, 2), QStringLiteral("Cam 3"));
    TalkAudioFormatList formats{};
    ASSERT_EQ(m_store->GetDeviceTalkAbility(id, &formats), 0);
    EXPECT_EQ(formats.count, 1);
    EXPECT_EQ(formats.formats[0].sampleRate, 8000);
    EXPECT_EQ(m_router.Take(kEventChannelCountChanged).size(), 1);
    const QList<CommandMessage> state = m_router.Take(kEventDeviceState);
    ASSERT_EQ(state.size(), 1);
    EXPECT_EQ(state.first().param7, 0);
    EXPECT_TRUE(m_module->QueuedDevices().isEmpty());
}

TEST_F(LoginModule, RequestForDeviceNotQueuedDoesNotLogIn) {
    int id = 0;
    OnlineDevice(&id);
    const int before = m_adapter->LoginCount();
    EXPECT_EQ(LoginRequest(id), 1); // online already
    EXPECT_EQ(m_router.Take(kEventDeviceState).size(), 1);
    const int offline = AddDevice("127.0.0.1", 7100, "admin", "good");
    EXPECT_EQ(LoginRequest(offline), -1);
    EXPECT_EQ(LoginRequest(4242), -1);
    EXPECT_EQ(m_adapter->LoginCount(), before);
    EXPECT_TRUE(m_router.Take(kEventDeviceState).isEmpty());
}

TEST_F(LoginModule, FailedLoginAnswersMinusTwoAndStaysQueued) {
    const int id = AddDevice("127.0.0.1", 7200, "admin", "gone");
    Notify(kCodeQueueDevice, id);
    EXPECT_EQ(LoginRequest(id), -2);
    LoginSchedule::Entry entry;
    ASSERT_TRUE(m_module->QueuedEntry(id, &entry));
    EXPECT_EQ(entry.failures, 1);
    EXPECT_EQ(entry.state, LoginSchedule::State::Waiting);
    EXPECT_EQ(m_store->GetDeviceStatus(id), 0);
    Notify(kCodeUnqueueDevice, id);
    EXPECT_TRUE(m_module->QueuedDevices().isEmpty());
}

// A failed login, or a probe of the address that got no answer, says why: in the log, and to the device
// tree through event 1 with the reason, once for each new reason (a device that keeps failing alike
// posts nothing more).
TEST_F(LoginModule, AFailureSaysWhatHappened) {
    struct Case {
        const char* name;
        const char* password;
        int port;
        int failure;
        const char* logged;
    } cases[] = {
        {"nothing answered", "good", kSilentPort, LoginFailureUnreachable, "nothing answered at its address"},
        {"took the connection, no answer", "mute", 7301, LoginFailureSilent,
         "it took the connection and did not answer the login"},
        {"answered, broke off", "broken", 7302, LoginFailureBrokenOff, "it answered, then broke the connection off"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const int id = AddDevice("127.0.0.1", c.port, "admin", c.password);
        m_router.TakeAll();
        Notify(kCodeQueueDevice, id);
        Pass();
        QList<CommandMessage> states = m_router.Take(kEventDeviceState);
        ASSERT_EQ(states.size(), 1) << c.name;
        EXPECT_EQ(states.first().deviceId, id) << c.name;
        EXPECT_EQ(states.first().param7, 0) << c.name;
        EXPECT_EQ(states.first().param1, c.failure) << c.name;
        EXPECT_EQ(m_store->GetDeviceLoginFailure(id), c.failure) << c.name;
        EXPECT_EQ(log.Lines({DeviceLogName(id), QString::fromUtf8(c.logged)}).size(), 1) << c.name;
        // Its next turn fails alike: nothing more is posted or logged.
        LoginSchedule::Entry entry;
        ASSERT_TRUE(m_module->QueuedEntry(id, &entry));
        m_nowMs = std::max<int64_t>(m_nowMs, entry.dueMs);
        Pass();
        ASSERT_TRUE(m_module->QueuedEntry(id, &entry));
        EXPECT_EQ(entry.failures, 2) << c.name;
        EXPECT_TRUE(m_router.Take(kEventDeviceState).isEmpty()) << c.name;
        EXPECT_EQ(log.Lines({DeviceLogName(id)}).size(), 1) << c.name;
        Notify(kCodeUnqueueDevice, id);
    }
}

// A sign-in with many devices that do not answer writes one line of its outcome, with the counts and
// the first few names, in place of a line per device; a device once online keeps its own lines.
TEST_F(LoginModule, ASignInIsToldInOneLine) {
    constexpr int kSilent = 200, kGood = 5;
    std::vector<int> silent, good;
    std::set<int> silentPorts;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(AddDevice("127.0.0.1", 8000 + i, "admin", "good"));
        silentPorts.insert(8000 + i);
    }
    AnswerProbes(silentPorts);
    for (int i = 0; i < kGood; ++i)
        good.push_back(AddDevice("127.0.0.1", 7400 + i, "admin", "good"));
    LogCapture log;
    for (int id : silent)
        Notify(kCodeQueueDevice, id);
    for (int id : good)
        Notify(kCodeQueueDevice, id);
    Pass();
    for (int id : good)
        ASSERT_EQ(m_store->GetDeviceStatus(id), 2);
    const QStringList lines = log.Lines({QStringLiteral("nothing answered")});
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("%1 logged in").arg(kGood))) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("%1 did not log in (nothing answered at its address): %2")
                                           .arg(kSilent)
                                           .arg(DeviceLogName(silent[0]))))
        << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("and %1 more").arg(kSilent - LoginTally::kNamed)));
    EXPECT_TRUE(log.Lines({DeviceLogName(silent[kSilent - 1])}).isEmpty()) << "a line of its own";
    EXPECT_TRUE(log.Lines({DeviceLogName(good[0])}).isEmpty()) << "a line of its own";
    // A device once online: its loss and its return have their lines.
    const int lost = good[0];
    m_nowMs += 60000;
    Notify(kCodeLogoutDevice, lost, Device(lost).LoginHandle, kLogoutConnectionLost);
    Pass();
    ASSERT_EQ(m_store->GetDeviceStatus(lost), 2);
    EXPECT_EQ(log.Lines({DeviceLogName(lost), QStringLiteral("lost its connection")}).size(), 1);
    EXPECT_EQ(log.Lines({DeviceLogName(lost) + QStringLiteral(" logged in")}).size(), 1);
}

// A device whose address answers while its login does not is logged in with the slow back-off;
// once lost after a login, with the quick one, at most four times a minute. One whose address never
// answers gets no login at all. Nothing is tried between the turns, however often the pass runs.
TEST_F(LoginModule, UnreachableDeviceIsTriedWithAGrowingBackOff) {
    const int never = AddDevice("127.0.0.1", 7300, "admin", "gone");
    Notify(kCodeQueueDevice, never);
    EXPECT_EQ(TriedAt(m_nowMs + 300000), (std::vector<int>{0, 5, 15, 35, 75, 135, 255}));
    Notify(kCodeUnqueueDevice, never);

    const int dead = AddDevice("127.0.0.1", kSilentPort, "admin", "good");
    Notify(kCodeQueueDevice, dead);
    EXPECT_EQ(TriedAt(m_nowMs + 300000), std::vector<int>{});
    Notify(kCodeUnqueueDevice, dead);

    int lost = 0;
    const int handle = OnlineDevice(&lost);
    DEVICE_INFO d = Device(lost);
    std::strcpy(d.PassWord, "gone"); // from now on nothing answers
    ASSERT_EQ(m_store->ModifyDevice(lost, &d), 0);
    m_adapter->Disconnect(handle);
    Notify(kCodeLogoutDevice, lost, handle, kLogoutConnectionLost);
    EXPECT_EQ(TriedAt(m_nowMs + 200000), (std::vector<int>{0, 1, 16, 36, 66, 111, 171}));
}

// A lost device's address is probed every second however long it stays away, and the device is
// logged in at the first pass after its address answers again: after 20 s as after 3 minutes.
TEST_F(LoginModule, LostDeviceIsBackAsSoonAsItsAddressAnswers) {
    for (int64_t outageS : {20, 180}) {
        int id = 0;
        const int handle = OnlineDevice(&id);
        const int port = Device(id).Port;
        AnswerProbes({kSilentPort, port});
        m_adapter->Disconnect(handle);
        Notify(kCodeLogoutDevice, id, handle, kLogoutConnectionLost);
        EXPECT_EQ(TriedAt(m_nowMs + outageS * 1000), std::vector<int>{}) << outageS;
        AnswerProbes({kSilentPort});
        EXPECT_EQ(TriedAt(m_nowMs + 2000), std::vector<int>{0}) << outageS;
        EXPECT_EQ(m_store->GetDeviceStatus(id), 2) << outageS;
    }
}

// The answer of a probe given up (the device was taken out and queued again while its address was
// probed) comes after the next probe has begun: it changes nothing, and the next probe's answer counts.
TEST_F(LoginModule, AnAnswerCountsOnlyForItsOwnProbe) {
    using Answer = LoginSchedule::Answer;
    struct Case {
        const char* name;
        Answer stale, fresh;
    } cases[] = {
        {"stale taken, new probe taken", Answer::Taken, Answer::Taken},
        {"stale taken, new probe silent", Answer::Taken, Answer::Silent},
        {"stale silent, new probe taken", Answer::Silent, Answer::Taken},
        {"stale silent, new probe silent", Answer::Silent, Answer::Silent},
    };
    std::mutex mutex;
    std::vector<std::pair<int, uint32_t>> started; // the probes begun and not answered
    m_module->SetAddressProbe([&](int deviceId, uint32_t probe, const QString&, int) {
        std::lock_guard<std::mutex> lock(mutex);
        started.emplace_back(deviceId, probe);
        return true;
    });
    const auto probes = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return started;
    };
    for (const Case& c : cases) {
        const int id = AddDevice("127.0.0.1", 7100 + int(&c - cases), "admin", "good");
        {
            std::lock_guard<std::mutex> lock(mutex);
            started.clear();
        }
        Notify(kCodeQueueDevice, id);
        m_module->ReconnectPass();
        ASSERT_EQ(probes().size(), 1u) << c.name;
        Notify(kCodeUnqueueDevice, id);
        Notify(kCodeQueueDevice, id);
        m_module->ReconnectPass();
        ASSERT_EQ(probes().size(), 2u) << c.name;
        const auto [given, stale] = probes()[0];
        const uint32_t fresh = probes()[1].second;
        ASSERT_EQ(given, id);
        ASSERT_NE(stale, fresh) << c.name;
        const int logins = m_adapter->LoginCount();

        m_module->ProbeAnswered(id, stale, c.stale);
        m_module->ReconnectPass(); // what a taken answer would have made due
        LoginSchedule::Entry entry;
        ASSERT_TRUE(m_module->QueuedEntry(id, &entry)) << c.name;
        EXPECT_EQ(entry.state, LoginSchedule::State::Probing) << c.name << ": the stale answer was taken";
        EXPECT_EQ(entry.failures, 0) << c.name;

        m_module->ProbeAnswered(id, fresh, c.fresh);
        Pass();
        ASSERT_TRUE(m_module->QueuedEntry(id, &entry)) << c.name;
        if (c.fresh == Answer::Taken) {
            EXPECT_EQ(entry.state, LoginSchedule::State::Online) << c.name;
            EXPECT_EQ(m_adapter->LoginCount(), logins + 1) << c.name;
        } else {
            EXPECT_EQ(entry.state, LoginSchedule::State::Waiting) << c.name;
            EXPECT_EQ(entry.failures, 1) << c.name;
            EXPECT_EQ(m_adapter->LoginCount(), logins) << c.name;
        }
    }
}

// A refused user name or password is tried once: the device is marked refused and waits for the
// operator, whose request logs it in ahead of the others and answers why it failed.
TEST_F(LoginModule, RefusedPasswordIsNotTriedAgainUntilTheOperatorAsks) {
    LogCapture log;
    const int id = AddDevice("127.0.0.1", 7800, "admin", "bad");
    Notify(kCodeQueueDevice, id);
    EXPECT_EQ(TriedAt(m_nowMs + 300000), std::vector<int>{0});
    LoginSchedule::Entry entry;
    ASSERT_TRUE(m_module->QueuedEntry(id, &entry));
    EXPECT_EQ(entry.state, LoginSchedule::State::Refused);
    EXPECT_EQ(m_store->GetDeviceLoginRefusal(id), LoginFailureCredentials);
    const QList<CommandMessage> told = m_router.Take(kEventDeviceState);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().param1, LoginFailureCredentials);
    EXPECT_EQ(log.Lines({QStringLiteral("127.0.0.1:7800"), QStringLiteral("password was refused")}).size(), 1);

    // The operator asks, and is told the reason; still no retry of its own.
    const int before = m_adapter->LoginCount();
    EXPECT_EQ(LoginRequest(id, kLoginTellFailure), kLoginRefused);
    EXPECT_EQ(m_adapter->LoginCount(), before + 1);
    EXPECT_EQ(TriedAt(m_nowMs + 60000), std::vector<int>{});

    // With the password mended, the operator's request logs it in and clears the mark.
    DEVICE_INFO d = Device(id);
    std::strcpy(d.PassWord, "good");
    ASSERT_EQ(m_store->ModifyDevice(id, &d), 0);
    EXPECT_EQ(LoginRequest(id), 0);
    EXPECT_EQ(m_store->GetDeviceStatus(id), 2);
    EXPECT_EQ(m_store->GetDeviceLoginRefusal(id), 0);
}

// Other refusals keep the back-off.
TEST_F(LoginModule, BusyDeviceKeepsItsBackOff) {
    const int id = AddDevice("127.0.0.1", 7900, "admin", "busy");
    Notify(kCodeQueueDevice, id);
    EXPECT_EQ(TriedAt(m_nowMs + 40000), (std::vector<int>{0, 5, 15, 35}));
    EXPECT_EQ(LoginRequest(id, kLoginTellFailure), kLoginBusy);
}

// Many devices log in side by side: a device that holds its login holds only its own slot.
TEST_F(LoginModule, HeldLoginHoldsOnlyItsOwnSlot) {
    HeldLogin held;
    const int slow = AddDevice("127.0.0.1", 7650, "admin", "good");
    m_adapter->SetLoginHook(&HeldLogin::Hook, &held);
    Notify(kCodeQueueDevice, slow);
    Turn();
    ASSERT_TRUE(held.AwaitInside());
    m_adapter->SetLoginHook(nullptr, nullptr);
    std::vector<int> ids;
    for (int i = 0; i < 20; ++i) {
        ids.push_back(AddDevice("127.0.0.1", 7660 + i, "admin", "good"));
        Notify(kCodeQueueDevice, ids.back());
    }
    Turn();
    for (int id : ids) {
        for (int wait = 0; wait < 200 && m_store->GetDeviceStatus(id) != 2; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(m_store->GetDeviceStatus(id), 2) << id;
    }
    EXPECT_FALSE(held.Left());
    held.Release();
    EXPECT_TRUE(m_module->AwaitCalls(kCallWaitMs));
    EXPECT_EQ(m_store->GetDeviceStatus(slow), 2);
}

TEST_F(LoginModule, DeletedDeviceLeavesTheQueueForGood) {
    Notify(kCodeQueueDevice, 999);
    Pass();
    EXPECT_TRUE(m_module->QueuedDevices().isEmpty());
}

TEST_F(LoginModule, LostConnectionGoesOfflineAndIsQueuedOnce) {
    int id = 0;
    const int handle = OnlineDevice(&id);
    m_adapter->Disconnect(handle);
    EXPECT_EQ(m_store->GetDeviceStatus(id), 3);
    const QList<CommandMessage> lost = m_router.Take(kEventDeviceState);
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost.first().param7, handle);

    Notify(kCodeLogoutDevice, id, handle, kLogoutConnectionLost);
    Notify(kCodeQueueDevice, id);
    Notify(kCodeLogoutDevice, id, handle, kLogoutConnectionLost);
    EXPECT_EQ(m_module->QueuedDevices(), QList<int>{id});
    EXPECT_EQ(Device(id).LoginHandle, 0);
    EXPECT_EQ(m_store->GetDeviceStatus(id), 3);

    Pass();
    EXPECT_EQ(m_store->GetDeviceStatus(id), 2);
    EXPECT_EQ(Device(id).LoginHandle, handle);
    EXPECT_EQ(m_router.Take(kEventDeviceState).size(), 1);
    EXPECT_TRUE(m_module->QueuedDevices().isEmpty());
}

// The connection is lost before the login's handle is stored: the login fails, the handle it got is
// logged out, and the device stays queued until the next pass logs it in.
TEST_F(LoginModule, LossBeforeTheLoginIsStoredFailsTheLogin) {
    const int id = AddDevice("127.0.0.1", 7500, "admin", "good");
    m_adapter->SetLoginHook([](void* adapter) { static_cast<TestAdapterControl*>(adapter)->Disconnect(8500); },
                            m_adapter.get());
    Notify(kCodeQueueDevice, id);
    Pass();
    EXPECT_NE(m_store->GetDeviceStatus(id), 2);
    EXPECT_EQ(Device(id).LoginHandle, 0);
    EXPECT_EQ(m_adapter->LastLogout(), 8500);
    EXPECT_EQ(m_module->QueuedDevices(), QList<int>{id});
    // The device tree hears why it is not online.
    const QList<CommandMessage> states = m_router.Take(kEventDeviceState);
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.first().param1, LoginFailureBrokenOff);
    EXPECT_EQ(m_store->GetDeviceLoginFailure(id), LoginFailureBrokenOff);

    m_adapter->SetLoginHook(nullptr, nullptr);
    Pass();
    EXPECT_EQ(m_store->GetDeviceStatus(id), 2);
    EXPECT_EQ(Device(id).LoginHandle, 8500);
    EXPECT_EQ(m_router.Take(kEventDeviceState).size(), 1);
}

// A login that takes long delays neither another device's lost connection nor a logout.
TEST_F(LoginModule, SlowLoginDelaysNeitherLossNorLogoutOfOthers) {
    int lost = 0, other = 0;
    const int lostHandle = OnlineDevice(&lost);
    OnlineDevice(&other);
    HeldLogin held;
    m_adapter->SetLoginHook(&HeldLogin::Hook, &held);
    const int slow = AddDevice("127.0.0.1", 7600, "admin", "good");
    Notify(kCodeQueueDevice, slow);
    Turn();
    ASSERT_TRUE(held.AwaitInside());

    m_adapter->Disconnect(lostHandle);
    EXPECT_EQ(m_store->GetDeviceStatus(lost), 3);
    Notify(kCodeLogoutDevice, lost, lostHandle, kLogoutConnectionLost);
    EXPECT_EQ(Device(lost).LoginHandle, 0);
    EXPECT_EQ(m_module->QueuedDevices(), QList<int>{lost});
    Notify(kCodeLogoutDevice, other);
    EXPECT_EQ(m_store->GetDeviceStatus(other), 0);
    EXPECT_FALSE(held.Left()) << "the loss and the logout waited for the login";

    held.Release();
    EXPECT_TRUE(m_module->AwaitCalls(kCallWaitMs));
    m_adapter->SetLoginHook(nullptr, nullptr);
    EXPECT_EQ(m_store->GetDeviceStatus(slow), 2);
}

// The operator edits a device while it logs in: the login still reaches the device's record.
TEST_F(LoginModule, DeviceEditedWhileLoggingInKeepsItsLogin) {
    const int id = AddDevice("127.0.0.1", 7200, "admin", "good");
    struct Edit {
        DataCenter* store;
        int id;
    } edit{m_store, id};
    m_adapter->SetLoginHook(
        [](void* context) {
            const auto* e = static_cast<const Edit*>(context);
            DEVICE_INFO* held = e->store->GetDevice(e->id);
            DEVICE_INFO renamed;
            renamed.CopyDeviceInfo(*held);
            std::strcpy(renamed.DevName, "Renamed");
            EXPECT_EQ(e->store->ModifyDevice(e->id, &renamed), 0);
            DataCenter::ReleaseDevice(held);
        },
        &edit);
    Notify(kCodeQueueDevice, id);
    ASSERT_EQ(LoginRequest(id), 0);
    m_adapter->SetLoginHook(nullptr, nullptr);

    DEVICE_INFO* online = m_store->GetDeviceByLoginHandle(0, 8200);
    ASSERT_NE(online, nullptr);
    EXPECT_EQ(online->ID, id);
    EXPECT_STREQ(online->DevName, "Renamed");
    EXPECT_EQ(online->TotalChannel, 4);
    EXPECT_EQ(online->AlarmChannel, 2);
    DataCenter::ReleaseDevice(online);

    // An edit made from a copy taken before the login keeps the login handle too.
    DEVICE_INFO stale = Device(id);
    stale.LoginHandle = 0;
    ASSERT_EQ(m_store->ModifyDevice(id, &stale), 0);
    EXPECT_EQ(Device(id).LoginHandle, 8200);

    // Its lost connection is matched, and the logout names its handle.
    m_router.Take(kEventDeviceState);
    m_adapter->Disconnect(8200);
    const QList<CommandMessage> lost = m_router.Take(kEventDeviceState);
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost.first().param7, 8200);
    m_store->SetDeviceStatus(id, 2);
    Notify(kCodeLogoutDevice, id);
    EXPECT_TRUE(m_module->AwaitCalls(kCallWaitMs));
    EXPECT_EQ(m_adapter->LastLogout(), 8200);
    EXPECT_EQ(Device(id).LoginHandle, 0);
}

TEST_F(LoginModule, ChangedSettingsAndNormalLogout) {
    int id = 0;
    const int handle = OnlineDevice(&id);
    Notify(kCodeReconnectDevice, id);
    EXPECT_EQ(m_store->GetDeviceStatus(id), 3);
    QList<CommandMessage> events = m_router.Take(kEventDeviceState);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().param7, handle);

    int other = 0;
    OnlineDevice(&other);
    Notify(kCodeLogoutDevice, other);
    EXPECT_EQ(m_store->GetDeviceStatus(other), 0);
    EXPECT_EQ(Device(other).LoginHandle, 0);
    events = m_router.Take(kEventDeviceState);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().param7, 0);
}

TEST_F(LoginModule, AlarmInputGoesOnAndOffOnceAndIsHeldOnlyOnce) {
    int id = 0;
    const int handle = OnlineDevice(&id);
    Message(handle, DeviceMessageAlarmInput, {0, 1, 0, 0});
    EXPECT_EQ(Alarms(), (std::vector<Alarm>{{1, 0, 1}}));
    Message(handle, DeviceMessageAlarmInput, {0, 1, 0, 0}); // unchanged
    EXPECT_TRUE(Alarms().empty());

    m_now += 9;
    m_module->RefreshPass();
    EXPECT_TRUE(Alarms().empty());
    m_now += 1;
    m_module->RefreshPass();
    EXPECT_EQ(Alarms(), (std::vector<Alarm>{{1, 0, 0}})); // held time over
    m_now += 1;
    m_module->RefreshPass();
    EXPECT_TRUE(Alarms().empty()); // not again while the device keeps it on
    Message(handle, DeviceMessageAlarmInput, {0, 0, 0, 0});
    EXPECT_TRUE(Alarms().empty()); // reported off already

    Message(handle, DeviceMessageAlarmInput, {0, 1, 0, 0});
    Message(handle, DeviceMessageAlarmInput, {0, 0, 0, 0});
    Message(handle, DeviceMessageAlarmInput, {0, 0, 0, 0});
    EXPECT_EQ(Alarms(), (std::vector<Alarm>{{1, 0, 1}, {1, 0, 0}}));
}

TEST_F(LoginModule, MotionIsHeldForTheHoldTime) {
    int id = 0;
    const int handle = OnlineDevice(&id);
    Message(handle, DeviceMessageMotion, {1});
    EXPECT_EQ(Alarms(), (std::vector<Alarm>{{0, 1, 1}}));
    m_now += 3;
    Message(handle, DeviceMessageMotion, {0});
    m_module->RefreshPass();
    EXPECT_TRUE(Alarms().empty());
    m_now += 7;
    m_module->RefreshPass();
    EXPECT_EQ(Alarms(), (std::vector<Alarm>{{0, 1, 0}}));
    m_module->RefreshPass();
    EXPECT_TRUE(Alarms().empty());
}

// Messages that wait together are folded per device and kind: a channel raised and cleared over and
// over posts one start that counts the starts, then its end; another channel and another kind keep
// their own events.
TEST_F(LoginModule, WaitingMessagesOfOneKindPostOneCountedStart) {
    int id = 0;
    const int handle = OnlineDevice(&id);
    for (int i = 0; i < 1000; ++i) {
        const uint8_t on = i % 2 == 0 ? 1 : 0;
        std::vector<uint8_t> states{on, 0, 0, 0};
        if (i == 500)
            states[2] = 1; // channel 2 goes on once and stays on
        if (i > 500)
            states[2] = 1;
        m_adapter->Message(handle, DeviceMessageVideoLoss, states.data(), int(states.size()));
    }
    const uint8_t blind[] = {0, 1};
    m_adapter->Message(handle, DeviceMessageVideoBlind, blind, 2);
    int passes = 0;
    while (m_module->MessagePass())
        ++passes;
    EXPECT_EQ(passes, 2); // one entry per kind

    std::vector<std::tuple<int, int, int, int>> seen;
    for (const CommandMessage& m : m_router.Take(kEventDeviceAlarm))
        seen.emplace_back(m.param1, m.param2, m.param3, m.param3 ? m.param8 : 0);
    const std::vector<std::tuple<int, int, int, int>> expected{
        {0, DeviceMessageVideoLoss, 1, 500}, // 500 starts in one
        {0, DeviceMessageVideoLoss, 0, 0},   // the last message cleared it
        {2, DeviceMessageVideoLoss, 1, 1},
        {1, DeviceMessageVideoBlind, 1, 1},
    };
    EXPECT_EQ(seen, expected);

    // What follows is compared with the state the folded messages left.
    Message(handle, DeviceMessageVideoLoss, {0, 0, 1, 0});
    EXPECT_TRUE(Alarms().empty());
    Message(handle, DeviceMessageVideoLoss, {1, 0, 1, 0});
    EXPECT_EQ(Alarms(), (std::vector<Alarm>{{0, DeviceMessageVideoLoss, 1}}));
}

TEST_F(LoginModule, MalformedAndForeignMessagesChangeNothing) {
    int id = 0;
    const int handle = OnlineDevice(&id);
    Message(handle, DeviceMessageDiskFull, {1, 1});
    Message(handle + 1, DeviceMessageAlarmInput, {1});
    Message(handle, 77, {1});
    Message(handle, DeviceMessageVideoLoss, std::vector<uint8_t>(300, 0));
    EXPECT_TRUE(Alarms().empty());
    Message(handle, DeviceMessageDiskFull, {1});
    std::vector<uint8_t> many(300, 1);
    Message(handle, DeviceMessageVideoBlind, many); // cut to the section's 32 channels
    const std::vector<Alarm> alarms = Alarms();
    ASSERT_EQ(alarms.size(), 33u);
    EXPECT_EQ(alarms.front(), Alarm(0, DeviceMessageDiskFull, 1));
    EXPECT_EQ(alarms.back(), Alarm(31, DeviceMessageVideoBlind, 1));
}

// Two adapters (makers 0 and 4) that hand out the same login handle to two devices: what one
// adapter reports reaches only the device logged in through it.
class TwoAdapterLogin : public LoginFixture {
protected:
    void SetUp() override {
        StartModule(m_install.Base());
        m_module->SetLoginClock([this] { return m_nowMs.load(); });
        AnswerProbes();
        for (int fac : {0, 4}) {
            NetSdkInterface* adapter = m_registry->GetNetSdk(fac);
            ASSERT_NE(adapter, nullptr);
            m_adapters[fac] = std::make_unique<TestAdapterControl>(adapter->Module());
            ASSERT_TRUE(m_adapters[fac]->Valid());
        }
    }
    // A device of maker fac at port 7400, logged in; its login handle.
    int OnlineDevice(int fac, const char* address, int* id) {
        *id = AddDevice(address, 7400, "admin", "good");
        DEVICE_INFO d = Device(*id);
        d.DevFac = fac;
        EXPECT_EQ(m_store->ModifyDevice(*id, &d), 0);
        Notify(kCodeQueueDevice, *id);
        EXPECT_EQ(LoginRequest(*id), 0);
        m_router.TakeAll();
        m_nowMs += 60000; // online for a minute
        return Device(*id).LoginHandle;
    }
    void Message(int fac, int handle, int kind, std::vector<uint8_t> states) {
        m_adapters[fac]->Message(handle, kind, states.data(), static_cast<int>(states.size()));
        while (m_module->MessagePass()) {
        }
    }
    // The devices named by the events of code posted meanwhile.
    QList<int> EventDevices(int code) {
        QList<int> ids;
        for (const CommandMessage& m : m_router.Take(code))
            ids.append(m.deviceId);
        return ids;
    }

    TestInstallation m_install{{0, 4}};
    std::map<int, std::unique_ptr<TestAdapterControl>> m_adapters;
    std::atomic<int64_t> m_nowMs{500000};
};

TEST_F(TwoAdapterLogin, ReportsReachOnlyTheDeviceOfTheReportingAdapter) {
    int native = 0, vendor = 0;
    const int handle = OnlineDevice(0, "127.0.0.1", &native);
    ASSERT_EQ(OnlineDevice(4, "127.0.0.2", &vendor), handle); // the same handle from both adapters
    ASSERT_NE(handle, 0);

    // Found by maker and handle together, never by the handle alone.
    DeviceRef found(m_store->GetDeviceByLoginHandle(4, handle));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ID, vendor);
    EXPECT_EQ(m_store->GetDeviceByLoginHandle(9, handle), nullptr);
    EXPECT_EQ(m_store->GetDeviceByLoginHandle(4, 0), nullptr);

    Message(4, handle, DeviceMessageAlarmInput, {1, 0, 0, 0});
    EXPECT_EQ(EventDevices(kEventDeviceAlarm), QList<int>{vendor});
    Message(4, handle, DeviceMessageMotion, {0, 1});
    EXPECT_EQ(EventDevices(kEventDeviceAlarm), QList<int>{vendor});
    Message(0, handle, DeviceMessageVideoLoss, {1});
    EXPECT_EQ(EventDevices(kEventDeviceAlarm), QList<int>{native});

    m_adapters[4]->Disconnect(handle);
    EXPECT_EQ(EventDevices(kEventDeviceState), QList<int>{vendor});
    EXPECT_EQ(m_store->GetDeviceStatus(vendor), 3);
    EXPECT_EQ(m_store->GetDeviceStatus(native), 2);

    m_adapters[0]->Disconnect(handle);
    EXPECT_EQ(EventDevices(kEventDeviceState), QList<int>{native});
    EXPECT_EQ(m_store->GetDeviceStatus(native), 3);
}

// A maker whose login hangs holds up only its own devices: the other maker's device logs in, and
// the hung call is logged once, naming its device.
TEST_F(TwoAdapterLogin, HungLoginOfOneMakerHoldsUpNoOtherMaker) {
    LogCapture log;
    m_module->SetCallLimit(100);
    HeldLogin held;
    m_adapters[0]->SetLoginHook(&HeldLogin::Hook, &held);
    const int hung = AddDevice("127.0.0.1", 7700, "admin", "good");
    DEVICE_INFO d = Device(hung);
    std::strcpy(d.DevName, "Hung gate");
    ASSERT_EQ(m_store->ModifyDevice(hung, &d), 0);
    Notify(kCodeQueueDevice, hung);
    Turn();
    ASSERT_TRUE(held.AwaitInside());

    int other = AddDevice("127.0.0.2", 7400, "admin", "good");
    d = Device(other);
    d.DevFac = 4;
    ASSERT_EQ(m_store->ModifyDevice(other, &d), 0);
    Notify(kCodeQueueDevice, other);
    for (int pass = 0; pass < 50 && m_store->GetDeviceStatus(other) != 2; ++pass) {
        m_module->ReconnectPass();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(m_store->GetDeviceStatus(other), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // past the limit
    m_module->ReconnectPass();
    m_module->ReconnectPass();
    EXPECT_FALSE(held.Left()) << "the other maker waited for the hung login";
    EXPECT_EQ(log.Lines({QStringLiteral("login of Hung gate (127.0.0.1:7700) has not returned")}).size(), 1);

    held.Release();
    EXPECT_TRUE(m_module->AwaitCalls(kCallWaitMs));
    m_adapters[0]->SetLoginHook(nullptr, nullptr);
    EXPECT_EQ(log.Lines({QStringLiteral("login of Hung gate (127.0.0.1:7700) returned after")}).size(), 1);
    EXPECT_EQ(m_store->GetDeviceStatus(hung), 2);
}

// A logged-in device moved to another maker: its old login is logged out through the old maker's
// adapter, and it logs in again through the new one.
TEST_F(TwoAdapterLogin, MakerChangeLogsTheOldLoginOutThroughTheOldAdapter) {
    int id = 0;
    const int handle = OnlineDevice(0, "127.0.0.1", &id);
    ASSERT_NE(handle, 0);
    DEVICE_INFO d = Device(id);
    d.DevFac = 4;
    ASSERT_EQ(m_store->ModifyDevice(id, &d), 0);
    Notify(kCodeReconnectDevice, id);
    const QList<CommandMessage> lost = m_router.Take(kEventDeviceState);
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost.first().param7, handle);
    const int loginsOfNew = m_adapters[4]->LoginCount();
    Notify(kCodeLogoutDevice, id, handle, kLogoutConnectionLost);
    EXPECT_TRUE(m_module->AwaitCalls(kCallWaitMs));
    EXPECT_EQ(m_adapters[0]->LastLogout(), handle);
    EXPECT_NE(m_adapters[4]->LastLogout(), handle);
    Pass();
    EXPECT_EQ(m_adapters[4]->LoginCount(), loginsOfNew + 1);
    EXPECT_EQ(m_store->GetDeviceStatus(id), 2);
    DeviceRef moved(m_store->GetDeviceByLoginHandle(4, Device(id).LoginHandle));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->ID, id);
}

// Devices of three makers, each at a loopback port of its own that takes connections (the test
// adapter logs a device in whatever its address), with the module's own probe of their addresses.
class SiteLogin : public LoginFixture {
protected:
    void SetUp() override {
        StartModule(m_install.Base());
        m_module->SetLoginClock([this] { return m_nowMs.load(); });
        for (int fac : {0, 4, 5}) {
            NetSdkInterface* adapter = m_registry->GetNetSdk(fac);
            ASSERT_NE(adapter, nullptr);
            m_adapters[fac] = std::make_unique<TestAdapterControl>(adapter->Module());
            ASSERT_TRUE(m_adapters[fac]->Valid());
        }
    }
    void TearDown() override {
        for (auto& adapter : m_adapters)
            adapter.second->SetLoginHook(nullptr, nullptr);
        LoginFixture::TearDown();
    }

    // A device of maker fac at a port of its own, queued for its login; its id.
    int AddListening(int fac, const char* password = "good") {
        m_ports.push_back(std::make_unique<devsim::SilentPort>());
        EXPECT_TRUE(m_ports.back()->ok());
        const int id = AddDevice("127.0.0.1", m_ports.back()->port(), "admin", password);
        DEVICE_INFO d = Device(id);
        d.DevFac = fac;
        EXPECT_EQ(m_store->ModifyDevice(id, &d), 0);
        Notify(kCodeQueueDevice, id);
        return id;
    }
    // Runs the reconnect pass until done() holds (at most 10 s); whether it does.
    template <typename Done> bool PassUntil(Done done) {
        for (int pass = 0; pass < 500 && !done(); ++pass) {
            m_module->ReconnectPass();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    }
    bool Online(int id) { return m_store->GetDeviceStatus(id) == 2; }

    TestInstallation m_install{{0, 4, 5}};
    std::map<int, std::unique_ptr<TestAdapterControl>> m_adapters;
    std::vector<std::unique_ptr<devsim::SilentPort>> m_ports;
    std::atomic<int64_t> m_nowMs{500000};
};

// Two makers whose logins all hang hold up neither each other's slots beyond their own nor a third
// maker: its device logs in while 64 logins hang.
TEST_F(SiteLogin, MakersWhoseLoginsHangHoldUpNoOtherMaker) {
    HeldLogin held[2] = {HeldLogin(30), HeldLogin(30)}; // longer than the passes below
    m_adapters[0]->SetLoginHook(&HeldLogin::Hook, &held[0]);
    m_adapters[4]->SetLoginHook(&HeldLogin::Hook, &held[1]);
    for (int i = 0; i < 40; ++i) {
        AddListening(0);
        AddListening(4);
    }
    ASSERT_TRUE(PassUntil([&] { return m_adapters[0]->LoginCount() >= 32 && m_adapters[4]->LoginCount() >= 32; }));
    const int third = AddListening(5);
    EXPECT_TRUE(PassUntil([&] { return Online(third); })) << "a third maker waited for two makers' hung logins";
    for (HeldLogin& h : held)
        h.Release();
    EXPECT_TRUE(PassUntil([&] { return m_module->AwaitCalls(0); }));
}

// Holds the logins at the ports given (devices that take the connection and never answer the login)
// until released; the logins of other ports go on.
class SilentLogins {
public:
    explicit SilentLogins(std::set<int64_t> ports) : m_ports(std::move(ports)) {}
    static void Hook(const int64_t* args, void* context) {
        auto* self = static_cast<SilentLogins*>(context);
        if (!self->m_ports.count(args[0]))
            return;
        std::unique_lock<std::mutex> lock(self->m_mutex);
        ++self->m_inside;
        self->m_changed.wait_for(lock, std::chrono::seconds(60), [self] { return self->m_released; });
        --self->m_inside;
        ++self->m_left;
    }
    // Held now, and returned since.
    int Inside() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inside;
    }
    int Left() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_left;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    const std::set<int64_t> m_ports;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_inside = 0, m_left = 0;
    bool m_released = false;
};

// Devices that take the connection and never answer the login, ten times the maker's slots and first
// in the tree, hold up none of the answering devices among them: every answering one is online while
// every silent login is still waiting for its answer. Once the silent logins end, each of those
// devices shows why it is offline.
TEST_F(SiteLogin, DevicesThatNeverAnswerTheLoginHoldUpNoAnsweringOne) {
    constexpr int kSlots = 4, kSilent = 40, kAnswering = 20;
    m_module->SetLoginLimits(kSlots, 1);
    std::vector<int> silent, answering;
    std::set<int64_t> silentPorts;
    const auto addSilent = [&] {
        silent.push_back(AddListening(0, "mute"));
        silentPorts.insert(Device(silent.back()).Port);
    };
    // Ten silent ones first, then the answering ones each after one or two silent ones.
    for (int i = 0; i < 10; ++i)
        addSilent();
    for (int i = 0; i < kAnswering; ++i) {
        addSilent();
        if (i % 2 == 0)
            addSilent();
        answering.push_back(AddListening(0));
    }
    ASSERT_EQ(int(silent.size()), kSilent);
    ASSERT_EQ(int(answering.size()), kAnswering);
    SilentLogins held(silentPorts);
    m_adapters[0]->SetCallHook("Korv_LoginDevice", &SilentLogins::Hook, &held);
    const auto allOnline = [&] {
        return std::all_of(answering.begin(), answering.end(), [&](int id) { return Online(id); });
    };
    // A tenth of a second of the login clock a pass: a login not answered by then gives its slot on.
    const auto passOn = [&](auto done) {
        for (int pass = 0; pass < 1000 && !done(); ++pass) {
            m_module->ReconnectPass();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            m_nowMs += 100;
        }
        return done();
    };
    EXPECT_TRUE(passOn(allOnline)) << "answering devices waited behind silent ones";
    EXPECT_EQ(held.Left(), 0) << "a silent login ended before the answering devices were online";
    EXPECT_TRUE(passOn([&] { return held.Inside() == kSilent; })) << "every silent device's login is under way";
    held.Release();
    EXPECT_TRUE(passOn([&] {
        return std::all_of(silent.begin(), silent.end(),
                           [&](int id) { return m_store->GetDeviceLoginFailure(id) == LoginFailureSilent; });
    })) << "a silent device does not show why it is offline";
    m_adapters[0]->SetCallHook("Korv_LoginDevice", nullptr, nullptr);
    EXPECT_TRUE(PassUntil([&] { return m_module->AwaitCalls(0); }));
}

// A group of devices that hang (their addresses take the connection, their logins get no answer) for
// three minutes, lost together, is online again within one login wait of answering: no device waits
// out a back-off or a share of the maker's slots meanwhile.
TEST_F(SiteLogin, AGroupBackFromAHangIsOnlineWithinOneLoginWait) {
    constexpr int kDevices = 20;
    constexpr int64_t kLoginWaitMs = 5000; // the stand-ins' wait for a login's answer
    m_module->SetLoginLimits(4, 1);
    std::vector<int> group;
    for (int i = 0; i < kDevices; ++i)
        group.push_back(AddListening(0));
    const auto allOnline = [&] { return std::all_of(group.begin(), group.end(), [&](int id) { return Online(id); }); };
    ASSERT_TRUE(PassUntil(allOnline));
    m_nowMs += 60000;
    // The hang: every login fails without an answer, and each device's connection is reported lost.
    m_adapters[0]->SetResult("Korv_LoginDevice", 0);
    m_adapters[0]->SetResult("LoginFailure", LoginFailureSilent);
    for (int id : group)
        Notify(kCodeLogoutDevice, id, Device(id).LoginHandle, kLogoutConnectionLost);
    const int64_t hangEnds = m_nowMs + 3 * 60 * 1000;
    for (; m_nowMs < hangEnds; m_nowMs += 500)
        Pass();
    ASSERT_EQ(std::count_if(group.begin(), group.end(), [&](int id) { return Online(id); }), 0);
    // The group answers again.
    m_adapters[0]->SetResult("Korv_LoginDevice", INT_MIN);
    for (; m_nowMs <= hangEnds + kLoginWaitMs && !allOnline(); m_nowMs += 100)
        Pass();
    EXPECT_TRUE(allOnline()) << std::count_if(group.begin(), group.end(), [&](int id) { return Online(id); }) << " of "
                             << kDevices << " online one login wait after the hang";
}

// At the end every device online is logged out, ahead of the logins that wait and whatever the
// maker's workers are held by; the logins left behind undo themselves when they return.
TEST_F(SiteLogin, EveryDeviceOnlineIsLoggedOutAtTheEnd) {
    std::vector<int> online;
    for (int i = 0; i < 20; ++i)
        online.push_back(AddListening(0));
    ASSERT_TRUE(
        PassUntil([&] { return std::all_of(online.begin(), online.end(), [&](int id) { return Online(id); }); }));
    HeldLogin held;
    m_adapters[0]->SetLoginHook(&HeldLogin::Hook, &held);
    for (int i = 0; i < 40; ++i)
        AddListening(0);
    ASSERT_TRUE(PassUntil([&] { return m_adapters[0]->LoginCount() >= 20 + 32; }));
    m_adapters[0]->ClearCalls();
    m_module.reset();
    EXPECT_EQ(m_adapters[0]->Calls("Korv_Logout").size(), online.size());
    held.Release();
    for (int wait = 0; wait < 500 && m_adapters[0]->Calls("Korv_Logout").size() < online.size() + 32; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(m_adapters[0]->Calls("Korv_Logout").size(), online.size() + 32);
}

// A logout posted before the end (the operator's, a deleted device's, the tidy-up of a lost login)
// reaches the device exactly once, by the time the end has returned, whether the maker's workers are
// idle or all held by logins that hang.
enum class EarlyLogout { Operator, Deleted, Lost };
struct EarlyLogoutCase {
    const char* name;
    EarlyLogout logout;
    bool busy;
};
void PrintTo(const EarlyLogoutCase& c, std::ostream* out) {
    *out << c.name;
}
class LogoutBeforeTheEnd : public SiteLogin, public ::testing::WithParamInterface<EarlyLogoutCase> {};

TEST_P(LogoutBeforeTheEnd, IsSentExactlyOnce) {
    constexpr int kWorkers = 4;
    const EarlyLogoutCase& c = GetParam();
    m_module->SetLoginLimits(kWorkers, 1);
    const int id = AddListening(0);
    ASSERT_TRUE(PassUntil([&] { return Online(id); }));
    const int handle = Device(id).LoginHandle;
    HeldLogin held(30);
    m_adapters[0]->SetLoginHook(&HeldLogin::Hook, &held);
    if (c.busy) {
        for (int i = 0; i < kWorkers; ++i)
            AddListening(0);
        ASSERT_TRUE(PassUntil([&] { return m_adapters[0]->LoginCount() == 1 + kWorkers; }));
    }
    m_adapters[0]->ClearCalls();
    switch (c.logout) {
    case EarlyLogout::Operator:
        Notify(kCodeLogoutDevice, id);
        break;
    case EarlyLogout::Deleted:
        m_store->DeleteDevice(id);
        Notify(kCodeLogoutDevice, id, handle, 0); // param2: the deleted device's maker
        break;
    case EarlyLogout::Lost:
        Notify(kCodeLogoutDevice, id, handle, kLogoutConnectionLost);
        break;
    }
    const auto logoutsOf = [&](int login) {
        const std::vector<TestAdapterCall> calls = m_adapters[0]->Calls("Korv_Logout");
        return std::count_if(calls.begin(), calls.end(),
                             [&](const TestAdapterCall& call) { return call.args[0] == login; });
    };
    m_module.reset();
    EXPECT_EQ(logoutsOf(handle), 1) << "by the time the end returned";
    held.Release();
    // The logins left behind return and undo themselves; nothing logs the device out again.
    const size_t all = 1 + (c.busy ? kWorkers : 0);
    for (int wait = 0; wait < 500 && m_adapters[0]->Calls("Korv_Logout").size() < all; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(m_adapters[0]->Calls("Korv_Logout").size(), all);
    EXPECT_EQ(logoutsOf(handle), 1) << "afterwards";
    m_adapters[0]->SetLoginHook(nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(OperatorDeletedLost, LogoutBeforeTheEnd,
                         ::testing::Values(EarlyLogoutCase{"OperatorIdle", EarlyLogout::Operator, false},
                                           EarlyLogoutCase{"OperatorBusy", EarlyLogout::Operator, true},
                                           EarlyLogoutCase{"DeletedIdle", EarlyLogout::Deleted, false},
                                           EarlyLogoutCase{"DeletedBusy", EarlyLogout::Deleted, true},
                                           EarlyLogoutCase{"LostIdle", EarlyLogout::Lost, false},
                                           EarlyLogoutCase{"LostBusy", EarlyLogout::Lost, true}),
                         [](const ::testing::TestParamInfo<EarlyLogoutCase>& info) {
                             return std::string(info.param.name);
                         });

// The summary of the devices still unreachable counts those whose login is under way.
TEST_F(SiteLogin, SummaryCountsTheLoginsUnderWay) {
    LogCapture log;
    const int id = AddListening(0, "gone");
    ASSERT_TRUE(PassUntil([&] { return m_adapters[0]->LoginCount() == 1 && m_module->AwaitCalls(0); }));
    DEVICE_INFO d = Device(id);
    std::strcpy(d.PassWord, "good");
    ASSERT_EQ(m_store->ModifyDevice(id, &d), 0);
    HeldLogin held;
    m_adapters[0]->SetLoginHook(&HeldLogin::Hook, &held);
    m_nowMs += 6000; // past its back-off
    ASSERT_TRUE(PassUntil([&] { return m_adapters[0]->LoginCount() == 2; }));
    ASSERT_TRUE(held.AwaitInside());
    m_nowMs += CLoginDeviceMdl::kSummaryMs;
    m_module->ReconnectPass();
    EXPECT_EQ(log.Lines({QStringLiteral("1 devices are still unreachable")}).size(), 1);
    held.Release();
    EXPECT_TRUE(m_module->AwaitCalls(kCallWaitMs));
}

// A device refused for its password and never online, mended by an edit long after, logs in; it is
// not "back", and certainly not after 0 s.
TEST_F(SiteLogin, ADeviceNeverOnlineIsNotBackWhenItLogsIn) {
    LogCapture log;
    const int id = AddListening(0, "bad");
    ASSERT_TRUE(PassUntil([&] { return m_adapters[0]->LoginCount() == 1 && m_module->AwaitCalls(0); }));
    m_nowMs += 6 * 60 * 1000;
    DEVICE_INFO d = Device(id);
    std::strcpy(d.PassWord, "good");
    ASSERT_EQ(m_store->ModifyDevice(id, &d), 0);
    EXPECT_EQ(LoginRequest(id, kLoginTellFailure), 0);
    const QString name = DeviceLogName(id);
    EXPECT_EQ(log.Lines({name, QStringLiteral("logged in")}).size(), 1);
    EXPECT_TRUE(log.Lines({name, QStringLiteral("is back")}).isEmpty());
}

// An edit that puts a wrong password on an online device: the login with it fails, and the operator
// is told so as a double click's failure is told.
TEST_F(SiteLogin, WrongPasswordPutOnAnOnlineDeviceIsTold) {
    const int id = AddListening(0);
    ASSERT_TRUE(PassUntil([&] { return Online(id); }));
    m_router.TakeAll();
    m_nowMs += 60000; // online for a while
    const int handle = Device(id).LoginHandle;
    DEVICE_INFO d = Device(id);
    std::strcpy(d.PassWord, "bad");
    ASSERT_EQ(m_store->ModifyDevice(id, &d), 0);
    Notify(kCodeReconnectDevice, id, 0, kLoginTellFailure);
    const QList<CommandMessage> lost = m_router.Take(kEventDeviceState);
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost.first().param7, handle);
    Notify(kCodeLogoutDevice, id, handle, kLogoutConnectionLost);
    QList<CommandMessage> told;
    ASSERT_TRUE(PassUntil([&] {
        told += m_router.Take(kEventDeviceState);
        return !told.isEmpty();
    }));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().param7, 0);
    EXPECT_EQ(told.first().param1, LoginFailureCredentials);
    EXPECT_EQ(told.first().param2, kLoginTellFailure);
    EXPECT_EQ(told.first().param3, kLoginRefused);
    EXPECT_EQ(m_adapters[0]->LoginCount(), 2);
}

// The operator edits a device while its login is held; the old login then ends as its device
// answers. A rename keeps what the login gets. An edit of the address, the password or the maker
// calls the old login off (what it got is logged out through the adapter it came from), and the
// device is logged in once with the new settings, the operator's request answered with the result
// of that login. A logout then goes through the maker the device logged in through.
TEST_F(TwoAdapterLogin, EditDuringALoginIsLoggedInWithOnceUnlessItIsARename) {
    enum Edit { Rename, Address, Password, Maker };
    enum Outcome { Ok, Refused, Unreachable };
    const char* const editNames[] = {"rename", "address", "password", "maker"};
    const char* const outcomeNames[] = {"ok", "refused", "unreachable"};
    const char* const passwords[] = {"good", "bad", "gone"};
    const int told[] = {0, kLoginRefused, -2};
    int row = 0;
    for (Edit edit : {Rename, Address, Password, Maker}) {
        for (Outcome old : {Ok, Refused, Unreachable}) {
            SCOPED_TRACE(std::string(editNames[edit]) + " during a login that ends " + outcomeNames[old]);
            const int port = 7500 + 20 * row++;
            const int id = AddDevice("127.0.0.1", port, "admin", passwords[old]);
            const bool changed = edit != Rename;
            const int newFac = edit == Maker ? 4 : 0;
            const int newPort = edit == Address ? port + 5 : port;
            const Outcome now = edit == Password ? Ok : old;
            const int logins[] = {m_adapters[0]->LoginCount(), m_adapters[4]->LoginCount()};
            m_adapters[0]->ClearCalls();
            m_adapters[4]->ClearCalls();
            HeldLogin held;
            m_adapters[0]->SetLoginHook(&HeldLogin::Hook, &held);
            Notify(kCodeQueueDevice, id);
            Turn();
            ASSERT_TRUE(held.AwaitInside());

            // Saved as the device page saves it: a device not logged in is asked for at once.
            DEVICE_INFO d = Device(id);
            if (edit == Rename)
                std::strcpy(d.DevName, "Renamed");
            else if (edit == Address)
                d.Port = newPort;
            else if (edit == Password)
                std::strcpy(d.PassWord, "mended");
            else
                d.DevFac = 4;
            ASSERT_EQ(m_store->ModifyDevice(id, &d), 0);
            ASSERT_EQ(Device(id).LoginHandle, 0);
            if (changed) {
                CommandMessage login;
                login.code = kCodeLoginDevice;
                login.kind = kMessageRequest;
                login.deviceId = id;
                login.param2 = kLoginTellFailure;
                login.linkId = 5;
                RunFromUi(m_module.get(), login);
            }
            held.Release();
            ASSERT_TRUE(m_module->AwaitCalls(kCallWaitMs));
            Pass(); // the login with the new settings, when one is due
            m_adapters[0]->SetLoginHook(nullptr, nullptr);

            // One login with the old settings and, after an edit, one with the new.
            const int added[] = {m_adapters[0]->LoginCount() - logins[0], m_adapters[4]->LoginCount() - logins[1]};
            EXPECT_EQ(added[0], !changed ? 1 : edit == Maker ? 1 : 2);
            EXPECT_EQ(added[1], edit == Maker ? 1 : 0);
            const std::vector<TestAdapterCall> tried = m_adapters[newFac]->Calls("Korv_LoginDevice");
            ASSERT_FALSE(tried.empty());
            EXPECT_EQ(tried.back().args[0], newPort) << "the last login was not made with the new settings";
            std::vector<int64_t> logouts;
            for (const TestAdapterCall& call : m_adapters[0]->Calls("Korv_Logout"))
                logouts.push_back(call.args[0]);
            const std::vector<int64_t> undone =
                changed && old == Ok ? std::vector<int64_t>{port + 1000} : std::vector<int64_t>{};
            EXPECT_EQ(logouts, undone) << "the old login was not undone through its own adapter, or a good one was";
            EXPECT_TRUE(m_adapters[4]->Calls("Korv_Logout").empty());

            const QList<CommandMessage> replies = m_router.Take(kCodeLoginDevice);
            ASSERT_EQ(replies.size(), changed ? 1 : 0) << "the operator's request is answered once";
            if (changed)
                EXPECT_EQ(replies.first().result, told[now]);
            LoginSchedule::Entry entry;
            const bool queued = m_module->QueuedEntry(id, &entry);
            EXPECT_TRUE(queued);
            if (now == Ok) {
                EXPECT_EQ(m_store->GetDeviceStatus(id), 2);
                DeviceRef online(m_store->GetDeviceByLoginHandle(newFac, newPort + 1000));
                ASSERT_TRUE(online);
                EXPECT_EQ(online->ID, id);
                EXPECT_EQ(online->LoginHandle, newPort + 1000);
                if (edit == Maker)
                    EXPECT_EQ(m_store->GetDeviceByLoginHandle(0, newPort + 1000), nullptr);
                if (edit == Rename)
                    EXPECT_STREQ(online->DevName, "Renamed");
                // Logged out through the maker it logged in through.
                m_adapters[0]->ClearCalls();
                Notify(kCodeLogoutDevice, id);
                ASSERT_TRUE(m_module->AwaitCalls(kCallWaitMs));
                EXPECT_EQ(m_adapters[newFac]->LastLogout(), newPort + 1000);
                if (edit == Maker)
                    EXPECT_TRUE(m_adapters[0]->Calls("Korv_Logout").empty());
            } else {
                EXPECT_NE(m_store->GetDeviceStatus(id), 2);
                EXPECT_EQ(Device(id).LoginHandle, 0);
                EXPECT_EQ(entry.state, now == Refused ? LoginSchedule::State::Refused : LoginSchedule::State::Waiting);
                EXPECT_EQ(entry.failures, 1);
                Notify(kCodeUnqueueDevice, id);
            }
            m_router.TakeAll();
        }
    }
}

// A device moved to another maker while it is online: until it is logged in again, what the new
// maker's adapter reports under the same handle concerns that adapter's own device, and the
// logout at the end goes through the maker the device logged in through.
TEST_F(TwoAdapterLogin, MakerChangeKeepsTheLoginOfTheOldMakerUntilItsLogout) {
    int moved = 0, other = 0;
    const int handle = OnlineDevice(0, "127.0.0.1", &moved);
    ASSERT_EQ(OnlineDevice(4, "127.0.0.2", &other), handle);
    ASSERT_LT(moved, other); // the moved device is found first by a walk of the devices
    DEVICE_INFO d = Device(moved);
    d.DevFac = 4;
    ASSERT_EQ(m_store->ModifyDevice(moved, &d), 0);

    m_adapters[4]->Disconnect(handle);
    EXPECT_EQ(EventDevices(kEventDeviceState), QList<int>{other});
    EXPECT_EQ(m_store->GetDeviceStatus(moved), 2);
    Notify(kCodeLogoutDevice, other, handle, kLogoutConnectionLost);
    ASSERT_TRUE(m_module->AwaitCalls(kCallWaitMs));
    EXPECT_EQ(m_adapters[4]->LastLogout(), handle) << "the lost login is dropped at its own adapter";
    m_adapters[0]->ClearCalls();
    m_adapters[4]->ClearCalls();
    m_module.reset(); // the end of the client: every device online is logged out
    std::vector<int64_t> logouts;
    for (const TestAdapterCall& call : m_adapters[0]->Calls("Korv_Logout"))
        logouts.push_back(call.args[0]);
    EXPECT_EQ(logouts, std::vector<int64_t>{handle});
    EXPECT_TRUE(m_adapters[4]->Calls("Korv_Logout").empty()) << "logged out through its new maker";
}

// Two makers whose logins a test holds past the module's end, as devices that answer only after
// the client has shut down; makers of their own, since what is left behind stays for the process.
class LeftBehindLogin : public LoginFixture {
protected:
    void SetUp() override {
        StartModule(m_install.Base());
        AnswerProbes();
        for (int fac : {kAnswers, kRefuses}) {
            NetSdkInterface* adapter = m_registry->GetNetSdk(fac);
            ASSERT_NE(adapter, nullptr);
            m_adapters[fac] = std::make_unique<TestAdapterControl>(adapter->Module());
            ASSERT_TRUE(m_adapters[fac]->Valid());
        }
    }
    void TearDown() override {
        for (auto& adapter : m_adapters)
            adapter.second->SetLoginHook(nullptr, nullptr);
        LoginFixture::TearDown();
    }
    int DeviceOf(int fac, int port) {
        const int id = AddDevice("127.0.0.1", port, "admin", "good");
        DEVICE_INFO d = Device(id);
        d.DevFac = fac;
        EXPECT_EQ(m_store->ModifyDevice(id, &d), 0);
        return id;
    }

    static constexpr int kAnswers = 20, kRefuses = 21;
    TestInstallation m_install{{kAnswers, kRefuses}};
    std::map<int, std::unique_ptr<TestAdapterControl>> m_adapters;
};

// The module ends while two logins are held; then one is answered and one refused without a
// reason. Neither touches the store afterwards (no handle, status, channel names or talk formats
// stored, no probe of the address read from it), and the login that was answered is logged out.
TEST_F(LeftBehindLogin, LoginsReturningAfterTheModuleEndedTouchNothing) {
    LogCapture log;
    QTcpServer refusedAddress; // only a probe of the refused device's address connects here
    ASSERT_TRUE(refusedAddress.listen(QHostAddress::LocalHost));
    const int answered = DeviceOf(kAnswers, 7450);
    const int refused = DeviceOf(kRefuses, refusedAddress.serverPort());
    m_adapters[kRefuses]->SetResult("Korv_LoginDevice", 0);
    HeldLogin answeredHeld, refusedHeld;
    m_adapters[kAnswers]->SetLoginHook(&HeldLogin::Hook, &answeredHeld);
    m_adapters[kRefuses]->SetLoginHook(&HeldLogin::Hook, &refusedHeld);
    m_module->SetCallLimit(0); // both are logged as not returned, and so is their return

    Notify(kCodeQueueDevice, answered);
    Turn();
    CommandMessage login;
    login.code = kCodeLoginDevice;
    login.kind = kMessageRequest;
    login.deviceId = refused;
    login.param2 = kLoginTellFailure; // the operator waits: a refusal is probed at the address
    RunFromUi(m_module.get(), login);
    ASSERT_TRUE(answeredHeld.AwaitInside());
    ASSERT_TRUE(refusedHeld.AwaitInside());
    m_module->ReconnectPass();
    ASSERT_EQ(log.Lines({QStringLiteral("has not returned")}).size(), 2);

    const QString name = m_store->GetChannelName(answered, 0);
    TalkAudioFormatList formats{};
    ASSERT_NE(m_store->GetDeviceTalkAbility(answered, &formats), 0);
    m_module.reset(); // the lanes leave both logins behind
    ASSERT_EQ(log.Lines({QStringLiteral("2 device calls had not returned at shutdown and are left behind")}).size(), 1);
    answeredHeld.Release();
    refusedHeld.Release();
    // "has not returned after" is the overdue line: only the returns count.
    const auto returned = [&log] {
        return log.Lines({QStringLiteral("returned after")}).size() -
               log.Lines({QStringLiteral("has not returned after")}).size();
    };
    for (int wait = 0; wait < 1000 && returned() < 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(returned(), 2);

    EXPECT_EQ(m_adapters[kAnswers]->LastLogout(), 7450 + 1000) << "the late login was not given back";
    EXPECT_EQ(Device(answered).LoginHandle, 0);
    EXPECT_NE(m_store->GetDeviceStatus(answered), 2);
    EXPECT_EQ(m_store->GetChannelName(answered, 0), name) << "channel names written after the module ended";
    EXPECT_NE(m_store->GetDeviceTalkAbility(answered, &formats), 0) << "talk formats written after the module ended";
    EXPECT_FALSE(refusedAddress.waitForNewConnection(0)) << "the refused device's address was read and probed";
    EXPECT_TRUE(m_router.Take(kCodeLoginDevice).isEmpty());
}
