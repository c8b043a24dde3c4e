// The group tree of the device-management page: how it is built, adding and deleting groups with
// their prompts, and the node records behind the items.
#include "CGroupAddDialog.h"
#include "CGroupManagerWidget.h"
#include "DataCenter.h"
#include "DeviceOperationsDouble.h"
#include "DeviceTreeFixture.h"
#include "ModalStep.h"
#include "PromptLog.h"
#include "TipsDlg.h"
#include "Tree_Item_Node.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// The tree as "name[id](children)", depth first; a node that is not a group record shows "?".
QString Dump(const QTreeWidgetItem* item) {
    // Reads the record behind the item, not just its text, so a comparison of two dumps also
    // notices a wrong id or a missing record. The lookup result may be null, which the next
    // statement allows for.
    const Tree_Item_Node* node = TreeNodeFromData(item->data(0, kTreeNodeRole));
    QString text = item->text(0);
    // The && binds tighter than the ?:, so a null node and a node of another kind both give "?",
    // and node->id is read after both checks have passed. The item North with id 1 becomes
    // "North[1]".
    text += node && node->kind == Tree_Item_Node::Group ? QStringLiteral("[%1]").arg(node->id) : QStringLiteral("?");
    // A leaf ends without parentheses, giving "South[4]" and not "South[4]()". The expected
    // strings in the tests rely on this form.
    if (item->childCount() == 0)
        return text;
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << Dump(item->child(i));
    return text + QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Builds the text that the tests expect from PromptLog for one prompt: the title, ": " and the
// message. Both parts go through LanguageText, so the expectation follows the loaded language
// instead of fixed English.
QString Entry(const char* title, const char* key) {
    return LanguageText(title) + QStringLiteral(": ") + LanguageText(key);
}

// Serves as a key for LanguageText through Entry, so a change of a single character changes what
// is looked up.
const char* const kDeleteQuestion =
    "Tip.The Operation will delete all the sub group and device,make sure you want't to delete!";

} // namespace

// Runs the real group widget on a store filled by the fixture, with the operations double in place
// of the device side and the prompt log in place of an operator reading messages. Each test calls
// Install() first and so starts from the same eight groups below the root, while the log and the
// registration of the double last for the whole run.
class GroupTreeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<CGroupManagerWidget> m_widget;
    DeviceOperationsDouble m_operations;
    std::unique_ptr<PromptLog> m_prompts;

    void Install() {
        // The old widget goes before the fixture is replaced, so none is alive while the data
        // under it changes. The new widget is created last, once the store holds the groups it has
        // to show.
        m_widget.reset();
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        // Assigning a fresh value drops the calls recorded by the previous test but keeps the
        // object's address, which initTestCase() has registered. The flag is set afterwards
        // because the assignment overwrites it.
        m_operations = DeviceOperationsDouble();
        m_operations.applyToStore = true;
        m_widget = std::make_unique<CGroupManagerWidget>();
        m_widget->resize(210, 400);
        m_widget->show();
        // Empties the log, so that the exact list comparisons in a test see its own prompts alone.
        m_prompts->Take();
    }
    QTreeWidget* Tree() { return m_widget->Tree(); }
    QTreeWidgetItem* Root() { return Tree()->topLevelItem(0); }
    // Gives null both when nothing matches and when the name occurs more than once, so a test
    // cannot go on with an arbitrary one of several items.
    QTreeWidgetItem* Find(const QString& name) {
        const QList<QTreeWidgetItem*> found = Tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.size() == 1 ? found[0] : nullptr;
    }
    // Presses Add and answers the name dialog with the name (OK) or Cancel. A dialog that stays
    // open after OK (the name refused) leaves the text of its field in m_keptName and is cancelled.
    QString m_keptName;
    bool AddNamed(const QString& name, bool ok = true) {
        // Stands for a dialog that closed by itself or never opened. A kept empty name reads as an
        // empty text, so the two cases stay distinct for the "empty" row of addRefusals().
        m_keptName = QStringLiteral("(closed)");
        // Has to be armed before Add is clicked: the click runs the dialog's own event loop and
        // returns after the dialog has closed.
        ModalStep<CGroupAddDialog> step([this, name, ok](CGroupAddDialog* dialog) {
            // Typed and pressed as the operator does, a key per character (letters outside ASCII too).
            auto* edit = ChildNamed<QLineEdit>(dialog, "m_edGroupName");
            // The line edit inserts the text carried by the event, so the key code does not
            // matter. An empty name sends no event at all and leaves the field as the dialog
            // opened it.
            for (const QChar c : name)
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::mouseClick(ChildNamed<QAbstractButton>(dialog, ok ? "m_btnOK" : "m_btnCancel"), Qt::LeftButton);
            // A dialog that is still open here would keep its event loop running and the click on
            // Add would not return, so its text is saved and it is cancelled.
            if (dialog->isVisible()) {
                m_keptName = ChildNamed<QLineEdit>(dialog, "m_edGroupName")->text();
                ChildNamed<QAbstractButton>(dialog, "m_btnCancel")->click();
            }
        });
        ChildNamed<QAbstractButton>(m_widget.get(), "m_btnAdd")->click();
        // If Add opened no dialog, the step's timer is still waiting. This turn of the loop uses
        // it up, so it cannot act on a dialog that a later call opens.
        QCoreApplication::processEvents();
        // Tells that the dialog appeared, not that a group was added; the callers check the
        // outcome through the tree, the prompts and m_keptName.
        return step.Seen();
    }
    void PressDelete() { ChildNamed<QAbstractButton>(m_widget.get(), "m_btnDel")->click(); }

private slots:
    void initTestCase() {
        m_prompts = std::make_unique<PromptLog>();
        DeviceOperations::Install(&m_operations);
    }
    // QtTest calls this before each test and each data row, which also undoes the other answer
    // that deleteCancelled() sets.
    void init() { TipsDlg::SetTestAnswer(1); }
    void cleanupTestCase() {
        m_widget.reset();
        m_fixture.reset();
        DeviceOperations::Install(nullptr);
        TipsDlg::ClearTestAnswer();
        m_prompts.reset();
    }

    void builtRootFirst() {
        Install();
        QCOMPARE(Tree()->topLevelItemCount(), 1);
        // One string covers names, ids, nesting and order: Gate Booth sits three levels below the
        // root, and Loop A, Loop B and Orphan appear once each, directly under the root.
        QCOMPARE(
            Dump(Root()),
            QStringLiteral(
                "Root[0](North[1](North Gate[2](Gate Booth[3])),South[4],Empty[5],Loop A[6],Loop B[7],Orphan[8])"));
        for (const QTreeWidgetItem* item : Tree()->findItems(QString(), Qt::MatchContains | Qt::MatchRecursive))
            QVERIFY2(!item->isExpanded(), qPrintable(item->text(0)));
        QVERIFY(!Root()->icon(0).isNull());
        QVERIFY(Tree()->isHeaderHidden());
        // Pressing a group reports it.
        QSignalSpy selected(m_widget.get(), &CGroupManagerWidget::sig_selOrg);
        // Emitting the tree's own signal replaces a mouse press at the item's position, so the
        // check does not depend on South being scrolled or expanded into view.
        emit Tree()->itemPressed(Find(QStringLiteral("South")), 0);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0][0].value<ulong>(), 4UL);
    }

    void addRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("empty") << QString() << Entry("Dev.Dev manage", "Tip.Group name should not be empty!");
        // Each refusal says which cause it has.
        QTest::newRow("used under another parent")
            << QStringLiteral("Gate Booth") << Entry("Dev.Dev manage", "Tip.Another group already has this name.");
        QTest::newRow("64 bytes") << QString(64, QLatin1Char('x'))
                                  << Entry("Dev.Dev manage", "Tip.The group name is too long.");
        // U+00E9 takes two bytes in UTF-8, so 32 characters make 64 bytes. The limit therefore
        // counts encoded bytes, not characters; addBecomesTheLastChild() shows that 63 bytes pass.
        QTest::newRow("64 bytes in UTF-8")
            << QString(32, QChar(0x00e9)) << Entry("Dev.Dev manage", "Tip.The group name is too long.");
    }
    void addRefusals() {
        QFETCH(QString, name);
        QFETCH(QString, prompt);
        Install();
        const QString before = Dump(Root());
        // South becomes the parent, while Gate Booth sits under North Gate. The duplicate row thus
        // shows that a name has to be unique in the whole tree, not just among siblings.
        Tree()->setCurrentItem(Find(QStringLiteral("South")));
        QVERIFY(AddNamed(name));
        QCOMPARE(m_prompts->Take(), QStringList{prompt});
        // The dialog stays with the typed name for the operator to mend.
        QCOMPARE(m_keptName, name);
        QCOMPARE(Dump(Root()), before);
        // A refused name must not have reached the store either. Gate Booth is excepted because
        // the fixture itself put it there.
        QVERIFY(!DataCenter::GetInstance()->OrgNameExists(name) || name == QLatin1String("Gate Booth"));
    }

    void addWithoutCurrentOrCancelled() {
        Install();
        // None pressed yet (a view makes its first item current when it takes the focus).
        Tree()->setCurrentItem(nullptr);
        // Should a dialog open after all, this step rejects it, so the test fails on Seen()
        // instead of hanging in the dialog's loop.
        ModalStep<CGroupAddDialog> none([](CGroupAddDialog* dialog) { dialog->reject(); });
        ChildNamed<QAbstractButton>(m_widget.get(), "m_btnAdd")->click();
        QCoreApplication::processEvents();
        QVERIFY(!none.Seen());
        QCOMPARE(m_prompts->Take(), QStringList{Entry("Prompt", "Tip.Please select the father group!")});
        Tree()->setCurrentItem(nullptr);
        PressDelete();
        QCOMPARE(m_prompts->Take(), QStringList{Entry("Prompt", "Tip.Please select the group to delete!")});

        const QString before = Dump(Root());
        Tree()->setCurrentItem(Root());
        QVERIFY(AddNamed(QStringLiteral("West"), false));
        QVERIFY(m_prompts->Take().isEmpty());
        QCOMPARE(Dump(Root()), before);
        QVERIFY(m_operations.addedGroups.isEmpty());
    }

    void addBecomesTheLastChild() {
        Install();
        QTreeWidgetItem* north = Find(QStringLiteral("North"));
        Tree()->setCurrentItem(north);
        // Blanks are a name; 63 bytes fit.
        QVERIFY(AddNamed(QStringLiteral("  ")));
        QVERIFY(AddNamed(QString(63, QLatin1Char('y'))));
        QVERIFY(m_prompts->Take().isEmpty());
        QCOMPARE(Tree()->currentItem(), north);
        QVERIFY(!north->isExpanded());
        // North Gate was the one child before, so the two new groups take the indexes 1 and 2 in
        // the order in which they were added.
        QCOMPARE(north->childCount(), 3);
        QCOMPARE(north->child(1)->text(0), QStringLiteral("  "));
        QCOMPARE(north->child(2)->text(0), QString(63, QLatin1Char('y')));
        const Tree_Item_Node* node = TreeNodeFromData(north->child(2)->data(0, kTreeNodeRole));
        QVERIFY(node);
        QCOMPARE(node->kind, int(Tree_Item_Node::Group));
        OrgRecord stored;
        QCOMPARE(DataCenter::GetInstance()->GetOrg(node->id, &stored), 0);
        // OrgID holds the parent's id: 1 is North, while the record itself was looked up by the id
        // of the new group.
        QCOMPARE(stored.OrgID, 1);
        QCOMPARE(QByteArray(stored.OrgName), QByteArray(63, 'y'));
        // The new group is a parent in its turn.
        Tree()->setCurrentItem(north->child(2));
        QVERIFY(AddNamed(QStringLiteral("Deep")));
        QCOMPARE(north->child(2)->child(0)->text(0), QStringLiteral("Deep"));
    }

    void deleteRoot() {
        Install();
        Tree()->setCurrentItem(Root());
        QSignalSpy selected(m_widget.get(), &CGroupManagerWidget::sig_selOrg);
        PressDelete();
        QCOMPARE(m_prompts->Take(), QStringList{Entry("Prompt", kDeleteQuestion)});
        QCOMPARE(Tree()->topLevelItemCount(), 1);
        QCOMPARE(Dump(Root()), QStringLiteral("Root[0]"));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0][0].value<ulong>(), 0UL);
        QCOMPARE(m_operations.deletedGroups.size(), 1);
        QCOMPARE(m_operations.deletedGroups[0].ID, 0);
        OrgRecord gone;
        // A result other than 0 means that the store has no such group. The root's item stays, but
        // what was below it has to leave the store as well, devices included.
        QVERIFY(DataCenter::GetInstance()->GetOrg(1, &gone) != 0);
        QVERIFY(!DataCenter::GetInstance()->GetDeviceIds().contains(6));
        // The kept root takes new groups again.
        QVERIFY(AddNamed(QStringLiteral("Again")));
        // No item was selected again before this add, so the root must still have been the current
        // item after its subtree was deleted.
        QCOMPARE(Root()->childCount(), 1);
        QCOMPARE(Root()->child(0)->text(0), QStringLiteral("Again"));
    }

    void deleteSubtree() {
        Install();
        Tree()->setCurrentItem(Find(QStringLiteral("North")));
        QSignalSpy selected(m_widget.get(), &CGroupManagerWidget::sig_selOrg);
        PressDelete();
        QCOMPARE(Dump(Root()), QStringLiteral("Root[0](South[4],Empty[5],Loop A[6],Loop B[7],Orphan[8])"));
        QCOMPARE(selected.size(), 1);
        // The signal carries the id of the deleted group, North, and not that of a group that
        // remains.
        QCOMPARE(selected[0][0].value<ulong>(), 1UL);
        OrgRecord gone;
        // Group 3 is Gate Booth, two levels below North, so the deletion has to reach through the
        // store to the deepest group.
        QVERIFY(DataCenter::GetInstance()->GetOrg(3, &gone) != 0);
    }

    void deleteCancelled() {
        Install();
        const QString before = Dump(Root());
        Tree()->setCurrentItem(Find(QStringLiteral("South")));
        // Answers the question with 0, which declines it; the prompt is still logged, but neither
        // the tree nor the operations double may notice the press.
        TipsDlg::SetTestAnswer(0);
        QSignalSpy selected(m_widget.get(), &CGroupManagerWidget::sig_selOrg);
        PressDelete();
        QCOMPARE(m_prompts->Take(), QStringList{Entry("Prompt", kDeleteQuestion)});
        QCOMPARE(Dump(Root()), before);
        QVERIFY(selected.isEmpty());
        QVERIFY(m_operations.deletedGroups.isEmpty());
    }
};

QTEST_MAIN(GroupTreeTest)
#include "GroupTreeTest.moc"
