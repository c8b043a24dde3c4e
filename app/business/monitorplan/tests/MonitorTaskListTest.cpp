// The monitor task list over a scratch installation: loading, new entries, deleting entries and
// stored tasks, and saving all tasks together with the editor.
#include "MonitorPlanFixture.h"

#include "CMyListItem.h"
#include "PromptLog.h"
#include "TvWallTestSupport.h"

#include <QLineEdit>
#include <QtTest>

class MonitorTaskListTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MonitorPlanStore> m_store;
    std::unique_ptr<MonitorPlanPage> m_page;

    CMonitorTaskList* List() const { return m_page->list; }
    CMonitorPlanWidget* Editor() const { return m_page->editor; }
    QLineEdit* NameBox() const { return Editor()->findChild<QLineEdit*>(QStringLiteral("TaskNameEdit")); }
    QStringList Texts() const {
        QStringList texts;
        for (int i = 0; i < List()->Count(); ++i)
            texts << List()->Item(i)->Text();
        return texts;
    }
    QStringList Tasks() const {
        QStringList tasks;
        for (int i = 0; i < List()->Count(); ++i)
            tasks << DumpTask(*CMonitorTaskList::TaskOf(List()->Item(i)));
        return tasks;
    }

private slots:
    void init() {
        m_store = std::make_unique<MonitorPlanStore>();
        QVERIFY(m_store->Install());
        m_page = std::make_unique<MonitorPlanPage>();
    }
    void cleanup() {
        m_page.reset();
        m_store.reset();
    }

    // One entry per stored task in document order, each with its own copy; nothing is selected
    // until the page opens, and the editor waits disabled until then.
    void loads() {
        QCOMPARE(Texts(), (QStringList{"Gate", "Yard"}));
        QCOMPARE(Tasks(),
                 (QStringList{"3 Gate 4: 1{2/0/1/20/0 3/2/2/15/0} 2{6/0/1/10/0}", "7 Yard 16: 16{2/1/2/30/0}"}));
        XMLMonitorScheme* scheme = DataCenter::GetInstance()->GetMonitorScheme();
        QVERIFY(CMonitorTaskList::TaskOf(List()->Item(0)) != scheme->FindTask(3));
        QVERIFY(!List()->CurrentItem());
        QVERIFY(!Editor()->isEnabled());
        m_page->Open();
        QVERIFY(Editor()->isEnabled());
        QCOMPARE(Editor()->EditedTask(), CMonitorTaskList::TaskOf(List()->Item(0)));
    }

    // A new entry: the list's new-item text, an unsaved task named after "Monitor.New Task", and the
    // editor proposing "New MonitorTask".
    void newEntry() {
        m_page->Open();
        List()->newItem();
        QCOMPARE(Texts(), (QStringList{"Gate", "Yard", "List.new Item"}));
        QCOMPARE(List()->CurrentItem(), List()->Item(2));
        QCOMPARE(Tasks().value(2), QStringLiteral("-1 Monitor.New Task 1: "));
        QCOMPARE(Editor()->EditedTask(), CMonitorTaskList::TaskOf(List()->Item(2)));
        QVERIFY(Editor()->IsNewTask());
        QCOMPARE(NameBox()->text(), QStringLiteral("New MonitorTask"));
        QVERIFY(NameBox()->isEnabled());
    }

    // A device deleted while the page is open leaves every task copy and the edited window's table;
    // saving all then writes none of its channels back.
    void aDeletedDeviceLeavesTheOpenPage() {
        m_page->Open();
        DataCenter::GetInstance()->DeleteDevice(2);
        for (QObject* receiver : {static_cast<QObject*>(List()), static_cast<QObject*>(Editor())})
            QVERIFY(QMetaObject::invokeMethod(receiver, "slot_DelDevice", Q_ARG(long, 2), Q_ARG(long, 0)));
        QCOMPARE(Tasks(), (QStringList{"3 Gate 4: 1{3/2/2/15/0} 2{6/0/1/10/0}", "7 Yard 16: "}));
        QCOMPARE(Editor()->WindowTables().at(0)->Rows().size(), 1);
        QVERIFY(List()->SaveAllTasks());
        QVERIFY(!m_store->SchemeBytes().contains("<Channel id=\"2\""));
        QVERIFY(m_store->SchemeBytes().contains("<Channel id=\"3\""));
    }

    // Deleting: an unsaved task writes and logs nothing; the toured task stays; a stored task leaves
    // the file with a log entry; the last entry gone leaves the editor disabled.
    void deleting() {
        m_page->Open();
        List()->newItem();
        const QByteArray before = m_store->SchemeBytes();
        PromptLog prompts;
        List()->removeItem(List()->Item(2));
        QCOMPARE(Texts(), (QStringList{"Gate", "Yard"}));
        QCOMPARE(m_store->SchemeBytes(), before);
        QVERIFY(TakeLogEntries().isEmpty());
        QCOMPARE(Editor()->EditedTask(), CMonitorTaskList::TaskOf(List()->Item(1)));

        MonitorPlanStore::SetTour("Gate");
        List()->removeItem(List()->Item(0));
        QCOMPARE(prompts.Take(), QStringList{QStringLiteral("System.Prompt: Tip.Please first stop the task!")});
        QCOMPARE(Texts(), (QStringList{"Gate", "Yard"}));
        List()->SetCurrentIndex(0);
        QCOMPARE(Editor()->EditedTask(), CMonitorTaskList::TaskOf(List()->Item(0)));
        MonitorPlanStore::SetTour(QByteArray());

        List()->removeItem(List()->Item(0));
        QCOMPARE(Texts(), QStringList{"Yard"});
        QCOMPARE(DumpSchemeFile(m_store->SchemePath()), (QStringList{"idCreator=7", "7 Yard 16: 16{2/1/2/30/0}"}));
        QCOMPARE(TakeLogEntries(), QStringList{"Tip.Del monitor task[Gate]"});
        QCOMPARE(Editor()->EditedTask(), CMonitorTaskList::TaskOf(List()->Item(0)));
        QVERIFY(Editor()->isEnabled());

        List()->removeItem(List()->Item(0));
        QCOMPARE(List()->Count(), 0);
        QVERIFY(!Editor()->EditedTask());
        QVERIFY(!Editor()->isEnabled());
        QCOMPARE(DumpSchemeFile(m_store->SchemePath()).size(), 1); // no task left
        QVERIFY(prompts.Take().isEmpty());
    }

    // Two new entries: the second saved alone, then all saved with the first selected; each task is
    // stored once under its own id, and only the editor's saves are logged.
    void saveAllStoresEachTaskOnce() {
        m_page->Open();
        List()->newItem();
        List()->newItem();
        NameBox()->setText(QStringLiteral("Second"));
        const Tree_Item_Node a = DeviceNode(3, Tree_Item_Node::Channel, 2);
        QVERIFY(SendDrop(Editor()->WindowTables().value(0), RowsData({&a}).get()).dropAccepted);
        Editor()->on_OKBtn_clicked();
        List()->SetCurrentIndex(2);
        NameBox()->setText(QStringLiteral("First"));
        Editor()->on_saveAllBtn_clicked();
        QCOMPARE(Texts(), (QStringList{"Gate", "Yard", "First", "Second"}));
        QCOMPARE(DumpSchemeFile(m_store->SchemePath()),
                 (QStringList{"idCreator=9", "3 Gate 4: 1{2/0/1/20/0 3/2/2/15/0} 2{6/0/1/10/0}",
                              "7 Yard 16: 16{2/1/2/30/0}", "8 Second 1: 1{3/2/1/10/0}", "9 First 1: "}));
        QCOMPARE(TakeLogEntries(),
                 (QStringList{"Tip.Add new monitor task[Second]", "Tip.Add new monitor task[First]"}));
        QCOMPARE(Tasks().value(2), QStringLiteral("9 First 1: "));
        QCOMPARE(Tasks().value(3), QStringLiteral("8 Second 1: 1{3/2/1/10/0}"));
    }

    // Saving all stores never-stored tasks under the names they carry, even a name another task
    // has, and edits of other stored tasks waiting in their copies.
    void saveAllKeepsNamesAsTheyAre() {
        m_page->Open();
        List()->newItem();
        List()->newItem();
        List()->SetCurrentIndex(1); // Yard: an added channel waits in its copy
        const Tree_Item_Node a = DeviceNode(6, Tree_Item_Node::Channel, 0);
        QVERIFY(SendDrop(Editor()->WindowTables().value(0), RowsData({&a}).get()).dropAccepted);
        List()->SetCurrentIndex(0);
        Editor()->on_saveAllBtn_clicked();
        const QStringList file = DumpSchemeFile(m_store->SchemePath());
        QCOMPARE(file.value(2), QStringLiteral("7 Yard 16: 1{6/0/1/10/0} 16{2/1/2/30/0}"));
        QCOMPARE(file.value(3), QStringLiteral("8 Monitor.New Task 1: "));
        QCOMPARE(file.value(4), QStringLiteral("9 Monitor.New Task 1: "));
        QCOMPARE(TakeLogEntries(), QStringList{"Tip.Edit monitor task[Gate]"});
    }
};

QTEST_MAIN(MonitorTaskListTest)
#include "MonitorTaskListTest.moc"
