// The device login module through the real LumeSDK, loaded by the installation's catalogue,
// against the device simulator; DDNS ids resolved through the test DDNS server.
#include "SimLoginFixture.h"

#include "DdnsClient.h"
#include "FakeDdnsServer.h"

#include "DeviceAdapterTypes.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <QThread>

namespace {

// Each test adds devices to the store, queues them and drives their logins by LoginRequest or
// Pass. The events gather in m_router, whose Take removes what it returns, so a test drains the
// old events before it waits for a new one.
class LoginDeviceE2E : public SimLoginFixture {
protected:
    void SetUp() override {
        // A fatal failure inside the helper only returns from the helper. The macro ends SetUp
        // too, before a port is asked of a simulator that did not start.
        ASSERT_NO_FATAL_FAILURE(StartWithSimulator(true));
        m_dvrPort = m_sim.devicePort("dvr");
    }
    // Waits (bounded) until the adapter's callback thread has delivered what until() looks for.
    template <typename Until> bool WaitFor(Until until) {
        // Measured in real time, not on the test's clock m_now: a look every 20 ms for at most 20
        // s. until() runs on the test's own thread, so it may take events or run passes itself.
        QElapsedTimer clock;
        clock.start();
        while (!until()) {
            if (clock.elapsed() > 20000)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    int m_dvrPort = 0;
};

} // namespace

TEST_F(LoginDeviceE2E, LoginAnswersWithTheDevicesCounts) {
    const int id = AddDevice("127.0.0.1", m_dvrPort, "admin", "admin");
    // Queued before the request, since a request for an offline device that is not queued answers
    // -1 without a login.
    Notify(kCodeQueueDevice, id);
    EXPECT_EQ(LoginRequest(id), 0);
    const DEVICE_INFO d = Device(id);
    EXPECT_NE(d.LoginHandle, 0);
    EXPECT_EQ(d.TotalChannel, 4);
    EXPECT_EQ(d.AlarmChannel, 4);
    EXPECT_EQ(d.AlarmOutChannel, 1);
    EXPECT_EQ(m_router.Take(kEventChannelCountChanged).size(), 1);
    EXPECT_EQ(m_router.Take(kEventDeviceState).size(), 1);

    // The failed device stays queued, while the one logged in above has left the queue.
    const int wrong = AddSimDevice("nvr", "nope");
    EXPECT_EQ(LoginRequest(wrong), -2);
    EXPECT_EQ(m_module->QueuedDevices(), QList<int>{wrong});
}

// The first login of a device just added says why it failed: the device refused the account, or
// nothing answers at its address.
TEST_F(LoginDeviceE2E, FailedFirstLoginGivesItsReason) {
    const int refused = AddSimDevice("nvr", "nope");
    EXPECT_EQ(LoginRequest(refused, kLoginTellFailure), kLoginRefused);
    // A login asked for without the flag keeps its plain answer.
    EXPECT_EQ(LoginRequest(refused), -2);
    // Listening and closing again yields a port that nobody answers on. The number is read before
    // the close, as a closed server reports 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 nobody = closed.serverPort();
    closed.close();
    const int unreachable = AddDevice("127.0.0.1", nobody, "admin", "admin");
    Notify(kCodeQueueDevice, unreachable);
    EXPECT_EQ(LoginRequest(unreachable, kLoginTellFailure), -2);
}

TEST_F(LoginDeviceE2E, DroppedConnectionIsQueuedOnceAndComesBack) {
    const int id = AddDevice("127.0.0.1", m_dvrPort, "admin", "admin");
    Notify(kCodeQueueDevice, id);
    ASSERT_EQ(LoginRequest(id), 0);
    // Drops the event of the login itself, so that the next one taken is the loss.
    m_router.Take(kEventDeviceState);
    const int handle = Device(id).LoginHandle;

    // Logins are refused before the connections are cut; otherwise the Pass below could bring the
    // device straight back.
    ASSERT_TRUE(m_sim.refuseLogins("dvr", true));
    ASSERT_TRUE(m_sim.dropAll("dvr"));
    QList<CommandMessage> lost;
    // The loss arrives on the adapter's callback thread, so it has to be waited for.
    ASSERT_TRUE(WaitFor([&] {
        lost += m_router.Take(kEventDeviceState);
        return !lost.isEmpty();
    }));
    EXPECT_EQ(lost.first().param7, handle);
    EXPECT_EQ(m_store->GetDeviceStatus(id), 3);

    // The user interface answers with 206; a second one does not queue the device again.
    Notify(kCodeLogoutDevice, id, handle, kLogoutConnectionLost);
    Notify(kCodeLogoutDevice, id, handle, kLogoutConnectionLost);
    EXPECT_EQ(m_module->QueuedDevices(), QList<int>{id});
    Pass(); // refused while the device is away
    EXPECT_EQ(m_store->GetDeviceStatus(id), 3);
    EXPECT_EQ(m_module->QueuedDevices(), QList<int>{id});

    // Tried again once its back-off has passed.
    ASSERT_TRUE(m_sim.refuseLogins("dvr", false));
    // The reconnect schedule moves only when Pass is called, so each look runs one. Passes before
    // the device's turn change nothing, and the back-off has to end within WaitFor's 20 s.
    EXPECT_TRUE(WaitFor([&] {
        Pass();
        return m_store->GetDeviceStatus(id) == 2;
    }));
    EXPECT_NE(Device(id).LoginHandle, 0);
    EXPECT_TRUE(m_module->QueuedDevices().isEmpty());
}

TEST_F(LoginDeviceE2E, ScriptedAlarmBecomesTheAlarmEventWithItsHoldTime) {
    const int id = AddDevice("127.0.0.1", m_dvrPort, "admin", "admin");
    Notify(kCodeQueueDevice, id);
    ASSERT_EQ(LoginRequest(id), 0);
    m_router.Take(kEventDeviceAlarm);

    ASSERT_TRUE(m_sim.alarm("dvr", 2, true));
    QList<CommandMessage> alarms;
    ASSERT_TRUE(WaitFor([&] {
        // Device messages become alarm events only in MessagePass, which is run until it has
        // nothing left.
        while (m_module->MessagePass()) {
        }
        for (const CommandMessage& m : m_router.Take(kEventDeviceAlarm)) {
            // param3 is 1 for the start of an alarm and 0 for its end; only starts are kept.
            if (m.param3 == 1)
                alarms.append(m);
        }
        return !alarms.isEmpty();
    }));
    EXPECT_EQ(alarms.first().deviceId, id);
    EXPECT_EQ(alarms.first().param1, 2);
    EXPECT_EQ(alarms.first().param2, DeviceMessageAlarmInput);
    EXPECT_EQ(alarms.first().param7, m_now.load());

    // The input is never switched off in the simulator, so the end can come only from the hold
    // time. One second short of it RefreshPass posts nothing; one second later, at exactly
    // kAlarmHoldSeconds, it posts the end.
    m_now += CLoginDeviceMdl::kAlarmHoldSeconds - 1;
    m_module->RefreshPass();
    EXPECT_TRUE(m_router.Take(kEventDeviceAlarm).isEmpty());
    m_now += 1;
    m_module->RefreshPass();
    const QList<CommandMessage> off = m_router.Take(kEventDeviceAlarm);
    ASSERT_EQ(off.size(), 1);
    EXPECT_EQ(off.first().param1, 2);
    EXPECT_EQ(off.first().param3, 0);
}

TEST_F(LoginDeviceE2E, DdnsIdResolvesToTheAddressUsedForLogin) {
    FakeDdnsServer ddns;
    ASSERT_TRUE(ddns.Start());
    // The entry also carries port 1, where the login would fail; the client has to pick m_dvrPort.
    ddns.SetEntry("ddns-dvr", {"127.0.0.1", 1, 0, m_dvrPort, 1});
    QTemporaryDir userFolder;
    {
        // The inner block destroys the QSettings, which writes the file before the client loads
        // it.
        QSettings ini(userFolder.filePath(QStringLiteral("Config.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("DDNS/ServerIP"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("DDNS/ServerPort"), ddns.Port());
    }
    ASSERT_TRUE(DdnsClient::Lock()->LoadSettingsFrom(userFolder.path()));

    // Both devices are stored without an address and with port 0, so a login can succeed only with
    // what the DDNS server answers. The checks below find that address and port in the device's
    // record.
    const int id = AddDevice("", 0, "admin", "admin", 2, "ddns-dvr");
    const int unknown = AddDevice("", 0, "admin", "admin", 2, "ddns-none");
    Notify(kCodeQueueDevice, id);
    Notify(kCodeQueueDevice, unknown);
    EXPECT_EQ(LoginRequest(id), 0);
    EXPECT_STREQ(Device(id).Adress, "127.0.0.1");
    EXPECT_EQ(Device(id).Port, m_dvrPort);
    // An id the server does not know fails like any other login, and the status stays 0.
    EXPECT_EQ(LoginRequest(unknown), -2);
    EXPECT_EQ(m_store->GetDeviceStatus(unknown), 0);
}
