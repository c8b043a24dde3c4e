// The live page of the client on an X server behind a hostile network: the test tree's fault proxy sits
// between the client and each of the nine simulated demo camera devices (seven makers; one loopback port
// per device), and one camera of each plays in a 9-pane layout. For each fault (bytes split into tiny
// pieces, bytes flipped, connections cut at random, stalls, 64 KB of garbage after a device's answer, a
// 50 KB/s link) the link is hostile for a while and then clean again; within 40 s of the link becoming
// clean every pane shows moving video with no message, without the operator. The rows share one client;
// a row whose panes are still dead when the next begins fails that row's start as well. How long each
// took and what the proxy did go to the test log; captures stay in captures/ of the test's folder.
#include "FaultProxy.h"
#include "NineCameraPanes.h"

#include <QtTest>

#include <memory>

namespace {

constexpr int kFaultMs = 20000;    // how long each fault lasts
constexpr int kRecoveryMs = 40000; // every pane live again after the link is clean

} // namespace

Q_DECLARE_METATYPE(FaultProxy::Mode)

class FaultProxyClientE2E : public NineCameraPanes {
    Q_OBJECT
private:
    std::unique_ptr<FaultProxy> m_proxy;

    static QByteArray Counts(const FaultProxy::Counts& c) {
        return QStringLiteral("connections %1 (open %2), cut %3, bytes flipped %4, garbage bytes %5, bytes passed %6")
            .arg(c.accepted)
            .arg(c.open)
            .arg(c.cut)
            .arg(c.flipped)
            .arg(c.garbage)
            .arg(c.forwarded)
            .toUtf8();
    }

private slots:
    void initTestCase() {
        std::string error;
        QVERIFY2(m_sim.start(&error), error.c_str());
        std::vector<int> ports;
        for (const Camera& camera : kCameras)
            ports.push_back(m_sim.devicePort(camera.key));
        m_proxy = std::make_unique<FaultProxy>(ports);
        QVERIFY2(m_proxy->start(&error), error.c_str());
        OpenNinePanes([this](int simulatorPort) { return m_proxy->listenPort(simulatorPort); });
    }
    // Every fault starts from nine panes of moving video on a clean link.
    void init() {
        m_proxy->setMode(FaultProxy::Mode::Clean);
        const qint64 took = WaitMoving(Panes(false), QStringLiteral("start"), 90000);
        QVERIFY2(took >= 0, "every pane shows moving video before the fault (still dead from the fault before?)");
    }
    void cleanupTestCase() {
        CloseNinePanes();
        m_proxy.reset();
    }

    void liveAgainAfterTheFault_data() {
        QTest::addColumn<FaultProxy::Mode>("mode");
        for (FaultProxy::Mode mode : {FaultProxy::Mode::Split, FaultProxy::Mode::Corrupt, FaultProxy::Mode::Cut,
                                      FaultProxy::Mode::Stall, FaultProxy::Mode::Garbage, FaultProxy::Mode::Slow})
            QTest::newRow(FaultProxy::modeName(mode)) << mode;
    }
    void liveAgainAfterTheFault() {
        QFETCH(FaultProxy::Mode, mode);
        const FaultProxy::Counts before = m_proxy->counts();
        m_proxy->setMode(mode);
        QTest::qWait(kFaultMs);
        Capture(QStringLiteral("%1-end").arg(QLatin1String(FaultProxy::modeName(mode))));
        m_proxy->setMode(FaultProxy::Mode::Clean);
        const FaultProxy::Counts during = m_proxy->counts();
        qInfo("%s for %d s: %s", FaultProxy::modeName(mode), kFaultMs / 1000, Counts(during).constData());
        // The fault reached the connections.
        if (mode == FaultProxy::Mode::Corrupt)
            QVERIFY(during.flipped > before.flipped);
        if (mode == FaultProxy::Mode::Cut)
            QVERIFY(during.cut > before.cut);
        if (mode == FaultProxy::Mode::Garbage)
            QVERIFY(during.garbage > before.garbage);
        const qint64 back = WaitMoving(
            Panes(false), QStringLiteral("%1-clean").arg(QLatin1String(FaultProxy::modeName(mode))), kRecoveryMs);
        qInfo("%s: every pane moves again %lld ms after the link is clean", FaultProxy::modeName(mode), back);
        QVERIFY2(back >= 0, "every pane moves again, with no message, within 40 s of the link becoming clean");
    }
};

QTEST_MAIN(FaultProxyClientE2E)
#include "FaultProxyClientE2E.moc"
