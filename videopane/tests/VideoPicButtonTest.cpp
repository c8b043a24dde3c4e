// The picture buttons: the eight state pictures of CVideoPicButton and the icons of CPictureIcon.
#include "CPictureIcon.h"
#include "CSkinSettings.h"
#include "CVideoPicButton.h"
#include "PaneTestEnv.h"

#include <QDir>
#include <QMouseEvent>
#include <QtTest>

namespace {

const QString kPictures = QStringLiteral("PicSetting.Conf");

// The colours of the fixture's state pictures st0.png to st7.png.
QColor StateColor(int state) {
    // Must stay in step with the centre pixels of the fixture pictures. The channels stay within 0
    // to 255 for states 0 to 7: state 0 gives (10, 200, 50), state 7 gives (220, 60, 225). No two
    // states share a colour, so one pixel is enough to tell them apart.
    return QColor(state * 30 + 10, 200 - state * 20, 50 + state * 25);
}

// The state whose picture is the button's background brush; -1 when it shows no picture.
int StateOfBrush(const QWidget& button) {
    // Reads what is really set on the palette instead of asking the button, so a test can compare
    // this with ShownState(). A picture set through the style sheet doesn't appear in this brush.
    const QImage picture = button.palette().brush(button.backgroundRole()).textureImage();
    if (picture.isNull())
        return -1;
    // One pixel from the middle, compared exactly, so the fixture pictures need the plain state
    // colour there.
    const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    for (int s = 0; s < 8; ++s) {
        if (centre == StateColor(s))
            return s;
    }
    // A picture with an unknown centre colour also ends here, so -1 alone doesn't prove that the
    // brush is empty.
    return -1;
}

// Delivers the event synchronously with sendEvent, so the button has handled it when this returns
// and the caller can check the state at once. The default point lies inside the 40 by 30 buttons
// of the tests.
void Send(QWidget* w, QEvent::Type type, const QPoint& at = QPoint(5, 5)) {
    if (type == QEvent::Enter || type == QEvent::Leave) {
        QEvent e(type);
        QCoreApplication::sendEvent(w, &e);
        return;
    }
    // The fourth argument is the button that caused the event, the fifth the buttons still held
    // afterwards. A release therefore names the left button but reports none as held.
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Drives one event of the state table; "release" lets go outside the button, so no click follows.
void Drive(CVideoPicButton* b, const QString& event) {
    // A name that matches no branch does nothing, so a misspelt event in a table row would look
    // like an event without effect. The resize branch changes both sides because Qt sends no
    // resize event for an unchanged size.
    if (event == QLatin1String("enter"))
        Send(b, QEvent::Enter);
    else if (event == QLatin1String("leave"))
        Send(b, QEvent::Leave);
    else if (event == QLatin1String("press"))
        Send(b, QEvent::MouseButtonPress);
    else if (event == QLatin1String("release"))
        Send(b, QEvent::MouseButtonRelease, QPoint(-20, -20));
    else if (event == QLatin1String("resize"))
        b->resize(b->width() + 4, b->height() + 2);
    else if (event == QLatin1String("toggle"))
        b->setChecked(!b->isChecked());
}

// The names must match those in Drive(). The order matters to the loop that uses them: press comes
// before release, and the single toggle flips the checked state once per pass.
const char* const kEvents[] = {"enter", "leave", "press", "release", "resize", "toggle"};

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data fills the
// table for the slot of the same name. The tests build their own buttons, so they share only the
// installed environment and its fixture folders. A failed QVERIFY or QCOMPARE returns from the
// slot at once, so cleanup has to come before the check.
class VideoPicButtonTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PaneTestEnv::Install(); }

    // Preconditions: checkable, checked, hovered (an enter before), pressed (a press before), disabled.
    void stateTable_data() {
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("expected"); // -2: the state before the event stays
        struct Row {
            const char* name;
            bool checkable, checked, hovered, pressed, disabled;
            const char* event;
            int expected;
        };
        // Expected states are 0 normal, 1 hovered, 2 pressed and 3 disabled, plus 4 when checked.
        // The resize rows show the precedence: disabled beats pressed, and pressed beats hovered,
        // so a checked, hovered, pressed and disabled button gives 4 + 3 = 7. A toggle ends in the
        // pressed picture of the new checked state, 6 or 2.
        const Row rows[] = {
            {"enter", false, false, false, false, false, "enter", 1},
            {"enter checked", true, true, false, false, false, "enter", 5},
            {"enter checkable unchecked", true, false, false, false, false, "enter", 1},
            {"enter disabled", false, false, false, false, true, "enter", -2},
            {"leave", false, false, true, false, false, "leave", 0},
            {"leave pressed", false, false, true, true, false, "leave", 2},
            {"leave checked", true, true, true, false, false, "leave", 4},
            {"leave checked pressed", true, true, true, true, false, "leave", 6},
            {"leave disabled", false, false, true, false, true, "leave", -2},
            {"press", false, false, false, false, false, "press", 2},
            {"press checked", true, true, false, false, false, "press", 6},
            {"release", false, false, false, true, false, "release", 0},
            {"release hovered", false, false, true, true, false, "release", 1},
            {"release checked", true, true, false, true, false, "release", 4},
            {"release checked hovered", true, true, true, true, false, "release", 5},
            {"release disabled", false, false, true, true, true, "release", -2},
            {"resize", false, false, false, false, false, "resize", 0},
            {"resize hovered", false, false, true, false, false, "resize", 1},
            {"resize pressed", false, false, true, true, false, "resize", 2},
            {"resize disabled", false, false, true, true, true, "resize", 3},
            {"resize checked", true, true, false, false, false, "resize", 4},
            {"resize checked hovered", true, true, true, false, false, "resize", 5},
            {"resize checked pressed", true, true, true, true, false, "resize", 6},
            {"resize checked disabled", true, true, true, true, true, "resize", 7},
            {"toggle to checked", true, false, false, false, false, "toggle", 6},
            {"toggle to unchecked", true, true, false, false, false, "toggle", 2},
            {"toggle of a plain button", false, false, false, false, false, "toggle", -2},
        };
        for (const Row& r : rows)
            QTest::newRow(r.name) << r.checkable << r.checked << r.hovered << r.pressed << r.disabled
                                  << QString::fromLatin1(r.event) << r.expected;
    }
    void stateTable() {
        QFETCH(bool, checkable);
        QFETCH(bool, checked);
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        QFETCH(bool, disabled);
        QFETCH(QString, event);
        QFETCH(int, expected);

        CVideoPicButton b;
        // Checkable has to come first, because QAbstractButton ignores setChecked() on a button
        // that isn't checkable.
        b.setCheckable(checkable);
        b.setChecked(checked);
        b.resize(40, 30);
        b.show();
        // The button is visible before the events are driven, because Qt holds back the resize
        // event of a hidden widget until it is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        b.LoadPictureGroup(QStringLiteral("Test_States"), false, kPictures);
        // Loading alone must already show the normal picture for the checked state, before any
        // event arrives.
        QCOMPARE(b.ShownState(), checked ? 4 : 0);
        QCOMPARE(StateOfBrush(b), checked ? 4 : 0);
        if (hovered)
            Send(&b, QEvent::Enter);
        if (pressed)
            Send(&b, QEvent::MouseButtonPress);
        // Disabling comes last so that the enter and the press still reach an enabled button; Qt
        // widgets drop mouse presses while disabled.
        if (disabled)
            b.setEnabled(false);
        // Taken after the preconditions, so a -2 row compares with the state they led to and not
        // with the one after loading.
        const int before = b.ShownState();

        Drive(&b, event);
        const int state = expected == -2 ? before : expected;
        QCOMPARE(b.ShownState(), state);
        // The state number and the picture are checked separately, since the number could change
        // while the old brush stays.
        QCOMPARE(StateOfBrush(b), state);
    }

    void clickOnCheckableButtonEndsInClickPictureOfNewState() {
        CVideoPicButton b;
        b.setCheckable(true);
        b.resize(40, 30);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        b.LoadPictureGroup(QStringLiteral("Test_States"), false, kPictures);
        // The press and release both land inside the button, so the click toggles it. The first
        // click must end in 4 + 2 = 6, the second in 2.
        QTest::mouseClick(&b, Qt::LeftButton);
        QVERIFY(b.isChecked());
        QCOMPARE(StateOfBrush(b), 6);
        QTest::mouseClick(&b, Qt::LeftButton);
        QVERIFY(!b.isChecked());
        QCOMPARE(StateOfBrush(b), 2);
    }

    void buttonNotCheckableAtLoadNeverShowsCheckedStates() {
        CVideoPicButton b;
        b.resize(40, 30);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        b.LoadPictureGroup(QStringLiteral("Test_States"), false, kPictures);
        // Made checkable only after loading: the button really is checked from here on, yet its
        // pictures must stay in the unchecked half.
        b.setCheckable(true);
        b.setChecked(true);
        QList<int> seen{b.ShownState()};
        // Two passes, because the toggle leaves the button unchecked in the first and checked
        // again in the second. The first pass ends with the disabled picture, the second with the
        // enabled one.
        for (int round = 0; round < 2; ++round) {
            for (const char* event : kEvents) {
                Drive(&b, QLatin1String(event));
                seen << b.ShownState();
            }
            b.SetPictureEnabled(round == 1);
            seen << b.ShownState();
            // Enables the button again after the first pass, so that the second pass drives its
            // events into an enabled button.
            b.setEnabled(true);
        }
        for (int s : seen)
            QVERIFY2(s >= 0 && s <= 3, qPrintable(QStringLiteral("state %1 shown").arg(s)));
    }

    void setPictureEnabled_data() {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("expected");
        QTest::newRow("enabled") << false << true << 0;
        QTest::newRow("disabled") << false << false << 3;
        QTest::newRow("checked enabled") << true << true << 4;
        QTest::newRow("checked disabled") << true << false << 7;
    }
    void setPictureEnabled() {
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QFETCH(int, expected);
        CVideoPicButton b;
        b.setCheckable(true);
        b.setChecked(checked);
        b.resize(40, 30);
        b.LoadPictureGroup(QStringLiteral("Test_States"), false, kPictures);
        // Setting the opposite first makes the next call a real change. In the "enabled" row the
        // button goes to disabled and must come back to picture 0.
        b.SetPictureEnabled(!enabled);
        b.SetPictureEnabled(enabled);
        QCOMPARE(StateOfBrush(b), expected);
        QCOMPARE(b.isEnabled(), enabled);
    }

    void fontColoursAndStyleSheetPictures() {
        const QString folder = CSkinSettings::Instance()->ButtonsDir();
        CVideoPicButton palette;
        palette.resize(40, 30);
        palette.LoadPictureGroup(QStringLiteral("Test_Fonts"), false, kPictures);
        Send(&palette, QEvent::Enter);
        // With false as second argument the style sheet carries only the text colour of the state,
        // while the picture goes into the palette brush. The comparison is on the exact text,
        // spaces included.
        QCOMPARE(palette.styleSheet(), QStringLiteral("QToolButton{ color:#020202}"));
        QCOMPARE(StateOfBrush(palette), 1);

        CVideoPicButton styled;
        styled.LoadPictureGroup(QStringLiteral("Test_Fonts"), true, kPictures);
        Send(&styled, QEvent::MouseButtonPress);
        // With true the picture's path joins the colour in the style sheet. The pressed state
        // takes its own colour, #030303, and st2.png.
        QCOMPARE(styled.styleSheet(),
                 QStringLiteral("QToolButton{ color:#030303;background-image:url(%1/st2.png)}").arg(folder));

        CVideoPicButton plain;
        plain.LoadPictureGroup(QStringLiteral("Test_States"), true, kPictures);
        Send(&plain, QEvent::Enter);
        QCOMPARE(plain.styleSheet(), QStringLiteral("QToolButton{background-image:url(%1/st1.png)}").arg(folder));

        // Without "FontNormal" the button's own style sheet keeps the text colour.
        CVideoPicButton own;
        own.setStyleSheet(QStringLiteral("QToolButton{color:#123456;}"));
        own.resize(40, 30);
        own.LoadPictureGroup(QStringLiteral("Test_States"), false, kPictures);
        Send(&own, QEvent::Enter);
        // The enter changed the picture but must leave the caller's style sheet untouched,
        // character for character.
        QCOMPARE(own.styleSheet(), QStringLiteral("QToolButton{color:#123456;}"));
        QCOMPARE(StateOfBrush(own), 1);
    }

    void missingKeyNamesTheFolderAndShowsNoPicture() {
        const QString folder = CSkinSettings::Instance()->ButtonsDir();
        CVideoPicButton b;
        b.setCheckable(true);
        b.setChecked(true);
        b.resize(40, 30);
        b.LoadPictureGroup(QStringLiteral("Test_Missing"), false, kPictures);
        QCOMPARE(b.StatePicture(1), folder + QStringLiteral("/st1.png"));
        // A state without a picture name yields the folder and a slash with nothing after it, not
        // an empty string.
        QCOMPARE(b.StatePicture(3), folder + QStringLiteral("/"));
        QCOMPARE(b.StatePicture(4), folder + QStringLiteral("/"));
        // The state is still tracked as checked although there is no picture to show for it.
        QCOMPARE(b.ShownState(), 4);
        QCOMPARE(StateOfBrush(b), -1);
        // Rules out the other meaning of -1, a texture whose centre matches no state colour.
        QVERIFY(b.palette().brush(b.backgroundRole()).textureImage().isNull());
    }

    void aSecondGroupReplacesThePictures() {
        const QString folder = CSkinSettings::Instance()->ButtonsDir();
        CVideoPicButton b;
        b.resize(40, 30);
        b.LoadPictureGroup(QStringLiteral("Test_Missing"), false, kPictures);
        b.LoadPictureGroup(QStringLiteral("Test_States"), false, kPictures);
        // State 3 had no picture in the first group, so this path can only come from the second
        // load.
        QCOMPARE(b.StatePicture(3), folder + QStringLiteral("/st3.png"));
        // States end at 7; an index past them gives an empty string.
        QCOMPARE(b.StatePicture(8), QString());
        b.SetPictureEnabled(false);
        QCOMPARE(StateOfBrush(b), 3);
    }

    void withoutButtonsFolderThePictureFolderIsTheProgramFolder() {
        const QString buttons = PaneTestEnv::ResourcesDir() + QStringLiteral("/buttons");
        QVERIFY(QDir().rename(buttons, buttons + QStringLiteral("-aside")));
        CVideoPicButton b;
        b.LoadPictureGroup(QStringLiteral("Test_States"), false, kPictures);
        // The folder goes back before the comparison, because a failing QCOMPARE would leave the
        // slot and the later tests without their pictures. The check still holds afterwards, so
        // the path is settled at load time and not looked up again.
        QVERIFY(QDir().rename(buttons + QStringLiteral("-aside"), buttons));
        QCOMPARE(b.StatePicture(0), QCoreApplication::applicationDirPath() + QStringLiteral("/"));
    }

    void pictureIconShowsItsIconOrBackground() {
        const QString icons = CSkinSettings::Instance()->IconsDir();
        CPictureIcon icon;
        icon.SetIconFromConf(QStringLiteral("audio"), false, QStringLiteral("IconSetting.Conf"));
        QCOMPARE(icon.iconSize(), QSize(16, 16));
        // Samples the middle of the 16 by 16 icon, which proves that the right file was loaded and
        // not just some icon.
        QCOMPARE(icon.icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(0, 200, 200));

        CPictureIcon background;
        background.SetIconFromConf(QStringLiteral("stop"), true, QStringLiteral("IconSetting.Conf"));
        QCOMPARE(background.styleSheet(), QStringLiteral("QToolButton{background-image:url(%1/stop.png)}").arg(icons));
        // In background mode the picture lives only in the style sheet, so the icon itself must
        // stay empty.
        QVERIFY(background.icon().isNull());

        CPictureIcon missing;
        missing.SetIconFromConf(QStringLiteral("nothing"), false, QStringLiteral("IconSetting.Conf"));
        // Asks for a pixmap instead of testing the icon, since a QIcon made from a file name that
        // can't be read may still count as not null.
        QVERIFY(missing.icon().pixmap(16, 16).isNull());
    }
};

QTEST_MAIN(VideoPicButtonTest)
#include "VideoPicButtonTest.moc"
