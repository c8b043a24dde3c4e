// The client's three grids (live with 64 panes at page size 16, alarm and playback with 9 each) on an
// X server with the installation tree's skin, reached only through the shared library's exported class
// and Qt's own widget interface, as the client reaches them. A capture of the screen shows the lines
// between panes, the frame of the current pane and the periods of the playback time bar.
#include "CVideoPane.h"
#include "PaneTestEnv.h"
#include "ScreenShot.h"

#include <QFrame>
#include <QGuiApplication>
#include <QtTest>

#include <tuple>
#include <vector>

namespace {

const QColor kBackground(255, 0, 255); // the window behind the grids
const QColor kTitle(0x3a, 0x3f, 0x47); // the skin's title bars
const QColor kGrey(Qt::gray);          // the frame of a pane that is not current
const QColor kCyan(Qt::cyan);          // the frame of the current pane
const QRgb kRed = qRgb(220, 30, 30);
const QRgb kBlue = qRgb(30, 60, 230);
const int kDay = 86400;

// The rectangle of a pane in an s x s division of an area: one pixel free on every side.
QRect Cell(const QRect& area, int s, int index) {
    const int w = area.width() / s;
    const int h = area.height() / s;
    const int c = index % s;
    const int r = index / s;
    return QRect(QPoint(w * c + 1, area.top() + h * r + 1), QPoint(w * (c + 1) - 1, area.top() + h * (r + 1) - 1));
}

// The direct child of a class the library does not export, found by its class name.
QWidget* ChildOfClass(QWidget* parent, const char* className) {
    for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (qstrcmp(child->metaObject()->className(), className) == 0)
            return child;
    }
    return nullptr;
}

} // namespace

class GridScreenE2E : public QObject {
    Q_OBJECT

    ScreenShot m_screen;

    QColor At(const QWidget* w, const QPoint& local) const { return m_screen.At(w, local); }

    // Every pane of a page of s x s sits at its computed rectangle, framed by lines of the background.
    void CheckPanes(CVideoPane* grid, int s, const QRect& area, int current, bool titled) {
        for (int i = 0; i < s * s; ++i) {
            const QRect r = Cell(area, s, i);
            const QColor frame = i == current ? kCyan : kGrey;
            const int middle = (r.top() + 12 + r.bottom()) / 2; // inside the video area
            const QString pane = QStringLiteral("pane %1").arg(i);
            QVERIFY2(At(grid, QPoint(r.left(), middle)) == frame, qPrintable(pane + " left edge"));
            QVERIFY2(At(grid, QPoint(r.right(), middle)) == frame, qPrintable(pane + " right edge"));
            QVERIFY2(At(grid, QPoint(r.center().x(), r.bottom())) == frame, qPrintable(pane + " bottom edge"));
            QVERIFY2(At(grid, QPoint(r.center().x() - 20, r.top())) == (titled ? kTitle : frame),
                     qPrintable(pane + " top edge"));
            QVERIFY2(At(grid, QPoint(r.left() - 1, middle)) == kBackground, qPrintable(pane + " line on the left"));
            QVERIFY2(At(grid, QPoint(r.right() + 1, middle)) == kBackground, qPrintable(pane + " line on the right"));
            QVERIFY2(At(grid, QPoint(r.center().x(), r.top() - 1)) == kBackground, qPrintable(pane + " line above"));
            QVERIFY2(At(grid, QPoint(r.center().x(), r.bottom() + 1)) == kBackground, qPrintable(pane + " line below"));
        }
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        PaneTestEnv::Install(QStringLiteral(VELMO_INSTALLTREE_RESOURCES));
    }

    void threeGridsOnTheScreen() {
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kBackground);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.setGeometry(10, 10, 1560, 960);

        auto* live = new CVideoPane(&window, WND_TYPE_MONITOR, 64);
        auto* alarm = new CVideoPane(&window, WND_TYPE_ALARM, 9);
        auto* playback = new CVideoPane(&window, WND_TYPE_PLAYBACK, 9);
        live->setGeometry(0, 0, 800, 628); // the skin's monitor toolbar (28 high) on top of 800 x 600
        alarm->setGeometry(820, 0, 600, 450);
        playback->setGeometry(820, 470, 720, 470);
        live->SetShowWndNo(16);
        alarm->SetShowWndNo(9);
        playback->SetShowWndNo(4);
        live->SetActiveWnd(5);
        alarm->SetActiveWnd(-1);

        // Two periods on the day: 02:00:00 to 05:59:59 red, 14:00:00 to 17:29:59 blue.
        std::vector<unsigned int> day(kDay, qRgb(128, 128, 128));
        std::fill(day.begin() + 2 * 3600, day.begin() + 6 * 3600, kRed);
        std::fill(day.begin() + 14 * 3600, day.begin() + 17 * 3600 + 1800, kBlue);
        playback->SetTimerPeriod(day.data());

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < 64; ++i)
            QVERIFY(static_cast<QWidget*>(live->GetHWND(i))->winId() != 0); // what the client draws into
        QVERIFY(live->GetHWND(64) == nullptr);

        auto* dayScale = playback->findChild<QWidget*>(QStringLiteral("m_dayWidget"));
        auto* hourScale = playback->findChild<QWidget*>(QStringLiteral("m_hourWidget"));
        QVERIFY(dayScale && hourScale);
        auto* dayStrip = dayScale->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
        auto* hourStrip = hourScale->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(dayStrip && hourStrip);
        QCOMPARE(QLatin1String(dayStrip->metaObject()->className()), QLatin1String("CTimerLine"));
        // The scales lay themselves out when first painted; the client moves the thumbs while it plays.
        dayScale->repaint();
        hourScale->repaint();
        const short hour = 3, minute = 30, second = 0;
        playback->SetTimerSliderPose(hour, minute, second);

        // Painting reaches the X server in its own time: capture until the last changes show.
        auto* liveSurface = static_cast<QWidget*>(live->GetHWND(5));
        const auto capture = [&] {
            m_screen.Take();
            return At(liveSurface->parentWidget(), QPoint(0, 40)) == kCyan &&
                   At(hourStrip, QPoint(hourStrip->width() / 2, hourStrip->height() / 2)) == QColor(kRed);
        };
        QTRY_VERIFY_WITH_TIMEOUT(capture(), 10000);
        m_screen.Save(QStringLiteral("grid-screen.png"));

        // The toolbars: the monitor toolbar on top of the live grid, the playback toolbar at the bottom.
        QCOMPARE(ChildOfClass(live, "CMonitorToolBar")->geometry(), QRect(0, 0, 800, 28));
        QCOMPARE(ChildOfClass(playback, "CPlaybackToolBar")->geometry(), QRect(0, 470 - 125, 720, 125));
        QVERIFY(ChildOfClass(alarm, "CMonitorToolBar") == nullptr);

        CheckPanes(live, 4, QRect(0, 28, 800, 600), 5, true);
        CheckPanes(alarm, 3, QRect(0, 0, 600, 450), -1, true);
        CheckPanes(playback, 2, QRect(0, 0, 720, 470 - 125), 0, false);

        // The day strip: inside its border each period is filled in its colour from the pixel of its
        // first second to that of the first second after it, without outlines.
        const qint64 w = dayStrip->width() - 2;
        const auto edge = [&](int entry) { return 1 + int(w * entry / kDay); };
        const int y = dayStrip->height() / 2;
        const struct {
            int first, end; // the period's first entry and the first entry after it
            QRgb color;
        } periods[] = {{2 * 3600, 6 * 3600, kRed}, {14 * 3600, 17 * 3600 + 1800, kBlue}};
        for (const auto& p : periods) {
            const int left = edge(p.first);
            const int right = edge(p.end);
            QCOMPARE(At(dayStrip, QPoint(left - 1, y)), QColor(128, 128, 128));
            for (int x = left; x < right; ++x)
                QCOMPARE(At(dayStrip, QPoint(x, y)), QColor(p.color));
            QCOMPARE(At(dayStrip, QPoint(right, y)), QColor(128, 128, 128));
        }
        // The thumbs stand below 03:30 on the day scale and minute 30 on the hour scale.
        for (const auto& [scale, strip, share] :
             {std::make_tuple(dayScale, dayStrip, 3.5 / 24), std::make_tuple(hourScale, hourStrip, 0.5)}) {
            const QWidget* thumb = ChildOfClass(scale, "CShapeWidget");
            QVERIFY(thumb);
            const double place = strip->x() + strip->width() * share;
            QVERIFY(qAbs(thumb->x() + thumb->width() / 2 - place) <= 1);
            QCOMPARE(thumb->y(), strip->geometry().bottom() + 1);
        }
        // The playback buttons show their pictures.
        const QWidget* play = playback->findChild<QWidget*>(QStringLiteral("m_playBtn"));
        const QImage picture(PaneTestEnv::ResourcesDir() + QStringLiteral("/buttons/vp_play_n.png"));
        for (const QPoint& p : {QPoint(13, 13), QPoint(3, 3)})
            QCOMPARE(At(play, p), QColor(picture.pixel(p)));

        // The hour strip shows 03:00 to 03:59, all red, inside its border.
        QCOMPARE(At(hourStrip, QPoint(0, y)), QColor(Qt::black));
        for (int x = 1; x < hourStrip->width() - 1; ++x)
            QCOMPARE(At(hourStrip, QPoint(x, hourStrip->height() / 2)), QColor(kRed));
    }
};

QTEST_MAIN(GridScreenE2E)
#include "GridScreenE2E.moc"
