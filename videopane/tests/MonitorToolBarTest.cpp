// The monitor toolbar: looks from the skin, button codes, button states, page sizes and volume.
#include "CMonitorToolBar.h"
#include "CPaneLanguage.h"
#include "PaneTestEnv.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

namespace {

// Searches the bar's whole child tree by object name. An unknown name gives null, which the
// callers dereference unchecked, so a renamed button crashes the test instead of failing a
// comparison.
QToolButton* Button(const CMonitorToolBar& bar, const char* name) {
    return bar.findChild<QToolButton*>(QLatin1String(name));
}

// Shows the bar at the given width as a window of its own.
bool Shown(CMonitorToolBar& bar, int width) {
    // The height of 60 is not what the bar ends up with: the layout test expects 28 after showing
    // it.
    bar.resize(width, 60);
    bar.show();
    return QTest::qWaitForWindowExposed(&bar);
}

QSlider* VolumeSlider(const CMonitorToolBar& bar) {
    return bar.findChild<QSlider*>(QStringLiteral("voiceSlider"));
}

// Finds the second volume slider, the one inside the menu of voiceBtn. It is searched from the
// menu and by type alone, so it is not mixed up with the bar's own "voiceSlider".
QSlider* MenuSlider(const CMonitorToolBar& bar) {
    return Button(bar, "voiceBtn")->menu()->findChild<QSlider*>();
}

// Samples one pixel near the middle of the 16 x 16 picture. That is enough to tell the icons
// apart, because the tests expect a different colour for each.
QColor IconColor(const QToolButton* button) {
    return button->icon().pixmap(16, 16).toImage().pixelColor(8, 8);
}

// CheckedPageButtons() returns names in this order, whatever order the buttons were marked in.
const char* const kPageButtons[] = {"wnd1Btn", "wnd4Btn", "wnd6Btn", "wnd8Btn", "wnd9Btn", "wnd16Btn", "moreBtn"};

// The names of the page-size buttons that are checked.
QStringList CheckedPageButtons(const CMonitorToolBar& bar) {
    QStringList names;
    for (const char* name : kPageButtons) {
        if (Button(bar, name)->isChecked())
            names << QLatin1String(name);
    }
    return names;
}

// Finds an entry of the "moreBtn" menu by its exact text, such as "36"; null when there is none.
QAction* MenuAction(const CMonitorToolBar& bar, const char* text) {
    for (QAction* action : Button(bar, "moreBtn")->menu()->actions()) {
        if (action->text() == QLatin1String(text))
            return action;
    }
    return nullptr;
}

} // namespace

class MonitorToolBarTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this once before the test functions, so the skin and the language file are set
    // before the first toolbar is built.
    void initTestCase() {
        PaneTestEnv::Install();
        CPaneLanguage::SetLanguageFile(PaneTestEnv::FixtureFile(QStringLiteral("Language/Pane.ini")));
    }

    void layoutSizesTextsAndIconsFollowTheSkin() {
        CMonitorToolBar bar;
        QVERIFY(Shown(bar, 900));
        QCOMPARE(bar.height(), 28);
        QCOMPARE(bar.styleSheet(), QStringLiteral("QFrame{background-color:rgb(40, 44, 52);}"));

        struct Look {
            const char* name;
            const char* text;
            QColor icon;
        };
        // The bytes \xc3\xa4 are the UTF-8 form of one letter, which is why the texts are decoded
        // with fromUtf8 below.
        const Look looks[] = {{"stopBtn", "Halt", QColor(200, 0, 0)},
                              {"captureBtn", "VideoPane.Capture", QColor(0, 200, 0)},
                              {"recordBtn", "Aufnahme l\xc3\xa4uft", QColor(0, 0, 200)},
                              {"stopRecordBtn", "VideoPane.StopAllRecord", QColor(200, 200, 0)},
                              {"audioBtn", "VideoPane.Audio", QColor(200, 0, 200)}};
        // Starts at -1 so that a first button at x = 0 still passes "left > right". Each button
        // then has to begin beyond the right edge of the one before it, which proves both the
        // order and the absence of overlap.
        int right = -1;
        for (const Look& look : looks) {
            const QToolButton* b = Button(bar, look.name);
            QCOMPARE(b->text(), QString::fromUtf8(look.text));
            QCOMPARE(IconColor(b), look.icon);
            QVERIFY(b->font().bold());
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
            // Laid out left to right inside the bar, between the skin's minimum and maximum widths.
            const QRect g = b->geometry();
            QVERIFY2(g.left() > right && g.width() >= 60 && g.width() <= 90 && g.height() == 24, look.name);
            QVERIFY(bar.rect().contains(g));
            right = g.right();
        }
        QCOMPARE(VolumeSlider(bar)->width(), 100);
        // After the loop, right holds the right edge of the audio button, the last in the list, so
        // the slider must follow all five.
        QVERIFY(VolumeSlider(bar)->geometry().left() > right);
        for (const char* name : kPageButtons) {
            const QToolButton* b = Button(bar, name);
            QCOMPARE(b->size(), QSize(24, 22));
            QVERIFY2(bar.rect().contains(b->geometry()), name);
            QVERIFY(b->isCheckable());
            QVERIFY(!b->styleSheet().isEmpty());
        }
        QVERIFY(Button(bar, "moreBtn")
                    ->styleSheet()
                    .endsWith(QStringLiteral("QToolButton::menu-indicator {image: None;}")));
        QVERIFY(!Button(bar, "wnd1Btn")->styleSheet().contains(QStringLiteral("menu-indicator")));
        // The page-size buttons sit at the right end.
        QVERIFY(Button(bar, "moreBtn")->geometry().right() >= bar.width() - 1);

        // The volume menu button is hidden and disabled; nothing is marked; nothing takes focus.
        QVERIFY(Button(bar, "voiceBtn")->isHidden());
        QVERIFY(!Button(bar, "voiceBtn")->isEnabled());
        QVERIFY(CheckedPageButtons(bar).isEmpty());
        QVERIFY(!Button(bar, "audioBtn")->isChecked());
        for (const QWidget* w : bar.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            QCOMPARE(w->focusPolicy(), Qt::NoFocus);
        QCOMPARE(MenuSlider(bar)->height(), 100);
        QCOMPARE(MenuSlider(bar)->maximum(), 10);
    }

    // The codes are written as numbers, not as enumerators, so renumbering Btn_type_EX makes the
    // test fail instead of passing unnoticed.
    void buttonClicksReportTheirCodes_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("code");
        QTest::newRow("stop") << "stopBtn" << 0;
        QTest::newRow("capture") << "captureBtn" << 3;
        QTest::newRow("record") << "recordBtn" << 1;
        QTest::newRow("stop record") << "stopRecordBtn" << 2;
        QTest::newRow("audio") << "audioBtn" << 4;
    }
    void buttonClicksReportTheirCodes() {
        QFETCH(QString, button);
        QFETCH(int, code);
        CMonitorToolBar bar;
        QVERIFY(Shown(bar, 900));
        QSignalSpy clicks(&bar, &CMonitorToolBar::wndBtnClicked);
        QTest::mouseClick(Button(bar, button.toLatin1().constData()), Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
        // value<Btn_type_EX>() relies on the Q_DECLARE_METATYPE in VideoPaneTypes.h to take the
        // enumeration out of the recorded QVariant.
        QCOMPARE(static_cast<int>(clicks.at(0).at(0).value<Btn_type_EX>()), code);

        // Called without a sender, the slot reports nothing.
        bar.OnWndBtnClicked();
        QCOMPARE(clicks.size(), 1);
    }

    void audioClickSetsIconAndVolumeMenuBeforeReporting() {
        CMonitorToolBar bar;
        QVERIFY(Shown(bar, 900));
        QToolButton* audio = Button(bar, "audioBtn");
        QToolButton* volume = Button(bar, "voiceBtn");
        QStringList seen;
        // The lambda reads the widgets while the signal is being emitted, so each line holds the
        // state a receiver would see. Were the signal sent before the icon and the menu button
        // were updated, the first line would read "icon=unaudio volume=0".
        connect(&bar, &CMonitorToolBar::wndBtnClicked, this, [&](Btn_type_EX code) {
            seen << QStringLiteral("%1 checked=%2 icon=%3 volume=%4")
                        .arg(code)
                        .arg(audio->isChecked())
                        .arg(IconColor(audio) == QColor(0, 200, 200) ? "audio" : "unaudio")
                        .arg(volume->isEnabled());
        });
        QTest::mouseClick(audio, Qt::LeftButton);
        QTest::mouseClick(audio, Qt::LeftButton);
        QCOMPARE(seen, QStringList({"4 checked=1 icon=audio volume=1", "4 checked=0 icon=unaudio volume=0"}));
    }

    // Which icons a button state changes: the icon object is replaced even when the picture is the same.
    void buttonStates_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<bool>("audioOn");
        QTest::newRow("record on") << 1 << 1 << QStringList{"recordBtn"} << false;
        QTest::newRow("record off changes the stop-record icon") << 1 << 0 << QStringList{"stopRecordBtn"} << false;
        QTest::newRow("stop record") << 2 << 1 << QStringList{"stopRecordBtn"} << false;
        QTest::newRow("audio on") << 4 << 1 << QStringList{"audioBtn"} << true;
        QTest::newRow("audio off") << 4 << 0 << QStringList{"audioBtn"} << false;
        QTest::newRow("capture: nothing") << 3 << 1 << QStringList{} << false;
        QTest::newRow("play: nothing") << 6 << 1 << QStringList{} << false;
    }
    // Compares icon cache keys from before and after the call. A newly built QIcon has a new key
    // even for the same picture, so a replacement shows although the colour does not change:
    // "record on" gives recordBtn a new key while its pixel stays (0, 0, 200).
    void buttonStates() {
        QFETCH(int, type);
        QFETCH(int, state);
        QFETCH(QStringList, changed);
        QFETCH(bool, audioOn);
        CMonitorToolBar bar;
        QSignalSpy clicks(&bar, &CMonitorToolBar::wndBtnClicked);
        const char* const names[] = {"stopBtn", "captureBtn", "recordBtn", "stopRecordBtn", "audioBtn"};
        // The keys must be taken before setWndBtnState(), as they are the only trace of the old
        // icons.
        QMap<QString, qint64> keys;
        for (const char* name : names)
            keys[QLatin1String(name)] = Button(bar, name)->icon().cacheKey();
        bar.setWndBtnState(static_cast<Btn_type_EX>(type), state);
        QStringList actual;
        for (const char* name : names) {
            if (Button(bar, name)->icon().cacheKey() != keys[QLatin1String(name)])
                actual << QLatin1String(name);
        }
        QCOMPARE(actual, changed);
        QCOMPARE(Button(bar, "audioBtn")->isChecked(), audioOn);
        QCOMPARE(Button(bar, "voiceBtn")->isEnabled(), audioOn);
        // Rows that do not touch the sound expect the "off" colour too, since a new bar starts
        // with it.
        QCOMPARE(IconColor(Button(bar, "audioBtn")), audioOn ? QColor(0, 200, 200) : QColor(200, 0, 200));
        QCOMPARE(IconColor(Button(bar, "recordBtn")), QColor(0, 0, 200));
        QCOMPARE(IconColor(Button(bar, "stopRecordBtn")), QColor(200, 200, 0));
        // Setting a state from code must not look like a click, or a receiver would take it for
        // the operator's command.
        QCOMPARE(clicks.size(), 0);
    }

    void enableButtons_data() {
        QTest::addColumn<bool>("enable");
        QTest::addColumn<bool>("audioEnable");
        QTest::newRow("all") << true << true;
        QTest::newRow("audio only") << false << true;
        QTest::newRow("no audio") << true << false;
        QTest::newRow("none") << false << false;
    }
    void enableButtons() {
        QFETCH(bool, enable);
        QFETCH(bool, audioEnable);
        CMonitorToolBar bar;
        // Disabled beforehand so that the check below proves something: EnableButtons() has to
        // switch the record button on in every row, even when enable is false.
        bar.findChild<QToolButton*>(QStringLiteral("recordBtn"))->setEnabled(false);
        bar.EnableButtons(enable, audioEnable);
        QCOMPARE(Button(bar, "stopBtn")->isEnabled(), enable);
        QCOMPARE(Button(bar, "captureBtn")->isEnabled(), enable);
        QVERIFY(Button(bar, "recordBtn")->isEnabled());
        QVERIFY(Button(bar, "stopRecordBtn")->isEnabled());
        QCOMPARE(Button(bar, "audioBtn")->isEnabled(), audioEnable);
        // The volume button follows audioEnable alone here; the audio button is never checked in
        // this test.
        QCOMPARE(Button(bar, "voiceBtn")->isEnabled(), audioEnable);
        QVERIFY(VolumeSlider(bar)->isEnabled());
        for (const char* name : kPageButtons)
            QVERIFY2(Button(bar, name)->isEnabled(), name);
    }

    // Walks through the three kinds of page size: 36 exists as a menu entry and marks "moreBtn" as
    // well, 4 and 16 have buttons of their own, and 13 has neither. Each step also checks that the
    // previous mark is gone, and the spy that no step reports a page change.
    void showWndNoMarksWithoutReporting() {
        CMonitorToolBar bar;
        QSignalSpy pages(&bar, &CMonitorToolBar::changePageNum);
        bar.SetShowWndNo(36);
        QCOMPARE(CheckedPageButtons(bar), QStringList{"moreBtn"});
        QVERIFY(MenuAction(bar, "36")->isChecked());
        bar.SetShowWndNo(4);
        QCOMPARE(CheckedPageButtons(bar), QStringList{"wnd4Btn"});
        QVERIFY(!MenuAction(bar, "36")->isChecked());
        // A size without a button or entry clears the marks instead of leaving the button for 4
        // checked.
        bar.SetShowWndNo(13);
        QCOMPARE(CheckedPageButtons(bar), QStringList{});
        bar.SetShowWndNo(16);
        QCOMPARE(CheckedPageButtons(bar), QStringList{"wnd16Btn"});
        QCOMPARE(pages.size(), 0);
    }

    void choosingPageSizesReportsThem() {
        CMonitorToolBar bar;
        QVERIFY(Shown(bar, 900));
        QSignalSpy pages(&bar, &CMonitorToolBar::changePageNum);
        MenuAction(bar, "49")->trigger(); // what choosing the menu entry does
        // The second choice goes through a real click, so both ways of picking a size are covered
        // and the reports must come in the order 49, 9.
        QTest::mouseClick(Button(bar, "wnd9Btn"), Qt::LeftButton);
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages.at(0).at(0).toInt(), 49);
        QCOMPARE(pages.at(1).at(0).toInt(), 9);
    }

    // Both sliders report through voiceChanged, and a QSlider signals a new value only when it
    // differs from the old one. The number of reports therefore tells how many sliders moved: none
    // for the current value, two for 5.
    void voiceValueReportsOncePerSliderThatChanged() {
        CMonitorToolBar bar;
        QSignalSpy volume(&bar, &CMonitorToolBar::voiceChanged);
        bar.setVoiceValue(VolumeSlider(bar)->value());
        QCOMPARE(volume.size(), 0);
        bar.setVoiceValue(5);
        QCOMPARE(volume.size(), 2);
        QCOMPARE(volume.at(0).at(0).toInt(), 5);
        QCOMPARE(volume.at(1).at(0).toInt(), 5);
        // Moves the bar's slider alone, which adds one report (3 in all) and leaves the menu's
        // slider at 5.
        VolumeSlider(bar)->setValue(7); // the operator moves the bar's slider
        QCOMPARE(volume.size(), 3);
        // The bar's slider already stands at 7, so just the menu's slider moves, from 5 to 7, and
        // adds the fourth report.
        bar.setVoiceValue(7);
        QCOMPARE(volume.size(), 4);
        QCOMPARE(MenuSlider(bar)->value(), 7);
        QCOMPARE(volume.at(3).at(0).toInt(), 7);
    }

    // The bar is created on the heap so that it can be destroyed in the middle of the test. The
    // QPointer is taken while the bar still exists and turns null by itself when the menu is
    // deleted, so it can be checked afterwards without touching freed memory.
    void destructionTakesTheVolumeMenu() {
        auto* bar = new CMonitorToolBar;
        QPointer<QMenu> menu = Button(*bar, "voiceBtn")->menu();
        QVERIFY(menu);
        delete bar;
        QVERIFY(menu.isNull());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(MonitorToolBarTest)
#include "MonitorToolBarTest.moc"
