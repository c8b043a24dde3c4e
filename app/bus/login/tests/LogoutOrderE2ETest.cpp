// Two devices of one maker through the bus, the installation's Hikvision adapter and the simulator:
// device A is lost while device B's panes are being opened. The user interface's answer to the loss
// (a logout, then the offline notice) and B's opens meet in the modules' queues in the worst order,
// which the test sets up by stepping the modules by hand: B's opens were queued on the live module
// before A's loss, and the login module takes A's logout at once. A's logout must not leave a stop
// behind that ends one of B's streams: B's streams keep running.
#include "BusCodes.h"
#include "CLogicMdl.h"
#include "CLoginDeviceMdl.h"
#include "CRealPlayMdl.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "DevsimFixture.h"
#include "NewPlayer.h"
#include "RealPlaySession.h"
#include "RecordingRenderer.h"
#include "ScratchStore.h"
#include "SdkRegistry.h"
#include "TestTime.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr int kHikvisionFac = 4;

void* Window(int n) {
    return reinterpret_cast<void*>(uintptr_t(0x70000 + 16 * n));
}

// Waits (bounded) until a condition holds.
template <typename Until> bool WaitUntil(Until until, int ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!until()) {
        if (clock.elapsed() > velmotest::ScaledMs(ms))
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

class LogoutOrderE2E : public QObject {
    Q_OBJECT

    QTemporaryDir m_user;
    devsim::DevsimFixture m_sim{
        {devsim::DevsimFixture::makerDevice("hikA", "hikvision", "DVR", 4, 0, "02:e2:10:00:00:01", {}),
         devsim::DevsimFixture::makerDevice("hikB", "hikvision", "DVR", 4, 0, "02:e2:10:00:00:02", {})}};
    std::unique_ptr<SdkRegistry> m_registry;
    std::unique_ptr<DecodeChannelManager> m_channels;
    std::unique_ptr<CLogicMdl> m_bus;
    std::mutex m_uiLock;
    QList<CommandMessage> m_ui; // what reached the user interface

    static int UiCallback(const CommandMessage* message, void* user) {
        auto* self = static_cast<LogoutOrderE2E*>(user);
        std::lock_guard<std::mutex> lock(self->m_uiLock);
        self->m_ui.append(*message);
        return 0;
    }
    QList<CommandMessage> TakeUi(int code) {
        std::lock_guard<std::mutex> lock(m_uiLock);
        QList<CommandMessage> taken;
        for (auto it = m_ui.begin(); it != m_ui.end();) {
            if (it->code == code) {
                taken.append(*it);
                it = m_ui.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    CProcessBase* Router() { return m_bus.get(); }
    CProcessBase* Live() { return m_bus->RealPlayMdl(); }
    CProcessBase* Login() { return m_bus->LoginDeviceMdl(); }
    static void Drain(CProcessBase* module) {
        while (module->Step() == 0) {
        }
    }
    // Runs every queue dry, and the logins, logouts and stream starts on the workers, until nothing
    // moves.
    void Settle() {
        QElapsedTimer waited;
        waited.start();
        for (int round = 0; round < 50 || waited.elapsed() < velmotest::ScaledMs(20000); ++round) {
            bool moved = false;
            for (CProcessBase* module : {Router(), Live(), Login()}) {
                while (module->Step() == 0)
                    moved = true;
            }
            QVERIFY(m_bus->LoginDeviceMdl()->AwaitCalls(velmotest::ScaledMs(20000)));
            // The live module's starts, stops and the logouts it passes on after the stops run on its lanes.
            if (m_bus->RealPlayMdl()->OpensUnderWay() != 0 || !m_bus->RealPlayMdl()->AwaitDeviceCalls(0)) {
                QThread::msleep(1);
                continue;
            }
            if (!moved && Router()->QueuedMessages().isEmpty())
                return;
        }
    }
    void Post(int code, int kind, int deviceId, int param7 = 0, int param2 = 0) {
        CommandMessage m;
        m.code = code;
        m.kind = kind;
        m.deviceId = deviceId;
        m.param7 = param7;
        m.param2 = param2;
        m_bus->PostFromUi(m);
    }
    void PostOpen(int deviceId, int channel, int pane) {
        CommandMessage m;
        m.code = CRealPlayMdl::kCodeOpenVideo;
        m.kind = kMessageNotify;
        m.deviceId = deviceId;
        m.param1 = channel;
        m.param2 = 0; // main stream
        m.param3 = 1; // a live pane
        m.param5 = reinterpret_cast<intptr_t>(Window(pane));
        m.param8 = pane;
        m_bus->PostFromUi(m);
    }
    int AddDevice(const std::string& key) {
        DEVICE_INFO d;
        std::snprintf(d.DevName, sizeof d.DevName, "%s", key.c_str());
        std::strncpy(d.Adress, "127.0.0.1", sizeof d.Adress - 1);
        std::strncpy(d.UserName, "admin", sizeof d.UserName - 1);
        std::strncpy(d.PassWord, "admin", sizeof d.PassWord - 1);
        d.Port = m_sim.devicePort(key);
        d.DevFac = kHikvisionFac;
        d.OrgID = 0;
        return DataCenter::GetInstance()->AddDevice(&d);
    }
    DEVICE_INFO Device(int id) {
        DEVICE_INFO copy;
        if (DEVICE_INFO* d = DataCenter::GetInstance()->GetDevice(id)) {
            copy.CopyDeviceInfo(*d);
            DataCenter::ReleaseDevice(d);
        }
        return copy;
    }
    void LogIn(int id) {
        Post(kCodeQueueDevice, kMessageNotify, id);
        Post(kCodeLoginDevice, kMessageRequest, id);
        Settle();
        QVERIFY(WaitUntil([&] { return DataCenter::GetInstance()->GetDeviceStatus(id) == 2; }));
    }
    RealPlaySession* Session(int deviceId, int channel) {
        return m_bus->RealPlayMdl()->FindSession(CRealPlayMdl::SessionKey(deviceId, channel));
    }

private slots:
    void initTestCase() {
        NewPlayer::GetInstance(); // on the GUI thread, as the main window does
        RecordingRenderer::Install();
        QVERIFY(SignInScratchStore(m_user));
        std::string error;
        QVERIFY2(m_sim.start(&error), error.c_str());
        m_registry = std::make_unique<SdkRegistry>(VELMO_DIST_BIN);
        m_registry->LoadAll();
        QVERIFY(m_registry->GetNetSdk(kHikvisionFac));
        m_channels = std::make_unique<DecodeChannelManager>(m_registry.get());
        m_channels->CreateChannels(DecodeChannelManager::kChannels);
        m_bus = std::make_unique<CLogicMdl>(false, m_registry.get(), m_channels.get());
        m_bus->SetUiCallback(&LogoutOrderE2E::UiCallback, this);
    }
    void cleanupTestCase() {
        m_bus.reset();
        m_channels.reset();
        QCoreApplication::sendPostedEvents();
        m_registry.reset();
        RecordingRenderer::Uninstall();
        DataCenter::ReleaseInstance();
        m_sim.stop();
    }

    void aLostDevicesLogoutLeavesTheOtherDevicesStreamsRunning() {
        // B logs in first: with handles handed out lowest first, A's login and stream handles are the
        // ones freed by A's logout and the next ones B's streams would get.
        const int b = AddDevice("hikB");
        const int a = AddDevice("hikA");
        LogIn(b);
        LogIn(a);
        const int loginA = Device(a).LoginHandle;
        QVERIFY(loginA != 0);
        PostOpen(a, 0, 0);
        Settle();
        QVERIFY(Session(a, 0) && Session(a, 0)->StreamHandle() != 0);
        QVERIFY(WaitUntil([&] { return m_sim.command("streams hikA") == "OK 0:main"; }));
        TakeUi(kEventOpenVideo);

        // B's two panes are asked for: the opens wait in the live module's queue.
        PostOpen(b, 0, 1);
        PostOpen(b, 1, 2);
        Drain(Router());

        // A is lost; the user interface answers the loss as it does: the logout, then the offline notice.
        // It stays away meanwhile: the reconnect pass does not log it in again during the test.
        QVERIFY(m_sim.refuseLogins("hikA", true));
        QVERIFY(m_sim.dropAll("hikA"));
        QVERIFY(WaitUntil([&] { return DataCenter::GetInstance()->GetDeviceStatus(a) == 3; }));
        Post(kCodeLogoutDevice, kMessageNotify, a, loginA, kLogoutConnectionLost);
        Post(kCodeDeviceOffline, kMessageNotify, a);
        Drain(Router());
        // The login module takes what reached it at once, before the live module runs its queue.
        Drain(Login());
        QVERIFY(m_bus->LoginDeviceMdl()->AwaitCalls(velmotest::ScaledMs(20000)));
        Settle();

        // A's stream is gone; both of B's run on and deliver.
        QVERIFY(!Session(a, 0) || Session(a, 0)->StreamHandle() == 0);
        RealPlaySession* b0 = Session(b, 0);
        RealPlaySession* b1 = Session(b, 1);
        QVERIFY(b0 && b0->StreamHandle() != 0);
        QVERIFY(b1 && b1->StreamHandle() != 0);
        QCOMPARE(TakeUi(kEventOpenVideo).size(), 2);
        const uint64_t from0 = b0->DataBlocks(), from1 = b1->DataBlocks();
        QVERIFY2(WaitUntil([&] { return b0->DataBlocks() > from0 + 10 && b1->DataBlocks() > from1 + 10; }),
                 qPrintable(QStringLiteral("B's streams stopped delivering (%1, %2 blocks more); the device shows %3")
                                .arg(b0->DataBlocks() - from0)
                                .arg(b1->DataBlocks() - from1)
                                .arg(QString::fromStdString(m_sim.command("streams hikB")))));
        QCOMPARE(QString::fromStdString(m_sim.command("streams hikB")), QStringLiteral("OK 0:main 1:main"));
    }
};

QTEST_MAIN(LogoutOrderE2E)
#include "LogoutOrderE2ETest.moc"
