// The PTZ control panel: the request of every button (one table, the recording host in place of the
// bus), the toggles following the stored run state, the panel's state for the active pane, the
// preset list with its names and typed numbers, the set-up button, and answers from a worker thread.
#include "PtzPanelFixture.h"
#include "SdkInfo.h"

#include "CMySlider.h"
#include "CPTZButtons.h"
#include "CPtzFuncSetWidgetEx.h"
#include "CPtzFunctionSetWidget.h"
#include "CPushButton.h"
#include "PTZContralWidget.h"
#include "PromptLog.h"
#include "PtzRunState.h"
#include "TipsDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include <thread>

namespace {
// Both numbers are non-zero and differ from each other, so a request that carried 0, or the pane
// in place of the channel, would fail the comparisons below.
constexpr int kPane = 5;
constexpr int kChannel = 2;
} // namespace

// QtTest runs init() and cleanup() around every test function and every data row, so each row gets
// a freshly built panel and a reinstalled fixture. Input goes in as mouse and key events, slot
// calls or OnPtzResponse(). Results are read from the posts the host recorded, from RuntimeState
// and from the widgets.
class PtzPanelTest : public QObject, private PtzPanelFixture {
    Q_OBJECT
private:
    // Owned for the length of one test: init() creates it and cleanup() destroys it before the
    // fixture is uninstalled.
    std::unique_ptr<PTZContralWidget> m_panel;

    // Finds a button by the names used in the data tables. The nine pad buttons are reached
    // through members of the pad under short names such as "upLeft"; any other name is looked up
    // as an object name and gives null when no such child exists. The table is built first on each
    // call, so the pad must exist even for a name outside it.
    CPushButton* Button(const QString& name) const {
        CPTZButtons* pad = m_panel->findChild<CPTZButtons*>();
        const QHash<QString, CPushButton*> pads = {{"up", pad->m_btnUp},
                                                   {"down", pad->m_btnDown},
                                                   {"left", pad->m_btnLeft},
                                                   {"right", pad->m_btnRight},
                                                   {"upLeft", pad->m_btnUpLeft},
                                                   {"upRight", pad->m_btnUpRight},
                                                   {"downLeft", pad->m_btnDownLeft},
                                                   {"downRight", pad->m_btnDownRight},
                                                   {"centre", pad->m_btnCenter}};
        if (pads.contains(name))
            return pads[name];
        return m_panel->findChild<CPushButton*>(name);
    }
    QComboBox* PresetList() const { return m_panel->findChild<QComboBox*>(QStringLiteral("m_cmbPrepoint")); }
    QStringList PresetTexts() const {
        QStringList texts;
        for (int i = 0; i < PresetList()->count(); ++i)
            texts << PresetList()->itemText(i);
        return texts;
    }
    // The texts of a list without preset names. Entry i holds the number i + 1, so preset 3 sits
    // at index 2 and preset 255 at index 254.
    static QStringList PlainNumbers() {
        QStringList texts;
        for (int i = 1; i <= 255; ++i)
            texts << QString::number(i);
        return texts;
    }
    // Writes a run state for the channel straight to the data store and does not tell the panel.
    // The toggles show it only after a later Activate() or a run answer. As the tables below use
    // them, mode 1 is a scan, 2 a pattern, 3 a tour and 4 auto pan. A light or wiper that is not
    // passed is stored as 0.
    static void SetRun(int deviceId, int channel, int mode, int light = 0, int wiper = 0) {
        PtzRunState run;
        run.mode = mode;
        run.value1 = light;
        run.value2 = wiper;
        DataCenter::GetInstance()->SetPtzRunState(DataCenter::ChannelKey(deviceId, channel), run);
    }
    // Which of the four run toggles are checked: tour, scan, pattern, centre.
    QList<bool> RunToggles() const {
        // The order of this list is the order of the expected lists in the tests: {false, true,
        // false, false} means that only the scan toggle is checked.
        return {Button("m_btnLoopPoint")->isChecked(), Button("m_btnScan")->isChecked(),
                Button("m_btnPattern")->isChecked(), Button("centre")->isChecked()};
    }
    // Sets the shared active window before the panel is told, so that both name the same pane
    // while the panel refreshes. Call it after SetPane(), since the panel takes its state from
    // what the pane holds at that moment.
    void Activate(int wnd) {
        RuntimeState::GetInstance()->m_nActiveLiveWnd = wnd;
        m_panel->SetActiveWnd(wnd);
    }

private slots:
    void init() {
        QVERIFY(Install());
        m_panel = std::make_unique<PTZContralWidget>();
        m_panel->show();
        // The tests send mouse and key events and grab images, so they start only once the window
        // is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
        SetPane(kPane, 20, kChannel);
        Activate(kPane);
        // Building and activating the panel may already have posted requests. They are dropped
        // here so that a test counts only what it causes itself.
        m_host.TakePosts();
    }
    void cleanup() {
        // The panel goes first, so that its destructor still runs with everything Install() set up
        // in place.
        m_panel.reset();
        Uninstall();
    }

    // No selection has been made by hand at this point, so the stored speed, preset and tour must
    // come from building the panel. Without them the first press would have no valid number to
    // send.
    void constructionStoresTheFirstSelections() {
        RuntimeState* state = RuntimeState::GetInstance();
        QCOMPARE(state->m_nPtzSpeed.load(), 8);
        QCOMPARE(state->m_nPtzPresetPoint.load(), 1);
        QCOMPARE(state->m_nPtzCruise.load(), 1);
        QCOMPARE(PresetList()->count(), 255);
        // The preset number is kept as item data, one more than the index, so the number stays
        // readable when the text becomes "3-Door".
        QCOMPARE(PresetList()->itemData(254).toInt(), 255);
        auto* tours = m_panel->findChild<QComboBox*>(QStringLiteral("m_cmbLoopPoint"));
        QCOMPARE(tours->count(), 64);
        QVERIFY(!tours->itemData(0).isValid());
        QCOMPARE(m_panel->findChild<QLabel*>(QStringLiteral("m_lbSpeedValue"))->text(), QStringLiteral("8"));
        // The side panel's content width: 240 less the 4 + 4 margins of the skin.
        QCOMPARE(m_panel->width(), 232);
        auto* pad = m_panel->findChild<CPTZButtons*>();
        QVERIFY2(
            pad->width() > 0 && pad->height() > 0 && pad->geometry().bottom() < m_panel->height(),
            qPrintable(
                QStringLiteral("pad at %1,%2 %3x%4").arg(pad->x()).arg(pad->y()).arg(pad->width()).arg(pad->height())));
        // Qt::ReturnByValue picks the overload that returns a pixmap instead of a pointer. A null
        // pixmap would mean that the label's picture was not loaded.
        QVERIFY(!m_panel->findChild<QLabel*>(QStringLiteral("m_lbZoom"))->pixmap(Qt::ReturnByValue).isNull());
    }

    // One row per button that acts while it is held. Pad directions go out under code 259 and lens
    // movements under 260; the command tells them apart within the code. The row is named after
    // the button, so a failure shows which one it was.
    void momentaryButtonsSendOnPressAndRelease_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("code");
        const struct {
            const char* button;
            int command, code;
        } rows[] = {{"up", 0, 259},           {"down", 1, 259},          {"left", 2, 259},
                    {"right", 3, 259},        {"upLeft", 32, 259},       {"upRight", 33, 259},
                    {"downLeft", 34, 259},    {"downRight", 35, 259},    {"m_btnZoomAdd", 4, 260},
                    {"m_btnZoomSub", 5, 260}, {"m_btnFocusAdd", 6, 260}, {"m_btnFocusSub", 7, 260},
                    {"m_btnIrisAdd", 8, 260}, {"m_btnIrisSub", 9, 260}};
        for (const auto& r : rows)
            QTest::newRow(r.button) << r.button << r.command << r.code;
    }
    // Holding a button takes two requests that are equal except for param8: 0 starts the movement
    // on the press and 1 stops it on the release. A missing second request would leave the camera
    // moving.
    void momentaryButtonsSendOnPressAndRelease() {
        QFETCH(QString, button);
        QFETCH(int, command);
        QFETCH(int, code);
        // The operator raises the speed by three steps of the slider's + button.
        CMySlider* slider = m_panel->findChild<CMySlider*>();
        // Three steps from the initial 8 give 11, so the check on param3 below cannot be met by a
        // request that still carries the starting speed.
        for (int i = 0; i < 3; ++i)
            slider->on_m_btnPlus_clicked();
        QCOMPARE(RuntimeState::GetInstance()->m_nPtzSpeed.load(), 11);
        QCOMPARE(m_panel->findChild<QLabel*>(QStringLiteral("m_lbSpeedValue"))->text(), QStringLiteral("11"));
        CPushButton* b = Button(button);
        QVERIFY(b);
        QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
        // The posts are taken once after the press and once after the release, then joined, so
        // posts[0] is the start and posts[1] the stop.
        QList<CommandMessage> posts = m_host.TakePosts();
        QTest::mouseRelease(b, Qt::LeftButton, {}, b->rect().center());
        posts += m_host.TakePosts();
        QCOMPARE(posts.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(posts[i].code, code);
            QCOMPARE(posts[i].deviceId, 20);
            QCOMPARE(posts[i].param1, kChannel);
            QCOMPARE(posts[i].param2, command);
            QCOMPARE(posts[i].param3, 11);
            // The loop index doubles as the expected start or stop flag.
            QCOMPARE(posts[i].param8, i);
        }
    }

    // A whole click yields one request here, not the start and stop pair of the momentary buttons.
    // Index 6 stands for preset 7, which travels in param3 beside command 11.
    void presetCallSendsOnceOnPress() {
        PresetList()->setCurrentIndex(6);
        CPushButton* call = Button(QStringLiteral("m_btnPrepoint"));
        QTest::mouseClick(call, Qt::LeftButton);
        const QList<CommandMessage> posts = m_host.TakePosts();
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].code, 261);
        QCOMPARE(posts[0].param2, 11);
        QCOMPARE(posts[0].param3, 7);
        QCOMPARE(posts[0].deviceId, 20);
    }

    // A runMode of -1 stores no run state. The tour keeps command 14 and flips param8 between 0
    // and 1. Scan, pattern and centre have separate start and stop commands, chosen by the stored
    // run mode; with no answer in between, that mode does not change, so both clicks send the same
    // command.
    void togglesSendOnceOnRelease_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("runMode");
        QTest::addColumn<QList<int>>("first");  // command, param3, param8 of the first click
        QTest::addColumn<QList<int>>("second"); // and of the second
        QTest::newRow("tour") << "m_btnLoopPoint" << -1 << QList<int>{14, 1, 0} << QList<int>{14, 1, 1};
        QTest::newRow("scan idle") << "m_btnScan" << -1 << QList<int>{44, 1, 0} << QList<int>{44, 1, 0};
        QTest::newRow("scan running") << "m_btnScan" << 1 << QList<int>{45, 1, 0} << QList<int>{45, 1, 0};
        // Pattern and the outputs on a camera of maker 4: the maker's own command set lacks them.
        QTest::newRow("pattern idle") << "m_btnPattern" << 0 << QList<int>{48, 1, 0} << QList<int>{48, 1, 0};
        QTest::newRow("pattern running") << "m_btnPattern" << 2 << QList<int>{49, 1, 0} << QList<int>{49, 1, 0};
        // Mode 3 is a running tour, not auto pan, so the centre button still sends its start
        // command 40. Only mode 4 makes it send 41.
        QTest::newRow("centre idle") << "centre" << 3 << QList<int>{40, 0, 0} << QList<int>{40, 0, 0};
        QTest::newRow("centre auto pan") << "centre" << 4 << QList<int>{41, 0, 0} << QList<int>{41, 0, 0};
        // Light and wiper share the commands 53 for on and 54 for off, and param3 names the
        // output: 2 for the light, 1 for the wiper. Unlike scan, they alternate from click to
        // click without any answer from the device.
        QTest::newRow("light") << "m_btnLight" << -1 << QList<int>{53, 2, 0} << QList<int>{54, 2, 0};
        QTest::newRow("wiper") << "m_btnWiper" << -1 << QList<int>{53, 1, 0} << QList<int>{54, 1, 0};
    }
    // Device 20 serves the rows whose function the maker's own command set has, device 24 the
    // rest. On device 20 those other toggles would be disabled and the clicks would send nothing.
    void togglesSendOnceOnRelease() {
        QFETCH(QString, button);
        QFETCH(int, runMode);
        QFETCH(QList<int>, first);
        QFETCH(QList<int>, second);
        const bool ownLacks = button == QLatin1String("m_btnPattern") || button == QLatin1String("m_btnLight") ||
                              button == QLatin1String("m_btnWiper");
        const int device = ownLacks ? 24 : 20;
        if (ownLacks) {
            SetPane(kPane, device, kChannel);
            Activate(kPane);
        }
        // Stored after the pane was activated, so the toggle itself is still unchecked. The
        // command must therefore come from the run state read at the click, not from the look of
        // the button.
        if (runMode >= 0)
            SetRun(device, kChannel, runMode);
        CPushButton* b = Button(button);
        QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
        // These buttons act when they are released. A request already present here would mean that
        // the press alone had sent one.
        QVERIFY(m_host.TakePosts().isEmpty());
        QTest::mouseRelease(b, Qt::LeftButton, {}, b->rect().center());
        // A second full click, so the two recorded requests are those of the first and the second
        // release.
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        const QList<CommandMessage> posts = m_host.TakePosts();
        QCOMPARE(posts.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QList<int>& want = i == 0 ? first : second;
            QCOMPARE(posts[i].code, 261);
            // The inner parentheses are needed: the preprocessor would otherwise split the braced
            // list at its commas into several macro arguments.
            QCOMPARE((QList<int>{posts[i].param2, posts[i].param3, posts[i].param8}), want);
        }
    }

    // The expected toggles follow the stored mode, not the command of the answer. In the refused
    // row a scan start fails while mode 3 is stored, so the tour toggle is the one shown. A mode
    // of -1 stores nothing and must leave all four off.
    void runAnswersSetTheRunToggles_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("result");
        QTest::addColumn<QList<bool>>("toggles"); // tour, scan, pattern, centre
        QTest::newRow("tour started") << 14 << 3 << 0 << QList<bool>{true, false, false, false};
        QTest::newRow("auto pan started") << 40 << 4 << 0 << QList<bool>{false, false, false, true};
        QTest::newRow("auto pan stopped") << 41 << 0 << 0 << QList<bool>{false, false, false, false};
        QTest::newRow("scan started") << 44 << 1 << 0 << QList<bool>{false, true, false, false};
        QTest::newRow("scan stopped") << 45 << 0 << 0 << QList<bool>{false, false, false, false};
        QTest::newRow("pattern started") << 48 << 2 << 0 << QList<bool>{false, false, true, false};
        QTest::newRow("pattern stopped") << 49 << 0 << 0 << QList<bool>{false, false, false, false};
        QTest::newRow("refused: the stored tour stays") << 44 << 3 << -1 << QList<bool>{true, false, false, false};
        QTest::newRow("no run state") << 14 << -1 << 0 << QList<bool>{false, false, false, false};
    }
    void runAnswersSetTheRunToggles() {
        QFETCH(int, command);
        QFETCH(int, mode);
        QFETCH(int, result);
        QFETCH(QList<bool>, toggles);
        // The answer is for a channel that is not the active pane's.
        if (mode >= 0)
            SetRun(24, 3, mode);
        // The operator's click left the scan toggle checked.
        QTest::mouseClick(Button(QStringLiteral("m_btnScan")), Qt::LeftButton);
        QVERIFY(Button(QStringLiteral("m_btnScan"))->isChecked());
        CommandMessage request;
        request.code = 261;
        request.param2 = command;
        request.deviceId = 24;
        request.param1 = 3;
        // The return value is checked at once, but the toggles are polled, because the panel may
        // apply an answer later from the event loop.
        QCOMPARE(m_panel->OnPtzResponse(request, Answer(request, result)), 0);
        QTRY_COMPARE(RunToggles(), toggles);
    }

    // A light, wiper or pattern command the device refused leaves its toggle off.
    void refusedTogglesTurnOff_data() {
        // In each row, output is the expected param3 of the request. For the light and the wiper
        // it is the output number; the pattern row carries 1 in the same place.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("checked");
        QTest::newRow("light refused") << "m_btnLight" << 53 << 2 << -1 << false;
        QTest::newRow("wiper refused") << "m_btnWiper" << 53 << 1 << -1 << false;
        QTest::newRow("pattern refused") << "m_btnPattern" << 48 << 1 << -1 << false;
        QTest::newRow("light done") << "m_btnLight" << 53 << 2 << 0 << true;
        QTest::newRow("wiper done") << "m_btnWiper" << 53 << 1 << 0 << true;
    }
    void refusedTogglesTurnOff() {
        QFETCH(QString, button);
        QFETCH(int, command);
        QFETCH(int, output);
        QFETCH(int, result);
        QFETCH(bool, checked);
        SetPane(kPane, 24, kChannel);
        Activate(kPane);
        // The click alone checks the toggle, ahead of any answer. That is the state a refusal has
        // to undo and a success has to keep.
        CPushButton* b = Button(button);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QVERIFY(b->isChecked());
        const QList<CommandMessage> posts = m_host.TakePosts();
        QCOMPARE(posts.size(), 1);
        QCOMPARE((QList<int>{posts[0].param2, posts[0].param3}), (QList<int>{command, output}));
        // The panel's own recorded request is answered, so the answer matches the device, channel,
        // command and output it really sent.
        m_panel->OnPtzResponse(posts[0], Answer(posts[0], result));
        // Pending updates are run once before the comparison. Polling would prove nothing for the
        // two "done" rows, where the toggle already has the expected state.
        QCoreApplication::processEvents();
        QCOMPARE(b->isChecked(), checked);
    }

    void otherAnswersLeaveTheToggles() {
        // A tour is stored but not yet shown. If one of the answers below refreshed the run
        // toggles, the tour toggle would become checked and the final comparison would fail.
        SetRun(20, kChannel, 3);
        for (int command : {11, 16, 53}) {
            CommandMessage request;
            request.code = 261;
            request.param2 = command;
            request.deviceId = 20;
            request.param1 = kChannel;
            m_panel->OnPtzResponse(request, Answer(request));
        }
        for (int code : {259, 260}) {
            CommandMessage request;
            request.code = code;
            request.deviceId = 20;
            request.param1 = kChannel;
            m_panel->OnPtzResponse(request, Answer(request));
        }
        // The queue is emptied first, since a check that nothing changed means little while an
        // update may still be waiting.
        QCoreApplication::processEvents();
        QCOMPARE(RunToggles(), (QList<bool>{false, false, false, false}));
        QVERIFY(m_host.TakePosts().isEmpty());
    }

    // The column controls covers the pad, lens, preset call, centre and set-up buttons, which are
    // enabled or disabled together. The column toggles lists those of the five function toggles
    // that must be enabled. The two are independent: maker 1 has the controls but none of the
    // toggles.
    void activePaneState_data() {
        QTest::addColumn<int>("deviceId");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("controls");
        QTest::addColumn<QString>("toggles"); // the enabled toggles
        const QString all = QStringLiteral("m_btnLoopPoint m_btnScan m_btnPattern m_btnLight m_btnWiper");
        QTest::newRow("live, maker 1") << 21 << true << true << QString();
        // The maker's own command set has no pattern and no auxiliary outputs.
        QTest::newRow("live, maker 0") << 20 << true << true << QStringLiteral("m_btnLoopPoint m_btnScan");
        QTest::newRow("live, maker 4") << 24 << true << true << all;
        QTest::newRow("live, unknown device") << 99 << true << true << all;
        QTest::newRow("not live") << 24 << false << false << QString();
        // An adapter without pan-tilt-zoom: the panel says so and nothing can be pressed.
        QTest::newRow("live, adapter without PTZ") << 29 << true << false << QString();
    }
    // The panel is first brought into the opposite state, with toggles checked and dialogs open,
    // and then switched to the pane of the row. A panel that only added state and never cleared
    // the old one would fail here.
    void activePaneState() {
        QFETCH(int, deviceId);
        QFETCH(bool, live);
        QFETCH(bool, controls);
        QFETCH(QString, toggles);
        // Leave every toggle checked, and both dialogs open.
        for (const char* name : {"m_btnLoopPoint", "m_btnScan", "m_btnPattern", "m_btnLight", "m_btnWiper", "centre"})
            Button(QLatin1String(name))->setChecked(true);
        // Device 22 opens the table form and device 24 the extended form, so two panes are set one
        // after the other to have both open at once.
        SetPane(kPane, 22, kChannel);
        StorePresets(22, kChannel, {});
        m_panel->slot_btnConfig();
        SetPane(kPane, 24, kChannel);
        m_panel->slot_btnConfig();
        QVERIFY(m_panel->FunctionSetDialog()->isVisible() && m_panel->FunctionSetDialogEx()->isVisible());
        m_host.TakePosts();

        // The adapter entry has to be registered before the pane is activated, because the panel
        // decides then whether the device has the controls. It is added for every row, and only
        // the row with device 29 expects it to take them away.
        SdkInfo gtnet;
        gtnet.enabled = 1;
        gtnet.fac = 9;
        qstrncpy(gtnet.info, "gtnet", sizeof gtnet.info);
        DataCenter::GetInstance()->AddSdkInfo(9, gtnet);
        SetPane(kPane, deviceId, kChannel, live);
        Activate(kPane);
        QLabel* notSupported = m_panel->findChild<QLabel*>(QStringLiteral("m_lbNotSupported"));
        QVERIFY(notSupported);
        // The message needs a live pane. A pane that is not live has no controls either, but shows
        // no message, since nothing is known to be lacking there.
        QCOMPARE(!notSupported->isHidden(), live && !controls);
        QCOMPARE(notSupported->text(), LanguageText("PTZ.not supported by this device"));
        for (const char* name : {"up", "down", "left", "right", "upLeft", "upRight", "downLeft", "downRight",
                                 "m_btnZoomAdd", "m_btnZoomSub", "m_btnFocusAdd", "m_btnFocusSub", "m_btnIrisAdd",
                                 "m_btnIrisSub", "m_btnPrepoint", "centre"})
            QVERIFY2(Button(QLatin1String(name))->isEnabled() == controls, name);
        QCOMPARE(m_panel->findChild<QToolButton*>(QStringLiteral("m_btnConfig"))->isEnabled(), controls);
        for (const char* name : {"m_btnLoopPoint", "m_btnScan", "m_btnPattern", "m_btnLight", "m_btnWiper"}) {
            QVERIFY2(Button(QLatin1String(name))->isEnabled() ==
                         toggles.split(QLatin1Char(' ')).contains(QLatin1String(name)),
                     name);
            // No run state is stored in this test, so all toggles checked at the start must be off
            // again, whether they are enabled or not.
            QVERIFY2(!Button(QLatin1String(name))->isChecked(), name);
        }
        QVERIFY(!Button(QStringLiteral("centre"))->isChecked());
        // Speed and preset can be chosen in every row, even where nothing can be sent.
        QVERIFY(m_panel->findChild<CMySlider*>()->isEnabled() && PresetList()->isEnabled());
        QVERIFY(!m_panel->FunctionSetDialog()->isVisible() && !m_panel->FunctionSetDialogEx()->isVisible());
        // No names and no preset query for a device that is not of maker 2.
        QCOMPARE(PresetTexts(), PlainNumbers());
        QVERIFY(m_host.TakePosts().isEmpty());
        // A press sends only for a live pane whose device has the controls.
        QTest::mouseClick(Button(QStringLiteral("up")), Qt::LeftButton);
        // Two posts are the press and the release of the "up" button; a disabled button gives
        // none.
        QCOMPARE(m_host.TakePosts().size(), controls ? 2 : 0);
    }

    // A function the device lacks must not look like a switch that is merely off.
    void disabledTogglesLookDisabled() {
        SetPane(kPane, 20, kChannel); // the maker's own device: no pattern
        Activate(kPane);
        CPushButton* off = Button(QStringLiteral("m_btnScan"));
        CPushButton* lacking = Button(QStringLiteral("m_btnPattern"));
        QVERIFY(off->isEnabled() && !off->isChecked());
        QVERIFY(!lacking->isEnabled());
        // The widgets are rendered and their pixels compared, so the difference has to be in what
        // the skin draws, not just in the enabled flag.
        QVERIFY(off->grab().toImage() != lacking->grab().toImage());
    }

    // The pad and the lens buttons of a device without pan-tilt-zoom do not look like those of one
    // with it, and the message line that says so moves nothing above it.
    void controlsTheDeviceLacksLookDisabled() {
        SdkInfo gtnet;
        gtnet.enabled = 1;
        gtnet.fac = 9;
        qstrncpy(gtnet.info, "gtnet", sizeof gtnet.info);
        DataCenter::GetInstance()->AddSdkInfo(9, gtnet);
        const QStringList names = {QStringLiteral("up"), QStringLiteral("m_btnZoomAdd"),
                                   QStringLiteral("m_btnFocusSub"), QStringLiteral("m_btnIrisAdd")};
        // Each control as the panel shows it, at its place then.
        auto shots = [&] {
            QList<QImage> images;
            // The whole panel is rendered and each control cut out of it, so the picture includes
            // what lies behind and around the button. For "up" the parent widget is cut out, which
            // takes in the whole pad.
            const QImage panel = m_panel->grab().toImage();
            for (const QString& name : names) {
                QWidget* w = Button(name);
                const QWidget* placed = name == QLatin1String("up") ? w->parentWidget() : w;
                images << panel.copy(QRect(placed->mapTo(m_panel.get(), QPoint(0, 0)), placed->size()));
            }
            return images;
        };
        SetPane(kPane, 20, kChannel);
        Activate(kPane);
        const QList<QImage> enabled = shots();
        // The size and the pad's place are noted while the message line is hidden. They are
        // compared again once it is shown for device 29, so the line must have its room reserved
        // from the start.
        const QSize hint = m_panel->sizeHint();
        const QPoint pad = Button(QStringLiteral("up"))->parentWidget()->pos();
        SetPane(kPane, 29, kChannel);
        Activate(kPane);
        QVERIFY(!m_panel->findChild<QLabel*>(QStringLiteral("m_lbNotSupported"))->isHidden());
        const QList<QImage> disabled = shots();
        for (int i = 0; i < names.size(); ++i)
            QVERIFY2(enabled[i] != disabled[i], qPrintable(names[i]));
        QCOMPARE(m_panel->sizeHint(), hint);
        QCOMPARE(Button(QStringLiteral("up"))->parentWidget()->pos(), pad);
    }

    // A preset call the device refuses is told on the panel, for the pane it concerns only.
    void refusedPresetCallIsToldOnThePanel() {
        SetPane(kPane, 24, kChannel);
        Activate(kPane);
        QLabel* line = m_panel->findChild<QLabel*>(QStringLiteral("m_lbNotSupported"));
        CommandMessage request;
        request.code = 261;
        request.param2 = 11;
        request.deviceId = 24;
        // The cases that must show nothing come first. Once the line is shown it stays until the
        // next activation, so a reversed order would hide a wrong message behind the right one.
        request.param1 = kChannel + 1; // another channel
        m_panel->OnPtzResponse(request, Answer(request, -1));
        QCoreApplication::processEvents();
        QVERIFY(line->isHidden());
        request.param1 = kChannel;
        m_panel->OnPtzResponse(request, Answer(request, 0));
        QCoreApplication::processEvents();
        QVERIFY(line->isHidden());
        m_panel->OnPtzResponse(request, Answer(request, -1));
        QCoreApplication::processEvents();
        QVERIFY(!line->isHidden());
        // The refusal uses the same label as the "not supported" message, so the text has to be
        // replaced as well as the label shown.
        QCOMPARE(line->text(), LanguageText("Tip.The device refused the PTZ command."));
        // The line goes when the panel is brought in line with a pane again.
        Activate(kPane);
        QVERIFY(line->isHidden());
    }

    void activePaneTakesTheStoredRunState() {
        // Mode 2 with the light on and the wiper off, stored before pane 7 becomes active. No
        // answer arrives in this test, so activation alone must bring the toggles in line.
        SetRun(24, 1, 2, 1, 0);
        SetPane(7, 24, 1);
        Activate(7);
        QCOMPARE(RunToggles(), (QList<bool>{false, false, true, false}));
        QVERIFY(Button(QStringLiteral("m_btnLight"))->isChecked());
        QVERIFY(!Button(QStringLiteral("m_btnWiper"))->isChecked());
    }

    void makerTwoPresetNames() {
        SetPane(kPane, 22, kChannel);
        Activate(kPane);
        QList<CommandMessage> posts = m_host.TakePosts();
        // Activating a maker 2 pane whose presets are not held yet posts one query, code 252.
        // Until it is answered the list shows plain numbers.
        QCOMPARE(Codes(posts), (QList<int>{252}));
        QCOMPARE((QList<int>{posts[0].param1, posts[0].param4, posts[0].deviceId}), (QList<int>{kChannel, 1, 22}));
        QCOMPARE(PresetTexts(), PlainNumbers());
        // The presets arrive; the answer names them in the list of the active pane.
        StorePresets(22, kChannel, {Point(3, "Door"), Point(5)});
        // The presets must be in the store before the answer is handed over, because the panel
        // builds the names from there when the answer arrives.
        m_panel->OnPtzResponse(posts[0], Answer(posts[0]));
        QStringList named = PlainNumbers();
        // Index 2 is preset 3. Preset 5 was stored without a name, so its entry stays the plain
        // "5".
        named[2] = QStringLiteral("3-Door");
        QTRY_COMPARE(PresetTexts(), named);
        // Held presets are not asked for again.
        Activate(kPane);
        QVERIFY(m_host.TakePosts().isEmpty());
        QCOMPARE(PresetTexts(), named);
        // Another maker's channel shows plain numbers.
        SetPane(8, 20, 0);
        Activate(8);
        QCOMPARE(PresetTexts(), PlainNumbers());
        // A preset answer of a channel not shown in the active pane changes nothing.
        CommandMessage set;
        // The answer belongs to device 22 while pane 8 shows device 20. Taking it over would put
        // the names of one camera into the list of another.
        set.code = 253;
        set.deviceId = 22;
        set.param1 = kChannel;
        m_panel->OnPtzResponse(set, Answer(set));
        QCoreApplication::processEvents();
        QCOMPARE(PresetTexts(), PlainNumbers());
    }

    // A selected value of 0 means that no preset is chosen. "7x" is refused as a whole and is not
    // read as 7.
    void typedPresetNumbers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("selected");
        QTest::newRow("listed") << "7" << 7;
        QTest::newRow("listed, spaces around") << " 12 " << 12;
        // Text that names no preset selects none: the call sends nothing.
        QTest::newRow("too large") << "300" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("no number") << "abc" << 0;
        QTest::newRow("number and letter") << "999x" << 0;
        QTest::newRow("listed number and letter") << "7x" << 0;
    }
    void typedPresetNumbers() {
        QFETCH(QString, typed);
        QFETCH(int, selected);
        // Starts from preset 4, which no row expects, so each row must really change the stored
        // number.
        PresetList()->setCurrentIndex(3);
        QLineEdit* edit = PresetList()->lineEdit();
        // Key clicks add to the existing text: without clearing, typing "7" after "4" would give
        // 47.
        edit->clear();
        PromptLog prompts;
        // The answer is set before Return is pressed, because the prompt for a refused text comes
        // up while that key is handled.
        TipsDlg::SetTestAnswer(1);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        // A refused text is told, once.
        QCOMPARE(prompts.Take(),
                 selected ? QStringList()
                          : QStringList{PromptLog::Question("Tip.The preset must be a number from 1 to 255.")});
        TipsDlg::ClearTestAnswer();
        QCOMPARE(RuntimeState::GetInstance()->m_nPtzPresetPoint.load(), selected);
        // An editable combo box in Qt can insert the typed text as a new item on Return. The
        // unchanged count shows that this does not happen here.
        QCOMPARE(PresetList()->count(), 255);
        // For 7 this is index 6. For a refused text it is -1, which Qt uses for no current item.
        QCOMPARE(PresetList()->currentIndex(), selected - 1);
        QCOMPARE(edit->text(), selected ? QString::number(selected) : QString());
        QTest::mouseClick(Button(QStringLiteral("m_btnPrepoint")), Qt::LeftButton);
        const QList<CommandMessage> posts = m_host.TakePosts();
        QCOMPARE(posts.size(), selected ? 1 : 0);
        if (selected)
            QCOMPARE(posts[0].param3, selected);
    }

    void noPresetSelectedSendsNothing() {
        // Only the stored number is cleared; the list keeps its selection. The call button must
        // therefore go by the stored number, where 0 means none.
        RuntimeState::GetInstance()->m_nPtzPresetPoint = 0;
        QTest::mouseClick(Button(QStringLiteral("m_btnPrepoint")), Qt::LeftButton);
        QVERIFY(m_host.TakePosts().isEmpty());
    }

    void setUpButtonOpensTheDialogOfTheMaker_data() {
        QTest::addColumn<int>("deviceId");
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("opened"); // 0 none, 1 table form, 2 extended form
        QTest::newRow("maker 2") << 22 << true << 1;
        QTest::newRow("maker 0") << 20 << true << 2;
        QTest::newRow("maker 6") << 26 << true << 2;
        QTest::newRow("unknown device") << 99 << true << 0;
        QTest::newRow("not live") << 22 << false << 0;
    }
    void setUpButtonOpensTheDialogOfTheMaker() {
        QFETCH(int, deviceId);
        QFETCH(bool, live);
        QFETCH(int, opened);
        // The panel is deliberately not activated again. Its button is still enabled from init(),
        // so the click itself has to look at the pane and pick the form, or open none.
        SetPane(kPane, deviceId, kChannel, live);
        QTest::mouseClick(m_panel->findChild<QToolButton*>(QStringLiteral("m_btnConfig")), Qt::LeftButton);
        QCOMPARE(m_panel->FunctionSetDialog()->isVisible(), opened == 1);
        QCOMPARE(m_panel->FunctionSetDialogEx()->isVisible(), opened == 2);
    }

    void dialogCommandsGoToTheActivePane() {
        SetPane(kPane, 20, kChannel);
        // Neither dialog is opened in this test, yet the requests must carry the device of the
        // active pane. The slots are called by name through Qt's meta-object system, and the final
        // comparison also fixes the order of the commands.
        auto* ex = m_panel->FunctionSetDialogEx();
        for (const char* slot : {"slot_OnbtnSetLeft", "slot_OnBtnSetRight", "slot_OnBtnStartSet", "slot_OnBtnStopSet"})
            QMetaObject::invokeMethod(ex, slot);
        QMetaObject::invokeMethod(m_panel->FunctionSetDialog(), "slot_OnBtnSetLeft");
        QList<int> commands;
        for (const CommandMessage& m : m_host.TakePosts()) {
            QCOMPARE(m.code, 261);
            QCOMPARE(m.deviceId, 20);
            commands << m.param2;
        }
        QCOMPARE(commands, (QList<int>{42, 43, 46, 47}));
    }

    void answersFromAWorkerThreadWaitForTheGuiThread() {
        // Named presets of the active maker-2 channel, the table form open on it, the extended form
        // on a maker-4 channel, and a tour running there.
        StorePresets(22, kChannel, {Point(3, "Door")});
        SetPane(kPane, 22, kChannel);
        Activate(kPane);
        m_panel->slot_btnConfig();
        SetPane(9, 24, 1);
        SetRun(24, 1, 3);
        auto* ex = m_panel->FunctionSetDialogEx();
        // Only the shared value is switched, so the set-up call opens its form on pane 9 while the
        // panel stays on pane 5. Activating pane 9 instead would refresh the panel and already
        // show the running tour.
        RuntimeState::GetInstance()->m_nActiveLiveWnd = 9;
        m_panel->slot_btnConfig();
        RuntimeState::GetInstance()->m_nActiveLiveWnd = kPane;
        m_host.TakePosts();
        auto* table = m_panel->FunctionSetDialog()->findChild<QTableWidget*>(QStringLiteral("m_tablePoint"));
        auto* tour = ex->findChild<QTableWidget*>(QStringLiteral("m_tableTrace"));
        QCOMPARE(table->rowCount(), 1);

        CommandMessage setPreset;
        setPreset.code = 253;
        setPreset.deviceId = 22;
        setPreset.param1 = kChannel;
        setPreset.linkId = kPane;
        setPreset.param7 = 9;
        qstrcpy(setPreset.text, "Yard");
        CommandMessage addPoint;
        addPoint.code = 256;
        addPoint.deviceId = 24;
        addPoint.param1 = 1;
        addPoint.linkId = 9;
        addPoint.param2 = 1;
        addPoint.param3 = 4;
        CommandMessage runTour;
        runTour.code = 261;
        runTour.deviceId = 24;
        runTour.param1 = 1;
        runTour.param2 = 14;
        // The store is updated before the worker starts, so the answer to the set request finds
        // "Yard" there when the list is rebuilt.
        DataCenter::GetInstance()->AddOrUpdatePreset(DataCenter::ChannelKey(22, kChannel), Point(9, "Yard"));
        std::thread worker([&] {
            for (const CommandMessage& request : {setPreset, addPoint, runTour})
                m_panel->OnPtzResponse(request, Answer(request));
        });
        // Joining blocks this thread without running its event loop, so all three answers have
        // been delivered but their effects are still waiting. It also keeps the locals captured by
        // reference alive until the worker is done.
        worker.join();
        // Nothing has changed before the GUI thread runs its queue.
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(tour->rowCount(), 0);
        // Index 8 is preset 9, which becomes "9-Yard" only when the queue runs.
        QCOMPARE(PresetList()->itemText(8), QStringLiteral("9"));
        QVERIFY(!Button(QStringLiteral("m_btnLoopPoint"))->isChecked());
        // QTRY_COMPARE runs the event loop while it polls, which lets the waiting updates through:
        // the table form gains the new preset and the extended form its first tour row.
        QTRY_COMPARE(table->rowCount(), 2);
        QTRY_COMPARE(tour->rowCount(), 1);
        QTRY_COMPARE(PresetList()->itemText(8), QStringLiteral("9-Yard"));
        QTRY_VERIFY(Button(QStringLiteral("m_btnLoopPoint"))->isChecked());
    }
};

// Generates main() with the application object the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(PtzPanelTest)
#include "PtzPanelTest.moc"
