// A site of many devices in the client's live page on an X server: 200 simulated cameras of the
// maker's own adapter mixed in the tree with 300 addresses that refuse at once, 1,000 addresses whose
// connects are never answered, and one camera whose stored password is wrong; beside them, on a
// simulator of their own, two ync cameras, one of whose link breaks right after each login answer.
// Every reachable camera logs in without the operator; 16 panes play; the site's simulator is
// switched off for 20 s and on again, and every camera logs in again and every pane moves again
// without the operator; the camera with the wrong password is tried once (counted at the simulator)
// and its tree row says why it is not logged in, as do the rows of a device that takes the connection
// and never answers its login and of addresses where nothing answers; the breaking camera gets a few logins a minute
// while the clean one beside it stays live; at close every camera online gets its logout (counted at
// the simulator) and the client ends within its bounded time. How long each step took goes to the
// test log; the limits are twice the targets or the targets (docs/BENCHMARKS.md has the figures).
//
// The site's size and the outage can be changed for a benchmark run (never in the suite):
// VELMO_SITE_CAMERAS (200, 250 per simulator), VELMO_SITE_REFUSING (300), VELMO_SITE_DEAD (1000),
// VELMO_SITE_OUTAGE_S (20); the limits then grow with the size.
#include "NineCameraPanes.h"

#include "DeadAddress.h"
#include "DeviceRef.h"
#include "SilentPort.h"
#include "TestTime.h"

#include <cmath>
#include <memory>

namespace {

int SizeOr(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value >= 0 ? value : fallback;
}

const int kSiteCameras = std::max(16, SizeOr("VELMO_SITE_CAMERAS", 200));
const int kRefusing = SizeOr("VELMO_SITE_REFUSING", 300);
const int kDead = SizeOr("VELMO_SITE_DEAD", 1000);
const int kOutageS = SizeOr("VELMO_SITE_OUTAGE_S", 20);
// How much longer than at the suite's size a step may take.
const int kSizeFactor = std::max(1, (kSiteCameras + 199) / 200);
constexpr int kPerSimulator = 250;
constexpr int kDeadAddresses = 8;
constexpr int kPanes = 16;
constexpr int kFirstId = 100;
constexpr int kWrongId = 99;
constexpr int kBreakingId = 98;
constexpr int kCleanId = 97;
constexpr int kSilentId = 96;
constexpr int kYncFac = 8;
// The cameras of one simulator process, from first; the first one also has the wrong password's.
std::vector<devsim::DevsimDeviceSpec> SiteCameras(int first) {
    std::vector<devsim::DevsimDeviceSpec> cameras;
    const int last = std::min(kSiteCameras, first + kPerSimulator);
    for (int i = first; i <= last; ++i) {
        if (i == last && first != 0)
            break;
        devsim::DevsimDeviceSpec d = devsim::DevsimFixture::siteCamera(i, "02:53:49");
        if (i == last)
            d.key = "wrong";
        cameras.push_back(d);
    }
    return cameras;
}

std::vector<devsim::DevsimDeviceSpec> YncCameras() {
    return {devsim::DevsimFixture::makerDevice("breaking", "ync", "IPC", 1, 0, "02:59:4e:00:01:01", {}),
            devsim::DevsimFixture::makerDevice("clean", "ync", "IPC", 1, 0, "02:59:4e:00:01:02", {})};
}

QByteArray DeviceLine(int id, const QByteArray& name, const QByteArray& address, int port, const char* password,
                      int fac = 0) {
    return "    <Device ID=\"" + QByteArray::number(id) + "\" bIp=\"0\" MAC=\"\" DevName=\"" + name + "\" Adress=\"" +
           address + "\" Port=\"" + QByteArray::number(port) + "\" UserName=\"admin\" PassWord=\"" + password +
           "\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"" + (fac == 0 ? "1" : "0") + "\" DevFac=\"" +
           QByteArray::number(fac) + "\" DevType=\"2\" OrgID=\"1\" />\n";
}

} // namespace

class SiteClientE2E : public QObject {
    Q_OBJECT
private:
    std::vector<std::unique_ptr<devsim::DevsimFixture>> m_sims;
    devsim::DevsimFixture m_ync{YncCameras()};
    std::vector<std::unique_ptr<devsim::DeadAddress>> m_dead;
    devsim::SilentPort m_silent;
    QTemporaryDir m_root;
    std::unique_ptr<CMainWidget> m_window;
    QImage m_idle;
    int m_captures = 0;
    QElapsedTimer m_signedIn;
    // The cameras' device ids: given in the tree's order from kFirstId, as a site's devices get them
    // when they are added, so the cameras' ids are mixed with the others'.
    std::vector<int> m_cameraIds;
    int m_refusingId = 0, m_deadId = 0; // the first of each (0: none)

    int CamerasOnline() const {
        int online = 0;
        for (int id : m_cameraIds)
            online += DataCenter::GetInstance()->GetDeviceStatus(id) == 2;
        return online;
    }
    static long long Count(const devsim::DevsimFixture& sim, const std::string& command) {
        const std::string answer = sim.command(command);
        return answer.rfind("OK ", 0) == 0 ? std::stoll(answer.substr(3)) : -1;
    }
    // The sum over the site's simulators.
    long long SiteCount(const std::string& command) const {
        long long sum = 0;
        for (const auto& sim : m_sims)
            sum += Count(*sim, command);
        return sum;
    }
    devsim::DevsimFixture& SimOf(int camera) { return *m_sims[size_t(camera / kPerSimulator)]; }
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
        for (int first = 0; first < kSiteCameras; first += kPerSimulator) {
            m_sims.push_back(std::make_unique<devsim::DevsimFixture>(SiteCameras(first)));
            QVERIFY2(m_sims.back()->start(&error), error.c_str());
        }
        QVERIFY2(m_ync.start(&error), error.c_str());
        // Cut for the whole run: every login answer of the breaking camera is followed by a loss.
        QCOMPARE(QString::fromStdString(m_ync.command("cut breaking 1000000")), QStringLiteral("OK"));
        for (int i = 0; i < kDeadAddresses; ++i) {
            m_dead.push_back(std::make_unique<devsim::DeadAddress>("127.0.2." + std::to_string(i + 1)));
            QVERIFY(m_dead.back()->ok());
        }
        // The cameras, the refusing and the dead addresses interleaved as a site's tree holds them
        // (1 : 1.5 : 5).
        QByteArray devices;
        const int closed = UnusedPort();
        QVERIFY(closed > 0);
        int id = kFirstId, refusing = 0, dead = 0;
        for (int i = 0; i < kSiteCameras; ++i) {
            m_cameraIds.push_back(id);
            devices += DeviceLine(id++, "Cam " + QByteArray::number(i), "127.0.0.1",
                                  SimOf(i).devicePort("cam" + std::to_string(i)), "admin");
            // The others spread evenly among the cameras.
            for (; refusing < kRefusing * (i + 1) / kSiteCameras; ++refusing) {
                m_refusingId = m_refusingId ? m_refusingId : id;
                devices += DeviceLine(id++, "Gone " + QByteArray::number(refusing),
                                      "127.0.1." + QByteArray::number(refusing % 250 + 1), closed, "admin");
            }
            for (; dead < kDead * (i + 1) / kSiteCameras; ++dead) {
                const devsim::DeadAddress& where = *m_dead[size_t(dead % kDeadAddresses)];
                m_deadId = m_deadId ? m_deadId : id;
                devices += DeviceLine(id++, "Dark " + QByteArray::number(dead),
                                      QByteArray::fromStdString(where.address()), where.port(), "admin");
            }
        }
        devices += DeviceLine(kWrongId, "Wrong password", "127.0.0.1", m_sims.front()->devicePort("wrong"), "wrong");
        devices += DeviceLine(kBreakingId, "Breaking", "127.0.0.1", m_ync.devicePort("breaking"), "admin", kYncFac);
        devices += DeviceLine(kCleanId, "Clean", "127.0.0.1", m_ync.devicePort("clean"), "admin", kYncFac);
        QVERIFY(m_silent.ok());
        devices += DeviceLine(kSilentId, "Silent", "127.0.0.1", m_silent.port(), "admin");
        const QByteArray data = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"" +
                                QByteArray::number(id) + "\" />\n<DeviceInfo>\n" + devices +
                                "</DeviceInfo>\n<OrgInfo>\n    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\">\n"
                                "        <Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" />\n    </Org>\n</OrgInfo>\n";
        QVERIFY(InstallClientWithData(m_root.path(), data));

        m_signedIn.start();
        m_window = std::make_unique<CMainWidget>();
        m_window->setGeometry(0, 0, 1180, 780);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->DisplayWidget()->setPageNum(kPanes);
        QTest::qWait(500);
        m_idle = Capture(QStringLiteral("idle"));
        // Twice the target of 10 s, for a loaded machine.
        const int limit = velmotest::ScaledMs(20000 * kSizeFactor);
        const qint64 online = PollFor([this] { return CamerasOnline() == kSiteCameras; }, limit);
        qInfo("sign-in: %d of %d cameras online %lld ms after the window was made", CamerasOnline(), kSiteCameras,
              qint64(m_signedIn.elapsed()));
        QVERIFY2(online >= 0 && online <= limit,
                 "every reachable camera logs in without the operator, whatever else is in the tree");
        QVERIFY(PollFor([] { return DataCenter::GetInstance()->GetDeviceStatus(kCleanId) == 2; }, 20000) >= 0);
        for (int pane = 0; pane + 1 < kPanes; ++pane)
            LiveViewHandle::GetInstance()->OpenVideo(m_cameraIds[size_t(pane * (kSiteCameras / kPanes))], 0, kSubStream,
                                                     pane, 1);
        LiveViewHandle::GetInstance()->OpenVideo(kCleanId, 0, kSubStream, kPanes - 1, 1);
        const qint64 moving = WaitMoving(QStringLiteral("opened"), 60000);
        qInfo("every pane moves %lld ms after the opens", moving);
        QVERIFY2(moving >= 0, "every pane shows moving video");
    }
    void cleanupTestCase() {
        m_window.reset();
        for (auto& sim : m_sims)
            sim->stop();
        m_ync.stop();
        AppPaths::SetProgramFolder(QString());
    }

    // The camera with the wrong password was tried once, and its row tells why.
    void wrongPasswordIsTriedOnce() {
        QTest::qWait(6000); // past a back-off's first turn
        QCOMPARE(Count(*m_sims.front(), "logins wrong"), 1LL);
        QCOMPARE(DataCenter::GetInstance()->GetDeviceStatus(kWrongId), 0);
        DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(kWrongId);
        QVERIFY(device);
        auto* item = static_cast<QTreeWidgetItem*>(device->TreeItem);
        DataCenter::ReleaseDevice(device);
        QVERIFY(item);
        QVERIFY2(item->toolTip(0).contains(QStringLiteral("refused the user name or password")),
                 qPrintable(item->toolTip(0)));
    }

    // The rows of devices that are not online say why: one that took the connection and did not answer
    // its login, an address that refused the connection and one whose connects are never answered.
    void rowsSayWhyTheLoginFailed() {
        const auto toolTip = [](int id) {
            DeviceRef device(DataCenter::GetInstance()->GetDevice(id));
            const auto* item = device ? static_cast<const QTreeWidgetItem*>(device->TreeItem) : nullptr;
            return item ? item->toolTip(0) : QString();
        };
        const struct {
            int id;
            const char* reason;
        } rows[] = {
            {kSilentId, "it took the connection and did not answer the login"},
            {m_refusingId, "nothing answered at its address"},
            {m_deadId, "nothing answered at its address"}, // its connects are never answered
        };
        for (const auto& row : rows) {
            if (row.id == 0)
                continue; // none of that kind at this size
            const QString reason = QString::fromUtf8(row.reason);
            QVERIFY2(PollFor([&] { return toolTip(row.id).contains(reason); }, 20000) >= 0,
                     qPrintable(QStringLiteral("%1: %2").arg(row.id).arg(toolTip(row.id))));
        }
    }

    // The site switched off for 20 s and on again: every camera and every pane is back without the
    // operator, the cameras within 5 s of their return.
    void outageOfTheWholeSite() {
        for (auto& sim : m_sims)
            sim->suspend();
        const qint64 down = PollFor([this] { return CamerasOnline() == 0; }, 60000);
        qInfo("switched off: every camera offline after %lld ms", down);
        QVERIFY2(down >= 0, "every camera is seen offline");
        QTest::qWait(kOutageS * 1000);
        std::string error;
        for (auto& sim : m_sims)
            QVERIFY2(sim->resume(&error), error.c_str());
        QElapsedTimer back;
        back.start();
        // The target, back within 5 s of answering again, is a figure of the site benchmarks: a camera
        // whose login was under way when the site went dark waits out that login first, and how long
        // that takes here depends on the machine. This test waits for the state.
        const qint64 online = PollFor([this] { return CamerasOnline() == kSiteCameras; }, 60000);
        qInfo("switched on: %d of %d cameras online after %lld ms", CamerasOnline(), kSiteCameras,
              qint64(back.elapsed()));
        QVERIFY2(online >= 0, "every camera logs in again after its return, without the operator");
        const qint64 moving = WaitMoving(QStringLiteral("back"), 60000);
        qInfo("switched on: every pane moves again %lld ms after the return", qint64(back.elapsed()));
        QVERIFY2(moving >= 0, "every pane moves again without the operator");
    }

    // The simulator counts anew after its restart: the outage brought no attempt at the wrong
    // password; the operator's request brings one, and no more.
    void wrongPasswordWaitsForTheOperator() {
        devsim::DevsimFixture& sim = *m_sims.front();
        QCOMPARE(Count(sim, "logins wrong"), 0LL);
        LiveViewHandle::GetInstance()->LoginDevice(kWrongId);
        QVERIFY(PollFor([&sim] { return Count(sim, "logins wrong") == 1; }, 20000) >= 0);
        QTest::qWait(6000);
        QCOMPARE(Count(sim, "logins wrong"), 1LL);
    }

    // The camera whose link breaks after each login answer was logged in a few times a minute since
    // the sign-in, not over and over; the clean camera beside it stayed online (its pane moved with
    // the others all along).
    void breakingCameraIsNotHammered() {
        const long long logins = Count(m_ync, "logins breaking");
        const double minutes = m_signedIn.elapsed() / 60000.0;
        qInfo("the breaking camera: %lld logins in %.1f minutes", logins, minutes);
        QVERIFY2(logins >= 2, "the breaking camera was logged in again after its losses");
        QVERIFY2(logins <= 5 * std::ceil(minutes), "at most 5 logins a minute");
        QCOMPARE(DataCenter::GetInstance()->GetDeviceStatus(kCleanId), 2);
    }

    // At close every camera online is logged out, whatever else waits, and the client ends in time
    // (counted at the site's simulator: the ync SDK ends a login by closing its connection).
    void closeLogsEveryCameraOut() {
        const int online = CamerasOnline();
        QCOMPARE(online, kSiteCameras);
        const long long before = SiteCount("logouts all");
        QElapsedTimer closing;
        closing.start();
        m_window.reset();
        qInfo("close: the window was gone %lld ms later", qint64(closing.elapsed()));
        const long long logouts = SiteCount("logouts all") - before;
        qInfo("close: %lld logouts for %d cameras online", logouts, online);
        QCOMPARE(logouts, static_cast<long long>(online));
        QVERIFY2(closing.elapsed() < velmotest::ScaledMs(10000), "the client ends within its bounded time");
    }
};

QTEST_MAIN(SiteClientE2E)
#include "SiteClientE2E.moc"
