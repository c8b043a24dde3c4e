// Lost devices in the live page of the client on an X server: the installation's demo data.xml, the
// installation's SDK folder (the maker's own adapter and the six vendor adapters with their stand-ins,
// the play library) and the simulated demo devices. One camera of each of the nine camera devices plays
// in a 9-pane layout. When the simulator is switched off (for 15 s, and for 60 s), every pane leaves its
// last live picture for the offline text and every device's tree icon turns offline; when it is switched
// on again, every pane shows moving video again, with the stream type it had, without the operator. The same for a
// dropped connection (logins refused until the test lets them in again) and for a device that goes silent and comes
// back, one device of each vendor adapter. Live streams whose media connections every device closes show the offline
// text within 2 s and come back. The waits poll with generous limits; how long each took goes to the test
// log. Captures stay in captures/ of the test's folder.
#include "AppPaths.h"
#include "CDeviceTreeWidget.h"
#include "CDisplayWidget.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "CMyFilterTreeView.h"
#include "CPlayWndInfo.h"
#include "CRTMonitorOption.h"
#include "CVideoPane.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "DeviceTreeFixture.h"
#include "DevsimFixture.h"
#include "LiveViewHandle.h"
#include "RuntimeState.h"
#include "ScreenSamples.h"
#include "tests/DemoInstallation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// One camera of a demo device: the simulator's key, the data.xml id and port, the channel it plays.
struct Camera {
    const char* key;
    const char* shippedPort;
    int deviceId;
    const char* maker; // "native" for the maker's own devices
};

const Camera kCameras[] = {
    {"dvr", "37001", 2, "native"},       {"ipc", "37002", 3, "native"},     {"nvr", "37003", 4, "native"},
    {"hiknvr", "37004", 5, "hikvision"}, {"gtcam", "37005", 6, "gtnet"},    {"dhdvr", "37006", 7, "dahua"},
    {"tekcam", "37007", 8, "teksdk"},    {"jvcam", "37008", 9, "jovision"}, {"yncam", "37009", 10, "ync"},
};
constexpr int kCameraCount = int(sizeof kCameras / sizeof kCameras[0]);
constexpr int kChannel = 0;
constexpr int kSubStream = 2; // every pane plays the sub stream, which a reopen must keep
constexpr int kOnline = 2;

devsim::DevsimDeviceSpec Named(devsim::DevsimDeviceSpec d, const char* name, int alarmInputs, int alarmOutputs) {
    d.name = name;
    d.alarmInputs = alarmInputs;
    d.alarmOutputs = alarmOutputs;
    return d;
}

// The simulated devices as outside/devsim/demo-devices.ini has them.
std::vector<devsim::DevsimDeviceSpec> DemoCameraDevices() {
    using devsim::DevsimFixture;
    std::vector<devsim::DevsimDeviceSpec> devices = DemoNativeDevices();
    devices.push_back(Named(DevsimFixture::makerDevice("hiknvr", "hikvision", "NVR", 8, 8, "02:48:4b:00:00:04",
                                                       {"TypeCode=96", "FirstIp=33"}),
                            "Demo Hikvision NVR", 4, 1));
    devices.push_back(Named(DevsimFixture::makerDevice("gtcam", "gtnet", "IPC", 1, 0, "02:47:54:00:00:05", {"Disks=1"}),
                            "Demo gtnet Camera", 2, 1));
    devices.push_back(Named(DevsimFixture::makerDevice("dhdvr", "dahua", "DVR", 4, 0, "3c:ef:8c:00:00:06",
                                                       {"TalkChannels=1", "TypeCode=0"}),
                            "Demo Dahua DVR", 4, 1));
    devices.push_back(Named(DevsimFixture::makerDevice("tekcam", "teksdk", "IPC", 1, 0, "02:54:4b:00:00:07", {}),
                            "Demo teksdk Camera", 1, 1));
    devices.push_back(
        Named(DevsimFixture::makerDevice("jvcam", "jovision", "IPC", 1, 0, "02:4a:56:00:00:08", {"TypeCode=3"}),
              "Demo Jovision Camera", 0, 0));
    devices.push_back(Named(DevsimFixture::makerDevice("yncam", "ync", "IPC", 1, 0, "02:59:4e:00:00:09", {}),
                            "Demo ync Camera", 0, 0));
    return devices;
}

// A loopback port nobody listens on at the moment.
int UnusedPort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

template <class Read> auto ReadPane(int pane, Read read) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    return read(state->GetPreviewWndInfo(pane));
}

// Polls done every 200 ms until it holds or limitMs passed; the time it took, -1 when it never held.
qint64 PollFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
        if (done())
            return clock.elapsed();
        QTest::qWait(200);
    }
    return done() ? clock.elapsed() : -1;
}

} // namespace

class LossClientE2E : public QObject {
    Q_OBJECT
private:
    devsim::DevsimFixture m_sim{DemoCameraDevices()};
    QTemporaryDir m_root;
    std::unique_ptr<CMainWidget> m_window;
    QImage m_idle;
    int m_captures = 0;

    QWidget* Surface(int pane) const { return static_cast<QWidget*>(m_window->LiveGrid()->GetHWND(pane)); }
    // The surface's message text, read through its property: the surface class stays inside its library.
    QString Message(int pane) const { return Surface(pane)->property("message").toString(); }
    QImage Capture(const QString& name) {
        QCoreApplication::processEvents();
        const QImage screen =
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        QDir().mkpath(QStringLiteral(VELMO_CAPTURE_DIR));
        screen.save(
            QStringLiteral(VELMO_CAPTURE_DIR "/%1-%2.png").arg(++m_captures, 3, 10, QLatin1Char('0')).arg(name));
        return screen;
    }
    static QString Name(int pane) { return QString::fromLatin1(kCameras[pane].key); }
    static bool SingleChannel(int deviceId) {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
        return device && (device->DevType == 2 || device->DevType == 3);
    }
    // The device's own tree icon shows offline.
    static bool TreeIconOffline(int deviceId) {
        return HasTreeIcon(LiveTreeItem(deviceId), SingleChannel(deviceId) ? 3 : 1, 1);
    }
    // The pane plays its channel with moving video: it differs from the idle grid and two captures a
    // moment apart differ.
    bool Moving(int pane, const QImage& earlier, const QImage& now) const {
        return ReadPane(pane, [](CPlayWndInfo* r) { return r->m_nMode == 1 && r->m_bAwaitReconnect == 0; }) &&
               ScreenSamples::ShowsVideo(now, m_idle, Surface(pane)) &&
               ScreenSamples::Moved(earlier, now, Surface(pane)) && Message(pane).isEmpty();
    }
    // Waits until every pane of the list shows moving video; the time it took or -1.
    qint64 WaitMoving(const QList<int>& panes, const QString& name, int limitMs) {
        QImage earlier = Capture(name + QStringLiteral("-first"));
        QSet<int> moving;
        const qint64 took = PollFor(
            [&] {
                QTest::qWait(500);
                const QImage now = Capture(name);
                for (int pane : panes)
                    if (Moving(pane, earlier, now))
                        moving.insert(pane);
                    else
                        moving.remove(pane);
                earlier = now;
                return moving.size() == panes.size();
            },
            limitMs);
        for (int pane : panes)
            if (!moving.contains(pane))
                qWarning("%s: pane %d (%s) does not show moving video", qPrintable(name), pane, qPrintable(Name(pane)));
        return took;
    }
    // The pane left its last live picture for the offline text, keeps its channel for the reconnect
    // pass, and its device's tree icon is offline.
    bool Offline(int pane, const QImage& live, const QImage& now) const {
        const int deviceId = kCameras[pane].deviceId;
        const QVector<QRgb> before = ScreenSamples::Samples(live, Surface(pane));
        return ReadPane(pane, [&](CPlayWndInfo* r) { return r->IsChannel(deviceId, kChannel); }) &&
               ScreenSamples::Differing(before, ScreenSamples::Samples(now, Surface(pane))) > before.size() / 2 &&
               Message(pane) == LiveViewHandle::OfflineText(deviceId, kChannel) && TreeIconOffline(deviceId);
    }
    qint64 WaitOffline(const QList<int>& panes, const QImage& live, const QString& name, int limitMs) {
        QSet<int> offline;
        const qint64 took = PollFor(
            [&] {
                const QImage now = Capture(name);
                for (int pane : panes)
                    if (Offline(pane, live, now))
                        offline.insert(pane);
                    else
                        offline.remove(pane);
                return offline.size() == panes.size();
            },
            limitMs);
        const QImage now = Capture(name + QStringLiteral("-last"));
        for (int pane : panes) {
            if (offline.contains(pane))
                continue;
            const int deviceId = kCameras[pane].deviceId;
            const QVector<QRgb> before = ScreenSamples::Samples(live, Surface(pane));
            qWarning(
                "%s: pane %d (%s) does not show its device offline: keeps its channel %d, picture changed %d, "
                "offline text %d, tree icon offline %d",
                qPrintable(name), pane, qPrintable(Name(pane)),
                int(ReadPane(pane, [&](CPlayWndInfo* r) { return r->IsChannel(deviceId, kChannel); })),
                int(ScreenSamples::Differing(before, ScreenSamples::Samples(now, Surface(pane))) > before.size() / 2),
                int(Message(pane) == LiveViewHandle::OfflineText(deviceId, kChannel)), int(TreeIconOffline(deviceId)));
        }
        return took;
    }
    // The reopened panes kept the stream type they had.
    void VerifyStreamTypes(const QList<int>& panes) {
        for (int pane : panes) {
            QCOMPARE(ReadPane(pane, [](CPlayWndInfo* r) { return r->m_nStreamType; }), kSubStream);
            ChannelPlayState state;
            QVERIFY(DataCenter::GetInstance()->GetChannelPlayState(
                QByteArray::number(kCameras[pane].deviceId) + ":" + QByteArray::number(kChannel), &state));
            QCOMPARE(state.streamType, kSubStream);
        }
    }
    static QList<int> Panes(bool vendorsOnly) {
        QList<int> panes;
        for (int i = 0; i < kCameraCount; ++i)
            if (!vendorsOnly || qstrcmp(kCameras[i].maker, "native") != 0)
                panes << i;
        return panes;
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        std::string error;
        QVERIFY2(m_sim.start(&error), error.c_str());
        std::vector<std::pair<QByteArray, int>> ports;
        for (const Camera& camera : kCameras)
            ports.emplace_back(camera.shippedPort, m_sim.devicePort(camera.key));
        ports.emplace_back("37011", UnusedPort()); // the decoder plays no part here
        QVERIFY(InstallDemoClient(m_root.path(), ports));
        m_window = std::make_unique<CMainWidget>();
        m_window->setGeometry(0, 0, 1180, 780);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->DisplayWidget()->setPageNum(9);
        QTest::qWait(500);
        m_idle = Capture(QStringLiteral("idle"));
        DataCenter* store = DataCenter::GetInstance();
        const qint64 online = PollFor(
            [store] {
                for (const Camera& camera : kCameras)
                    if (store->GetDeviceStatus(camera.deviceId) != kOnline)
                        return false;
                return true;
            },
            90000);
        for (const Camera& camera : kCameras)
            if (store->GetDeviceStatus(camera.deviceId) != kOnline)
                qWarning("%s is not online", camera.key);
        QVERIFY2(online >= 0, "every camera device logs in");
        // The captures show the devices' tree icons.
        m_window->MonitorOption()->DeviceTree()->View()->expandAll();
        for (int pane = 0; pane < kCameraCount; ++pane)
            LiveViewHandle::GetInstance()->OpenVideo(kCameras[pane].deviceId, kChannel, kSubStream, pane, 1);
        const qint64 took = WaitMoving(Panes(false), QStringLiteral("opened"), 60000);
        qInfo("every pane moves %lld ms after the opens", took);
        QVERIFY2(took >= 0, "every pane shows moving video");
    }
    // Every scenario starts from nine panes of moving video.
    void init() {
        const qint64 took = WaitMoving(Panes(false), QStringLiteral("start"), 180000);
        QVERIFY2(took >= 0, "every pane shows moving video");
    }
    // A scenario that failed halfway leaves the simulator on and every device let in and talking.
    void cleanup() {
        if (!m_sim.running()) {
            std::string error;
            QVERIFY2(m_sim.resume(&error), error.c_str());
        }
        for (const Camera& camera : kCameras) {
            m_sim.refuseLogins(camera.key, false);
            m_sim.comeBack(camera.key);
        }
    }
    void cleanupTestCase() {
        m_window.reset();
        m_sim.stop();
        AppPaths::SetProgramFolder(QString());
    }

    // The simulator off for a while, then on again.
    void simulatorSwitchedOffAndOn_data() {
        QTest::addColumn<int>("offMs");
        QTest::newRow("15 s") << 15000;
        QTest::newRow("60 s") << 60000;
    }
    void simulatorSwitchedOffAndOn() {
        QFETCH(int, offMs);
        const QList<int> panes = Panes(false);
        const QImage live = Capture(QStringLiteral("off-live"));
        QElapsedTimer down;
        down.start();
        m_sim.suspend();
        const qint64 offline = WaitOffline(panes, live, QStringLiteral("off"), 60000);
        qInfo("simulator off: every pane offline after %lld ms", offline);
        QVERIFY2(offline >= 0, "every pane shows its device offline");
        if (down.elapsed() < offMs)
            QTest::qWait(int(offMs - down.elapsed()));
        std::string error;
        QVERIFY2(m_sim.resume(&error), error.c_str());
        // A device that failed three logins is tried again only every fifth turn of the reconnect queue.
        const qint64 back = WaitMoving(panes, QStringLiteral("on"), 180000);
        qInfo("simulator on: every pane moves again after %lld ms", back);
        QVERIFY2(back >= 0, "every pane moves again without the operator");
        VerifyStreamTypes(panes);
    }

    // One device of each vendor adapter drops every connection and refuses logins until let in.
    void droppedConnections() {
        const QList<int> panes = Panes(true);
        const QImage live = Capture(QStringLiteral("drop-live"));
        for (int pane : panes) {
            QVERIFY(m_sim.refuseLogins(kCameras[pane].key, true));
            QVERIFY(m_sim.dropAll(kCameras[pane].key));
        }
        const qint64 offline = WaitOffline(panes, live, QStringLiteral("drop"), 60000);
        qInfo("dropped: every pane offline after %lld ms", offline);
        QVERIFY2(offline >= 0, "every pane shows its device offline");
        for (int pane : panes)
            QVERIFY(m_sim.refuseLogins(kCameras[pane].key, false));
        const qint64 back = WaitMoving(panes, QStringLiteral("drop-back"), 120000);
        qInfo("logins let in: every pane moves again after %lld ms", back);
        QVERIFY2(back >= 0, "every pane moves again without the operator");
        VerifyStreamTypes(panes);
    }

    // Every device closes the connections of its live streams while its login stays: each pane says its
    // channel is offline within 2 s rather than keep the last picture as if live, and moves again without
    // the operator.
    void brokenStreams() {
        const QList<int> panes = Panes(false);
        QElapsedTimer clock;
        clock.start();
        for (const Camera& camera : kCameras)
            QCOMPARE(m_sim.command(std::string("dropmedia ") + camera.key), std::string("OK"));
        QMap<int, qint64> told;
        while (told.size() < panes.size() && clock.elapsed() < 10000) {
            QTest::qWait(20);
            for (int pane : panes)
                if (!told.contains(pane) &&
                    Message(pane) == LiveViewHandle::OfflineText(kCameras[pane].deviceId, kChannel))
                    told.insert(pane, clock.elapsed());
        }
        for (int pane : panes) {
            qInfo("media dropped: pane %d (%s) offline after %lld ms", pane, qPrintable(Name(pane)),
                  told.value(pane, -1));
            QVERIFY2(told.contains(pane) && told.value(pane) <= 2000, qPrintable(Name(pane)));
        }
        const qint64 back = WaitMoving(panes, QStringLiteral("broken-back"), 60000);
        qInfo("media dropped: every pane moves again after %lld ms", back);
        QVERIFY2(back >= 0, "every pane moves again without the operator");
        VerifyStreamTypes(panes);
    }

    // One device of each vendor adapter goes silent (connections open, nothing sent) and comes back.
    void silentDevices() {
        const QList<int> panes = Panes(true);
        const QImage live = Capture(QStringLiteral("silent-live"));
        for (int pane : panes)
            QVERIFY(m_sim.goSilent(kCameras[pane].key));
        const qint64 offline = WaitOffline(panes, live, QStringLiteral("silent"), 60000);
        qInfo("silent: every pane offline after %lld ms", offline);
        for (int pane : panes)
            QVERIFY(m_sim.comeBack(kCameras[pane].key));
        QVERIFY2(offline >= 0, "every pane shows its device offline");
        const qint64 back = WaitMoving(panes, QStringLiteral("silent-back"), 120000);
        qInfo("back: every pane moves again after %lld ms", back);
        QVERIFY2(back >= 0, "every pane moves again without the operator");
        VerifyStreamTypes(panes);
    }
};

QTEST_MAIN(LossClientE2E)
#include "LossClientE2E.moc"
