// A site of many devices in the client's live page on an X server: 200 simulated cameras of the
// maker's own adapter mixed in the tree with 300 addresses that refuse at once, and one camera whose
// stored password is wrong. Every reachable camera logs in without the operator; 16 panes play; the
// simulator is switched off for 20 s and on again, and every camera logs in again and every pane
// moves again without the operator; the camera with the wrong password is tried once (counted at the
// simulator) and its tree row says why it is not logged in. How long each step took goes to the test
// log; the limits are generous (docs/BENCHMARKS.md has the figures).
#include "NineCameraPanes.h"

#include <memory>

namespace {

constexpr int kSiteCameras = 200;
constexpr int kRefusing = 300;
constexpr int kPanes = 16;
constexpr int kFirstId = 100;
constexpr int kWrongId = 99;
// The device ids: the cameras from kFirstId, the refusing addresses after them.
int CameraId(int i) {
    return kFirstId + i;
}

std::vector<devsim::DevsimDeviceSpec> SiteCameras() {
    std::vector<devsim::DevsimDeviceSpec> cameras;
    for (int i = 0; i <= kSiteCameras; ++i) {
        devsim::DevsimDeviceSpec d;
        d.key = i < kSiteCameras ? "cam" + std::to_string(i) : "wrong";
        d.kind = "IPC";
        d.channels = 1;
        d.alarmInputs = 1;
        d.mac = "02:53:49:00:" + QByteArray::number(i / 256 + 16, 16).toStdString() + ":" +
                QByteArray::number(i % 256 + 256, 16).right(2).toStdString();
        cameras.push_back(d);
    }
    return cameras;
}

QByteArray DeviceLine(int id, const QByteArray& name, const QByteArray& address, int port, const char* password) {
    return "    <Device ID=\"" + QByteArray::number(id) + "\" bIp=\"0\" MAC=\"\" DevName=\"" + name + "\" Adress=\"" +
           address + "\" Port=\"" + QByteArray::number(port) + "\" UserName=\"admin\" PassWord=\"" + password +
           "\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"1\" DevFac=\"0\" DevType=\"2\" OrgID=\"1\" />\n";
}

} // namespace

class SiteClientE2E : public QObject {
    Q_OBJECT
private:
    devsim::DevsimFixture m_sim{SiteCameras()};
    QTemporaryDir m_root;
    std::unique_ptr<CMainWidget> m_window;
    QImage m_idle;
    int m_captures = 0;

    int CamerasOnline() const {
        int online = 0;
        for (int i = 0; i < kSiteCameras; ++i)
            online += DataCenter::GetInstance()->GetDeviceStatus(CameraId(i)) == 2;
        return online;
    }
    int LoginsOfWrong() const {
        const std::string answer = m_sim.command("logins wrong");
        return answer.rfind("OK ", 0) == 0 ? std::stoi(answer.substr(3)) : -1;
    }
    QWidget* Surface(int pane) const { return static_cast<QWidget*>(m_window->LiveGrid()->GetHWND(pane)); }
    QImage Capture(const QString& name) { return CaptureScreen(name, &m_captures); }
    bool Moving(int pane, const QImage& earlier, const QImage& now) const {
        RuntimeState* state = RuntimeState::GetInstance();
        bool playing;
        {
            auto lock = state->LockPlayWnds();
            const CPlayWndInfo* record = state->GetPreviewWndInfo(pane);
            playing = record && record->m_nMode == 1 && record->m_bAwaitReconnect == 0;
        }
        return playing && ScreenSamples::ShowsVideo(now, m_idle, Surface(pane)) &&
               ScreenSamples::Moved(earlier, now, Surface(pane));
    }
    qint64 WaitMoving(const QString& name, int limitMs) {
        QImage earlier = Capture(name + QStringLiteral("-first"));
        QSet<int> moving;
        return PollFor(
            [&] {
                QTest::qWait(500);
                const QImage now = Capture(name);
                for (int pane = 0; pane < kPanes; ++pane)
                    if (Moving(pane, earlier, now))
                        moving.insert(pane);
                    else
                        moving.remove(pane);
                earlier = now;
                return moving.size() == kPanes;
            },
            limitMs);
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        std::string error;
        QVERIFY2(m_sim.start(&error), error.c_str());
        // The cameras and the refusing addresses interleaved as a site's tree holds them (1 : 1.5).
        QByteArray devices;
        const int closed = UnusedPort();
        QVERIFY(closed > 0);
        int refusing = 0;
        for (int i = 0; i < kSiteCameras; ++i) {
            devices += DeviceLine(CameraId(i), "Cam " + QByteArray::number(i), "127.0.0.1",
                                  m_sim.devicePort("cam" + std::to_string(i)), "admin");
            for (int r = 0; r < 3 && refusing < kRefusing && (i % 2 == 0 || r < 1); ++r, ++refusing)
                devices += DeviceLine(kFirstId + kSiteCameras + refusing, "Gone " + QByteArray::number(refusing),
                                      "127.0.1." + QByteArray::number(refusing % 250 + 1), closed, "admin");
        }
        devices += DeviceLine(kWrongId, "Wrong password", "127.0.0.1", m_sim.devicePort("wrong"), "wrong");
        const QByteArray data = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"" +
                                QByteArray::number(kFirstId + kSiteCameras + kRefusing) + "\" />\n<DeviceInfo>\n" +
                                devices +
                                "</DeviceInfo>\n<OrgInfo>\n    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\">\n"
                                "        <Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" />\n    </Org>\n</OrgInfo>\n";
        QVERIFY(InstallClientWithData(m_root.path(), data));

        QElapsedTimer signIn;
        signIn.start();
        m_window = std::make_unique<CMainWidget>();
        m_window->setGeometry(0, 0, 1180, 780);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->DisplayWidget()->setPageNum(kPanes);
        QTest::qWait(500);
        m_idle = Capture(QStringLiteral("idle"));
        const qint64 online = PollFor([this] { return CamerasOnline() == kSiteCameras; }, 120000);
        qInfo("sign-in: %d of %d cameras online after %lld ms (%lld ms after the window was made)", CamerasOnline(),
              kSiteCameras, qint64(signIn.elapsed()), online);
        QVERIFY2(online >= 0, "every reachable camera logs in without the operator");
        for (int pane = 0; pane < kPanes; ++pane)
            LiveViewHandle::GetInstance()->OpenVideo(CameraId(pane * (kSiteCameras / kPanes)), 0, kSubStream, pane, 1);
        const qint64 moving = WaitMoving(QStringLiteral("opened"), 60000);
        qInfo("every pane moves %lld ms after the opens", moving);
        QVERIFY2(moving >= 0, "every pane shows moving video");
    }
    void cleanupTestCase() {
        m_window.reset();
        m_sim.stop();
        AppPaths::SetProgramFolder(QString());
    }

    // The camera with the wrong password was tried once, and its row tells why.
    void wrongPasswordIsTriedOnce() {
        QTest::qWait(6000); // past a back-off's first turn
        QCOMPARE(LoginsOfWrong(), 1);
        QCOMPARE(DataCenter::GetInstance()->GetDeviceStatus(kWrongId), 0);
        DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(kWrongId);
        QVERIFY(device);
        auto* item = static_cast<QTreeWidgetItem*>(device->TreeItem);
        DataCenter::ReleaseDevice(device);
        QVERIFY(item);
        QVERIFY2(item->toolTip(0).contains(QStringLiteral("refused the user name or password")),
                 qPrintable(item->toolTip(0)));
    }

    // The site switched off for 20 s and on again: every camera and every pane is back without the
    // operator.
    void outageOfTheWholeSite() {
        m_sim.suspend();
        const qint64 down = PollFor([this] { return CamerasOnline() == 0; }, 60000);
        qInfo("switched off: every camera offline after %lld ms", down);
        QVERIFY2(down >= 0, "every camera is seen offline");
        QTest::qWait(20000);
        std::string error;
        QVERIFY2(m_sim.resume(&error), error.c_str());
        QElapsedTimer back;
        back.start();
        // Twice the target of 30 s, for a loaded machine.
        const qint64 online = PollFor([this] { return CamerasOnline() == kSiteCameras; }, 60000);
        qInfo("switched on: %d of %d cameras online after %lld ms", CamerasOnline(), kSiteCameras, online);
        QVERIFY2(online >= 0, "every camera logs in again without the operator");
        const qint64 moving = WaitMoving(QStringLiteral("back"), 60000);
        qInfo("switched on: every pane moves again %lld ms after the return", qint64(back.elapsed()));
        QVERIFY2(moving >= 0, "every pane moves again without the operator");
    }

    // The simulator counts anew after its restart: the outage brought no attempt at the wrong
    // password; the operator's request brings one, and no more.
    void wrongPasswordWaitsForTheOperator() {
        QCOMPARE(LoginsOfWrong(), 0);
        LiveViewHandle::GetInstance()->LoginDevice(kWrongId);
        QVERIFY(PollFor([this] { return LoginsOfWrong() == 1; }, 20000) >= 0);
        QTest::qWait(6000);
        QCOMPARE(LoginsOfWrong(), 1);
    }
};

QTEST_MAIN(SiteClientE2E)
#include "SiteClientE2E.moc"
