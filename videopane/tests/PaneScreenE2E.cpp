// A live, an alarm and a playback pane in one window on an X server, with the shipped skin: the
// capture of the screen shows what the client would see.
#include "CAlarmWidget.h"
#include "CMonitorWidget.h"
#include "CPlaybackWidget.h"
#include "CSkinSettings.h"
#include "CVideoPicButton.h"
#include "GridDouble.h"
#include "PanePixels.h"
#include "PaneTestEnv.h"
#include "QMyLabel.h"
#include "QSubWidget.h"
#include "ScreenShot.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QtTest>

#include <vector>

namespace {

// The four quadrants of the frame handed to the live pane.
const QColor kQuadrants[4] = {QColor(40, 200, 60), QColor(30, 90, 230), QColor(240, 220, 30), QColor(200, 60, 200)};

} // namespace

class PaneScreenE2E : public QObject {
    Q_OBJECT

    ScreenShot m_screen;

    QColor At(const QWidget* w, const QPoint& local) const { return m_screen.At(w, local); }
    static QRect OnScreen(const QWidget* w) { return ScreenShot::OnScreen(w); }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        PaneTestEnv::Install(QStringLiteral(VELMO_INSTALLTREE_RESOURCES));
    }

    void threePanesOnTheScreen() {
        GridDouble grid;
        auto* layout = new QHBoxLayout(&grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* live = new CMonitorWidget(&grid, 0);
        auto* alarm = new CAlarmWidget(&grid, 1);
        auto* playback = new CPlaybackWidget(&grid, 2);
        for (CVideoWidget* pane : std::initializer_list<CVideoWidget*>{live, alarm, playback})
            layout->addWidget(pane);
        grid.setGeometry(20, 20, 960, 330);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // The client draws into the surfaces' native windows.
        for (CVideoWidget* pane : std::initializer_list<CVideoWidget*>{live, alarm, playback})
            QVERIFY(pane->Surface()->winId() != 0);

        live->SetActive(true);
        const QSize frameSize(64, 48);
        const std::vector<uchar> frame = PanePixels::RgbFrame(frameSize.width(), frameSize.height(), [&](int x, int y) {
            return kQuadrants[(y >= frameSize.height() / 2) * 2 + (x >= frameSize.width() / 2)];
        });
        QMyLabel* liveSurface = static_cast<QMyLabel*>(live->Surface());
        QVERIFY(QMetaObject::invokeMethod(liveSurface, "slot_BufferChange",
                                          Q_ARG(ulong, reinterpret_cast<ulong>(frame.data())),
                                          Q_ARG(int, frameSize.width()), Q_ARG(int, frameSize.height())));
        QVERIFY(QMetaObject::invokeMethod(liveSurface, "update"));
        emit alarm->sig_wndMesInfo(WND_MSG_MESSAGE, 0, QStringLiteral("Video lost"));
        const QColor flush = CSkinSettings::Instance()->FlushColor();
        QVERIFY(flush != QColor(249, 249, 249)); // the shipped skin's own colour arrived
        // Painting reaches the X server in its own time: capture until the last change shows.
        const QPoint firstQuadrant(liveSurface->width() / 4, liveSurface->height() / 4);
        const auto capture = [&] {
            m_screen.Take();
            return At(liveSurface, firstQuadrant) == kQuadrants[0] && At(alarm->Surface(), QPoint(4, 4)) == flush;
        };
        QTRY_VERIFY_WITH_TIMEOUT(capture(), 10000);
        m_screen.Save(QStringLiteral("pane-screen.png"));
        QVERIFY(m_screen.Image().rect().contains(OnScreen(&grid)));

        // Alarm pane: the message in red, centred, on the flush colour.
        QWidget* alarmSurface = alarm->Surface();
        const QRect as = OnScreen(alarmSurface);
        QCOMPARE(At(alarmSurface, QPoint(4, 4)), flush);
        QCOMPARE(At(alarmSurface, QPoint(as.width() - 4, as.height() - 4)), flush);
        const QRect red = PanePixels::RedBox(m_screen.Image(), as);
        QVERIFY(!red.isEmpty());
        QVERIFY2(qAbs(red.center().x() - as.center().x()) <= 8 && qAbs(red.center().y() - as.center().y()) <= 8,
                 "the message is centred");

        // Live pane: the frame's own colours fill its surface, and it carries the cyan highlight.
        const QSize ls = liveSurface->size();
        for (int q = 0; q < 4; ++q) {
            const QPoint centre((q % 2) * ls.width() / 2 + ls.width() / 4, (q / 2) * ls.height() / 2 + ls.height() / 4);
            QCOMPARE(At(liveSurface, centre), kQuadrants[q]);
        }
        const int midLive = live->VideoArea()->height() / 2;
        QCOMPARE(At(live->VideoArea(), QPoint(0, midLive)), QColor(Qt::cyan));
        QCOMPARE(At(live->VideoArea(), QPoint(live->VideoArea()->width() - 1, midLive)), QColor(Qt::cyan));
        QCOMPARE(At(alarm->VideoArea(), QPoint(0, alarm->VideoArea()->height() / 2)), QColor(Qt::gray));
        QCOMPARE(At(playback->VideoArea(), QPoint(0, playback->VideoArea()->height() / 2)), QColor(Qt::gray));

        // Playback pane: no title bar, the background picture on its idle surface.
        QWidget* playSurface = playback->Surface();
        QCOMPARE(playback->VideoArea()->geometry().top(), 0);
        const QImage background = QImage(PaneTestEnv::ResourcesDir() + QStringLiteral("/wndBackGround.png"))
                                      .scaled(playSurface->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                      .convertToFormat(QImage::Format_RGB32);
        const QPoint middle(playSurface->width() / 2, playSurface->height() / 2);
        QCOMPARE(At(playSurface, middle), background.pixelColor(middle - QPoint(2, 2)));

        // Alarm pane: its stop button at the right end of the title bar, showing its normal picture.
        CVideoPicButton* stop = alarm->StopButton();
        const QRect bar = OnScreen(alarm->TitleBar());
        const QRect button = OnScreen(stop);
        QVERIFY(!button.isEmpty());
        QVERIFY(bar.contains(button));
        QVERIFY(button.right() >= bar.right() - 4);
        const QImage normal = QImage(stop->StatePicture(0))
                                  .scaled(stop->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGB32);
        for (const QPoint& p : {QPoint(1, stop->height() / 2), QPoint(stop->width() / 2, stop->height() / 2)})
            QCOMPARE(At(stop, p), QColor(normal.pixel(p)));
        // The title bars of the live and alarm panes show the pane style of the skin.
        QCOMPARE(At(alarm->TitleBar(), QPoint(20, 6)), QColor(0x3a, 0x3f, 0x47));
        QCOMPARE(At(live->TitleBar(), QPoint(20, 6)), QColor(0x3a, 0x3f, 0x47));

        QVERIFY(
            QMetaObject::invokeMethod(liveSurface, "slot_BufferChange", Q_ARG(ulong, 0), Q_ARG(int, 0), Q_ARG(int, 0)));
    }
};

QTEST_MAIN(PaneScreenE2E)
#include "PaneScreenE2E.moc"
