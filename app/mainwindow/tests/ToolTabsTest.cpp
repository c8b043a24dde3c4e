// The tools section of the monitor panel on its own, over a scratch installation with the recording
// host in place of the main window's posting: the colour page and its answers from the poll
// thread, the tab strip and its pages, and the tour-plan list over a recording runner.
#include "DeviceTreeFixture.h"
#include "RecordingHost.h"

#include "CColorControlWidget.h"
#include "CInitLanguage.h"
#include "CMySlider.h"
#include "CPictureButton.h"
#include "CPlanTaskContralWidget.h"
#include "CToolsMoreWidget.h"
#include "CToolsWidget.h"
#include "CTourPlanList.h"
#include "CTourPlanListItem.h"
#include "IMonitorSchemeRunner.h"
#include "LiveViewHandle.h"
#include "XMLMonitorScheme.h"
#include "XMLTask.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <thread>

namespace {
// init() puts both prepared panes on this device: pane 5 live on channel 1 and pane 6 idle on
// channel 2. Tests that use another device or channel number do so to miss these records.
constexpr int kDevice = 2;
constexpr int kLivePane = 5;
constexpr int kIdlePane = 6;
constexpr int kSetColour = 165;
constexpr int kGetColour = 166;
// The order in which Shown() prints and colourPlacement() walks the values: hue second.
// slot_SetColorPose and the messages take brightness, contrast, saturation, hue instead. The
// strings are also parts of object names, as in m_sliderHue and m_lbHueValue, so their spelling
// has to match the page's widgets.
const char* const kValues[] = {"Brightness", "Hue", "Contrast", "Saturation"};

// The runner's calls in order: "SetScheme <task> <closeFirst>", "Start", "Stop".
class RecordingRunner : public IMonitorSchemeRunner {
public:
    void SetScheme(const XMLTask* task, bool closeFirst) override {
        calls << QStringLiteral("SetScheme %1 %2")
                     .arg(task ? QString::fromUtf8(task->GetName()) : QStringLiteral("<none>"))
                     .arg(closeFirst ? 1 : 0);
    }
    // Reports success, as Stop() does, so the list under test takes its path for a start that
    // worked.
    bool Start() override {
        calls << QStringLiteral("Start");
        return true;
    }
    bool Stop() override {
        calls << QStringLiteral("Stop");
        return true;
    }
    // Swapping with an empty list hands over the log and clears it in one step, so each check sees
    // just the calls made since the previous Take().
    QStringList Take() {
        QStringList taken;
        taken.swap(calls);
        return taken;
    }
    QStringList calls;
};

// Writes a preview pane's record while holding the lock on the panes, which is released on return.
// The record is used without a null check, so pane must be a number that has one. Live sets both
// the mode and the play status to 1; idle sets both to 0 but still fills in the device and
// channel.
void SetPane(int pane, int deviceId, int channel, bool live) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    CPlayWndInfo* record = state->GetPreviewWndInfo(pane);
    record->m_nMode = live ? 1 : 0;
    record->m_nPlayStatus = live ? 1 : 0;
    record->m_nDevID = deviceId;
    record->m_nChannel = channel;
}
} // namespace

// Each test gets a fresh CToolsWidget from init(), while the installed data, the host and the
// RuntimeState and DataCenter singletons last for the whole run. A test therefore sets up the
// singleton state it depends on, and anything init() does not reset, such as the loaded scheme or
// the current user, carries over to the next test.
class ToolTabsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DeviceTreeFixture> m_data;
    RecordingHost m_host;
    std::unique_ptr<CToolsWidget> m_tools;
    // The tour list calls this object through the pointer given to SetRunner(). Being declared
    // after m_tools it would be destroyed first, so cleanupTestCase() drops the widget while the
    // runner still exists.
    RecordingRunner m_runner;

    CColorControlWidget* Colour() const { return m_tools->ColorPage(); }
    // Finds the slider by object name below the current colour page. An unknown name gives null,
    // which the callers dereference, so renaming a slider on the page means changing this pattern
    // too.
    CMySlider* Slider(const char* value) const {
        return Colour()->findChild<CMySlider*>(QStringLiteral("m_slider%1").arg(QLatin1String(value)));
    }
    QLabel* Number(const char* value) const {
        return Colour()->findChild<QLabel*>(QStringLiteral("m_lb%1Value").arg(QLatin1String(value)));
    }
    // Brightness, hue, contrast and saturation as the sliders and their numbers show them.
    QString Shown() const {
        // Each value is printed as slider/number, so a label that has not followed its slider
        // shows up as, say, "10/64" rather than passing unnoticed.
        QStringList shown;
        for (const char* value : kValues)
            shown << QStringLiteral("%1/%2").arg(Slider(value)->Value()).arg(Number(value)->text());
        return shown.join(QLatin1Char(' '));
    }
    // Builds a device's answer with brightness, contrast and saturation in param2 to param4 and
    // hue apart from them in param7. The page's own change messages use other fields for the last
    // two, so the two layouts cannot be swapped. Code 15 is the one that the page acts on.
    static CommandMessage ColourEvent(int deviceId, int channel, int b, int c, int s, int h, int code = 15) {
        CommandMessage event;
        event.code = code;
        event.kind = 2;
        event.deviceId = deviceId;
        event.param1 = channel;
        event.param2 = b;
        event.param3 = c;
        event.param4 = s;
        event.param7 = h;
        return event;
    }
    // Delivers an event to the tools from a thread of its own, as the poll thread does.
    void NotifyFromWorker(const CommandMessage& event) {
        // Joining means OnNotify has returned before the test goes on, but what it queued for the
        // GUI thread still waits for the event loop. The GUI thread is blocked during the join, so
        // a handler that waited for it would hang the test.
        std::thread worker([this, event] { m_tools->OnNotify(event); });
        worker.join();
    }
    static QList<int> Codes(const QList<CommandMessage>& posts) {
        QList<int> codes;
        for (const CommandMessage& m : posts)
            codes << m.code;
        return codes;
    }
    // The plan page does not exist until its tab is first clicked, so ShowPlanTasks() has to run
    // before this is used.
    CTourPlanList* List() const { return m_tools->PlanTaskPage()->TourPlanList(); }
    // Going through the colour tab first hides the plan page if it was up, so the second click is
    // a real show and rebuilds the list. The runner is handed over after the clicks because the
    // first call has no list before them.
    void ShowPlanTasks() {
        QTest::mouseClick(m_tools->ColorTab(), Qt::LeftButton);
        QTest::mouseClick(m_tools->PlanTaskTab(), Qt::LeftButton);
        List()->SetRunner(&m_runner);
    }
    // The entries' switches, top to bottom, as "name:on" or "name:off".
    QStringList Switches() const {
        QStringList shown;
        for (int i = 0; i < List()->Count(); ++i)
            shown << QStringLiteral("%1:%2").arg(List()->Entry(i)->Text(), List()->Entry(i)->IsExecuting()
                                                                               ? QStringLiteral("on")
                                                                               : QStringLiteral("off"));
        return shown;
    }
    // The entry is a zero-based position from the top. A click toggles: on a switch that is off it
    // starts that task, on one that is on it stops it.
    void ClickSwitch(int entry) {
        QToolButton* button = List()->Entry(entry)->ExecuteButton();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    static QByteArray RunningName() { return RuntimeState::GetInstance()->GetRunningProjectName(); }
    // The old widget is destroyed before the new one is built, so two never exist side by side.
    // Set m_oemType before calling this, as the skin tests do. A failed QVERIFY leaves just this
    // helper; the calling test carries on but is marked as failed.
    void NewTools() {
        m_tools.reset();
        m_tools = std::make_unique<CToolsWidget>();
        m_tools->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tools.get()));
    }

private slots:
    // The order matters: the fixture's data comes first, then the language, then the host, and all
    // three are in place before init() builds the first widget.
    void initTestCase() {
        m_data = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_data->Install(kDeviceTreeData));
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")));
        MainWindowHost::Install(&m_host);
    }
    // Takes things down from the user to the used: the widget goes while its host and data are
    // still there, then the host pointer is cleared, and the fixture goes last.
    void cleanupTestCase() {
        m_tools.reset();
        MainWindowHost::Install(nullptr);
        LiveViewHandle::ReleaseInstance();
        m_data.reset();
    }
    // The runtime state is put back before the widget is built, so construction sees the defaults.
    // Both logs are emptied last, which keeps messages from construction out of a test's counts.
    void init() {
        RuntimeState* state = RuntimeState::GetInstance();
        state->m_oemType = 0;
        state->m_nActiveLiveWnd = 0;
        state->m_nBackupState = 0;
        state->m_nMonitorProjectRunning = 0;
        state->SetRunningProjectName(QByteArray());
        SetPane(kLivePane, kDevice, 1, true);
        SetPane(kIdlePane, kDevice, 2, false);
        NewTools();
        m_host.TakePosts();
        m_runner.Take();
    }

    // ---- the colour page ----

    void colourStartsNeutral() {
        QVERIFY(Colour());
        QCOMPARE(Shown(), QStringLiteral("64/64 64/64 64/64 64/64"));
        QCOMPARE(Number("Brightness")->text(), QStringLiteral("64"));
        QCOMPARE(Colour()->findChild<QLabel*>(QStringLiteral("m_lbBrightness"))->text(), QStringLiteral("Brightness:"));
        QCOMPARE(Colour()->findChild<QLabel*>(QStringLiteral("m_lbSaturation"))->text(), QStringLiteral("Saturation:"));
    }

    void colourFollowsTheActivePane() {
        // An idle pane shows the neutral values and asks nothing.
        Colour()->slot_SetColorPose(10, 20, 30, 40);
        // The arguments are brightness 10, contrast 20, saturation 30 and hue 40, so hue's 40 is
        // printed second. Setting values other than 64 first is what makes the reset below
        // visible, and further down it shows that pane 99 causes none.
        QCOMPARE(Shown(), QStringLiteral("10/10 40/40 20/20 30/30"));
        m_tools->SetActiveWnd(kIdlePane);
        QCOMPARE(Shown(), QStringLiteral("64/64 64/64 64/64 64/64"));
        QCOMPARE(Codes(m_host.TakePosts()), QList<int>());
        // A live pane is asked for its channel's values once.
        m_tools->SetActiveWnd(kLivePane);
        // The posts are kept in a variable because taking them empties the host's log. Comparing
        // the codes first also guarantees that there is an element 0 to look at.
        const QList<CommandMessage> posts = m_host.TakePosts();
        QCOMPARE(Codes(posts), QList<int>{kGetColour});
        QCOMPARE(posts[0].deviceId, kDevice);
        QCOMPARE(posts[0].param1, 1);
        // A pane number without a record changes nothing.
        Colour()->slot_SetColorPose(10, 20, 30, 40);
        m_tools->SetActiveWnd(99);
        QCOMPARE(Shown(), QStringLiteral("10/10 40/40 20/20 30/30"));
        QCOMPARE(Codes(m_host.TakePosts()), QList<int>());
    }

    void colourAnswers_data() {
        QTest::addColumn<int>("activePane");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("deviceId");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("shown");
        // The page starts at these values, so a row expecting them says the event was ignored.
        // Those rows differ from the accepted one in a single column each. Making pane 6 active is
        // enough for a miss, since its record has channel 2 while the event names channel 1.
        const QString neutral = QStringLiteral("64/64 64/64 64/64 64/64");
        QTest::newRow("the active pane's channel")
            << kLivePane << 15 << kDevice << 1 << QStringLiteral("10/10 40/40 20/20 30/30");
        QTest::newRow("another channel of the device") << kLivePane << 15 << kDevice << 2 << neutral;
        QTest::newRow("another device") << kLivePane << 15 << 3 << 1 << neutral;
        QTest::newRow("another pane became active") << kIdlePane << 15 << kDevice << 1 << neutral;
        QTest::newRow("another event code") << kLivePane << 12 << kDevice << 1 << neutral;
    }
    // A colour answer from the poll thread sets the page only for the active pane's device and
    // channel, and never posts a change.
    void colourAnswers() {
        QFETCH(int, activePane);
        QFETCH(int, code);
        QFETCH(int, deviceId);
        QFETCH(int, channel);
        QFETCH(QString, shown);
        // The active pane is set directly and not through SetActiveWnd(), which would ask a live
        // pane's device for its colours and upset the check for no posts at the end.
        RuntimeState::GetInstance()->m_nActiveLiveWnd = activePane;
        QSignalSpy heard(m_tools.get(), &CToolsWidget::sig_setColor);
        // The values are emitted on the GUI thread, where every listener may touch widgets.
        QThread* emittedOn = QThread::currentThread();
        // A direct connection runs the lambda in whichever thread emits, so it records the
        // emitting thread itself. The variable starts as the GUI thread, which lets the rows
        // without a signal pass the comparison.
        QMetaObject::Connection where = connect(
            m_tools.get(), &CToolsWidget::sig_setColor, this, [&emittedOn] { emittedOn = QThread::currentThread(); },
            Qt::DirectConnection);
        NotifyFromWorker(ColourEvent(deviceId, channel, 10, 20, 30, 40, code));
        // A queued delivery: wait for it where one is expected, give it the chance otherwise.
        if (shown.startsWith(QLatin1String("10/")))
            QTRY_COMPARE(Shown(), shown);
        QCoreApplication::processEvents();
        QCOMPARE(Shown(), shown);
        // Counts the signal as well as the result: for an event that does not match, sig_setColor
        // is not emitted at all, so the filtering happens before the signal and not in the page.
        QCOMPARE(heard.size(), shown.startsWith(QLatin1String("10/")) ? 1 : 0);
        // The lambda refers to a local variable, so the connection is cut before that variable
        // goes out of scope.
        disconnect(where);
        QCOMPARE(emittedOn, QThread::currentThread());
        QCOMPARE(Codes(m_host.TakePosts()), QList<int>());
    }

    // Every step of a drag of the hue slider posts all four current values, hue the new one.
    void draggingHuePostsEachStep() {
        // The pane has to be live, because the posts take device 2 and channel 1 from its record.
        // Hue starts at 64, so position 65 is already a change, and 65 to 100 gives 36 steps. The
        // exact count also shows that slot_SetColorPose itself posts nothing.
        RuntimeState::GetInstance()->m_nActiveLiveWnd = kLivePane;
        Colour()->slot_SetColorPose(70, 80, 90, 64);
        auto* groove = Slider("Hue")->findChild<QSlider*>();
        QVERIFY(groove);
        groove->setSliderDown(true);
        for (int position = 65; position <= 100; ++position)
            groove->setSliderPosition(position);
        groove->setSliderDown(false);
        const QList<CommandMessage> posts = m_host.TakePosts();
        QCOMPARE(posts.size(), 36);
        // Post i carries hue 65 + i, from 65 at i = 0 to 100 at i = 35, next to the unchanged 70,
        // 80 and 90. In this direction saturation travels in linkId and hue in requestId.
        for (int i = 0; i < posts.size(); ++i) {
            const CommandMessage& m = posts[i];
            QCOMPARE(m.code, kSetColour);
            QVERIFY2(m.deviceId == kDevice && m.param1 == 1, qPrintable(QString::number(m.param1)));
            // Brightness, contrast, saturation and hue.
            QCOMPARE((QList<int>{m.param2, m.param3, int(m.linkId), m.requestId}), (QList<int>{70, 80, 90, 65 + i}));
        }
        QCOMPARE(Number("Hue")->text(), QStringLiteral("100"));
        QCOMPARE(Slider("Hue")->Value(), 100);
    }

    void colourPlacement_data() {
        QTest::addColumn<int>("oem");
        // Caption, slider and number of brightness, hue, contrast and saturation: "row,column".
        QTest::addColumn<QStringList>("cells");
        const QStringList rows{"0,0", "0,1", "0,2", "1,0", "1,1", "1,2", "2,0", "2,1", "2,2", "3,0", "3,1", "3,2"};
        QTest::newRow("oem 0") << 0 << rows;
        // Here the caption stands on a row of its own above slider and number. The cells follow
        // kValues, so hue's 4,0 comes before contrast's 2,0; down the page the order is
        // brightness, contrast, hue, saturation.
        QTest::newRow("oem 1") << 1 << QStringList{"0,0", "1,0", "1,1", "4,0", "5,0", "5,1",
                                                   "2,0", "3,0", "3,1", "6,0", "7,0", "7,1"};
        QTest::newRow("oem 2") << 2 << rows;
    }
    void colourPlacement() {
        QFETCH(int, oem);
        QFETCH(QStringList, cells);
        RuntimeState::GetInstance()->m_oemType = oem;
        NewTools();
        auto* grid = qobject_cast<QGridLayout*>(Colour()->layout());
        QVERIFY(grid);
        QStringList placed;
        for (const char* value : kValues) {
            for (QWidget* widget : {static_cast<QWidget*>(Colour()->findChild<QLabel*>(
                                        QStringLiteral("m_lb%1").arg(QLatin1String(value)))),
                                    static_cast<QWidget*>(Slider(value)), static_cast<QWidget*>(Number(value))}) {
                // For a widget that is not in the grid indexOf gives -1 and these values stay as
                // they are, so it would appear as "-1,-1" in the comparison.
                int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
                grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
                placed << QStringLiteral("%1,%2").arg(row).arg(column);
            }
        }
        QCOMPARE(placed, cells);
        QCOMPARE(grid->horizontalSpacing(), 2);
        if (oem == 1) {
            QCOMPARE(grid->verticalSpacing(), 2);
            QCOMPARE(grid->alignment(), Qt::Alignment(Qt::AlignCenter));
        }
        // The captions' text: white on the type 2 skin, the style's own otherwise.
        QLabel* caption = Colour()->findChild<QLabel*>(QStringLiteral("m_lbHue"));
        // Style sheet colours reach a widget's palette when it is polished, so this is forced
        // before the palette is read.
        caption->ensurePolished();
        const bool white = caption->palette().color(QPalette::WindowText) == QColor(255, 255, 255);
        QCOMPARE(white, oem == 2);
        // Every row is laid out with room on the page.
        for (const char* value : kValues)
            QVERIFY2(Slider(value)->width() > 20 && Slider(value)->height() > 0, value);
    }

    // ---- the tab strip ----

    void colourTabFirstAndShownAtStart() {
        QVERIFY(m_tools->ColorTab()->isChecked());
        QCOMPARE(m_tools->CurrentPage(), static_cast<QWidget*>(Colour()));
        QVERIFY(m_tools->ColorTab()->x() < m_tools->PlanTaskTab()->x());
        QVERIFY(m_tools->PlanTaskTab()->x() < m_tools->MoreTab()->x());
        QCOMPARE(m_tools->ColorTab()->text(), QStringLiteral("Colour"));
        // The page lies below the strip, inside the frame.
        const QRect page = Colour()->geometry();
        QVERIFY2(
            page.height() > 0 && page.top() >= m_tools->ColorTab()->height() && page.bottom() <= m_tools->height(),
            qPrintable(QStringLiteral("%1,%2 %3x%4").arg(page.x()).arg(page.y()).arg(page.width()).arg(page.height())));
        // The other two pages are made on the first click of their tab, so both pointers are still
        // null here.
        QVERIFY(!m_tools->PlanTaskPage());
        QVERIFY(!m_tools->MorePage());
    }

    void tabsMakeEachPageOnce() {
        QTest::mouseClick(m_tools->ColorTab(), Qt::LeftButton);
        QCOMPARE(m_tools->CurrentPage(), static_cast<QWidget*>(Colour()));
        QVERIFY(Colour()->isVisibleTo(m_tools.get()));
        QTest::mouseClick(m_tools->PlanTaskTab(), Qt::LeftButton);
        CPlanTaskContralWidget* plan = m_tools->PlanTaskPage();
        QVERIFY(plan);
        QCOMPARE(plan->parentWidget(), static_cast<QWidget*>(m_tools.get()));
        QCOMPARE(m_tools->CurrentPage(), static_cast<QWidget*>(plan));
        QVERIFY(!Colour()->isVisibleTo(m_tools.get()));
        QTest::mouseClick(m_tools->MoreTab(), Qt::LeftButton);
        CToolsMoreWidget* more = m_tools->MorePage();
        QVERIFY(more);
        QVERIFY(!plan->isVisibleTo(m_tools.get()));
        // Visits the tabs again and clicks the last one twice. The same pointers and a count of
        // one per page type afterwards show that pages are reused, not rebuilt, even when the
        // current tab is clicked.
        for (QToolButton* tab : {m_tools->ColorTab(), m_tools->PlanTaskTab(), m_tools->MoreTab(), m_tools->MoreTab()})
            QTest::mouseClick(tab, Qt::LeftButton);
        QCOMPARE(m_tools->PlanTaskPage(), plan);
        QCOMPARE(m_tools->MorePage(), more);
        QCOMPARE(m_tools->CurrentPage(), static_cast<QWidget*>(more));
        QCOMPARE(m_tools->findChildren<CColorControlWidget*>().size(), 1);
        QCOMPARE(m_tools->findChildren<CPlanTaskContralWidget*>().size(), 1);
        QCOMPARE(m_tools->findChildren<CToolsMoreWidget*>().size(), 1);
        QVERIFY(more->height() > 0 && more->y() >= m_tools->MoreTab()->height());
        // Any other button shows nothing else.
        QToolButton stranger;
        // The slot is called directly with a button that belongs to no tab; the more page must
        // stay current.
        m_tools->slot_tabChange(&stranger);
        QCOMPARE(m_tools->CurrentPage(), static_cast<QWidget*>(more));
    }

    // The pane activation reaches the colour page, and the more page once it exists.
    void activationReachesThePages() {
        // The backup state is set while there is no more page, so the page has to read it when it
        // is made: 2 gives a checked storage plan button. The later change to 3 reaches the
        // existing page through SetActiveWnd().
        RuntimeState::GetInstance()->m_nBackupState = 2;
        m_tools->SetActiveWnd(kLivePane);
        QCOMPARE(Codes(m_host.TakePosts()), QList<int>{kGetColour});
        QVERIFY(!m_tools->MorePage());
        QTest::mouseClick(m_tools->MoreTab(), Qt::LeftButton);
        QVERIFY(m_tools->MorePage()->StoragePlanButton()->isChecked());
        RuntimeState::GetInstance()->m_nBackupState = 3;
        m_tools->SetActiveWnd(kIdlePane);
        QVERIFY(!m_tools->MorePage()->StoragePlanButton()->isChecked());
        QCOMPARE(Shown(), QStringLiteral("64/64 64/64 64/64 64/64"));
    }

    void alarmButtonAsksForThePopUp() {
        QTest::mouseClick(m_tools->MoreTab(), Qt::LeftButton);
        // The spy listens on the tools widget, not on the more page where the button is, so this
        // checks that the request is passed on outwards.
        QSignalSpy asked(m_tools.get(), &CToolsWidget::sig_ShowAlarmvideoPane);
        QTest::mouseClick(m_tools->MorePage()->AlarmButton(), Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
    }

    void frameSizeAndSkin_data() {
        QTest::addColumn<int>("oem");
        QTest::addColumn<QString>("frameStyle");
        QTest::newRow("oem 0") << 0 << QStringLiteral("QFrame#ToolsWidget{background-color:rgb(240,243,246);}");
        QTest::newRow("oem 2") << 2 << QStringLiteral("background:rgb(0,0,0);");
    }
    void frameSizeAndSkin() {
        QFETCH(int, oem);
        QFETCH(QString, frameStyle);
        RuntimeState* state = RuntimeState::GetInstance();
        state->m_oemType = oem;
        NewTools();
        QCOMPARE(m_tools->objectName(), QStringLiteral("ToolsWidget"));
        QCOMPARE(m_tools->styleSheet(), frameStyle);
        int left = 0, top = 0, right = 0, bottom = 0;
        state->GetMainSideMargins(&left, &top, &right, &bottom);
        // The width is the main side width less its left and right margins; the height is fixed at
        // 150 and does not depend on the skin.
        QCOMPARE(m_tools->size(), QSize(state->GetMainSideWidth() - left - right, 150));
        QCOMPARE(m_tools->maximumHeight(), 150);
        QWidget* strip = m_tools->ColorTab()->parentWidget();
        QCOMPARE(strip->styleSheet(), state->GetStyleValue(QStringLiteral("/MultiView/RtMonitor_ToolsBtnGroup"),
                                                           QStringLiteral("OEMStyle.conf")));
        // The comparison above uses the same lookup as its expected value, so a missing style
        // entry could match as empty on both sides. This check rules that out.
        QVERIFY(!strip->styleSheet().isEmpty());
        QCOMPARE(strip->geometry().top(), 0);
        QCOMPARE(strip->width(), m_tools->width());
    }

    // ---- tour plans ----

    void tourListRebuiltOnEveryShow() {
        XMLMonitorScheme* scheme = DataCenter::GetInstance()->GetMonitorScheme();
        QCOMPARE(scheme->LoadFile(VELMO_FIXTURE_DIR "/MonitorScheme.xml"), 0);
        // The running name is set before the show, because the switches are worked out from it
        // when the list is built.
        RuntimeState::GetInstance()->SetRunningProjectName("Beta");
        ShowPlanTasks();
        QCOMPARE(Switches(), (QStringList{"Alpha:off", "Beta:on", "Alpha:off"}));
        // The index role holds the task's zero-based position in the document. It is what tells
        // the two tasks called Alpha apart, as their names cannot.
        QCOMPARE(List()->Entry(2)->Data(CTourPlanListItem::kIndexRole).toInt(), 2);
        QCOMPARE(List()->Entry(0)->height(), 19);
        // Two tasks of one name both show as running.
        RuntimeState::GetInstance()->SetRunningProjectName("Alpha");
        ShowPlanTasks();
        QCOMPARE(Switches(), (QStringList{"Alpha:on", "Beta:off", "Alpha:on"}));
        // The switch sits at the entry's right edge.
        CTourPlanListItem* entry = List()->Entry(1);
        // QRect::right() is the last column inside the rectangle, hence the extra 1. In an entry
        // 200 wide the button ends at column 194, leaving columns 195 to 199, five pixels, free.
        // The wait allows for a layout that settles later.
        QTRY_COMPARE(entry->ExecuteButton()->geometry().right(), entry->width() - 5 - 1);
        // Building the list with a task marked as running must not touch the runner; switches that
        // come up on are display, not a start.
        QCOMPARE(m_runner.Take(), QStringList());
    }

    void tourRunsOneTaskAtATime() {
        QCOMPARE(DataCenter::GetInstance()->GetMonitorScheme()->LoadFile(VELMO_FIXTURE_DIR "/MonitorScheme.xml"), 0);
        ShowPlanTasks();
        // The first start stops nothing.
        ClickSwitch(0);
        QCOMPARE(m_runner.Take(), (QStringList{"SetScheme Alpha 1", "Start"}));
        QCOMPARE(RunningName(), QByteArray("Alpha"));
        QCOMPARE(RuntimeState::GetInstance()->m_nMonitorProjectRunning.load(), 1);
        // Running B while A runs: A goes off and the runner starts again with B.
        ClickSwitch(1);
        // Stop has to come before SetScheme, so that the old task has ended when the runner gets
        // the new one. One click on Beta does both halves, and Alpha's switch goes off without
        // being clicked.
        QCOMPARE(m_runner.Take(), (QStringList{"Stop", "SetScheme Beta 1", "Start"}));
        QCOMPARE(Switches(), (QStringList{"Alpha:off", "Beta:on", "Alpha:off"}));
        QCOMPARE(RunningName(), QByteArray("Beta"));
        QCOMPARE(RuntimeState::GetInstance()->m_nMonitorProjectRunning.load(), 1);
        // Turning it off halts the runner and empties the name; the next show has all off.
        ClickSwitch(1);
        QCOMPARE(m_runner.Take(), QStringList{"Stop"});
        QCOMPARE(RunningName(), QByteArray());
        QCOMPARE(RuntimeState::GetInstance()->m_nMonitorProjectRunning.load(), 0);
        ShowPlanTasks();
        QCOMPARE(Switches(), (QStringList{"Alpha:off", "Beta:off", "Alpha:off"}));
    }

    // A task removed from the document since the list was built: the running one stops and
    // nothing starts.
    void tourIndexGoneFromTheDocument() {
        XMLMonitorScheme* scheme = DataCenter::GetInstance()->GetMonitorScheme();
        QCOMPARE(scheme->LoadFile(VELMO_FIXTURE_DIR "/MonitorScheme.xml"), 0);
        ShowPlanTasks();
        ClickSwitch(0);
        m_runner.Take();
        // The list is not shown again after this, so it still has three entries over a document of
        // two tasks. Entry 2 now points past the end, and the click below has to cope with that.
        QCOMPARE(scheme->DeleteTask(3), 0);
        ClickSwitch(2);
        // The stop of Alpha comes before the lookup fails, and no SetScheme or Start follows. The
        // clicked switch goes back to off, so nothing is shown as running.
        QCOMPARE(m_runner.Take(), QStringList{"Stop"});
        QCOMPARE(Switches(), (QStringList{"Alpha:off", "Beta:off", "Alpha:off"}));
        QCOMPARE(RunningName(), QByteArray());
        QCOMPARE(RuntimeState::GetInstance()->m_nMonitorProjectRunning.load(), 0);
    }

    void tourListNeedsTheMonitorPlanRight() {
        QCOMPARE(DataCenter::GetInstance()->GetMonitorScheme()->LoadFile(VELMO_FIXTURE_DIR "/MonitorScheme.xml"), 0);
        DataCenter* store = DataCenter::GetInstance();
        const QString folder = m_data->Path(QStringLiteral("User/admin"));
        store->SetCurrentUser(QStringLiteral("operator"), folder);
        // Sets every bit except the lowest. The list stays empty although all the other rights are
        // there, and the value 1 further down shows that the lowest bit alone is enough to fill
        // it.
        store->GetUserCard()->UserPower = ~1;
        ShowPlanTasks();
        QCOMPARE(List()->Count(), 0);
        store->GetUserCard()->UserPower = 1;
        ShowPlanTasks();
        QCOMPARE(List()->Count(), 3);
        // The current user lives in DataCenter and init() does not reset it, so it is put back
        // here for the tests that follow.
        store->SetCurrentUser(QStringLiteral("admin"), folder);
    }
};

QTEST_MAIN(ToolTabsTest)
#include "ToolTabsTest.moc"
