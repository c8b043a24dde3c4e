// A live pane whose pictures come late says so on the picture, on an X server with the whole client
// against the simulator: a camera of each of the nine demo camera devices (seven makers) plays its sub
// stream (about 1.2 Mbit/s of moving detail) in a 9-pane layout, four of them each behind a link of the
// test tree's fault proxy, the others straight from the simulator. The four are a device of the maker's
// own (whose key frames carry the device's clock) and the teksdk, Jovision and ync cameras (whose SDKs
// stamp key frames as they arrive, so that only the rate the frames come at tells). On clean links no
// pane says "delayed"; with each of the four links slowed to 50 KB/s, their panes say it in the strip
// over their moving pictures, leaving the clock the simulator burns into the pictures' bottom right
// readable, while the direct ones never do; with the links clean again the word goes within seconds.
// Slowed again, then the four devices lost and back over clean links: the reopened panes start clear.
// Captures stay in captures/ of the test's folder.
#include "FaultProxy.h"
#include "NineCameraPanes.h"

#include "CInitLanguage.h"

#include <QLabel>
#include <QtTest>

#include <memory>

namespace {

constexpr int kSlowedBitrate = 1200; // kbit/s of each sub stream: three times what a slowed link carries
constexpr int kCleanHoldMs = 10000;  // longer than the few seconds a stream may lag unnoticed
constexpr int kDelayLimitMs = 60000;
// The pictures are in time again a second or two after the links are clean; then the word goes within
// a few seconds.
constexpr int kRecoveryLimitMs = 15000;

struct Pane {
    const char* key;
    bool slowed;
};
const Pane kPanes[] = {{"dvr", true},  {"tekcam", true},  {"jvcam", true},  {"yncam", true}, {"ipc", false},
                       {"nvr", false}, {"hiknvr", false}, {"gtcam", false}, {"dhdvr", false}};
constexpr int kPaneCount = int(sizeof kPanes / sizeof kPanes[0]);

const Camera& CameraOf(const char* key) {
    for (const Camera& camera : kCameras)
        if (qstrcmp(camera.key, key) == 0)
            return camera;
    qFatal("no demo camera %s", key);
}

std::vector<devsim::DevsimDeviceSpec> PlayedDevices() {
    std::vector<devsim::DevsimDeviceSpec> devices;
    for (const devsim::DevsimDeviceSpec& device : DemoCameraDevices())
        for (const Pane& pane : kPanes)
            if (device.key == pane.key)
                devices.push_back(device);
    return devices;
}

devsim::DevsimOptions Bitrate() {
    devsim::DevsimOptions options;
    options.subBitrate = kSlowedBitrate;
    return options;
}

} // namespace

class DelayedPaneClientE2E : public QObject {
    Q_OBJECT
private:
    devsim::DevsimFixture m_sim{PlayedDevices(), Bitrate()};
    std::vector<std::unique_ptr<FaultProxy>> m_proxies; // one link for each slowed camera
    QTemporaryDir m_root;
    std::unique_ptr<CMainWidget> m_window;
    QImage m_idle;
    int m_captures = 0;
    QString m_delayed;
    QSet<int> m_directToldDelayed; // panes straight from the simulator that ever said "delayed"

    QWidget* Surface(int pane) const { return static_cast<QWidget*>(m_window->LiveGrid()->GetHWND(pane)); }
    QLabel* Strip(int pane) const {
        return Surface(pane)->parentWidget()->findChild<QLabel*>(QStringLiteral("MessageStrip"));
    }
    // The strip over the pane's picture says "delayed": it is shown across the bottom of the surface,
    // carries the word, and the screen shows its red text there.
    bool SaysDelayed(int pane, const QImage& screen) const {
        QLabel* strip = Strip(pane);
        if (!strip || !strip->isVisible() || !strip->text().split(QLatin1Char('\n')).contains(m_delayed))
            return false;
        const QRect surface(Surface(pane)->mapToGlobal(QPoint(0, 0)), Surface(pane)->size());
        const QRect area(strip->mapToGlobal(QPoint(0, 0)), strip->size());
        if (area.height() < 8 || !surface.contains(area) || area.bottom() < surface.bottom() - 2)
            return false;
        int red = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb c = screen.pixel(x, y);
                red += qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90 ? 1 : 0;
            }
        return red > 20;
    }
    // The clock the simulator burns into the bottom right of its pictures (light digits on a dark box
    // from about a third of the width, over the bottom tenth) shows on the screen: the strip leaves it.
    bool ClockReadable(int pane, const QImage& screen) const {
        const QRect surface(Surface(pane)->mapToGlobal(QPoint(0, 0)), Surface(pane)->size());
        const QRect clock(surface.left() + surface.width() * 40 / 100, surface.top() + surface.height() * 91 / 100,
                          surface.width() * 57 / 100, surface.height() * 7 / 100);
        int light = 0;
        for (int y = clock.top(); y <= clock.bottom(); ++y)
            for (int x = clock.left(); x <= clock.right(); ++x) {
                const QRgb c = screen.pixel(x, y);
                light += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200 ? 1 : 0;
            }
        return light > 30;
    }
    // Polls captures until every pane of the list says "delayed" (or, with said false, none does); the time
    // it took or -1. Every capture also checks the panes that play straight from the simulator.
    qint64 WaitSaying(const QList<int>& panes, bool said, const QString& name, int limitMs) {
        QSet<int> saying;
        const qint64 took = PollFor(
            [&] {
                const QImage screen = CaptureScreen(name, &m_captures);
                saying.clear();
                for (int pane = 0; pane < kPaneCount; ++pane) {
                    const bool says = SaysDelayed(pane, screen);
                    if (says && !kPanes[pane].slowed)
                        m_directToldDelayed.insert(pane);
                    if (says && panes.contains(pane))
                        saying.insert(pane);
                }
                return said ? saying.size() == panes.size() : saying.isEmpty();
            },
            limitMs);
        for (int pane : panes)
            if (saying.contains(pane) != said)
                qWarning("%s: pane %d (%s) %s \"%s\" (strip \"%s\")", qPrintable(name), pane, kPanes[pane].key,
                         said ? "does not say" : "still says", qPrintable(m_delayed),
                         qPrintable(Strip(pane) ? Strip(pane)->text() : QString()));
        return took;
    }
    void SetLinks(FaultProxy::Mode mode) {
        for (const auto& proxy : m_proxies)
            proxy->setMode(mode);
    }
    static QList<int> SlowedPanes() {
        QList<int> panes;
        for (int pane = 0; pane < kPaneCount; ++pane)
            if (kPanes[pane].slowed)
                panes << pane;
        return panes;
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        std::string error;
        QVERIFY2(m_sim.start(&error), error.c_str());
        std::vector<std::pair<QByteArray, int>> ports;
        for (const Camera& camera : kCameras) {
            int port = UnusedPort(); // a demo device that played no part here would stay offline
            for (const Pane& pane : kPanes) {
                if (qstrcmp(pane.key, camera.key) != 0)
                    continue;
                port = m_sim.devicePort(pane.key);
                if (pane.slowed) {
                    m_proxies.push_back(std::make_unique<FaultProxy>(std::vector<int>{port}));
                    QVERIFY2(m_proxies.back()->start(&error), error.c_str());
                    port = m_proxies.back()->listenPort(port);
                }
            }
            ports.emplace_back(camera.shippedPort, port);
        }
        ports.emplace_back("37011", UnusedPort()); // the decoder
        QVERIFY(InstallDemoClient(m_root.path(), ports));
        m_delayed = CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.delayed"));
        QVERIFY(!m_delayed.isEmpty());

        m_window = std::make_unique<CMainWidget>();
        m_window->setGeometry(0, 0, 1180, 780);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->DisplayWidget()->setPageNum(9);
        QTest::qWait(500);
        m_idle = CaptureScreen(QStringLiteral("idle"), &m_captures);
        DataCenter* store = DataCenter::GetInstance();
        const qint64 online = PollFor(
            [store] {
                for (const Pane& pane : kPanes)
                    if (store->GetDeviceStatus(CameraOf(pane.key).deviceId) != kOnline)
                        return false;
                return true;
            },
            90000);
        QVERIFY2(online >= 0, "every played camera's device logs in");
        for (int pane = 0; pane < kPaneCount; ++pane)
            LiveViewHandle::GetInstance()->OpenVideo(CameraOf(kPanes[pane].key).deviceId, kChannel, kSubStream, pane,
                                                     1);
        QImage earlier = CaptureScreen(QStringLiteral("opened"), &m_captures);
        const qint64 moving = PollFor(
            [&] {
                QTest::qWait(500);
                const QImage now = CaptureScreen(QStringLiteral("opened"), &m_captures);
                bool all = true;
                for (int pane = 0; pane < kPaneCount; ++pane)
                    all = all && ScreenSamples::ShowsVideo(now, m_idle, Surface(pane)) &&
                          ScreenSamples::Moved(earlier, now, Surface(pane));
                earlier = now;
                return all;
            },
            60000);
        QVERIFY2(moving >= 0, "every pane shows moving video");
    }
    void cleanupTestCase() {
        for (const Pane& pane : kPanes)
            m_sim.refuseLogins(pane.key, false);
        m_window.reset();
        m_proxies.clear();
        m_sim.stop();
        AppPaths::SetProgramFolder(QString());
    }

    void aPaneWhosePicturesComeLateSaysSo() {
        // Clean links: no pane says it, for longer than a stream may lag unnoticed.
        QElapsedTimer clean;
        clean.start();
        while (clean.elapsed() < kCleanHoldMs) {
            const QImage screen = CaptureScreen(QStringLiteral("clean"), &m_captures);
            for (int pane = 0; pane < kPaneCount; ++pane)
                QVERIFY2(!SaysDelayed(pane, screen), kPanes[pane].key);
            QTest::qWait(1000);
        }

        SetLinks(FaultProxy::Mode::Slow);
        const qint64 told = WaitSaying(SlowedPanes(), true, QStringLiteral("slow"), kDelayLimitMs);
        qInfo("every slowed pane says \"%s\" %lld ms after its link slowed", qPrintable(m_delayed), told);
        QVERIFY2(told >= 0, "every pane behind a slow link says that its pictures come late");
        const QImage saying = CaptureScreen(QStringLiteral("slow-clock"), &m_captures);
        for (int pane : SlowedPanes()) {
            QCOMPARE(Surface(pane)->property("message").toString(), QString()); // not a message of its own
            QVERIFY2(ClockReadable(pane, saying), kPanes[pane].key);
        }

        SetLinks(FaultProxy::Mode::Clean);
        const qint64 back = WaitSaying(SlowedPanes(), false, QStringLiteral("clean-again"), kRecoveryLimitMs);
        qInfo("no pane says \"%s\" %lld ms after the links are clean", qPrintable(m_delayed), back);
        QVERIFY2(back >= 0, "the word goes within seconds once the pictures are in time again");
        QVERIFY2(m_directToldDelayed.isEmpty(), "a pane straight from the simulator never says it");
    }

    // Panes that said "delayed" when their devices were lost start clear on the streams opened again
    // after the devices came back over clean links.
    void aReopenedPaneStartsClear() {
        SetLinks(FaultProxy::Mode::Slow);
        const qint64 told = WaitSaying(SlowedPanes(), true, QStringLiteral("slow-before-loss"), kDelayLimitMs);
        QVERIFY2(told >= 0, "every pane behind a slow link says that its pictures come late");
        for (int pane : SlowedPanes()) {
            QVERIFY(m_sim.refuseLogins(kPanes[pane].key, true));
            QVERIFY(m_sim.dropAll(kPanes[pane].key));
        }
        const qint64 offline = PollFor(
            [this] {
                for (int pane : SlowedPanes())
                    if (Surface(pane)->property("message").toString() !=
                        LiveViewHandle::OfflineText(CameraOf(kPanes[pane].key).deviceId, kChannel))
                        return false;
                return true;
            },
            60000);
        QVERIFY2(offline >= 0, "every lost pane says so");
        SetLinks(FaultProxy::Mode::Clean);
        for (int pane : SlowedPanes())
            QVERIFY(m_sim.refuseLogins(kPanes[pane].key, false));
        QImage earlier = CaptureScreen(QStringLiteral("reopening"), &m_captures);
        const qint64 moving = PollFor(
            [&] {
                QTest::qWait(500);
                const QImage now = CaptureScreen(QStringLiteral("reopening"), &m_captures);
                bool all = true;
                for (int pane : SlowedPanes())
                    all = all && ScreenSamples::ShowsVideo(now, m_idle, Surface(pane)) &&
                          ScreenSamples::Moved(earlier, now, Surface(pane)) &&
                          Surface(pane)->property("message").toString().isEmpty();
                earlier = now;
                return all;
            },
            120000);
        QVERIFY2(moving >= 0, "every lost pane shows moving video again");
        QElapsedTimer clear;
        clear.start();
        while (clear.elapsed() < kCleanHoldMs) {
            const QImage screen = CaptureScreen(QStringLiteral("reopened"), &m_captures);
            for (int pane = 0; pane < kPaneCount; ++pane)
                QVERIFY2(!SaysDelayed(pane, screen), kPanes[pane].key);
            QTest::qWait(1000);
        }
    }
};

QTEST_MAIN(DelayedPaneClientE2E)
#include "DelayedPaneClientE2E.moc"
