// The panes' mouse actions, modes, messages, titles, speed texts and reset, seen at the grid.
#include "CAlarmWidget.h"
#include "CMonitorWidget.h"
#include "CPictureIcon.h"
#include "CPlaybackWidget.h"
#include "CSkinSettings.h"
#include "CVideoPicButton.h"
#include "PaneClock.h"
#include "PaneFixture.h"
#include "PaneTestEnv.h"
#include "PtzDirection.h"
#include "QMyLabel.h"
#include "QSubWidget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Fake time in milliseconds, shared by the tests and not reset between them, so a test that
// depends on it sets it first. Real Qt timers keep their own pace and ignore it.
qint64 g_now = 0;
qint64 TestClock() {
    return g_now;
}

// Delivers the event synchronously, so its effects can be checked on the next line. It goes
// straight to the surface whatever the position, which lets a test report points outside the
// surface as during a drag.
void Mouse(QWidget* surface, QEvent::Type type, Qt::MouseButton button, const QPoint& at) {
    // buttons() tells a drag from a hover: a release and a move without a button report nothing
    // held, while a press or a move with the left button reports that button.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || button == Qt::NoButton ? Qt::NoButton : button;
    QMouseEvent e(type, at, surface->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &e);
}

void Press(QWidget* s, const QPoint& at, Qt::MouseButton b = Qt::LeftButton) {
    Mouse(s, QEvent::MouseButtonPress, b, at);
}
void Release(QWidget* s, const QPoint& at) {
    Mouse(s, QEvent::MouseButtonRelease, Qt::LeftButton, at);
}
// Reports no held button even after Press, so the PTZ drags below are followed from the press and
// release, not from the move's buttons.
void Move(QWidget* s, const QPoint& at) {
    Mouse(s, QEvent::MouseMove, Qt::NoButton, at);
}
// The cursor enters or leaves the surface; only while it is inside do moves arrive without a button.
void Cross(QWidget* s, QEvent::Type enterOrLeave) {
    // QApplication drops button-less moves for widgets without mouse tracking, even those sent
    // with sendEvent. A test that uses Move therefore sends Enter first. This is a plain QEvent,
    // without the position a QEnterEvent would carry.
    QEvent e(enterOrLeave);
    QCoreApplication::sendEvent(s, &e);
}

// A wheel step at the test clock's time: negative deltas turn the wheel towards the user.
void Wheel(QWidget* surface, int delta, qint64 at) {
    // The clock has to be set before the event is sent, because the expected debug line contains
    // the time read while the step is handled.
    g_now = at;
    // Qt Test fails a test whose expected message does not arrive, so this also checks that the
    // step was handled with this delta and this time.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^mousewheel %1 %2$").arg(delta).arg(at)));
    const QPoint pos(200, 150);
    // The delta goes into the vertical angle delta, in eighths of a degree: 120 is one 15-degree
    // notch of an ordinary wheel. The pixel delta stays empty.
    QWheelEvent e(pos, surface->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(surface, &e);
}

// Delivers a timer tick without waiting for it. The id must be the one the target currently holds,
// and the real timer goes on running beside it.
void Tick(QObject* target, int timerId) {
    QTimerEvent e(timerId);
    QCoreApplication::sendEvent(target, &e);
}

QColor CursorColor(const QWidget* surface) {
    const QImage picture = surface->cursor().pixmap().toImage();
    // Shape cursors such as the arrow have no pixmap, so they give an invalid colour that matches
    // none of the expected ones.
    return picture.isNull() ? QColor() : picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

// The fixture's cursor picture colours of the direction codes 0 to 8.
QColor DirectionColor(int direction) {
    // Red grows by 20 with each code, so a single pixel identifies the picture: code 4 gives (100,
    // 60, 90) and code 8 gives (180, 60, 90).
    return QColor(20 + direction * 20, 60, 90);
}

} // namespace

// Each test builds its own fixture, sends events or signals to the pane and compares the lines its
// grid logged. The first number in a line is the pane's, 3 here. A "ptz" line goes on with the
// direction or zoom code and then 0 for start or 1 for stop. Take() hands out the log and empties
// it, while reading log leaves the lines in place for later checks.
class VideoPaneMouseTest : public QObject {
    Q_OBJECT

    using Live = PaneFixture<CMonitorWidget>;

private slots:
    // Qt Test runs this once before the first test, so the replaced clock stays in force for all
    // of them.
    void initTestCase() {
        PaneTestEnv::Install();
        PaneClock::SetSource(&TestClock);
    }

    // Offsets are measured from the centre with y growing downwards. The codes are 0 for none, 1
    // up, 2 down, 3 left, 4 right, 5 left-up, 6 left-down, 7 right-up and 8 right-down.
    void directionOfAnOffset_data() {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<int>("direction");
        // The dead zone of a 400 x 300 surface: 40 by 30 around the centre.
        QTest::newRow("(230,160) dead zone") << QPoint(30, 10) << 0;
        // The edge belongs to the dead zone on both axes. One pixel more on either axis leaves it,
        // as (41, 0) and (0, 31) below show.
        QTest::newRow("dead zone edge") << QPoint(-40, 30) << 0;
        QTest::newRow("(300,160) right") << QPoint(100, 10) << 4;
        // The slope 90/100 = 0.9 lies between the two limits, so this is a diagonal. The row
        // before has 10/100 = 0.1 and counts as plain right.
        QTest::newRow("(300,240) right and down") << QPoint(100, 90) << 8;
        QTest::newRow("(210,10) up") << QPoint(10, -140) << 1;
        QTest::newRow("left") << QPoint(-120, 20) << 3;
        QTest::newRow("left and down") << QPoint(-100, 100) << 6;
        QTest::newRow("left and up") << QPoint(-100, -100) << 5;
        QTest::newRow("right and up") << QPoint(100, -100) << 7;
        QTest::newRow("down") << QPoint(-20, 140) << 2;
        // With x at 0 there is no finite slope, so these two rows check that the sign of y alone
        // decides between down and up.
        QTest::newRow("axis: below") << QPoint(0, 31) << 2;
        QTest::newRow("axis: above") << QPoint(0, -31) << 1;
        QTest::newRow("axis: right") << QPoint(41, 0) << 4;
        QTest::newRow("axis: left") << QPoint(-41, 0) << 3;
        // The slope splits at tan(pi/8) = 0.4142 and tan(3pi/8) = 2.4142.
        QTest::newRow("just under pi/8") << QPoint(1000, 414) << 4;
        // 415/1000 = 0.415 is just past 0.4142 and turns diagonal, while 0.414 in the row before
        // still counts as right.
        QTest::newRow("just over pi/8") << QPoint(1000, 415) << 8;
        QTest::newRow("just under 3pi/8") << QPoint(-1000, -2414) << 5;
        // 2415/1000 = 2.415 is past 2.4142, so the direction becomes plain up; 2.414 in the row
        // before is still left-up.
        QTest::newRow("just over 3pi/8") << QPoint(-1000, -2415) << 1;
    }
    void directionOfAnOffset() {
        QFETCH(QPoint, offset);
        QFETCH(int, direction);
        // 40 and 30 are a tenth of the 400 x 300 surface and are passed as the dead zone's reach
        // to each side of the centre. The function needs no pane.
        QCOMPARE(PtzDirection::FromOffset(offset.x(), offset.y(), 40, 30), direction);
    }

    void cursorFollowsTheDirectionOnTheSurface_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("direction");
        QTest::newRow("(230,160)") << QPoint(230, 160) << 0;
        QTest::newRow("(300,160)") << QPoint(300, 160) << 4;
        QTest::newRow("(300,240)") << QPoint(300, 240) << 8;
        QTest::newRow("(210,10)") << QPoint(210, 10) << 1;
        // Measured from the centre (200, 150) this is (-180, 140), a slope of about 0.78, hence
        // left-down.
        QTest::newRow("(20,290)") << QPoint(20, 290) << 6;
    }
    void cursorFollowsTheDirectionOnTheSurface() {
        QFETCH(QPoint, at);
        QFETCH(int, direction);
        Live f;
        QMyLabel* s = f.pane->Surface();
        // The points in the rows presume this size; with another one the centre and the dead zone
        // would move and the expected codes would no longer fit.
        QCOMPARE(s->size(), QSize(400, 300));
        f.pane->SetFunctionMode(1);
        Cross(s, QEvent::Enter);
        Move(s, at);
        QCOMPARE(f.pane->VideoArea()->CurrentDirection(), direction);
        QCOMPARE(CursorColor(s), DirectionColor(direction));
        QCOMPARE(f.grid.log, QStringList()); // no button held: nothing sent
    }

    // Each script step is an action followed by x and y. The expected lists hold the whole log in
    // order, so an extra line fails a row just as a missing one does.
    void ptzSequences_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("press and release in the dead zone")
            << QStringList{"move 200 150", "press 200 150", "release 200 150"}
            << QStringList{"active 3", "ptz 3 0 0", "ptz 3 0 1"};
        // The press starts code 4. The move to (310, 165) stays within right and logs nothing. At
        // (300, 240) code 4 is stopped before code 8 starts, and the centre stops 8 without
        // starting 0. The release then stops code 0.
        QTest::newRow("from right to right-down and back to the centre")
            << QStringList{"move 300 160", "press 300 160", "move 310 165",
                           "move 300 240", "move 200 150",  "release 200 150"}
            << QStringList{"active 3", "ptz 3 4 0", "ptz 3 4 1", "ptz 3 8 0", "ptz 3 8 1", "ptz 3 0 1"};
        // A press in the dead zone does start code 0, but moving on into a direction starts code 1
        // without first stopping 0.
        QTest::newRow("from the dead zone into a direction")
            << QStringList{"press 200 150", "move 200 20", "release 200 20"}
            << QStringList{"active 3", "ptz 3 0 0", "ptz 3 1 0", "ptz 3 1 1"};
        // x = 450 lies beyond the width of 400, so the movement to the right is stopped and the
        // direction falls back to 0. The further stops therefore carry code 0.
        QTest::newRow("dragged out of the surface")
            << QStringList{"move 300 160", "press 300 160", "move 450 160", "move 460 160", "release 460 160"}
            << QStringList{"active 3", "ptz 3 4 0", "ptz 3 4 1", "ptz 3 0 1", "ptz 3 0 1"};
        QTest::newRow("moves without the button send nothing")
            << QStringList{"move 300 160", "move 300 240", "move 100 20"} << QStringList{};
        QTest::newRow("right button: current, then the right click")
            << QStringList{"right 300 160"} << QStringList{"active 3", "right 3"};
    }
    void ptzSequences() {
        QFETCH(QStringList, script);
        QFETCH(QStringList, expected);
        Live f;
        QMyLabel* s = f.pane->Surface();
        f.pane->SetFunctionMode(1);
        // Enter comes before the whole script, because the hover moves in it would otherwise be
        // dropped.
        Cross(s, QEvent::Enter);
        for (const QString& step : script) {
            const QStringList w = step.split(QLatin1Char(' '));
            const QPoint at(w.at(1).toInt(), w.at(2).toInt());
            if (w.at(0) == QLatin1String("move"))
                Move(s, at);
            else if (w.at(0) == QLatin1String("press"))
                Press(s, at);
            else if (w.at(0) == QLatin1String("right"))
                Press(s, at, Qt::RightButton);
            else
                Release(s, at);
        }
        QCOMPARE(f.grid.log, expected);
    }

    void leavingTheSurfaceShowsTheArrow() {
        Live f;
        QMyLabel* s = f.pane->Surface();
        f.pane->SetFunctionMode(1);
        Cross(s, QEvent::Enter);
        // Entering alone gives the hand; a direction picture appears with the first move.
        QCOMPARE(s->cursor().shape(), Qt::PointingHandCursor);
        Move(s, QPoint(300, 160));
        QCOMPARE(s->cursor().shape(), Qt::BitmapCursor);
        Press(s, QPoint(300, 160));
        Move(s, QPoint(-5, 160));
        QCOMPARE(s->cursor().shape(), Qt::ArrowCursor);
        // The direction is reset together with the arrow, so a release outside the surface has no
        // old direction left to stop.
        QCOMPARE(f.pane->VideoArea()->CurrentDirection(), 0);
        Release(s, QPoint(-5, 160));
        // Once the cursor has left, moves without a button no longer arrive.
        Cross(s, QEvent::Leave);
        // If this move arrived, the offset (100, 90) would set direction 8, so the 0 below shows
        // that it was dropped.
        Move(s, QPoint(300, 240));
        QCOMPARE(f.pane->VideoArea()->CurrentDirection(), 0);
    }

    void cursorKinds() {
        Live f;
        QMyLabel* s = f.pane->Surface();
        f.pane->SetCursorKind(11);
        // Kind 11 has a picture of its own. Its blue of 20 cannot be mistaken for a direction
        // picture, whose blue is 90.
        QCOMPARE(CursorColor(s), QColor(90, 60, 20));
        f.pane->SetCursorKind(12);
        QCOMPARE(s->cursor().shape(), Qt::PointingHandCursor);
        // 9 and 10 are the zoom-in and zoom-out codes of the "ptz" lines and have no cursor
        // picture. They get the arrow just like the values out of range.
        for (int kind : {9, 10, -1, 13}) {
            f.pane->SetCursorKind(kind);
            QCOMPARE(s->cursor().shape(), Qt::ArrowCursor);
            // The kind is stored as given, without clamping, even where the cursor falls back to
            // the arrow.
            QCOMPARE(f.pane->VideoArea()->CurrentDirection(), kind);
        }
    }

    void wheelTowardsTheUserZoomsOutForOneSecond() {
        Live f;
        QMyLabel* s = f.pane->Surface();
        QSubWidget* area = f.pane->VideoArea();
        f.pane->SetFunctionMode(1);
        QTest::ignoreMessage(QtDebugMsg, "gozoomout");
        Wheel(s, -120, 1000);
        Wheel(s, -120, 1200);
        Wheel(s, -120, 1400);
        // Three steps in the same direction give a single start; the later ones only prolong the
        // zoom.
        QCOMPARE(f.grid.Take(), QStringList{"ptz 3 10 0"});
        QVERIFY(area->WheelTimerId() != 0);
        // The zoom-out timer runs for a second: no tick ends it in the next moments.
        g_now = 1450;
        // This runs the event loop for 200 real milliseconds. The test clock stands 50 ms past the
        // last step, so a short timer like the zoom-in one would fire here and end the zoom. The
        // empty log shows that the interval is longer.
        QTest::qWait(200);
        QCOMPARE(f.grid.log, QStringList());
        // Its tick, one second after the first step, ends it.
        g_now = 2000;
        QTest::ignoreMessage(QtDebugMsg, "10");
        // The tick is sent by hand to spare the test the real second. 2000 is 600 ms after the
        // last step at 1400, well past the 10 ms limit.
        Tick(area, area->WheelTimerId());
        QCOMPARE(f.grid.Take(), QStringList{"ptz 3 10 1"});
        // An id of 0 means that no wheel timer is running.
        QCOMPARE(area->WheelTimerId(), 0);
    }

    void wheelStepAwaySwitchesToZoomInAtOnce() {
        Live f;
        QMyLabel* s = f.pane->Surface();
        QSubWidget* area = f.pane->VideoArea();
        f.pane->SetFunctionMode(1);
        QTest::ignoreMessage(QtDebugMsg, "gozoomout");
        Wheel(s, -120, 1000);
        const int timer = area->WheelTimerId();
        Wheel(s, 120, 1300);
        // Turning the wheel the other way stops code 10 before it starts code 9, without waiting
        // for a tick.
        QCOMPARE(f.grid.Take(), QStringList({"ptz 3 10 0", "ptz 3 10 1", "ptz 3 9 0"}));
        QCOMPARE(area->WheelTimerId(), timer); // the same timer keeps running
        // A tick less than 10 ms after the last step waits for the next one.
        g_now = 1305;
        // 1305 is only 5 ms after the step at 1300, so this tick leaves the zoom running.
        Tick(area, timer);
        QCOMPARE(f.grid.log, QStringList());
        g_now = 2000;
        QTest::ignoreMessage(QtDebugMsg, "9");
        Tick(area, timer);
        QCOMPARE(f.grid.Take(), QStringList{"ptz 3 9 1"});
    }

    void wheelAwayFromTheUserZoomsInUntilTenMillisecondsAfterTheLastStep() {
        Live f;
        QSubWidget* area = f.pane->VideoArea();
        f.pane->SetFunctionMode(1);
        QTest::ignoreMessage(QtDebugMsg, "gozoomin");
        Wheel(f.pane->Surface(), 120, 5000);
        QCOMPARE(f.grid.Take(), QStringList{"ptz 3 9 0"});
        // Exactly 10 ms after the step is already enough. If the clock stayed at 5000, every tick
        // would see no time elapsed and the zoom would not end.
        g_now = 5010;
        QTest::ignoreMessage(QtDebugMsg, "9");
        // Here the real timer has to fire. The limit of 900 ms lies below one second, so zooming
        // in with the long zoom-out timer would fail.
        QTRY_COMPARE_WITH_TIMEOUT(f.grid.log, QStringList{"ptz 3 9 1"}, 900);
        QCOMPARE(area->WheelTimerId(), 0);
    }

    void wheelOutsidePtzModeDoesNothing() {
        Live f;
        for (int mode : {0, 2}) {
            f.pane->SetFunctionMode(mode);
            const QPoint pos(200, 150);
            // The event is built here because Wheel() also demands the "mousewheel" debug line,
            // and the test would fail if that did not appear.
            QWheelEvent e(pos, pos, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(f.pane->Surface(), &e);
        }
        QCOMPARE(f.grid.log, QStringList());
        QCOMPARE(f.pane->VideoArea()->WheelTimerId(), 0);
    }

    void regionSelectionIsClampedAndReportedOnRelease() {
        Live f;
        QMyLabel* s = f.pane->Surface();
        QSubWidget* area = f.pane->VideoArea();
        f.pane->SetFunctionMode(2);
        Press(s, QPoint(50, 40));
        // No event loop runs in this test, so the real timer adds no lines and the ticks sent by
        // hand determine the log exactly.
        QVERIFY(area->SelectionTimerId() != 0);
        Tick(area, area->SelectionTimerId()); // no end yet: nothing to follow
        Mouse(s, QEvent::MouseMove, Qt::LeftButton, QPoint(500, 300));
        Tick(area, area->SelectionTimerId());
        Mouse(s, QEvent::MouseMove, Qt::LeftButton, QPoint(-30, 120));
        Tick(area, area->SelectionTimerId()); // x clamped to 0: not reported
        // Brings the end back to a valid point. No tick follows, so this position is reported by
        // the release alone.
        Mouse(s, QEvent::MouseMove, Qt::LeftButton, QPoint(500, 300));
        Release(s, QPoint(500, 300));
        QCOMPARE(area->SelectionTimerId(), 0);
        // The end (500, 300) is clamped to the full width 400, not to the last pixel 399. The one
        // "rect" during the drag comes from the second tick. The release logs the region and then
        // an empty rectangle.
        QCOMPARE(f.grid.log,
                 QStringList({"active 3", "rect 3 50,40 400,300", "region 3 50,40 400,300", "rect 3 0,0 0,0"}));
    }

    // While the pane is shown, the surface is resized before its area; the bounds stay the surface's.
    void boundsFollowTheSurfaceAfterResizesWhileShown() {
        Live f;
        // A widget not yet shown gets its resize events late, so the order under test needs an
        // exposed window.
        QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
        f.grid.resize(600, 500);
        // Back to the starting size: 314 less the 12-pixel title bar leaves an area of 402 x 302,
        // and one pixel on each side leaves the surface 400 x 300.
        f.grid.resize(402, 314);
        QMyLabel* s = f.pane->Surface();
        QCOMPARE(s->size(), QSize(400, 300));
        f.pane->SetFunctionMode(2);
        Press(s, QPoint(50, 40));
        Mouse(s, QEvent::MouseMove, Qt::LeftButton, QPoint(500, 400));
        Release(s, QPoint(500, 400));
        QCOMPARE(f.grid.Take(), QStringList({"active 3", "region 3 50,40 400,300", "rect 3 0,0 0,0"}));
        f.pane->SetFunctionMode(1);
        Cross(s, QEvent::Enter);
        // Just outside the dead zone of 40 by 30 around the centre (200, 150).
        Move(s, QPoint(241, 150));
        // The offset is (41, 0), one pixel outside the dead zone. A centre left over from the 600
        // x 500 size would lie further right and lower and give another code.
        QCOMPARE(f.pane->VideoArea()->CurrentDirection(), 4);
        Move(s, QPoint(200, 181));
        QCOMPARE(f.pane->VideoArea()->CurrentDirection(), 2);
    }

    void regionTimerFollowsTheDragEveryTenMilliseconds() {
        Live f;
        QMyLabel* s = f.pane->Surface();
        f.pane->SetFunctionMode(2);
        Press(s, QPoint(10, 10));
        Mouse(s, QEvent::MouseMove, Qt::LeftButton, QPoint(120, 90));
        // The end moves only once, so a second identical line can come only from the repeating
        // timer. The real timer is awaited, with a generous limit for slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(f.grid.log.count(QStringLiteral("rect 3 10,10 120,90")) >= 2, 900);
        Release(s, QPoint(120, 90));
    }

    void doubleClickCarriesTheRegionZoomFlag_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("flag");
        QTest::newRow("normal") << 0 << 0;
        QTest::newRow("mouse PTZ") << 1 << 0;
        QTest::newRow("region zoom") << 2 << 1;
    }
    void doubleClickCarriesTheRegionZoomFlag() {
        QFETCH(int, mode);
        QFETCH(int, flag);
        Live f;
        f.pane->SetFunctionMode(mode);
        Mouse(f.pane->Surface(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(100, 100));
        // The double click is sent without a press before it, so no "active" line precedes it.
        QCOMPARE(f.grid.log, QStringList{QStringLiteral("double 3 %1").arg(flag)});
    }

    // Modes 1 and 2 exclude each other, 0 and -1 switch both off, and the other values tried leave
    // the current mode alone. Each row starts from a mode that makes the change, or its absence,
    // visible.
    void functionModes_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("ptz");
        QTest::addColumn<bool>("region");
        QTest::newRow("1 turns PTZ on") << 2 << 1 << true << false;
        QTest::newRow("2 turns region zoom on") << 1 << 2 << false << true;
        QTest::newRow("0 turns both off") << 1 << 0 << false << false;
        QTest::newRow("-1 turns both off") << 2 << -1 << false << false;
        QTest::newRow("3 keeps PTZ") << 1 << 3 << true << false;
        QTest::newRow("3 keeps region zoom") << 2 << 3 << false << true;
        QTest::newRow("-2 keeps region zoom") << 2 << -2 << false << true;
    }
    void functionModes() {
        QFETCH(int, before);
        QFETCH(int, mode);
        QFETCH(bool, ptz);
        QFETCH(bool, region);
        Live f;
        f.pane->SetFunctionMode(before);
        f.pane->SetFunctionMode(mode);
        QCOMPARE(f.pane->VideoArea()->IsPtzOn(), ptz);
        QCOMPARE(f.pane->VideoArea()->IsRegionZoomOn(), region);
    }

    // 1024 stands for normal speed, so 128 is 128/1024 = 1/8. 0 also reads as 1X, while the
    // unlisted 3000 and the negative value give an empty text.
    void speedTexts_data() {
        QTest::addColumn<int>("speed");
        QTest::addColumn<QString>("text");
        const struct {
            int speed;
            const char* text;
        } rows[] = {{128, "1/8X"}, {256, "1/4X"}, {512, "1/2X"}, {1024, "1X"}, {2048, "2X"},
                    {4096, "4X"},  {8192, "8X"},  {0, "1X"},     {3000, ""},   {-1024, ""}};
        for (const auto& r : rows)
            QTest::newRow(qPrintable(QString::number(r.speed))) << r.speed << QString::fromLatin1(r.text);
    }
    void speedTexts() {
        QFETCH(int, speed);
        QFETCH(QString, text);
        PaneFixture<CPlaybackWidget> playback;
        QCOMPARE(playback.pane->GetSpeedText(), QStringLiteral("1X"));
        // Moves the text away from its initial 1X first; otherwise the rows expecting 1X would
        // pass even if the second message did nothing.
        emit playback.pane->sig_wndMesInfo(WND_MSG_SPEED, 2048, QString());
        emit playback.pane->sig_wndMesInfo(WND_MSG_SPEED, speed, QString());
        QCOMPARE(playback.pane->GetSpeedText(), text);

        // Live and alarm panes have no speed text.
        Live live;
        emit live.pane->sig_wndMesInfo(WND_MSG_SPEED, speed, QString());
        QCOMPARE(live.pane->GetSpeedText(), QString());
    }

    void titlesAreStoredButNeverShown() {
        Live f;
        emit f.pane->sig_wndMesInfo(WND_MSG_TITLE, 0, QStringLiteral("Gate"));
        emit f.pane->sig_wndMesInfo(WND_MSG_TITLE_SUFFIX, 0, QStringLiteral(" [REC]"));
        emit f.pane->sig_wndMesInfo(static_cast<WndMessage_type>(2), 0, QStringLiteral("ignored"));
        QCOMPARE(f.pane->Title(), QStringLiteral("Gate"));
        QCOMPARE(f.pane->TitleSuffix(), QStringLiteral(" [REC]"));
        QCOMPARE(f.pane->TitleLabel()->text(), QStringLiteral("Gate [REC]"));
        // isHidden() asks whether the label itself is hidden; isVisible() would also be false
        // merely because a parent is not shown.
        QVERIFY(f.pane->TitleLabel()->isHidden());
        // A negative index means that the label is not in the bar's layout, so it takes no space
        // there either.
        QVERIFY(f.pane->TitleBar()->layout()->indexOf(f.pane->TitleLabel()) < 0);
        emit f.pane->sig_wndMesInfo(WND_MSG_TITLE, 0, QStringLiteral("Yard"));
        // A new title replaces only its own part: the suffix is kept and the label is put together
        // again.
        QCOMPARE(f.pane->TitleLabel()->text(), QStringLiteral("Yard [REC]"));
    }

    void resetClearsModeMessageTitlesAndSpeed() {
        PaneFixture<CPlaybackWidget> f;
        f.pane->SetFunctionMode(1);
        emit f.pane->sig_wndMesInfo(WND_MSG_MESSAGE, 0, QStringLiteral("No video"));
        emit f.pane->sig_wndMesInfo(WND_MSG_TITLE, 0, QStringLiteral("Gate"));
        emit f.pane->sig_wndMesInfo(WND_MSG_TITLE_SUFFIX, 0, QStringLiteral("!"));
        emit f.pane->sig_wndMesInfo(WND_MSG_SPEED, 2048, QString());
        // Makes sure the message had arrived, so that the empty text after the reset means
        // something.
        QCOMPARE(f.pane->Surface()->Message(), QStringLiteral("No video"));
        emit f.pane->sig_resetWnd();
        QVERIFY(!f.pane->VideoArea()->IsPtzOn());
        QVERIFY(!f.pane->VideoArea()->IsRegionZoomOn());
        QCOMPARE(f.pane->Surface()->Message(), QString());
        QCOMPARE(f.pane->Title(), QString());
        QCOMPARE(f.pane->TitleSuffix(), QString());
        QCOMPARE(f.pane->TitleLabel()->text(), QString());
        // After a reset the speed text is empty, not the 1X of a new playback pane.
        QCOMPARE(f.pane->GetSpeedText(), QString());
        QCOMPARE(f.grid.log, QStringList());
    }

    void fileEndEventClosesThePane() {
        Live f;
        QTest::ignoreMessage(QtDebugMsg, "file end");
        QEvent fileEnd(static_cast<QEvent::Type>(11024));
        QCoreApplication::sendEvent(f.pane->Surface(), &fileEnd);
        // The same line as a click on the stop button gives, but without "active" before it: the
        // end of a file does not make the pane current.
        QCOMPARE(f.grid.log, QStringList{"button 3 0"});
        // Other user events are not the end of a file.
        QEvent other(static_cast<QEvent::Type>(11025));
        QCoreApplication::sendEvent(f.pane->Surface(), &other);
        QCOMPARE(f.grid.log, QStringList{"button 3 0"});
    }

    // An alarm pane shows its caption in its title bar, readable: light text drawn on the bar,
    // left of the stop button. Live panes keep the title to themselves (above).
    void alarmPaneShowsItsCaption() {
        PaneFixture<CAlarmWidget> alarm;
        // The geometry and pixel checks below need a window that has been laid out and painted.
        QVERIFY(QTest::qWaitForWindowExposed(&alarm.grid));
        QWidget* bar = alarm.pane->TitleBar();
        emit alarm.pane->sig_wndMesInfo(WND_MSG_TITLE, 0, QStringLiteral("Gate DVR:[Alarm input]"));
        QCoreApplication::processEvents();
        QLabel* label = alarm.pane->TitleLabel();
        QVERIFY(label->isVisible());
        QCOMPARE(label->parentWidget(), bar);
        QVERIFY(bar->rect().contains(label->geometry()));
        QVERIFY(label->height() >= 10);
        // A label narrower than its text would cut the caption off, so the width is measured
        // against the label's own font.
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                 qPrintable(QStringLiteral("%1 wide").arg(label->width())));
        QVERIFY(label->geometry().right() < alarm.pane->StopButton()->geometry().left());
        // The text's pixels stand out from the label's background (its most common grey).
        const QImage shown = bar->grab().toImage();
        // The label's geometry is in the bar's coordinates and is used directly as pixel positions
        // in the grabbed picture, which fits a device pixel ratio of 1.
        const QRect area = label->geometry();
        QMap<int, int> greys;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ++greys[qGray(shown.pixel(x, y))];
        int background = 0;
        // value() gives 0 for a grey that does not occur, so the starting value 0 needs no special
        // case. On a tie the darker grey stays.
        for (auto it = greys.cbegin(); it != greys.cend(); ++it)
            if (it.value() > greys.value(background))
                background = it.key();
        int strokes = 0;
        // The distance of 100 leaves out faint edge pixels: on a background of 40, only greys
        // above 140 count as text.
        for (auto it = greys.cbegin(); it != greys.cend(); ++it)
            if (qAbs(it.key() - background) > 100)
                strokes += it.value();
        QVERIFY2(strokes > 40, qPrintable(QStringLiteral("%1 text pixels").arg(strokes)));
        // Reset empties the caption and leaves the bar plain.
        emit alarm.pane->sig_resetWnd();
        QCOMPARE(label->text(), QString());
        QVERIFY(!label->isVisible());
    }

    void paneButtonsMakeThePaneCurrentFirst() {
        PaneFixture<CAlarmWidget> alarm;
        QVERIFY(QTest::qWaitForWindowExposed(&alarm.grid));
        QTest::mouseClick(alarm.pane->StopButton(), Qt::LeftButton);
        QCOMPARE(alarm.grid.log, QStringList({"active 3", "button 3 0"}));

        PaneFixture<CPlaybackWidget> playback;
        playback.pane->ConfigButton()->click();
        // click() triggers the button without a visible window, so this pane is not awaited. The
        // last number tells the buttons apart: 0 for stop, 9 for configuration.
        QCOMPARE(playback.grid.log, QStringList({"active 3", "button 3 9"}));
    }

    void buttonChecksChangeNothing() {
        PaneFixture<CAlarmWidget> alarm;
        emit alarm.pane->sig_setBtnCheck(BTN_RECORD, true);
        emit alarm.pane->sig_setBtnCheck(BTN_AUDIO, true);
        QCOMPARE(alarm.grid.log, QStringList());
        QVERIFY(!alarm.pane->StopButton()->isChecked());
    }

    void paneParts() {
        Live live;
        PaneFixture<CAlarmWidget> alarm;
        PaneFixture<CPlaybackWidget> playback;
        QVERIFY(QTest::qWaitForWindowExposed(&alarm.grid));
        QVERIFY(QTest::qWaitForWindowExposed(&playback.grid));
        for (CVideoWidget* pane : std::initializer_list<CVideoWidget*>{live.pane, alarm.pane, playback.pane}) {
            QCOMPARE(pane->objectName(), QStringLiteral("CVideoWidget"));
            QCOMPARE(pane->TitleBar()->objectName(), QStringLiteral("TitleWidget"));
            QCOMPARE(pane->VideoArea()->objectName(), QStringLiteral("SubWidget"));
            QCOMPARE(pane->styleSheet(), CSkinSettings::Instance()->PaneStyle());
            QCOMPARE(pane->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
            QCOMPARE(pane->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
            QCOMPARE(pane->Surface()->size(), QSize(400, 300));
            QVERIFY(!pane->IsActive());
        }
        // Live and alarm panes: the 12-pixel title bar above the video area.
        QCOMPARE(live.pane->TitleBar()->geometry(), QRect(0, 0, 402, 12));
        // 12 + 302 fills the pane's height of 314, and the frame of one pixel around the surface
        // accounts for 402 x 302 against 400 x 300.
        QCOMPARE(live.pane->VideoArea()->geometry(), QRect(0, 12, 402, 302));
        QCOMPARE(alarm.pane->TitleBar()->geometry(), QRect(0, 0, 402, 12));
        // The alarm pane's stop button sits at the right end of its title bar.
        const QRect stop = alarm.pane->StopButton()->geometry();
        QVERIFY2(!stop.isEmpty() && stop.width() <= 18 && stop.height() <= 12,
                 qPrintable(QStringLiteral("%1x%2").arg(stop.width()).arg(stop.height())));
        // QRect::right() is the last column inside the rectangle: a 402-pixel bar ends at column
        // 401, and a margin of 3 puts the button's edge at 398.
        QCOMPARE(stop.right(), 402 - 3 - 1);
        // With tab focus alone, a click on the button does not take the keyboard focus.
        QCOMPARE(alarm.pane->StopButton()->focusPolicy(), Qt::TabFocus);
        // The playback pane has no title bar: the video area fills it.
        QCOMPARE(playback.pane->VideoArea()->geometry(), QRect(0, 0, 402, 302));
        QCOMPARE(playback.pane->ConfigButton()->maximumSize(), QSize(18, 18));
        // TitleBar() still returns a widget here, and the button belongs to it although the video
        // area covers the pane's whole rectangle.
        QCOMPARE(playback.pane->ConfigButton()->parentWidget(), playback.pane->TitleBar());
        QCOMPARE(playback.pane->ConfigButton()->iconSize(), QSize(16, 16));
    }

    void activeFlagReachesTheVideoArea() {
        Live f;
        f.pane->SetActive(true);
        QVERIFY(f.pane->IsActive());
        QVERIFY(f.pane->VideoArea()->IsFrameHighlighted());
        f.pane->SetActive(false);
        QVERIFY(!f.pane->VideoArea()->IsFrameHighlighted());
    }

    // A pane goes without a line in the log: a sign-out closes dozens of them.
    void destructionWritesNoLine() {
        // Created before the handler is installed, so lines written during construction are not
        // counted.
        auto* pane = new CMonitorWidget(nullptr, 17);
        // Static, because the message handler must be a plain function pointer and a lambda with
        // captures does not convert to one. It is therefore set to 0 explicitly below.
        static int lines;
        lines = 0;
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { ++lines; });
        delete pane;
        // Restored before the comparison, so that Qt Test's own handler is back in place when the
        // result is checked.
        qInstallMessageHandler(previous);
        QCOMPARE(lines, 0);
    }
};

QTEST_MAIN(VideoPaneMouseTest)
#include "VideoPaneMouseTest.moc"
