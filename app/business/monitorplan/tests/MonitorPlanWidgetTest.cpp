// The monitor plan editor over a scratch installation: the save rules and what a save writes, drops
// of device-tree rows into window tables, the window count, stay times, clearing, and the toured
// task that may not change.
#include "MonitorPlanFixture.h"

#include "CMainWidget.h"
#include "CMonitorPlanTable.h"
#include "CMyTableItem.h"
#include "MainWindowLink.h"
#include "PromptLog.h"
#include "TvWallTestSupport.h"

#include <cstring>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabBar>
#include <QTreeView>
#include <QtTest>

namespace {
// Each row's cells and details joined by "|".
QStringList Rows(const CMyCtrlTable* table) {
    QStringList rows;
    for (const CMyTableItem* row : table->Rows())
        rows << row->Texts().join(QLatin1Char('|'));
    return rows;
}

QString Question(const char* key) {
    return QStringLiteral("System.Prompt: ") + QLatin1String(key);
}
} // namespace

// The main window's device signals, as the pages see them.
class DeviceSignals : public QObject {
    Q_OBJECT
signals:
    void sig_UpdateDevice(long deviceId);
};

// Task 4 "Odd": 6 windows, window 6 with camera 3; task 5 "Many": 100 windows, window 2 with camera 6;
// task 6 "Taken": window 1 with a device this user does not have (555) between two of DVR 2.
const char* kHandEditedScheme = R"(<?xml version="1.0" encoding="UTF-8" ?>
<MonitorScheme>
    <Tasks idCreator="6">
        <Task id="4" name="Odd" windows="6">
            <Window wndNO="6"><Channel id="3" no="0" subStream="1" timeSpan="10" presetPos="0" /></Window>
        </Task>
        <Task id="5" name="Many" windows="100">
            <Window wndNO="2"><Channel id="6" no="0" subStream="2" timeSpan="30" presetPos="0" /></Window>
        </Task>
        <Task id="6" name="Taken" windows="4">
            <Window wndNO="1">
                <Channel id="2" no="0" subStream="1" timeSpan="20" presetPos="0" />
                <Channel id="555" no="3" subStream="2" timeSpan="40" presetPos="0" />
                <Channel id="2" no="1" subStream="1" timeSpan="20" presetPos="0" />
            </Window>
        </Task>
    </Tasks>
</MonitorScheme>
)";

class MonitorPlanWidgetTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MonitorPlanStore> m_store;
    std::unique_ptr<MonitorPlanPage> m_page;

    CMonitorPlanWidget* Editor() const { return m_page->editor; }
    QLineEdit* NameBox() const { return Editor()->findChild<QLineEdit*>(QStringLiteral("TaskNameEdit")); }
    QComboBox* CountBox() const { return Editor()->findChild<QComboBox*>(QStringLiteral("WndNumComboBox")); }
    QSpinBox* Spin(const char* name) const { return Editor()->findChild<QSpinBox*>(QLatin1String(name)); }
    CMonitorPlanTable* Table(int windowNo) const { return Editor()->WindowTables().value(windowNo - 1); }
    // Selects the list entry of the task with this name.
    void Select(const QString& name) {
        for (int i = 0; i < m_page->list->Count(); ++i)
            if (m_page->list->Item(i)->Text() == name)
                return m_page->list->SetCurrentIndex(i);
        QFAIL(qPrintable(name));
    }
    void NewTask() { m_page->list->newItem(); }
    // The page over a new installation whose MonitorScheme.xml holds this text.
    void Reopen(const char* scheme) {
        m_page.reset();
        m_store = std::make_unique<MonitorPlanStore>();
        QVERIFY(m_store->Install(scheme));
        m_page = std::make_unique<MonitorPlanPage>();
        m_page->Open();
    }
    void Capture(const QString& name) const {
        if (qEnvironmentVariableIsSet("VELMO_CAPTURE_DIR"))
            m_page->host.grab().save(qEnvironmentVariable("VELMO_CAPTURE_DIR") + QLatin1Char('/') + name +
                                     QStringLiteral(".png"));
    }
    DropOutcome Drop(int windowNo, const QVector<const Tree_Item_Node*>& nodes) {
        return SendDrop(Table(windowNo), RowsData(nodes).get());
    }

private slots:
    void init() {
        m_store = std::make_unique<MonitorPlanStore>();
        QVERIFY(m_store->Install());
        m_page = std::make_unique<MonitorPlanPage>();
        m_page->Open();
    }
    void cleanup() {
        m_page.reset();
        m_store.reset();
    }

    // The device tree's header names its column instead of the bare "1" of the shared model.
    void deviceTreeHeaderIsTitled() {
        auto* tree = Editor()->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(tree);
        QVERIFY(!tree->isHeaderHidden());
        const QString title = tree->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(title, LanguageText("Device"));
    }

    // The name rules, the duplicate and the toured task for a new task; nothing is stored when one
    // refuses, and a save writes the task under the document's next id and logs it.
    void saveRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("tour");
        QTest::addColumn<QString>("prompt");
        const QString tooLong = Question("Tip.Task name is empty or longer than 64!");
        QTest::newRow("empty") << QString() << QByteArray() << tooLong;
        QTest::newRow("64 characters") << QString(64, QLatin1Char('a')) << QByteArray() << tooLong;
        QTest::newRow("63 characters") << QString(63, QLatin1Char('a')) << QByteArray() << QString();
        QTest::newRow("63 bytes of UTF-8") << QString(21, QChar(0x4E2D)) << QByteArray() << QString();
        QTest::newRow("66 bytes of UTF-8") << QString(22, QChar(0x4E2D)) << QByteArray() << tooLong;
        QTest::newRow("existing name") << QStringLiteral("Gate") << QByteArray()
                                       << Question("Tip.This task has exits!");
        QTest::newRow("toured name") << QStringLiteral("Night") << QByteArray("Night")
                                     << Question("Tip.Please first stop the task!");
    }
    void saveRules() {
        QFETCH(QString, name);
        QFETCH(QByteArray, tour);
        QFETCH(QString, prompt);
        MonitorPlanStore::SetTour(tour);
        NewTask();
        QCOMPARE(NameBox()->text(), QStringLiteral("New MonitorTask"));
        QVERIFY(NameBox()->isEnabled());
        const Tree_Item_Node channel = DeviceNode(2, Tree_Item_Node::Channel, 1);
        QVERIFY(Drop(1, {&channel}).dropAccepted);
        NameBox()->setText(name);
        const QByteArray before = m_store->SchemeBytes();
        PromptLog prompts;
        const bool saved = Editor()->SaveCurrentTask();
        QCOMPARE(saved, prompt.isEmpty());
        if (!saved) {
            QCOMPARE(prompts.Take(), QStringList{prompt});
            QCOMPARE(m_store->SchemeBytes(), before);
            QVERIFY(TakeLogEntries().isEmpty());
            QCOMPARE(Editor()->EditedTask()->GetId(), -1);
            QVERIFY(Editor()->IsNewTask());
            QVERIFY(NameBox()->isEnabled());
            QCOMPARE(DataCenter::GetInstance()->GetMonitorScheme()->IdCreator(), 7);
            return;
        }
        QVERIFY(prompts.Take().isEmpty());
        QCOMPARE(DumpSchemeFile(m_store->SchemePath()),
                 (QStringList{
                     QStringLiteral("idCreator=8"), QStringLiteral("3 Gate 4: 1{2/0/1/20/0 3/2/2/15/0} 2{6/0/1/10/0}"),
                     QStringLiteral("7 Yard 16: 16{2/1/2/30/0}"), QStringLiteral("8 %1 1: 1{2/1/1/10/0}").arg(name)}));
        QCOMPARE(TakeLogEntries(), QStringList{QStringLiteral("Tip.Add new monitor task[%1]").arg(name)});
        QCOMPARE(Editor()->EditedTask()->GetId(), 8);
        QVERIFY(!Editor()->IsNewTask());
        QVERIFY(!NameBox()->isEnabled()); // as for every stored task
        QCOMPARE(m_page->list->CurrentItem()->Text(), name);
    }

    // A stored task: its name is fixed, a window count change alone is saved and logged as an edit;
    // while the live view tours it, saving changes nothing.
    void storedTaskSave() {
        Select(QStringLiteral("Gate"));
        QCOMPARE(NameBox()->text(), QStringLiteral("Gate"));
        QVERIFY(!NameBox()->isEnabled());
        QCOMPARE(CountBox()->currentText(), QStringLiteral("4"));
        CountBox()->setCurrentIndex(2); // 9
        PromptLog prompts;
        QVERIFY(Editor()->SaveCurrentTask());
        QCOMPARE(DumpSchemeFile(m_store->SchemePath()).value(1),
                 QStringLiteral("3 Gate 9: 1{2/0/1/20/0 3/2/2/15/0} 2{6/0/1/10/0}"));
        QCOMPARE(TakeLogEntries(), QStringList{QStringLiteral("Tip.Edit monitor task[Gate]")});

        MonitorPlanStore::SetTour("Gate");
        Select(QStringLiteral("Yard"));
        Select(QStringLiteral("Gate"));
        CountBox()->setCurrentIndex(0);
        const QByteArray before = m_store->SchemeBytes();
        QVERIFY(!Editor()->SaveCurrentTask());
        QCOMPARE(prompts.Take(), QStringList{Question("Tip.Please first stop the task!")});
        QCOMPARE(m_store->SchemeBytes(), before);
        QCOMPARE(DataCenter::GetInstance()->GetMonitorScheme()->FindTask(3)->GetWindowCount(), 9);
        QVERIFY(TakeLogEntries().isEmpty());
    }

    // A file that cannot be written: the save says so and logs nothing, for the current task, for
    // all tasks and for deleting a stored task.
    void writeFailure() {
        const QString folder = m_store->Path(QStringLiteral("User/admin"));
        QVERIFY(QDir().rename(folder, folder + QStringLiteral("-aside")));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        PromptLog prompts;
        NewTask();
        NameBox()->setText(QStringLiteral("Dock"));
        QVERIFY(!Editor()->SaveCurrentTask());
        QCOMPARE(prompts.Take(), QStringList{Question("Tip.Save failed!")});
        Editor()->on_saveAllBtn_clicked();
        QCOMPARE(prompts.Take(), QStringList{Question("Tip.Save failed!")});
        m_page->list->onSaveTasks();
        QCOMPARE(prompts.Take(), QStringList{Question("Tip.Save failed!")});
        m_page->list->removeItem(m_page->list->Item(0));
        QCOMPARE(prompts.Take(), QStringList{Question("Tip.Save failed!")});
        QVERIFY(TakeLogEntries().isEmpty());
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(folder + QStringLiteral("-aside"), folder));
        QCOMPARE(DumpSchemeFile(m_store->SchemePath()).size(), 3); // the file as it was
    }

    // Dropped channel rows: one row each in drag order with the editor's stay time and stream type,
    // the device's name or address and its details; a row of a deleted device adds nothing; the
    // task takes the rows. A drop that did not start in this program changes nothing.
    void dropsFillTheWindow() {
        NewTask();
        Spin("minSpin")->setValue(1);
        Editor()->onHourMinSpanEdited();
        Spin("secSpin")->setValue(5);
        Editor()->findChild<QComboBox*>(QStringLiteral("StreamTypeComboBox"))->setCurrentIndex(1);
        Editor()->TabBar()->setCurrentIndex(1);
        QCOMPARE(Editor()->CurrentTable(), static_cast<CMyCtrlTable*>(Table(1)));
        const Tree_Item_Node a = DeviceNode(2, Tree_Item_Node::Channel, 2);
        const Tree_Item_Node b = DeviceNode(3, Tree_Item_Node::Channel, 0);
        const Tree_Item_Node gone = DeviceNode(555, Tree_Item_Node::Channel, 0);
        const Tree_Item_Node unnamed = DeviceNode(4, Tree_Item_Node::Channel, 1);
        const DropOutcome outcome = Drop(1, {&a, &b, &gone, &unnamed});
        QVERIFY(outcome.enterAccepted);
        QVERIFY(outcome.dropAccepted);
        QCOMPARE(Rows(Table(1)), (QStringList{"2|Dvr South|3|65|2||10.0.0.2|8000", "3|Ipc Booth|1|65|2||10.0.0.3|8000",
                                              "4|192.168.1.2|2|65|2||192.168.1.2|8000"}));
        QCOMPARE(DumpTask(*Editor()->EditedTask()),
                 QStringLiteral("-1 Monitor.New Task 1: 1{2/2/2/65/0 3/0/2/65/0 4/1/2/65/0}"));

        DeviceTreeDrag::SetTestSource(nullptr); // the drop event names no source widget
        QCOMPARE(Drop(1, {&a}).dropAccepted, false);
        QCOMPARE(Rows(Table(1)).size(), 3);

        // Removing a row takes its channel out of the task.
        bool removed = false;
        Table(1)->remove(Table(1)->Rows().firstKey(), removed);
        QVERIFY(removed);
        QCOMPARE(DumpTask(*Editor()->EditedTask()), QStringLiteral("-1 Monitor.New Task 1: 1{3/0/2/65/0 4/1/2/65/0}"));
    }

    // The toured task refuses drops and row removals, also in windows added while it is shown.
    void touredTaskIsReadOnly() {
        MonitorPlanStore::SetTour("Gate");
        Select(QStringLiteral("Gate"));
        QVERIFY(!Editor()->IsTaskEditable());
        const QString before = DumpTask(*Editor()->EditedTask());
        PromptLog prompts;
        const Tree_Item_Node a = DeviceNode(2, Tree_Item_Node::Channel, 2);
        Editor()->TabBar()->setCurrentIndex(1);
        QVERIFY(Drop(1, {&a}).dropAccepted);
        QCOMPARE(prompts.Take(), QStringList{Question("Tip.Please first stop the task!")});
        bool removed = false;
        Table(1)->remove(Table(1)->Rows().firstKey(), removed);
        QVERIFY(!removed);
        QCOMPARE(prompts.Take(), QStringList{Question("Tip.Please first stop the task!")});
        QCOMPARE(Rows(Table(1)).size(), 2);
        CountBox()->setCurrentIndex(3); // 16: windows 5 to 16 are new tables
        Drop(16, {&a});
        QCOMPARE(prompts.Take(), QStringList{Question("Tip.Please first stop the task!")});
        QCOMPARE(DumpTask(*Editor()->EditedTask()), before);

        // Another task is editable again.
        Select(QStringLiteral("Yard"));
        QVERIFY(Editor()->IsTaskEditable());
        QVERIFY(Drop(16, {&a}).dropAccepted);
        QVERIFY(prompts.Take().isEmpty());
        QCOMPARE(Rows(Table(16)).size(), 2);
    }

    // 16 windows to 4 and back: the twelve tables stay and are refilled from the task, which lost
    // windows 5 to 16 when a row was added at 4.
    void windowCountRoundTrip() {
        Select(QStringLiteral("Yard"));
        QCOMPARE(Editor()->TabBar()->count(), 17);
        QCOMPARE(Rows(Table(16)), QStringList{"2|Dvr South|2|30|2||10.0.0.2|8000"});
        const QList<CMonitorPlanTable*> tables = Editor()->WindowTables();
        QCOMPARE(tables.size(), 16);
        CountBox()->setCurrentIndex(1); // 4
        QCOMPARE(Editor()->TabBar()->count(), 5);
        QCOMPARE(Editor()->WindowTables(), tables);
        CountBox()->setCurrentIndex(3); // 16
        QCOMPARE(Editor()->WindowTables(), tables);
        QCOMPARE(Rows(Table(16)).size(), 1); // the task still holds window 16

        CountBox()->setCurrentIndex(1);
        const Tree_Item_Node a = DeviceNode(3, Tree_Item_Node::Channel, 1);
        QVERIFY(Drop(1, {&a}).dropAccepted);
        CountBox()->setCurrentIndex(3);
        QCOMPARE(Editor()->WindowTables(), tables);
        QCOMPARE(Rows(Table(16)), QStringList());
        QCOMPARE(Rows(Table(1)), QStringList{"3|Ipc Booth|2|10|1||10.0.0.3|8000"});

        // Overview rows: "Windows" with 1 attached, then "Window n"; the tabs likewise.
        QCOMPARE(Editor()->Overview()->Rows().value(0)->Texts().value(0), QStringLiteral("Monitor.Windows1"));
        QCOMPARE(Editor()->Overview()->Rows().value(15)->Texts().value(0), QStringLiteral("Monitor.Window 16"));
        QCOMPARE(Editor()->TabBar()->tabText(0), QStringLiteral("Monitor.AllWindows"));
        QCOMPARE(Editor()->TabBar()->tabText(16), QStringLiteral("Monitor.Window 16"));
    }

    // A window table fills the centre while its tab is selected and goes back to its overview row,
    // whose detail area shows it, when the overview is selected again.
    void tableMovesBetweenTabAndOverview() {
        Select(QStringLiteral("Gate"));
        QWidget* center = Editor()->findChild<QWidget*>(QStringLiteral("center"));
        Editor()->TabBar()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        CMonitorPlanTable* table = Table(1);
        QCOMPARE(table->parentWidget(), center);
        QVERIFY(table->isVisible());
        QVERIFY2(table->height() > center->height() - 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(table->height()).arg(center->height())));
        Capture(QStringLiteral("monitorplan_window"));

        Editor()->TabBar()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QVERIFY(table->parentWidget() != center);
        QVERIFY(!table->isVisible()); // its row is collapsed
        Editor()->Overview()->SetRowsEditable(true);
        QCoreApplication::processEvents();
        QVERIFY(table->isVisible());
        QVERIFY(table->height() > 100);
        QCOMPARE(Rows(table).size(), 2);
        Capture(QStringLiteral("monitorplan_overview"));
    }

    // Seconds stay at 10 or more while hours and minutes are 0.
    void stayTime() {
        NewTask();
        QSpinBox* sec = Spin("secSpin");
        QCOMPARE(sec->minimum(), 10);
        QCOMPARE(Editor()->StayTimeText(), QStringLiteral("10"));
        Spin("minSpin")->setValue(1);
        Editor()->onHourMinSpanEdited();
        sec->setValue(0);
        QCOMPARE(Editor()->StayTimeText(), QStringLiteral("60"));
        Spin("minSpin")->setValue(0);
        Editor()->onHourMinSpanEdited();
        QCOMPARE(sec->value(), 10);
        Spin("hourSpin")->setValue(23);
        Spin("minSpin")->setValue(59);
        sec->setValue(59);
        QCOMPARE(Editor()->StayTimeText(), QStringLiteral("86399"));
    }

    // "Clear" on the overview empties every window; on a window tab only that one.
    void clear() {
        Select(QStringLiteral("Gate"));
        Editor()->TabBar()->setCurrentIndex(2);
        Editor()->on_clearBtn_clicked();
        QCOMPARE(DumpTask(*Editor()->EditedTask()), QStringLiteral("3 Gate 4: 1{2/0/1/20/0 3/2/2/15/0}"));
        QCOMPARE(Rows(Table(2)), QStringList());
        QCOMPARE(Rows(Table(1)).size(), 2);
        Editor()->TabBar()->setCurrentIndex(0);
        Editor()->on_clearBtn_clicked();
        QCOMPARE(DumpTask(*Editor()->EditedTask()), QStringLiteral("3 Gate 4: "));
        QCOMPARE(Rows(Table(1)), QStringList());
    }

    // A task's tables never carry rows of the task shown before it, also between tasks of the same
    // window count.
    void switchingTasksRefillsTables() {
        Select(QStringLiteral("Yard"));
        CountBox()->setCurrentIndex(1); // 4, as Gate
        const Tree_Item_Node b = DeviceNode(4, Tree_Item_Node::Channel, 0);
        QVERIFY(Drop(1, {&b}).dropAccepted);
        QCOMPARE(DumpTask(*Editor()->EditedTask()), QStringLiteral("7 Yard 4: 1{4/0/1/10/0}"));
        Select(QStringLiteral("Gate"));
        QCOMPARE(Rows(Table(1)).size(), 2);
        QVERIFY(Drop(3, {&b}).dropAccepted);
        QCOMPARE(DumpTask(*Editor()->EditedTask()),
                 QStringLiteral("3 Gate 4: 1{2/0/1/20/0 3/2/2/15/0} 2{6/0/1/10/0} 3{4/0/1/10/0}"));
        Select(QStringLiteral("Yard"));
        CountBox()->setCurrentIndex(3);
        QCOMPARE(Rows(Table(1)).size(), 1);
        QCOMPARE(Rows(Table(2)), QStringList());
        const Tree_Item_Node a = DeviceNode(6, Tree_Item_Node::Channel, 0);
        QVERIFY(Drop(3, {&a}).dropAccepted);
        QCOMPARE(DumpTask(*Editor()->EditedTask()), QStringLiteral("7 Yard 16: 1{4/0/1/10/0} 3{6/0/1/10/0}"));
        // The edits stay with each task's copy.
        Select(QStringLiteral("Gate"));
        QCOMPARE(DumpTask(*Editor()->EditedTask()),
                 QStringLiteral("3 Gate 4: 1{2/0/1/20/0 3/2/2/15/0} 2{6/0/1/10/0} 3{4/0/1/10/0}"));
        Select(QStringLiteral("Yard"));
        QCOMPARE(Rows(Table(3)), QStringList{"6|Cam 1|1|10|1||10.0.0.6|8000"});
    }

    // A hand-edited window count shows as the layout that holds its windows, with their channels,
    // and drops into the task are stored.
    void handEditedWindowCounts() {
        Reopen(kHandEditedScheme);
        Select(QStringLiteral("Odd"));
        QCOMPARE(CountBox()->currentText(), QStringLiteral("9"));
        QCOMPARE(Editor()->TabBar()->count(), 10);
        QCOMPARE(Rows(Table(6)), QStringList{"3|Ipc Booth|1|10|1||10.0.0.3|8000"});
        Select(QStringLiteral("Many"));
        QCOMPARE(CountBox()->currentText(), QStringLiteral("16"));
        QCOMPARE(Editor()->TabBar()->count(), 17);
        QCOMPARE(Rows(Table(2)), QStringList{"6|Cam 1|1|30|2||10.0.0.6|8000"});
        const Tree_Item_Node a = DeviceNode(2, Tree_Item_Node::Channel, 0);
        QVERIFY(Drop(16, {&a}).dropAccepted);
        QVERIFY(Editor()->SaveCurrentTask());
        QCOMPARE(DumpSchemeFile(m_store->SchemePath()).value(2),
                 QStringLiteral("5 Many 16: 2{6/0/2/30/0} 16{2/0/1/10/0}"));
    }

    // A channel of a device this user does not have says so in its row and stays in the task when
    // the window is edited and saved.
    void channelOfATakenDevice() {
        Reopen(kHandEditedScheme);
        Select(QStringLiteral("Taken"));
        Editor()->TabBar()->setCurrentIndex(1);
        QCOMPARE(Rows(Table(1)),
                 (QStringList{"2|Dvr South|1|20|1||10.0.0.2|8000", "555|Monitor.Device not available|4|40|2|||",
                              "2|Dvr South|2|20|1||10.0.0.2|8000"}));
        bool removed = false;
        Table(1)->remove(Table(1)->Rows().lastKey(), removed);
        QVERIFY(removed);
        const Tree_Item_Node a = DeviceNode(6, Tree_Item_Node::Channel, 0);
        QVERIFY(Drop(2, {&a}).dropAccepted);
        QVERIFY(Editor()->SaveCurrentTask());
        QCOMPARE(DumpSchemeFile(m_store->SchemePath()).value(3),
                 QStringLiteral("6 Taken 4: 1{2/0/1/20/0 555/3/2/40/0} 2{6/0/1/10/0}"));
    }

    // A renamed device shows its new name in the rows on the screen at once.
    void renamedDeviceRows() {
        DeviceSignals window;
        MainWindowLink::SetWindow(&window);
        m_page = std::make_unique<MonitorPlanPage>();
        MainWindowLink::SetWindow(nullptr);
        m_page->Open();
        Select(QStringLiteral("Gate"));
        Editor()->TabBar()->setCurrentIndex(1);
        QCOMPARE(Rows(Table(1)).value(0), QStringLiteral("2|Dvr South|1|20|1||10.0.0.2|8000"));
        DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(2);
        QVERIFY(device);
        std::strcpy(device->DevName, "Dvr North");
        std::strcpy(device->Adress, "10.0.0.22");
        DataCenter::ReleaseDevice(device);
        emit window.sig_UpdateDevice(2);
        QCOMPARE(Rows(Table(1)),
                 (QStringList{"2|Dvr North|1|20|1||10.0.0.22|8000", "3|Ipc Booth|3|15|2||10.0.0.3|8000"}));
        m_page.reset();
    }

    // A device deleted from the main window while its task is open: its rows leave the window on
    // the screen at once, and Save all afterwards does not write it back into the stored plan.
    void deletedDeviceLeavesTheOpenTask() {
        m_page.reset();
        auto window = std::make_unique<CMainWidget>();
        QCoreApplication::processEvents();
        m_page = std::make_unique<MonitorPlanPage>();
        // The page goes before the window, whichever way the case ends.
        const auto closePage = qScopeGuard([this] { m_page.reset(); });
        m_page->Open();
        Select(QStringLiteral("Gate"));
        QTabBar* tabs = Editor()->TabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QCOMPARE(Rows(Table(1)).size(), 2);
        DEVICE_INFO* stored = DataCenter::GetInstance()->GetDevice(2);
        QVERIFY(stored);
        const DEVICE_INFO deleted(*stored);
        DataCenter::ReleaseDevice(stored);
        window->DeleteDevice(deleted);
        QCOMPARE(Rows(Table(1)), QStringList{"3|Ipc Booth|3|15|2||10.0.0.3|8000"});

        QTest::mouseClick(Editor()->findChild<QPushButton*>(QStringLiteral("saveAllBtn")), Qt::LeftButton);
        const QStringList tasks = DumpSchemeFile(m_store->SchemePath());
        QCOMPARE(tasks.value(1), QStringLiteral("3 Gate 4: 1{3/2/2/15/0} 2{6/0/1/10/0}"));
        QCOMPARE(tasks.value(2), QStringLiteral("7 Yard 16: "));
    }

    // The stay time typed as an operator types it: seconds below 10 hold only while the minutes say
    // more than 0, and going back to 0 minutes raises them once the minute box is left for the tree.
    void stayTimeTyped() {
        NewTask();
        QVERIFY(QTest::qWaitForWindowExposed(&m_page->host));
        QSpinBox* min = Spin("minSpin");
        QSpinBox* sec = Spin("secSpin");
        QWidget* tree = Editor()->DeviceTree()->viewport();
        const auto type = [](QSpinBox* box, const char* text) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, QLatin1String(text));
        };
        type(min, "1");
        QTest::keyClick(min, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(sec));
        type(sec, "0");
        QTest::mouseClick(tree, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(Editor()->StayTimeText(), QStringLiteral("60"));
        type(min, "0");
        QTest::mouseClick(tree, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(sec->minimum(), 10);
        QCOMPARE(Editor()->StayTimeText(), QStringLiteral("10"));
    }
};

QTEST_MAIN(MonitorPlanWidgetTest)
#include "MonitorPlanWidgetTest.moc"
