// The playback toolbar: its form and skin, button codes, button states, the progress slider held by
// the operator, the view switch, enabling, and the tooltips that show the grid's speed text.
#include "CLinSliderWidget.h"
#include "CPaneLanguage.h"
#include "CPictureIcon.h"
#include "CPlaybackSliderWidget.h"
#include "CPlaybackToolBar.h"
#include "CTimerLine.h"
#include "CTimerSlider.h"
#include "CVideoPane.h"
#include "CVideoPicButton.h"
#include "PaneTestEnv.h"

#include <QSignalSpy>
#include <QSlider>
#include <QToolTip>
#include <QtTest>

#include <vector>

namespace {

// The buttons that the first flag of SetToolBtnEnable must disable, uncheck and enable again. The
// capture button is disabled with them but checked separately, without a test of its check state.
const char* const kPlaybackButtons[] = {"m_playBtn", "m_stopBtn", "m_quickBtn", "m_slowBtn", "m_saveBtn"};

// Looks a descendant up by object name and type. A missing child ends the program through qFatal,
// so callers use the result without a null check; QVERIFY would not do here, since it returns from
// the enclosing function without a value.
template <class T = CVideoPicButton> T* Child(const QWidget& bar, const char* name) {
    T* child = bar.findChild<T*>(QLatin1String(name));
    if (!child)
        qFatal("no %s", name);
    return child;
}

QSlider* Volume(const QWidget& bar) {
    return Child<QSlider>(bar, "m_audioSlider");
}
CLinSliderWidget* Progress(const QWidget& bar) {
    return Child<CLinSliderWidget>(bar, "m_fileTypeWidget");
}
CPlaybackSliderWidget* TimeBar(const QWidget& bar) {
    return Child<CPlaybackSliderWidget>(bar, "m_timerTypeWidget");
}

// The centre colour of a picture file of the scratch skin.
QColor FileColor(const QString& relativePath) {
    const QImage image(PaneTestEnv::ResourcesDir() + QLatin1Char('/') + relativePath);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}
// Asks the icon for a 16 x 16 pixmap and samples its middle, to be compared with the centre pixel
// that FileColor reads from the picture file.
QColor IconColor(const QToolButton* button) {
    return button->icon().pixmap(16, 16).toImage().pixelColor(8, 8);
}

// Sets the size before showing, so the first layout already uses it. Returns false if the window
// is not exposed in time, so callers wrap it in QVERIFY.
bool Shown(QWidget& w, int width, int height) {
    w.resize(width, height);
    w.show();
    return QTest::qWaitForWindowExposed(&w);
}

// The fields start at -1, which is no valid time, so a field that GetSelectedTime leaves unwritten
// shows up in a comparison.
struct Time {
    short h = -1, m = -1, s = -1, eh = -1, em = -1, es = -1;
};
Time Selected(CPlaybackToolBar& bar) {
    Time t;
    bar.GetSelectedTime(t.h, t.m, t.s, t.eh, t.em, t.es);
    return t;
}

} // namespace

// Each test builds its own toolbar or grid, so control states do not leak from one test to the
// next; what they share is the skin and the language file set up by initTestCase. QtTest runs the
// private slots as tests and calls a slot ending in _data first to supply the rows of its
// namesake.
class PlaybackToolBarTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before all other slots, so the skin is on disk and the language file is named before
    // the first toolbar is constructed.
    void initTestCase() {
        PaneTestEnv::Install();
        CPaneLanguage::SetLanguageFile(PaneTestEnv::FixtureFile(QStringLiteral("Language/Pane.ini")));
    }

    // Checks a freshly built toolbar before anything has been set on it. The bar is shown before
    // the geometry checks because layouts place their children only when they are activated.
    void formAndSkin() {
        CPlaybackToolBar bar;
        QCOMPARE(bar.objectName(), QStringLiteral("CPlaybackToolBar"));
        QCOMPARE(bar.minimumHeight(), 30);
        QCOMPARE(bar.maximumHeight(), 125);
        QCOMPARE(bar.size(), QSize(719, 125));
        QCOMPARE(bar.styleSheet(), QStringLiteral("QWidget#CPlaybackToolBar{background-color:rgb(12, 34, 56);}"));
        QVERIFY(Shown(bar, 719, 125));

        // Buttons left to right in the upper row, 27 pixels wide, 23 to 27 high.
        int right = -1;
        // The variable right holds the last column of the previous control, and the comparison is
        // strict, so controls may touch but not overlap. QRect::right() is left + width - 1: a
        // 27-pixel button at 0 ends at 26, and the next may start at 27.
        for (const char* name : {"m_playBtn", "m_slowBtn", "m_stopBtn", "m_quickBtn", "m_openBtn", "m_screenshotBtn",
                                 "m_saveBtn", "m_audioBtn", "m_audioSlider", "m_typeBtn"}) {
            // Looked up as plain QWidget because the row mixes picture buttons, the audio icon and
            // the volume slider.
            const QWidget* w = Child<QWidget>(bar, name);
            const QRect g = w->geometry();
            QVERIFY2(g.left() > right, name);
            QVERIFY2(g.height() >= 23 && g.height() <= 27, name);
            QVERIFY2(Child<QWidget>(bar, "widget_2")->rect().contains(g), name);
            right = g.right();
            QCOMPARE(w->focusPolicy(), Qt::NoFocus);
        }
        for (const char* name : {"m_playBtn", "m_slowBtn", "m_screenshotBtn"})
            QCOMPARE(Child<QWidget>(bar, name)->size(), QSize(27, 27));
        QCOMPARE(Child<QWidget>(bar, "m_stopBtn")->width(), 27);
        QCOMPARE(Volume(bar)->width(), 70);
        QVERIFY(Child<QWidget>(bar, "m_typeBtn")->width() >= 27);
        QCOMPARE(Child<QWidget>(bar, "widget_2")->height(), 27);
        QCOMPARE(Child<QWidget>(bar, "widget")->height(), 85);
        // The two layout buttons are hidden for good.
        QVERIFY(Child<QWidget>(bar, "m_btn4")->isHidden());
        QVERIFY(Child<QWidget>(bar, "m_btn8")->isHidden());

        // The time bar shows first, filling the lower part.
        QVERIFY(Progress(bar)->isHidden());
        QVERIFY(!TimeBar(bar)->isHidden());
        QCOMPARE(TimeBar(bar)->geometry(), QRect(0, 0, Child<QWidget>(bar, "widget")->width(), 85));
        QCOMPARE(bar.ViewType(), 1);

        QCOMPARE(Volume(bar)->minimum(), 1);
        QCOMPARE(Volume(bar)->maximum(), 10);
        // Without tracking, a QSlider emits valueChanged when the drag ends and not at each step
        // of it.
        QVERIFY(!Volume(bar)->hasTracking());
        QCOMPARE(Progress(bar)->Slider()->minimum(), 0);
        QCOMPARE(Progress(bar)->Slider()->maximum(), 1000);

        // Pictures from the groups of PicSetting.Conf; play/pause and record are checkable.
        const struct {
            const char* name;
            bool checkable;
        } pictures[] = {{"m_playBtn", true},  {"m_stopBtn", false},       {"m_quickBtn", false}, {"m_slowBtn", false},
                        {"m_openBtn", false}, {"m_screenshotBtn", false}, {"m_saveBtn", true},   {"m_typeBtn", false},
                        {"m_btn4", false},    {"m_btn8", false}};
        for (const auto& p : pictures) {
            const CVideoPicButton* button = Child(bar, p.name);
            QCOMPARE(button->isCheckable(), p.checkable);
            // All ten buttons are expected to use the same fixture file, so this shows that each
            // one received its picture, not that the groups differ.
            QCOMPARE(button->StatePicture(0), PaneTestEnv::ResourcesDir() + QStringLiteral("/buttons/st0.png"));
            QCOMPARE(button->ShownState(), 0);
            QVERIFY(button->text().isEmpty());
        }
        const CPictureIcon* audio = Child<CPictureIcon>(bar, "m_audioBtn");
        QVERIFY(audio->isCheckable());
        QCOMPARE(IconColor(audio), FileColor(QStringLiteral("icons/unaudio.png")));

        // The skin's background behind the row's free end.
        const QImage image = bar.grab().toImage();
        // With the bar 719 wide this samples x = 699, y = 10, inside the 27-pixel upper row and to
        // the right of its last button.
        QCOMPARE(image.pixelColor(bar.width() - 20, 10), QColor(12, 34, 56));
    }

    // The object name also serves as the row name, so a failure names the button. The codes must
    // match the values of Btn_type_EX carried by the signal.
    void buttonCodes_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("code");
        const struct {
            const char* name;
            int code;
        } rows[] = {{"m_stopBtn", 0},  {"m_screenshotBtn", 3}, {"m_saveBtn", 1}, {"m_audioBtn", 4},
                    {"m_playBtn", 6},  {"m_quickBtn", 7},      {"m_slowBtn", 8}, {"m_openBtn", 5},
                    {"m_typeBtn", 10}, {"m_btn4", 11},         {"m_btn8", 12}};
        for (const auto& r : rows)
            QTest::newRow(r.name) << QString::fromLatin1(r.name) << r.code;
    }
    void buttonCodes() {
        QFETCH(QString, button);
        QFETCH(int, code);
        CPlaybackToolBar bar;
        QSignalSpy clicked(&bar, &CPlaybackToolBar::wndBtnClicked);
        // click() works on hidden buttons too, as long as they are enabled, so the rows for m_btn4
        // and m_btn8 need no special case and the bar need not be shown.
        bar.findChild<QToolButton*>(button)->click();
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(int(clicked.at(0).at(0).value<Btn_type_EX>()), code);
        // A call without a sender does nothing.
        bar.OnWndBtnClicked();
        QCOMPARE(clicked.count(), 1);
    }

    void audioClickSetsIconAndVolumeBeforeItIsReported() {
        CPlaybackToolBar bar;
        QToolButton* audio = Child<QToolButton>(bar, "m_audioBtn");
        QStringList seen;
        // The lambda runs inside the emission, so each entry records the controls as a receiver of
        // the signal finds them. Were the signal sent before the update, the first entry would
        // still read unaudio.
        connect(&bar, &CPlaybackToolBar::wndBtnClicked, this, [&](Btn_type_EX code) {
            seen << QStringLiteral("%1 %2 %3 %4")
                        .arg(int(code))
                        .arg(audio->isChecked())
                        .arg(IconColor(audio) == FileColor(QStringLiteral("icons/audio.png")) ? "audio" : "unaudio")
                        .arg(Volume(bar)->isEnabled());
        });
        audio->click();
        audio->click();
        // Each entry is code, checked, icon, volume enabled: the first click turns audio on, the
        // second turns it off and disables the volume slider.
        QCOMPARE(seen, QStringList({"4 1 audio 1", "4 0 unaudio 0"}));
    }

    // While the slider is down the operator owns the value, and SetProgressValue must leave it
    // alone.
    void heldProgressSliderIgnoresTheClient() {
        CPlaybackToolBar bar;
        QSignalSpy position(&bar, &CPlaybackToolBar::playposeChanged);
        QSlider* slider = Progress(bar)->Slider();
        bar.SetProgressValue(700);
        QCOMPARE(Progress(bar)->value(), 700);
        slider->setSliderDown(true); // the operator takes the slider
        QVERIFY(bar.IsProgressHeld());
        // Stands in for a drag step: the slider moves to 300 while it is held.
        slider->setValue(300);
        bar.SetProgressValue(520);
        // The client's 520 is dropped, not stored for later: after the release the slider still
        // reports 300, and 520 takes effect only when it is sent again.
        QCOMPARE(Progress(bar)->value(), 300);
        // The spy has been listening since before SetProgressValue(700), so this also shows that a
        // position set by the client is not reported back.
        QCOMPARE(position.count(), 0); // value changes during the drag are not reported
        slider->setSliderDown(false);
        QVERIFY(!bar.IsProgressHeld());
        QCOMPARE(position.count(), 1);
        QCOMPARE(position.at(0).at(0).toInt(), 300);
        bar.SetProgressValue(520);
        QCOMPARE(Progress(bar)->value(), 520);
    }

    // The type button steps from 2 to 0, then between 0 and 1. Views 0 and 2 both show the
    // progress control and view 1 the time bar, so ViewType() is needed to tell 0 from 2.
    void viewSwitch() {
        CPlaybackToolBar bar;
        QVERIFY(Shown(bar, 719, 125));
        QToolButton* type = Child<QToolButton>(bar, "m_typeBtn");
        const QWidget* lower = Child<QWidget>(bar, "widget");
        // Which control fills the lower part.
        const auto shown = [&] {
            // Delivers pending layout requests first; otherwise the geometry could still be that
            // of the previous view.
            QCoreApplication::processEvents();
            const bool progress = !Progress(bar)->isHidden() && Progress(bar)->geometry() == lower->rect();
            const bool timer = !TimeBar(bar)->isHidden() && TimeBar(bar)->geometry() == lower->rect();
            // Yields a question mark when both controls or neither fill the lower part, so a
            // half-finished switch fails the comparison.
            return progress && !timer   ? QStringLiteral("progress")
                   : timer && !progress ? QStringLiteral("timer")
                                        : QStringLiteral("?");
        };
        QCOMPARE(shown(), QStringLiteral("timer"));
        bar.ChangePlaybackViewType(2);
        QCOMPARE(bar.ViewType(), 2);
        QCOMPARE(shown(), QStringLiteral("progress"));
        type->click();
        QCOMPARE(bar.ViewType(), 0);
        QCOMPARE(shown(), QStringLiteral("progress"));
        type->click();
        QCOMPARE(bar.ViewType(), 1);
        QCOMPARE(shown(), QStringLiteral("timer"));
        type->click();
        QCOMPARE(bar.ViewType(), 0);
        QCOMPARE(shown(), QStringLiteral("progress"));
    }

    void disablingThePlaybackButtonsKeepsAudioOpenAndSwitch() {
        CPlaybackToolBar bar;
        // One colour for each second of a day, 24 * 60 * 60 = 86400. SetTimerPeriod receives only
        // a pointer, so the length is up to the caller.
        std::vector<QRgb> day(86400, qRgb(200, 30, 30));
        // This and the following calls move everything off its reset value, so that the checks
        // after disabling prove a reset: red turns grey, 10:30:15 becomes 00:00:00 and progress
        // 400 becomes 0.
        bar.SetTimerPeriod(day.data());
        bar.SetTimerSliderPose(10, 30, 15);
        bar.SetWndBtnState(BTN_PLAY, 1);
        bar.SetWndBtnState(BTN_RECORD, 1);
        bar.SetWndBtnState(BTN_AUDIO, 1);
        bar.SetProgressValue(400);

        // The first flag governs the playback controls, the second the audio controls. Audio was
        // switched on above and has to come through this call unchanged.
        bar.SetToolBtnEnable(false, true);
        for (const char* name : kPlaybackButtons) {
            QVERIFY2(!Child(bar, name)->isEnabled(), name);
            QVERIFY2(!Child(bar, name)->isChecked(), name);
            QCOMPARE(Child(bar, name)->ShownState(), 3); // the disabled picture
        }
        QVERIFY(!Child(bar, "m_screenshotBtn")->isEnabled());
        QCOMPARE(Child(bar, "m_screenshotBtn")->ShownState(), 3);
        QVERIFY(!Progress(bar)->isEnabled());
        QCOMPARE(Progress(bar)->value(), 0);
        QVERIFY(Child<QToolButton>(bar, "m_audioBtn")->isEnabled());
        QVERIFY(Child<QToolButton>(bar, "m_audioBtn")->isChecked());
        QVERIFY(Volume(bar)->isEnabled());
        QVERIFY(Child(bar, "m_openBtn")->isEnabled());
        QVERIFY(Child(bar, "m_typeBtn")->isEnabled());
        // A grey day at 00:00:00.
        const Time t = Selected(bar);
        // The selection runs from the start of the day to its last second. The extra parentheses
        // keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE((QList<short>{t.h, t.m, t.s, t.eh, t.em, t.es}), (QList<short>{0, 0, 0, 23, 59, 59}));
        // Both scales are checked because the reset has to reach the day strip and the hour strip
        // alike.
        for (const CTimerSlider* scale : {TimeBar(bar)->DayScale(), TimeBar(bar)->HourScale()}) {
            const CTimerLine* strip = scale->Line();
            QVERIFY(std::all_of(strip->Colors(), strip->Colors() + strip->Count(),
                                [](QRgb c) { return c == qRgb(128, 128, 128); }));
        }

        // Audio off: icon, check and volume follow.
        bar.SetToolBtnEnable(true, false);
        QToolButton* audio = Child<QToolButton>(bar, "m_audioBtn");
        QVERIFY(!audio->isEnabled());
        // Audio was still checked before this call, so disabling it must also clear the check and
        // bring back the unaudio icon.
        QVERIFY(!audio->isChecked());
        QCOMPARE(IconColor(audio), FileColor(QStringLiteral("icons/unaudio.png")));
        QVERIFY(!Volume(bar)->isEnabled());
        for (const char* name : kPlaybackButtons)
            QVERIFY2(Child(bar, name)->isEnabled(), name);
        QVERIFY(Progress(bar)->isEnabled());
    }

    // For the record button -1 disables, 0 unchecks, and a positive value such as 2 checks.
    void recordStates() {
        CPlaybackToolBar bar;
        CVideoPicButton* record = Child(bar, "m_saveBtn");
        bar.SetWndBtnState(BTN_RECORD, -1);
        QVERIFY(!record->isEnabled());
        QCOMPARE(record->ShownState(), 3);
        // Enabling the playback buttons also lifts the disabling that -1 caused, and the normal
        // picture, state 0, returns.
        bar.SetToolBtnEnable(true, true);
        QVERIFY(record->isEnabled());
        QCOMPARE(record->ShownState(), 0);
        bar.SetWndBtnState(BTN_RECORD, 2);
        QVERIFY(record->isChecked());
        bar.SetWndBtnState(BTN_RECORD, 0);
        QVERIFY(!record->isChecked());
        bar.SetWndBtnState(BTN_PLAY, 1);
        QVERIFY(Child(bar, "m_playBtn")->isChecked());
        // Other codes change nothing.
        bar.SetWndBtnState(BTN_STOP, 0);
        bar.SetWndBtnState(BTN_CAPTURE, 0);
        // Play was checked just before, so a stop code that also released the play button would
        // fail here.
        QVERIFY(Child(bar, "m_playBtn")->isChecked());
        QVERIFY(record->isEnabled());
    }

    // The second SetVoiceValue(6) finds the slider at 6 already and must not produce another
    // report.
    void volumeFromTheClientIsReportedOnceWhenItChanges() {
        CPlaybackToolBar bar;
        QSignalSpy volume(&bar, &CPlaybackToolBar::voiceChanged);
        bar.SetVoiceValue(6);
        bar.SetVoiceValue(6);
        QCOMPARE(volume.count(), 1);
        QCOMPARE(volume.at(0).at(0).toInt(), 6);
        QCOMPARE(Volume(bar)->value(), 6);
    }

    // Emits the time bar's signals directly in place of mouse input; the toolbar must pass each on
    // exactly once.
    void timeBarSignalsPassThrough() {
        CPlaybackToolBar bar;
        QSignalSpy moved(&bar, &CPlaybackToolBar::sig_TimerSliderMoved);
        QSignalSpy doubled(&bar, &CPlaybackToolBar::sig_TimerSliderDbClicked);
        emit TimeBar(bar)->sig_SliderMoved();
        emit TimeBar(bar)->sig_SliderDbClicked();
        QCOMPARE(moved.count(), 1);
        QCOMPARE(doubled.count(), 1);
    }

    // An empty text means that the button must show no tooltip. The stop row expects a phrase from
    // the language file, while the others expect texts starting with Wnd.
    void tooltips_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("fast") << "m_quickBtn"
                              << "Wnd.Quick:2X";
        QTest::newRow("slow") << "m_slowBtn"
                              << "Wnd.Slow:2X";
        QTest::newRow("stop, from the language file") << "m_stopBtn"
                                                      << "Stop playback";
        QTest::newRow("capture") << "m_screenshotBtn"
                                 << "Wnd.Snap";
        QTest::newRow("record") << "m_saveBtn"
                                << "Wnd.Record";
        QTest::newRow("open") << "m_openBtn"
                              << "Wnd.Open";
        QTest::newRow("switch") << "m_typeBtn"
                                << "Wnd.Switch Bar";
        QTest::newRow("play") << "m_playBtn"
                              << "Wnd.Play";
        QTest::newRow("audio") << "m_audioBtn" << QString();
        QTest::newRow("layout 4") << "m_btn4" << QString();
        QTest::newRow("layout 8") << "m_btn8" << QString();
    }
    void tooltips() {
        QFETCH(QString, button);
        QFETCH(QString, text);
        CVideoPane grid(nullptr, WND_TYPE_PLAYBACK, 9);
        QVERIFY(Shown(grid, 800, 600));
        grid.SetShowWndNo(4);
        grid.SetSpeedInfo(0, 2048);
        QWidget* target = grid.findChild<QWidget*>(button);
        QVERIFY(target);
        // The tooltip is shared by the whole application and hides with a delay, so the one from
        // the previous row must be gone before this row starts.
        QTRY_VERIFY(!QToolTip::isVisible());
        QEvent enter(QEvent::Enter);
        // sendEvent delivers Enter before it returns, so no real mouse is needed and the tooltip
        // can be checked at once.
        QCoreApplication::sendEvent(target, &enter);
        if (text.isEmpty()) {
            QVERIFY(!QToolTip::isVisible());
            return;
        }
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), text);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(target, &leave);
        // Polls because hiding is delayed, unlike showing.
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // Asks ToolTipFor for the text directly, so the grid is never shown.
    void tooltipsFollowTheCurrentPane() {
        CVideoPane grid(nullptr, WND_TYPE_PLAYBACK, 9);
        grid.SetShowWndNo(4);
        grid.SetSpeedInfo(1, 512);
        auto* bar = grid.findChild<CPlaybackToolBar*>();
        QWidget* fast = Child<QWidget>(grid, "m_quickBtn");
        // The speed was set for pane 1, which is not current yet, so the text is still 1X. Once
        // pane 1 is active, 512 reads 1/2X, just as 2048 reads 2X in the tooltip rows above.
        QCOMPARE(bar->ToolTipFor(fast), QStringLiteral("Wnd.Quick:1X"));
        grid.SetActiveWnd(1);
        QCOMPARE(bar->ToolTipFor(fast), QStringLiteral("Wnd.Quick:1/2X"));
        grid.SetActiveWnd(-1);
        // With no active pane the speed is left out, and the label ends at the colon.
        QCOMPARE(bar->ToolTipFor(fast), QStringLiteral("Wnd.Quick:"));
        // Pane -1 goes with the cleared selection above; checking play changes its tooltip from
        // Wnd.Play to Wnd.Pause.
        grid.SetWndBtnState(-1, BTN_PLAY, 1);
        QCOMPARE(bar->ToolTipFor(Child<QWidget>(grid, "m_playBtn")), QStringLiteral("Wnd.Pause"));
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PlaybackToolBarTest)
#include "PlaybackToolBarTest.moc"
