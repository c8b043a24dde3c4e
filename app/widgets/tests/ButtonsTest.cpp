// The picture button's states, the command buttons, the PTZ pad's shapes and the text entry.
#include "CMyToolButton.h"
#include "CPTZButtons.h"
#include "CPictureButton.h"
#include "CPushButton.h"
#include "RuntimeState.h"

#include "MouseEvents.h"
#include "WidgetSkin.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The state whose picture fills the middle of the button, -1 when none does.
int ShownState(QWidget* button) {
    // A single pixel decides, so nothing else may be drawn over the middle of the button. The
    // colour must match exactly; a blended or scaled edge there would count as no state.
    const QImage picture = button->grab().toImage();
    const QRgb middle = picture.pixel(picture.width() / 2, picture.height() / 2);
    for (int state = 0; state < 8; ++state) {
        if (middle == WidgetSkin::StateColor(state))
            return state;
    }
    // Tests also rely on -1 to prove that a button shows none of the state pictures.
    return -1;
}

// The point at a distance from the pad's centre, at an angle clockwise from straight up.
QPoint PadPoint(double degrees, double radius) {
    // Screen y grows downwards, so the cosine is subtracted: 0 degrees lands straight above the
    // centre, and 90 degrees at radius r lands at (c + r, c).
    const double a = degrees * M_PI / 180.0;
    const int c = WidgetSkin::kOuter;
    return QPoint(c + int(std::lround(radius * std::sin(a))), c - int(std::lround(radius * std::cos(a))));
}

// The darkest grey level inside a rectangle of a grabbed widget.
int DarkestIn(QWidget* widget, const QRect& area) {
    const QImage picture = widget->grab().toImage();
    // Starts at white, so the result can only go down; an area with nothing darker in it gives
    // 255.
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            darkest = qMin(darkest, qGray(picture.pixel(x, y)));
    }
    return darkest;
}

// Records the code and state of each click signal in the order sent. The connection holds a bare
// pointer to this object, so it must live until the button has sent its last signal.
struct Clicks {
    QList<QPair<int, int>> sent;
    void Listen(CPushButton* button) {
        QObject::connect(button, &CPushButton::sig_btnClick,
                         [this](int code, int state) { sent << qMakePair(code, state); });
    }
};

} // namespace

// Each test builds its own widgets, drives them with synthetic pointer events and judges them by
// grabbed pixels, masks, fonts or recorded signals. They share only m_skin, which exists from
// before the first test until after the last.
class ButtonsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WidgetSkin> m_skin;

    // Takes the pictures and text colours from the named group of the skin's settings, unlike the
    // tests that call SetImages and so get pictures alone.
    static void Skin(CPictureButton* button, const char* group) {
        RuntimeState::GetInstance()->ApplyPictureButtonSkin(button, QLatin1String(group),
                                                            QStringLiteral("PicSetting.Conf"));
    }

private slots:
    // Qt Test runs initTestCase before the first test and cleanupTestCase after the last, so one
    // skin serves them all.
    void initTestCase() { m_skin.reset(new WidgetSkin); }
    void cleanupTestCase() { m_skin.reset(); }

    // Pointer steps: E enters, L leaves, P presses, R releases (a click toggles a checkable button).
    void pictureButtonShowsTheStateOfItsLastStep_data() {
        // States 0 to 3 are normal, hover, pressed and disabled; a checked button adds 4 to each.
        // So "EPR" on a checkable button ends checked with the pointer still on it: 4 + 1 = 5.
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("state");
        QTest::newRow("fresh") << false << true << "" << 0;
        QTest::newRow("entered") << false << true << "E" << 1;
        QTest::newRow("pressed keeps the hover picture") << false << true << "EP" << 1;
        // There is no R here: the pointer leaves with the button still held, and only then does
        // the pressed picture replace the hover one.
        QTest::newRow("pressed and left") << false << true << "EPL" << 2;
        QTest::newRow("clicked with the pointer on it") << false << true << "EPR" << 1;
        QTest::newRow("clicked and left") << false << true << "EPRL" << 0;
        QTest::newRow("checkable fresh") << true << true << "" << 0;
        QTest::newRow("checked by a click") << true << true << "EPR" << 5;
        // The second release unchecks the button, and the pointer has not left, so it falls back
        // from 5 to plain hover.
        QTest::newRow("unchecked by a second click") << true << true << "EPRPR" << 1;
        QTest::newRow("checked and left") << true << true << "EPRL" << 4;
        QTest::newRow("checked, pressed and left") << true << true << "EPRPL" << 6;
        QTest::newRow("disabled entered") << false << false << "E" << 3;
        QTest::newRow("disabled clicked") << false << false << "EPRL" << 3;
        // A disabled button could not be clicked into the checked state, so X disables it only
        // after the click.
        QTest::newRow("checked, disabled, entered") << true << false << "EPRXE" << 7;
    }
    void pictureButtonShowsTheStateOfItsLastStep() {
        QFETCH(bool, checkable);
        QFETCH(bool, enabled);
        QFETCH(QString, steps);
        QFETCH(int, state);
        CPictureButton button;
        // Set before the skin is applied, because the number of pictures depends on it: a button
        // that is not checkable gets four.
        button.setCheckable(checkable);
        Skin(&button, "Test_Btn");
        button.resize(40, 30);
        button.show();
        // The grabs below need a button that is really on the screen, with its first layout and
        // resize done.
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Rows with an X step choose the moment themselves; the other disabled rows start out
        // disabled.
        if (!enabled && !steps.contains(QLatin1Char('X')))
            button.SetEnabled(false);
        const QPoint middle(20, 15);
        for (QChar step : steps) {
            switch (step.toLatin1()) {
            case 'E':
                MouseEvents::Enter(&button);
                break;
            case 'L':
                MouseEvents::Leave(&button);
                break;
            case 'P':
                MouseEvents::Press(&button, middle);
                break;
            case 'R':
                MouseEvents::Release(&button, middle);
                break;
            case 'X':
                button.SetEnabled(false);
                break;
            }
        }
        QCOMPARE(ShownState(&button), state);
        // Checked states take the pressed text colour; the others their own.
        static const char* const colors[] = {"rgb(1,1,1);", "rgb(2,2,2);", "rgb(3,3,3);", "rgb(4,4,4);"};
        // State 6 looks for rgb(3,3,3) and state 1 for rgb(2,2,2). This reads the style sheet
        // rather than the drawn text, as the skinned button has no text of its own here.
        QVERIFY(button.styleSheet().contains(QLatin1String(colors[state >= 4 ? 2 : state])));
    }

    // A button without text colours shows nothing but its picture, also under a style sheet of the
    // application like the client's: no frame or bevel of the style is drawn over the picture.
    void pictureButtonWithoutTextColoursShowsOnlyItsPicture_data() {
        QTest::addColumn<QString>("applicationSheet");
        QTest::newRow("no style sheet") << QString();
        QTest::newRow("the client's style sheet") << QStringLiteral("QWidget { font-size: 12px; }");
    }
    void pictureButtonWithoutTextColoursShowsOnlyItsPicture() {
        QFETCH(QString, applicationSheet);
        qApp->setStyleSheet(applicationSheet);
        // A failed check returns from the function at once; the guard still clears the sheet then,
        // so it cannot reach the tests that follow.
        const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        CPictureButton button;
        QStringList pictures;
        // Four pictures are the full set for a button that is not checkable.
        for (int state = 0; state < 4; ++state)
            pictures << m_skin->Path(("Resources/buttons/state" + QByteArray::number(state) + ".png").constData());
        button.SetImages(pictures);
        button.resize(27, 23);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // The order matters: state 0 is grabbed before the pointer has entered, state 1 after.
        for (int state : {0, 1}) {
            if (state == 1)
                MouseEvents::Enter(&button);
            const QImage face = button.grab().toImage();
            // Looks at all 27 x 23 = 621 pixels, since a frame or bevel would show only along the
            // edges and a look at the middle would miss it.
            for (int y = 0; y < face.height(); ++y) {
                for (int x = 0; x < face.width(); ++x) {
                    // QFAIL leaves the test at the first wrong pixel and names its place and its
                    // colour as eight hex digits, alpha first.
                    if (face.pixel(x, y) != WidgetSkin::StateColor(state))
                        QFAIL(qPrintable(QStringLiteral("state %1: pixel %2,%3 is #%4")
                                             .arg(state)
                                             .arg(x)
                                             .arg(y)
                                             .arg(face.pixel(x, y), 8, 16, QLatin1Char('0'))));
                }
            }
        }
    }

    void pictureButtonWithThreePicturesKeepsItsBackground() {
        CPictureButton button;
        // Three pictures are one short of the smallest full set, so the button must go on as if it
        // had none.
        button.SetImages({m_skin->Path("Resources/buttons/state0.png"), m_skin->Path("Resources/buttons/state1.png"),
                          m_skin->Path("Resources/buttons/state2.png")});
        button.resize(40, 30);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Taken once the button is on the screen, as the reference for every step below.
        const QBrush background = button.palette().brush(button.backgroundRole());
        // The steps run in turn on one button, each starting from what the last one left, so
        // hover, click, leave, a forced state, a resize and disabling are all covered.
        const std::function<void()> steps[] = {
            [&] { MouseEvents::Enter(&button); }, [&] { MouseEvents::Click(&button, QPoint(20, 15)); },
            [&] { MouseEvents::Leave(&button); }, [&] { button.ShowState(1); },
            [&] { button.resize(50, 30); },       [&] { button.SetEnabled(false); }};
        for (const auto& step : steps) {
            step();
            // No state colour may appear in the middle, not even that of state 1, whose picture
            // was given.
            QCOMPARE(ShownState(&button), -1);
            QVERIFY(!button.autoFillBackground());
            QCOMPARE(button.palette().brush(button.backgroundRole()), background);
        }
    }

    void pictureButtonRescalesOnResize() {
        CPictureButton button;
        button.setCheckable(true);
        Skin(&button, "Test_Btn");
        // Checked with the pointer elsewhere means state 4, the colour looked for below.
        button.setChecked(true);
        button.resize(30, 20);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        button.resize(90, 50);
        // Polls for a while, because the new size may reach the button only when events are
        // processed. The texture's size is compared because each picture is one plain colour: a 30
        // x 20 picture repeated over the button would pass the pixel checks too.
        QTRY_COMPARE(button.palette().brush(button.backgroundRole()).texture().size(), QSize(90, 50));
        const QImage picture = button.grab().toImage();
        // This point lies outside the old 30 x 20 area, so it has the colour only if the picture
        // covers the new size.
        QCOMPARE(picture.pixel(85, 45), WidgetSkin::StateColor(4));
        QCOMPARE(picture.pixel(2, 2), WidgetSkin::StateColor(4));
    }

    void pictureButtonStateCanBeForcedWithinItsPictures() {
        CPictureButton button;
        Skin(&button, "Test_Btn"); // not checkable: four pictures
        button.resize(40, 30);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Forces the pressed picture without any pointer event.
        button.ShowState(2);
        QCOMPARE(ShownState(&button), 2);
        // Index 5 exists only for a checkable button, while 8 and -1 lie outside even the eight
        // states.
        button.ShowState(5); // no such picture: the background stays
        button.ShowState(8);
        button.ShowState(-1);
        QCOMPARE(ShownState(&button), 2);
    }

    void pushButtonWithoutCommandSendsNothing() {
        // SetCommand is never called on this button, and that alone must keep it silent, first as
        // a plain button and then in toggle mode.
        CPushButton button;
        button.resize(30, 30);
        Clicks clicks;
        clicks.Listen(&button);
        MouseEvents::Click(&button, QPoint(5, 5));
        button.setCheckable(true);
        button.SetToggleMode(true);
        MouseEvents::Click(&button, QPoint(5, 5));
        QVERIFY(clicks.sent.isEmpty());
        // A click on the button must not take the keyboard focus from another widget.
        QCOMPARE(button.focusPolicy(), Qt::NoFocus);
    }

    void pushButtonIsBoldWhilePressedOrChecked() {
        CPushButton button;
        button.resize(30, 30);
        // Bold follows the press here although the button has no command to send.
        MouseEvents::Press(&button, QPoint(5, 5));
        QVERIFY(button.font().bold());
        MouseEvents::Release(&button, QPoint(5, 5));
        QVERIFY(!button.font().bold());
        button.setCheckable(true);
        // EmitChecked has to change the check state and the font together, in both directions.
        button.EmitChecked(true);
        QVERIFY(button.isChecked());
        QVERIFY(button.font().bold());
        button.EmitChecked(false);
        QVERIFY(!button.isChecked());
        QVERIFY(!button.font().bold());
    }

    // Codes as the PTZ panel gives them; a direction starts on press and stops on release.
    void padDirectionsStartOnPressAndStopOnRelease_data() {
        // The angles go clockwise in steps of 45 degrees, but the codes do not follow them, so
        // each row names both.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("code");
        QTest::addColumn<double>("angle");
        QTest::newRow("up") << "m_btnUp" << 0 << 0.0;
        QTest::newRow("up-right") << "m_btnUpRight" << 33 << 45.0;
        QTest::newRow("right") << "m_btnRight" << 3 << 90.0;
        QTest::newRow("down-right") << "m_btnDownRight" << 35 << 135.0;
        QTest::newRow("down") << "m_btnDown" << 1 << 180.0;
        QTest::newRow("down-left") << "m_btnDownLeft" << 34 << 225.0;
        QTest::newRow("left") << "m_btnLeft" << 2 << 270.0;
        QTest::newRow("up-left") << "m_btnUpLeft" << 32 << 315.0;
    }
    void padDirectionsStartOnPressAndStopOnRelease() {
        QFETCH(QString, button);
        QFETCH(int, code);
        QFETCH(double, angle);
        CPTZButtons pad;
        // Pairs each name with a pointer to its member, so a row can pick its button by name while
        // the other seven are kept for the neighbour check.
        const struct {
            const char* name;
            CPushButton* CPTZButtons::*member;
        } members[] = {{"m_btnUp", &CPTZButtons::m_btnUp},       {"m_btnUpRight", &CPTZButtons::m_btnUpRight},
                       {"m_btnRight", &CPTZButtons::m_btnRight}, {"m_btnDownRight", &CPTZButtons::m_btnDownRight},
                       {"m_btnDown", &CPTZButtons::m_btnDown},   {"m_btnDownLeft", &CPTZButtons::m_btnDownLeft},
                       {"m_btnLeft", &CPTZButtons::m_btnLeft},   {"m_btnUpLeft", &CPTZButtons::m_btnUpLeft}};
        CPushButton* direction = nullptr;
        QList<CPushButton*> others;
        for (const auto& m : members) {
            if (button == QLatin1String(m.name))
                direction = pad.*m.member;
            else
                others << pad.*m.member;
        }
        // A row whose name matches no member stops here instead of running into a null pointer.
        QVERIFY(direction);
        direction->SetCommand(code);
        Clicks clicks;
        clicks.Listen(direction);
        // Halfway between the inner and outer edge of the ring. The point is in pad coordinates,
        // which fit the direction button too because it is as large as the pad.
        const QPoint middle = PadPoint(angle, (WidgetSkin::kOuter + WidgetSkin::kInner) / 2.0);
        MouseEvents::Press(direction, middle);
        // Checked before the release, so that a button sending both signals at the end would fail.
        // State 0 starts the movement and 1 stops it.
        QCOMPARE(clicks.sent, (QList<QPair<int, int>>{{code, 0}}));
        MouseEvents::Release(direction, middle);
        QCOMPARE(clicks.sent, (QList<QPair<int, int>>{{code, 0}, {code, 1}}));

        // The sector's shape: its middle and the inside of its edges are its own, the points just
        // past its edges belong to its neighbours, the middle of the pad to the centre button.
        const double ring = (WidgetSkin::kOuter + WidgetSkin::kInner) / 2.0;
        const QRegion mask = direction->mask();
        QCOMPARE(direction->size(), pad.size());
        // Neighbouring directions are 45 degrees apart, so they meet 22.5 degrees from the middle.
        // An offset of 19 stays 3.5 degrees inside that edge, which leaves room for rounding to
        // whole pixels.
        for (double offset : {0.0, -19.0, 19.0})
            QVERIFY2(mask.contains(PadPoint(angle + offset, ring)), qPrintable(QString::number(offset)));
        QVERIFY(mask.contains(PadPoint(angle, WidgetSkin::kOuter - 4)));
        QVERIFY(mask.contains(PadPoint(angle, WidgetSkin::kInner + 3)));
        // 26 degrees is 3.5 past the edge on either side; for up, the two points fall to up-left
        // and up-right.
        for (double offset : {-26.0, 26.0}) {
            const QPoint past = PadPoint(angle + offset, ring);
            QVERIFY(!mask.contains(past));
            int owners = 0;
            for (CPushButton* other : others)
                owners += other->mask().contains(past) ? 1 : 0;
            // Exactly one other sector must own the point: 0 would mean a gap between the sectors
            // and 2 an overlap, where a press could go to either.
            QCOMPARE(owners, 1);
        }
        // Along the radius the sector ends at both edges of the ring; a few pixels of slack keep
        // the checks off the edges themselves.
        QVERIFY(!mask.contains(PadPoint(angle, WidgetSkin::kInner - 4)));
        QVERIFY(!mask.contains(PadPoint(angle, WidgetSkin::kOuter + 3)));
        QVERIFY(pad.m_btnCenter->mask().contains(PadPoint(angle, WidgetSkin::kInner - 4)));
    }

    void padCentreTogglesAndOwnsTheMiddle() {
        CPTZButtons pad;
        QCOMPARE(pad.size(), QSize(WidgetSkin::kPadSize, WidgetSkin::kPadSize));
        QVERIFY(pad.styleSheet().contains(m_skin->Path("Resources/buttons/state4.png")));
        // The pad's centre lies at kOuter in both directions, the same origin that PadPoint uses.
        const QPoint middle(WidgetSkin::kOuter, WidgetSkin::kOuter);
        QVERIFY(pad.m_btnCenter->mask().contains(middle));
        // No direction may claim the centre, or it would take presses meant for the centre button.
        for (CPushButton* sector : {pad.m_btnUp, pad.m_btnDown, pad.m_btnLeft, pad.m_btnRight, pad.m_btnUpLeft,
                                    pad.m_btnUpRight, pad.m_btnDownLeft, pad.m_btnDownRight})
            QVERIFY(!sector->mask().contains(middle));
        QVERIFY(!pad.m_btnCenter->mask().contains(PadPoint(0, WidgetSkin::kInner + 3)));

        pad.m_btnCenter->SetCommand(40);
        Clicks clicks;
        clicks.Listen(pad.m_btnCenter);
        MouseEvents::Click(pad.m_btnCenter, middle);
        MouseEvents::Click(pad.m_btnCenter, middle);
        // The centre sends one signal per click and alternates between 0 and 1, whereas a
        // direction sends both within a single press and release.
        QCOMPARE(clicks.sent, (QList<QPair<int, int>>{{40, 0}, {40, 1}}));
    }

    void ringPointsFollowThePadOrder() {
        // Sixteen points divide the circle into steps of 22.5 degrees.
        const QVector<QPoint> ring = CPTZButtons::RingPoints(63, 63);
        QCOMPARE(ring.size(), 16);
        QCOMPARE(ring[0], QPoint(63, 0));   // up
        QCOMPARE(ring[4], QPoint(126, 63)); // right
        QCOMPARE(ring[8], QPoint(63, 126)); // down
        QCOMPARE(ring[12], QPoint(0, 63));  // left
        QCOMPARE(ring[2], QPoint(108, 18)); // 45 degrees: 63 sin 45 = 44.5, to the nearest pixel
        // From right to down the points run against the clock between the two ends: index 5 is at
        // 157.5 degrees, (87, 121), and index 7 at 112.5 degrees, (121, 87). The stretch from left
        // to up is turned round in the same way, so code that takes the points by index must not
        // assume a steady clockwise order.
        QCOMPARE(ring[5], PadPoint(157.5, 63));
        QCOMPARE(ring[7], PadPoint(112.5, 63));
        QCOMPARE(ring[13], PadPoint(337.5, 63));
        QCOMPARE(ring[15], PadPoint(292.5, 63));
    }

    void toolButtonChecksWithAndWithoutLinkedWidget() {
        // Without a linked widget, checking changes only the state and the font.
        CMyToolButton alone(QStringLiteral("Plan"));
        alone.setChecked(true);
        QVERIFY(alone.isChecked());
        QVERIFY(alone.font().bold());
        alone.setChecked(false);
        QVERIFY(!alone.isChecked());
        QVERIFY(!alone.font().bold());

        QWidget page;
        auto* linked = new QWidget(&page);
        CMyToolButton entry(QStringLiteral("Plan"), linked);
        entry.setChecked(true);
        // isHidden() is asked rather than isVisible(), since the page is never shown and
        // isVisible() would be false either way.
        QVERIFY(!linked->isHidden());
        entry.setChecked(false);
        QVERIFY(linked->isHidden());
        // Deleting a child takes it off its parent, so the page does not delete it a second time.
        delete linked;
        entry.setChecked(true); // a linked widget already gone is left alone
        QVERIFY(entry.isChecked());
    }

    void toolButtonReportsPressesAndLeavesTheChoiceToItsOwner() {
        CMyToolButton entry(QStringLiteral("Plan"));
        QVERIFY(!entry.parent());
        QCOMPARE(entry.height(), 30);
        QVERIFY(entry.styleSheet().contains(QLatin1String("border:2px solid rgb(50,60,70)")));
        QVERIFY(entry.styleSheet().contains(QLatin1String("color:rgb(1,2,3)")));
        QSignalSpy pressed(&entry, &CMyToolButton::pressed);
        MouseEvents::Click(&entry, QPoint(5, 5));
        QCOMPARE(pressed.count(), 1);
        // The signal carries the button itself, so an owner with several entries can tell which
        // one was pressed.
        QCOMPARE(pressed.first().at(0).value<QWidget*>(), &entry);
        // The press is only reported; the entry stays unchecked until its owner calls setChecked.
        QVERIFY(!entry.isChecked());
        MouseEvents::Press(&entry, QPoint(5, 5), Qt::RightButton);
        // The count still stands at 1, so the right button added nothing.
        QCOMPARE(pressed.count(), 1);
    }

    // Its own text in the normal colour (1,2,3), in the selected one (200,201,202) while checked or
    // hovered.
    void toolButtonDrawsItsTextInTheColourOfItsState() {
        // The upright strokes of the letter H leave pixels close to the full text colour, which
        // the darkest-pixel check needs.
        CMyToolButton entry(QStringLiteral("HHHHHHHH"));
        entry.resize(160, 30);
        entry.show();
        QVERIFY(QTest::qWaitForWindowExposed(&entry));
        // Covers x 10 to 149 and y 5 to 24, clear of the 2-pixel border. The border's colour
        // (50,60,70) has grey level 58 and would pass for dark text if it were included.
        const QRect text(10, 5, 140, 20);
        // The normal colour (1,2,3) has grey level 1 and the selected one 200, so the limits 60
        // and 150 keep the two well apart.
        QVERIFY(DarkestIn(&entry, text) < 60);
        entry.setChecked(true);
        QVERIFY(DarkestIn(&entry, text) >= 150);
        entry.setChecked(false);
        // Hovering has to change the colour on its own, with the entry unchecked again.
        MouseEvents::Enter(&entry);
        QVERIFY(DarkestIn(&entry, text) >= 150);
        MouseEvents::Leave(&entry);
        QVERIFY(DarkestIn(&entry, text) < 60);
        // The counter-check: with no text, the same area in the normal state has nothing dark in
        // it, so the dark pixels found before came from the text and not from the background.
        entry.SetText(QString());
        QVERIFY(DarkestIn(&entry, text) >= 150);
    }
};

// Makes the application object before the test object, as widgets cannot exist without one.
QTEST_MAIN(ButtonsTest)
#include "ButtonsTest.moc"
