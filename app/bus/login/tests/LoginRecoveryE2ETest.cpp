// The login module with its pollers running, through the installation's adapters, against a
// native device and a Jovision device of the simulator whose logins go wrong: a connect answered
// by a loss, and a connection cut right after the login answer.
#include "LoginFixture.h"

#include "DevsimFixture.h"
#include "NetSdkInterface.h"

#include "DeviceAdapterTypes.h"
#include "JCSDK.h"
#include "TestTime.h"

#include <QElapsedTimer>
#include <QThread>

#include <dlfcn.h>

#include <atomic>

namespace {

constexpr int kJovisionFac = 12;

std::vector<devsim::DevsimDeviceSpec> Devices() {
    devsim::DevsimDeviceSpec dvr;
    dvr.key = "dvr";
    dvr.name = "Test DVR";
    dvr.mac = "02:00:00:00:01:01";
    auto jov = devsim::DevsimFixture::makerDevice("jov", "jovision", "IPC", 1, 0, "02:4a:56:00:00:09", {"TypeCode=3"});
    return {dvr, jov};
}

// Counts the frames of a live stream.
void CountFrame(int, int, const uint8_t*, int, void* user) {
    ++*static_cast<std::atomic<int>*>(user);
}

class LoginRecoveryE2E : public LoginFixture {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_sim.start(&error)) << error;
        m_sim.exportPorts();
        StartModule(VELMO_DIST_BIN, true);
        ASSERT_NE(m_registry->GetNetSdk(kJovisionFac), nullptr);
        // The stand-in SDK the Jovision adapter loaded, for its test hook.
        m_jcsdk = dlopen("libJCSDK.so", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(m_jcsdk, nullptr) << dlerror();
        m_setConnectAnswer = reinterpret_cast<void (*)(int)>(dlsym(m_jcsdk, "JC_TestSetConnectAnswer"));
        ASSERT_NE(m_setConnectAnswer, nullptr);
    }
    void TearDown() override {
        if (m_setConnectAnswer)
            m_setConnectAnswer(0);
        LoginFixture::TearDown();
        if (m_jcsdk)
            dlclose(m_jcsdk);
        m_sim.stop();
    }

    // A simulated device of the maker in the store, queued for the pollers; its id.
    int AddQueued(const std::string& key, const char* name, int fac) {
        const int id = AddDevice("127.0.0.1", m_sim.devicePort(key), "admin", "admin");
        DEVICE_INFO d = Device(id);
        d.DevFac = fac;
        std::strncpy(d.DevName, name, sizeof d.DevName - 1);
        EXPECT_EQ(m_store->ModifyDevice(id, &d), 0);
        Notify(kCodeQueueDevice, id);
        return id;
    }

    // Waits (at most 40 s, longer in the slower sanitizer builds) until done() holds, answering lost
    // connections as the user interface does: with notification 206 for the lost handle.
    template <typename Done> bool WaitAnswering(Done done) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            for (const CommandMessage& m : m_router.Take(kEventDeviceState)) {
                if (m.param7 != 0) {
                    ++m_losses;
                    Notify(kCodeLogoutDevice, m.deviceId, m.param7, kLogoutConnectionLost);
                }
            }
            if (clock.elapsed() > velmotest::ScaledMs(40000))
                return false;
            QThread::msleep(50);
        }
        return true;
    }
    bool Online(int id) { return m_store->GetDeviceStatus(id) == 2; }

    devsim::DevsimFixture m_sim{Devices()};
    void* m_jcsdk = nullptr;
    void (*m_setConnectAnswer)(int) = nullptr;
    int m_losses = 0;
};

} // namespace

// A Jovision login whose connect is answered by a loss leaves the reconnection of the others
// going: a native device dropped meanwhile comes back, and so does the Jovision device once its
// connects are answered again.
TEST_F(LoginRecoveryE2E, LoginAnsweredByALossHoldsUpNoOtherDevice) {
    const int dvr = AddQueued("dvr", "Gate DVR", 0);
    ASSERT_TRUE(WaitAnswering([&] { return Online(dvr); }));

    m_setConnectAnswer(JC_EVENT_DISCONNECTED);
    const int jov = AddQueued("jov", "Yard camera", kJovisionFac);
    QThread::msleep(2500); // the pollers try it meanwhile
    EXPECT_FALSE(Online(jov));

    ASSERT_TRUE(m_sim.dropAll("dvr"));
    ASSERT_TRUE(WaitAnswering([&] { return m_losses > 0 && Online(dvr); })) << "the dropped device never came back";
    m_setConnectAnswer(0);
    EXPECT_TRUE(WaitAnswering([&] { return Online(jov); }));
}

// The connection of a Jovision login is cut right after the login answer: the login does not
// count, the device is logged in again and streams, and its new login hears the next loss.
TEST_F(LoginRecoveryE2E, ConnectionCutRightAfterTheLoginAnswerIsLoggedInAgain) {
    ASSERT_EQ(m_sim.command("cut jov 1"), "OK");
    const int jov = AddQueued("jov", "Yard camera", kJovisionFac);
    ASSERT_TRUE(WaitAnswering([&] { return Online(jov); }));

    NetSdkInterface* adapter = m_registry->GetNetSdk(kJovisionFac);
    const int login = Device(jov).LoginHandle;
    std::atomic<int> frames{0};
    int error = 0;
    const int stream = adapter->Korv_StartRealPlay(login, 0, StreamMain, 0, &CountFrame, &frames, &error);
    ASSERT_NE(stream, 0) << error;
    EXPECT_TRUE(WaitAnswering([&] { return frames.load() > 0; }));
    adapter->Korv_StopRealPlay(stream, login, 0);

    const int lossesBefore = m_losses;
    ASSERT_TRUE(m_sim.dropAll("jov"));
    EXPECT_TRUE(WaitAnswering([&] { return m_losses > lossesBefore; })) << "the login's loss was never heard";
    EXPECT_TRUE(WaitAnswering([&] { return Online(jov); }));
}
