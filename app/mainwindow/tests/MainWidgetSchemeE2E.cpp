// A monitor scheme end to end on an X server: the placeholder client runs a task whose panes 0 and 1
// each cycle two channels of the simulator's devices every 2 s, through the real native adapter and
// play library into its live grid; captures show video in both panes and another label in a pane's
// picture after a switch; stopping the scheme closes both panes. Captures stay in client_e2e/.
#include "ClientE2EFixture.h"

#include "CVideoPane.h"
#include "RuntimeState.h"
#include "ScreenSamples.h"
#include "TestTime.h"
#include "XMLTask.h"

class MainWidgetSchemeE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;

    QWidget* Surface(int pane) const { return static_cast<QWidget*>(m_client.window->LiveGrid()->GetHWND(pane)); }
    static QImage Capture(const QString& name) {
        return ScreenSamples::CaptureScreen(QStringLiteral("scheme-") + name);
    }
    // The label band of a pane (the top twelfth of a main stream's picture), above its lower edge.
    QVector<QRgb> Band(const QImage& screen, int pane) const {
        return ScreenSamples::BandSamples(screen, Surface(pane), 0.07);
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QString error;
        QVERIFY2(m_client.Start(&error), qPrintable(error));
        QVERIFY2(m_client.OpenWindow(), "both simulated devices log in");
        m_client.window->setGeometry(20, 20, 1000, 760);
        m_client.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_client.window.get()));
        QTest::qWait(300);
    }

    void schemeCyclesChannelsInTheLiveGridUntilStopped() {
        const int kDvr = ClientE2EFixture::kDvr, kCamera = ClientE2EFixture::kCamera;
        const QImage idle = Capture(QStringLiteral("idle"));
        XMLTask task(1, "tour", 0);
        task.SetWindowCount(2);
        task.GetWindow(0)->AddChannel(kDvr, 0, 0, 2, -1);
        task.GetWindow(0)->AddChannel(kDvr, 1, 0, 2, -1);
        task.GetWindow(1)->AddChannel(kCamera, 0, 0, 2, -1);
        task.GetWindow(1)->AddChannel(kDvr, 2, 0, 2, -1);
        m_client.window->RunMonitorScheme(&task, true);
        QCOMPARE(RuntimeState::GetInstance()->m_nMonitorProjectRunning.load(), 1);

        QImage first;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         first = Capture(QStringLiteral("first"));
                         return ScreenSamples::ShowsVideo(first, idle, Surface(0)) &&
                                ScreenSamples::ShowsVideo(first, idle, Surface(1));
                     },
                     velmotest::ScaledMs(30000)),
                 "both panes show video");
        // Within a few seconds each pane shows another label, and video again; a stay later it shows
        // its first label again. The label band of one channel is the same in every frame, and the
        // labels of a pane's channels may differ in one character of seventeen, which changes about
        // a fiftieth of the band's samples: a hundredth marks another label, a two-hundredth at
        // most the same one.
        for (int pane : {0, 1}) {
            const QVector<QRgb> before = Band(first, pane);
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             const QImage later = Capture(QStringLiteral("switched-%1").arg(pane));
                             return ScreenSamples::ShowsVideo(later, idle, Surface(pane)) &&
                                    ScreenSamples::Differing(before, Band(later, pane)) > before.size() / 100;
                         },
                         velmotest::ScaledMs(15000)),
                     qPrintable(QStringLiteral("pane %1 switched to its other channel").arg(pane)));
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             const QImage again = Capture(QStringLiteral("again-%1").arg(pane));
                             return ScreenSamples::ShowsVideo(again, idle, Surface(pane)) &&
                                    ScreenSamples::Differing(before, Band(again, pane)) <= before.size() / 200;
                         },
                         velmotest::ScaledMs(15000)),
                     qPrintable(QStringLiteral("pane %1 came back to its first channel").arg(pane)));
        }

        m_client.window->StopMonitorScheme();
        QCOMPARE(RuntimeState::GetInstance()->m_nMonitorProjectRunning.load(), 0);
        {
            auto lock = RuntimeState::GetInstance()->LockPlayWnds();
            QCOMPARE(RuntimeState::GetInstance()->GetPreviewWndInfo(0)->m_nMode, 0);
            QCOMPARE(RuntimeState::GetInstance()->GetPreviewWndInfo(1)->m_nMode, 0);
        }
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QImage closed = Capture(QStringLiteral("stopped"));
                         return !ScreenSamples::ShowsVideo(closed, idle, Surface(0)) &&
                                !ScreenSamples::ShowsVideo(closed, idle, Surface(1));
                     },
                     velmotest::ScaledMs(15000)),
                 "both panes are closed");
    }
};

QTEST_MAIN(MainWidgetSchemeE2E)
#include "MainWidgetSchemeE2E.moc"
