// Lost devices in the live page of the client on an X server: the installation's demo data.xml, the
// installation's SDK folder (the maker's own adapter and the six vendor adapters with their stand-ins,
// the play library) and the simulated demo devices. One camera of each of the nine camera devices plays
// in a 9-pane layout. When the simulator is switched off (for 15 s, and for 60 s), every pane leaves its
// last live picture for the offline text and every device's tree icon turns offline; when it is switched
// on again, every pane shows moving video again, with the stream type it had, without the operator; each pane leaves
// its picture within about a second of its device's loss being known. The same for a
// dropped connection (logins refused until the test lets them in again) and for a device that goes silent and comes
// back, one device of each vendor adapter. Live streams whose media connections every device closes show the offline
// text within 2 s and come back. The waits poll with generous limits; how long each took goes to the test
// log. Captures stay in captures/ of the test's folder.
#include "DeviceRef.h"
#include "DeviceTreeFixture.h"
#include "NineCameraPanes.h"

#include "TestTime.h"

#include <QElapsedTimer>
#include <QtTest>

// Notes, for each watched surface, when it first painted an awaited message: a message shown and
// gone again between two of the test's looks still counts once the surface has painted it.
class PaintedMessage : public QObject {
public:
    PaintedMessage(QMap<QObject*, QString> awaited, const QElapsedTimer& clock)
        : m_awaited(std::move(awaited)), m_clock(clock) {
        for (QObject* surface : m_awaited.keys())
            surface->installEventFilter(this);
    }
    ~PaintedMessage() override {
        for (QObject* surface : m_awaited.keys())
            surface->removeEventFilter(this);
    }
    // When the surface painted its awaited message; -1 while it has not.
    qint64 PaintedAt(QObject* surface) const { return m_painted.value(surface, -1); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_painted.contains(watched) &&
            watched->property("message").toString() == m_awaited.value(watched))
            m_painted.insert(watched, m_clock.elapsed());
        return false;
    }

private:
    QMap<QObject*, QString> m_awaited;
    const QElapsedTimer& m_clock;
    QMap<QObject*, qint64> m_painted;
};

class LossClientE2E : public NineCameraPanes {
    Q_OBJECT
private:
    static bool SingleChannel(int deviceId) {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
        return device && (device->DevType == 2 || device->DevType == 3);
    }
    // The device's own tree icon shows offline.
    static bool TreeIconOffline(int deviceId) {
        return HasTreeIcon(LiveTreeItem(deviceId), SingleChannel(deviceId) ? 3 : 1, 1);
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
    // Waits until every pane of the list is Offline; the time it took or -1. With lag, the longest time a
    // pane took from its device's loss being known (its status no longer online) to being Offline.
    qint64 WaitOffline(const QList<int>& panes, const QImage& live, const QString& name, int limitMs,
                       qint64* lag = nullptr) {
        QSet<int> offline;
        QMap<int, qint64> known, shown;
        QElapsedTimer clock;
        clock.start();
        qint64 took = -1;
        while (clock.elapsed() < limitMs) {
            for (int pane : panes)
                if (!known.contains(pane) && DataCenter::GetInstance()->GetDeviceStatus(kCameras[pane].deviceId) != 2)
                    known.insert(pane, clock.elapsed());
            const QImage now = Capture(name);
            for (int pane : panes)
                if (Offline(pane, live, now)) {
                    offline.insert(pane);
                    if (!shown.contains(pane))
                        shown.insert(pane, clock.elapsed());
                } else {
                    offline.remove(pane);
                }
            if (offline.size() == panes.size()) {
                took = clock.elapsed();
                break;
            }
            QTest::qWait(50);
        }
        if (lag) {
            *lag = -1;
            for (int pane : panes) {
                qInfo("%s: pane %d (%s) loss known at %lld ms, offline at %lld ms", qPrintable(name), pane,
                      qPrintable(Name(pane)), known.value(pane, -1), shown.value(pane, -1));
                if (known.contains(pane) && shown.contains(pane))
                    *lag = qMax(*lag, shown.value(pane) - known.value(pane));
            }
        }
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
private slots:
    void initTestCase() {
        OpenNinePanes([](int simulatorPort) { return simulatorPort; });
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
    void cleanupTestCase() { CloseNinePanes(); }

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
        qint64 lag = -1;
        const qint64 offline = WaitOffline(panes, live, QStringLiteral("off"), 60000, &lag);
        qInfo("simulator off: every pane offline after %lld ms, at most %lld ms after its loss was known", offline,
              lag);
        QVERIFY2(offline >= 0, "every pane shows its device offline");
        QVERIFY2(lag >= 0 && lag <= velmotest::ScaledMs(1500),
                 qPrintable(QStringLiteral("a pane left its picture %1 ms after its loss was known").arg(lag)));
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
        qint64 lag = -1;
        const qint64 offline = WaitOffline(panes, live, QStringLiteral("drop"), 60000, &lag);
        qInfo("dropped: every pane offline after %lld ms, at most %lld ms after its loss was known", offline, lag);
        QVERIFY2(offline >= 0, "every pane shows its device offline");
        QVERIFY2(lag >= 0 && lag <= velmotest::ScaledMs(1500),
                 qPrintable(QStringLiteral("a pane left its picture %1 ms after its loss was known").arg(lag)));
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
        QMap<QObject*, QString> offline;
        for (int pane : panes)
            offline.insert(Surface(pane), LiveViewHandle::OfflineText(kCameras[pane].deviceId, kChannel));
        const PaintedMessage painted(offline, clock);
        for (const Camera& camera : kCameras)
            QCOMPARE(m_sim.command(std::string("dropmedia ") + camera.key), std::string("OK"));
        // A pane that says it between two looks, on a slow turn of the loop, is caught by its paint.
        QMap<int, qint64> told;
        while (told.size() < panes.size() && clock.elapsed() < 10000) {
            QTest::qWait(20);
            for (int pane : panes) {
                if (told.contains(pane))
                    continue;
                if (painted.PaintedAt(Surface(pane)) >= 0)
                    told.insert(pane, painted.PaintedAt(Surface(pane)));
                else if (Message(pane) == offline.value(Surface(pane)))
                    told.insert(pane, clock.elapsed());
            }
        }
        for (int pane : panes) {
            qInfo("media dropped: pane %d (%s) offline after %lld ms", pane, qPrintable(Name(pane)),
                  told.value(pane, -1));
            QVERIFY2(told.contains(pane) && told.value(pane) <= velmotest::ScaledMs(2000), qPrintable(Name(pane)));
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
        qint64 lag = -1;
        const qint64 offline = WaitOffline(panes, live, QStringLiteral("silent"), 60000, &lag);
        qInfo("silent: every pane offline after %lld ms, at most %lld ms after its loss was known", offline, lag);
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
