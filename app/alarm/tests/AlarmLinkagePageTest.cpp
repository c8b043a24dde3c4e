// The alarm-linkage editor and its policy table, hosted by the business page as the client hosts
// them, over the device-tree test data: 2 "Dvr South" (DVR, 3 channels), 3 "Ipc Booth" (IP camera,
// 3 channels), 4 without a name (type 3, 2 channels), 6 "Cam 1", 7 "Decoder South" (2 channels),
// 11 "Big NVR" (40 channels).

#include "AlarmConfigFixture.h"
#include "AlarmSourceLink.h"
#include "CAddAlarmSourceDlg.h"
#include "CAlarmLinkagePage.h"
#include "CAlarmSourceList.h"
#include "CBusManagePage.h"
#include "CMyListItem.h"
#include "CMyToolBox.h"
#include "CPictureButton.h"
#include "ModalStep.h"
#include "PromptLog.h"
#include "RuntimeState.h"
#include "Tree_Item_Node.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Compared through PromptLog::Question with what the page asks, so the wording has to match the
// page's text character for character, including its spelling.
const char kRestartQuestion[] =
    "Tip.The alarmlink record configure is changed,to restart the backup progress to use the new configure?";

// Builds a policy from plain ints and narrows them to the 16-bit fields. Channel, window and
// decoderChannel count from 0 while the table shows them from 1: Policy(4, 1, 3, 30, 7) appears as
// channel 2, window 4, stay 30, preset 7. The defaults decoder 0 and decoderChannel -1 together
// mean no decoder link.
AlarmLinkPolicy Policy(int device, int channel, int window, int stay = 20, int preset = 0, int decoder = 0,
                       int decoderChannel = -1) {
    AlarmLinkPolicy p;
    p.deviceId = device;
    p.channel = int16_t(channel);
    p.window = int16_t(window);
    p.stayTime = stay;
    p.preset = int16_t(preset);
    p.decoder = decoder;
    p.decoderChannel = int16_t(decoderChannel);
    return p;
}

// The document a snapshot of alarmlink.xml holds.
bool Parse(const QByteArray& text, AlarmLinkageConfig* into) {
    // Load works on a path, so the text passes through a temporary file, which is removed when
    // this function returns. A file that cannot be opened, a short write and a failed load all
    // give false.
    QTemporaryFile file;
    if (!file.open() || file.write(text) != text.size())
        return false;
    // Closing flushes the buffered text to disk; without it Load could find an incomplete file.
    // The file itself stays until the object is destroyed.
    file.close();
    return into->Load(file.fileName().toUtf8()) == 0;
}

} // namespace

// Qt Test calls init before and cleanup after each test function, and again for each data row. A
// test fills the live document through Open, chooses a source with Show, works the controls by
// name, and then compares the table, the list's record, the live document or the file. These four
// can differ until a save, and much of the class checks which of them a step changes.
class AlarmLinkagePageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AlarmConfigFixture> m_fixture;
    // Collects the commands sent to the backup program together with the content of the link file
    // at that moment. Its callback reads through m_fixture, so it has to go before the fixture
    // does.
    std::unique_ptr<BackupSeam> m_seam;
    std::unique_ptr<CBusManagePage> m_page;
    // Both pointers belong to m_page and are set by Open; they must not be used after the page is
    // reset.
    CAlarmSourceList* m_list = nullptr;
    CAlarmLinkagePage* m_editor = nullptr;
    // The items carry pointers to the records in m_nodeRecords, so the records have to stay alive
    // as long as the items do.
    QStandardItemModel m_nodes;
    std::vector<std::unique_ptr<Tree_Item_Node>> m_nodeRecords;

    // The widget is looked up in the editor by its object name, so renaming a control there breaks
    // the tests at run time and not at compile time.
    template <class T> T* W(const char* name) const { return ChildNamed<T>(m_editor, name); }
    QTableWidget* Table() const { return W<QTableWidget>("m_tableAlarm"); }

    // Fills the live document and its file, then opens the business page's alarm-linkage entry.
    void Open(const std::function<void(AlarmLinkageConfig*)>& configure = nullptr) {
        // The save runs in the same Live call as the filling, so the file and the live document
        // agree before the page is built. Without a configure function the document is saved as it
        // stands.
        AlarmConfigFixture::Live([&](AlarmLinkageConfig* live) {
            if (configure)
                configure(live);
            DataCenter::GetInstance()->SaveAlarmLinkage();
        });
        m_page = std::make_unique<CBusManagePage>();
        m_page->resize(1200, 800);
        // A child counts as visible only when its window is shown, so the isVisible checks need
        // this before the entry is opened.
        m_page->show();
        m_page->ToolBox()->setCurrentItem(AlarmEntry());
        m_list = m_page->AlarmSourceList();
        m_editor = m_page->AlarmLinkagePage();
        // A failed QVERIFY leaves Open but not the test that called it.
        QVERIFY(m_list && m_editor);
    }
    int AlarmEntry() const { return m_page->EntryOf(CBusManagePage::AlarmLink); }
    // Chooses the list entry (the editor shows its source).
    void Show(int entry) { m_list->SetCurrentIndex(entry); }
    // Takes the position in the list, not the type number: for a video channel index 0 is type 1
    // and index 1 is type 2. It does not emit activated, unlike Activate below.
    void SelectType(int index) { W<QComboBox>("m_cmbAlarmType")->setCurrentIndex(index); }
    // Double-clicks a tree item that carries a node of that kind, device and channel.
    void DoubleClick(int kind, int device, int channel = 0) {
        // The record is stored before the item points to it and stays until cleanup. Building
        // nodes by hand lets a test use devices that are not in the shared tree, such as 99.
        m_nodeRecords.push_back(std::unique_ptr<Tree_Item_Node>(NewTreeItemNode(kind, device, channel)));
        auto* item = new QStandardItem(QStringLiteral("node"));
        item->setData(TreeNodeData(m_nodeRecords.back().get()), kTreeNodeRole);
        m_nodes.appendRow(item);
        // Calls the slot directly, without a tree view in between.
        // theDeviceTreeShowsTheSharedModel covers the signal.
        m_editor->slot_DbClickDeviceTree(item->index());
    }
    QStringList Row(int row) const {
        QStringList texts;
        for (int column = 0; column < CAlarmLinkagePage::ColDelete; ++column)
            texts << (Table()->item(row, column) ? Table()->item(row, column)->text() : QStringLiteral("<none>"));
        return texts;
    }
    // Expects an item in every row of the column, so it cannot be used for the delete column.
    QStringList ColumnTexts(int column) const {
        QStringList texts;
        for (int row = 0; row < Table()->rowCount(); ++row)
            texts << Table()->item(row, column)->text();
        return texts;
    }
    // setCurrentIndex alone does not emit activated, which a combo box sends for a choice by the
    // user, so the signal is sent by hand to stand for the operator's click.
    void Activate(const char* combo, int index) {
        auto* list = W<QComboBox>(combo);
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    // setText does not emit textEdited, which a line edit sends for typing only; emitting it makes
    // the page treat the text as typed. Calling setText alone fills the field without editing a
    // row.
    void TypeStayTime(const QString& text) {
        W<QLineEdit>("m_editStayTime")->setText(text);
        emit W<QLineEdit>("m_editStayTime")->textEdited(text);
    }
    // The list's record of the shown entry.
    AlarmSourceLink* ListSource() const { return CAlarmSourceList::SourceOf(m_list->CurrentItem()); }
    // The shown policies after a save, read back from the list's record.
    AlarmLinkItem* SavedItem(int type) {
        // If the save is refused, the item returned is the one stored earlier, which lets a test
        // check that a refusal changed nothing. The result is null when no source is chosen or the
        // source has no item of that type.
        W<CPictureButton>("m_btnSave")->click();
        return ListSource() ? ListSource()->FindItem(int16_t(type)) : nullptr;
    }
    static QString NoLink() { return Text("Alarm.NoLink"); }

private slots:
    // Signal arguments of this pointer type can then be stored by QSignalSpy or carried over a
    // queued connection.
    void initTestCase() { qRegisterMetaType<CMyListItem*>(); }
    void init() {
        // The fixture comes first: the seam's callback and the pages opened later depend on it.
        m_fixture = std::make_unique<AlarmConfigFixture>();
        QVERIFY(m_fixture->Install());
        m_seam = std::make_unique<BackupSeam>([this] { return m_fixture->ReadLinkFile(); });
        // RuntimeState is shared by the whole process, so the state a former test left is put back
        // to 0, which means stopped.
        RuntimeState::GetInstance()->m_nBackupState = 0;
    }
    void cleanup() {
        // The order follows the dependencies. The page goes first because it uses everything else,
        // the seam goes before the fixture its callback reads, and the tree items go before the
        // records they point to.
        m_page.reset();
        m_seam.reset();
        m_nodes.clear();
        m_nodeRecords.clear();
        // The set of wall decoders lives in the DataCenter instance, so without this the ids
        // inserted by one test would show up in the decoder list of the next.
        DataCenter::GetInstance()->TvWallDecoders.clear();
        m_fixture.reset();
    }

    // --- the business page's entry ---

    void entryMakesTheEditorOnceAndHidesIt() {
        Open([](AlarmLinkageConfig* live) { live->AddSource(6, 0, 0); });
        // Opening the entry shows the list; the editor waits until a source is chosen.
        QVERIFY(m_editor->isHidden());
        QCOMPARE(m_list->Count(), 1);
        // Created after Open, so the first opening is not counted and the reopening below must
        // give exactly one signal.
        QSignalSpy refresh(m_page.get(), &CBusManagePage::sig_RefreshAlarmSourceList);
        Show(0);
        QVERIFY(m_editor->isVisible());
        // Beside the tool box (on the side the skin puts it), inside the page.
        auto rectIn = [this](QWidget* widget) {
            return QRect(widget->mapTo(m_page.get(), QPoint(0, 0)), widget->size());
        };
        // Both widgets are mapped to page coordinates, as they may have different parents. The
        // width limit rules out an editor that is merely squeezed into the remaining space.
        auto placed = [&] {
            const QRect editor = rectIn(m_editor);
            const QRect box = rectIn(m_page->ToolBox());
            return m_editor->width() > 400 && m_page->rect().contains(editor) && m_page->rect().contains(box) &&
                   !editor.intersects(box);
        };
        auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        // The layout may need some passes of the event loop, so the check is repeated until it
        // holds or times out; the rectangles go into the message for the failing case.
        QTRY_VERIFY2(placed(), qPrintable(QStringLiteral("editor %1, tool box %2, page width %3")
                                              .arg(text(rectIn(m_editor)), text(rectIn(m_page->ToolBox())))
                                              .arg(m_page->width())));
        // Opening the open entry closes it; opening it again refreshes and keeps the one editor.
        m_page->ToolBox()->setCurrentItem(AlarmEntry());
        // Setting the current entry again acts as a toggle, which is why the same call closes here
        // and opens two steps further on.
        QVERIFY(m_editor->isHidden());
        QVERIFY(m_list->isHidden());
        m_page->ToolBox()->setCurrentItem(AlarmEntry());
        QCOMPARE(refresh.size(), 1);
        // The same pointer means that the editor was kept. It is hidden again, since reopening
        // chooses no source.
        QCOMPARE(m_page->AlarmLinkagePage(), m_editor);
        QVERIFY(m_editor->isHidden());
        QVERIFY(m_list->isVisible());
        // The last entry removed hides the editor.
        Show(0);
        m_list->RemoveItem(0);
        QVERIFY(m_editor->isHidden());
    }

    // A source added and not saved: leaving the page for another entry, closing the entry, or
    // choosing another source asks once whether to save it. OK writes it into alarmlink.xml with its
    // linkage; Cancel drops it from the list and the live document, and the file stays as it was.
    void leavingANewUnsavedSourceAsks_data() {
        QTest::addColumn<int>("leave"); // 0 another entry, 1 the entry closed, 2 another source
        QTest::addColumn<int>("answer"); // 1 OK, 0 Cancel
        const char* const ways[] = {"another entry", "entry closed", "another source"};
        // Three ways of leaving with two answers each give six rows.
        for (int leave = 0; leave < 3; ++leave) {
            QTest::addRow("%s, OK", ways[leave]) << leave << 1;
            QTest::addRow("%s, Cancel", ways[leave]) << leave << 0;
        }
    }
    void leavingANewUnsavedSourceAsks() {
        QFETCH(int, leave);
        QFETCH(int, answer);
        // Source 2 is already saved and has a linkage. It is the other source to switch to, and
        // the one that must still be in the file after Cancel.
        Open([](AlarmLinkageConfig* live) { live->AddSource(2, 0, 0)->AddItem(1)->AddPolicy(Policy(3, 0, 0)); });
        const QByteArray before = m_fixture->ReadLinkFile();
        Show(0);
        // Has to be armed before newItem, because the modal dialog blocks that call until the step
        // has confirmed it. The device is found by its id in the item data, not by its text.
        ModalStep<CAddAlarmSourceDlg> add([](CAddAlarmSourceDlg* dialog) {
            auto* devices = ChildNamed<QComboBox>(dialog, "m_cmbDevice");
            devices->setCurrentIndex(devices->findData(6));
            ChildNamed<QComboBox>(dialog, "m_cmbChannel")->setCurrentIndex(0);
            dialog->slot_onOk();
        });
        m_list->newItem();
        QVERIFY(add.Seen());
        QCOMPARE(m_list->Count(), 2);
        DoubleClick(Tree_Item_Node::Channel, 3, 1); // its linkage, so that a save takes it
        QCOMPARE(Table()->rowCount(), 1);
        // Adding the source and linking a channel have not touched the file yet; the write comes
        // from the answer to the question.
        QCOMPARE(m_fixture->ReadLinkFile(), before);

        // Takes the first of these entries that the page has; EntryOf gives a negative number for
        // one it lacks.
        int other = -1;
        for (CBusManagePage::PageKind kind : {CBusManagePage::TVWall, CBusManagePage::MonitorPlan,
                                              CBusManagePage::StorePlan, CBusManagePage::EMap})
            if (other < 0)
                other = m_page->EntryOf(kind);
        QVERIFY(other >= 0);
        // The answer must be set before leaving, as the question is answered while setCurrentItem
        // or Show is still running. It is put back to 1 afterwards, since the setting is static
        // and would reach later prompts.
        TipsDlg::SetTestAnswer(answer);
        PromptLog prompts;
        if (leave == 0)
            m_page->ToolBox()->setCurrentItem(other);
        else if (leave == 1)
            m_page->ToolBox()->setCurrentItem(AlarmEntry());
        else
            Show(0); // Dvr South's source
        TipsDlg::SetTestAnswer(1);
        // Comparing the whole list shows that the question came once and that nothing else was
        // asked.
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question(
                                     "Tip.The new alarm source is not saved. Do you want to save it now?")});
        AlarmLinkageConfig file;
        if (answer == 1) {
            QVERIFY(m_fixture->LoadFile(&file));
            const AlarmSourceLink* saved = file.FindSource(6, 0, 0);
            QVERIFY(saved && saved->FindItem(1));
            QVERIFY(AlarmConfigFixture::LiveHas(6, 0, 0));
        } else {
            // The source may be dropped in a later pass of the event loop, so this waits. The
            // checks on the file and the list below rely on that having happened.
            QTRY_VERIFY(!AlarmConfigFixture::LiveHas(6, 0, 0));
            QVERIFY(m_fixture->LoadFile(&file));
            QVERIFY(!file.FindSource(6, 0, 0));
            QVERIFY(file.FindSource(2, 0, 0));
            QCOMPARE(m_list->Count(), 1);
        }
        // Asked once: leaving again asks nothing.
        if (leave == 2)
            m_page->ToolBox()->setCurrentItem(other);
        else
            m_page->ToolBox()->setCurrentItem(AlarmEntry());
        // Gives a question that was queued the chance to appear before the log is checked for
        // being empty.
        QCoreApplication::processEvents();
        QVERIFY(prompts.Take().isEmpty());
    }

    void noAlarmLinkageEntryWithoutTheRight() {
        // Signs in another user with a folder path of its own; the right is checked on the next
        // line, so that the test fails there if the user should have it after all.
        DataCenter::GetInstance()->SetCurrentUser(QStringLiteral("mary"), m_fixture->LinkFile() + QStringLiteral(".d"));
        QVERIFY(!DataCenter::GetInstance()->HasRight(6));
        CBusManagePage page;
        QVERIFY(!page.AlarmSourceList());
        // Asking for the first entry must open nothing: no editor appears and the current index
        // stays at -1.
        page.ToolBox()->setCurrentItem(0);
        QVERIFY(!page.AlarmLinkagePage());
        QCOMPARE(page.ToolBox()->CurrentIndex(), -1);
    }

    // --- the editor ---

    void alarmTypesFollowTheChannelType_data() {
        // A video channel, type 0, offers motion, shelter and lost; an alarm input, type 1, offers
        // the sensor alone, which is type number 0.
        QTest::addColumn<int>("channelType");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("types");
        QTest::newRow("video channel") << 0 << QStringList{"Alarm.Motion", "Alarm.Shelter", "Alarm.Lost"}
                                       << QList<int>{1, 2, 3};
        QTest::newRow("alarm input") << 1 << QStringList{"Alarm.AlarmSensor"} << QList<int>{0};
    }
    void alarmTypesFollowTheChannelType() {
        QFETCH(int, channelType);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, types);
        Open([&](AlarmLinkageConfig* live) { live->AddSource(2, 0, int16_t(channelType)); });
        Show(0);
        auto* list = W<QComboBox>("m_cmbAlarmType");
        QCOMPARE(list->count(), texts.size());
        for (int i = 0; i < list->count(); ++i) {
            QCOMPARE(list->itemText(i), Text(texts[i].toLatin1().constData()));
            // The type number is kept in the item data, because the position in the list does not
            // match it: the first entry is type 1 for a video channel and type 0 for an alarm
            // input.
            QCOMPARE(list->itemData(i).toInt(), types[i]);
        }
        QCOMPARE(list->currentIndex(), 0);
        for (int i = 0; i < list->count(); ++i) {
            SelectType(i);
            // The record group belongs to the first entry of either list. For a video channel that
            // is motion, so it disappears for shelter and lost.
            QCOMPARE(W<QGroupBox>("m_groupBoxLinkSave")->isVisible(), i == 0);
        }
    }

    void sourcesWithoutLinkageShowDefaults() {
        // A further device is needed for the source added in the dialog below, as its id must
        // differ from the sources 3 and 6 already in the list.
        const int camera = AddStoreDevice("Four", "10.0.0.44", 0, 1, 4, 2);
        // Keys sort as text, so "3:0:0" is entry 0 and "6:0:0" entry 1. The first source has every
        // flag set and a time of 100 instead of 60, so values left over from it would be noticed.
        Open([](AlarmLinkageConfig* live) {
            AlarmLinkItem* item = live->AddSource(3, 0, 0)->AddItem(1);
            item->Emap = item->Capture = item->Sound = item->AlarmRecord = 1;
            item->TimeAfter = 100;
            item->AddPolicy(Policy(6, 0, 0));
            live->AddSource(6, 0, 0);
        });
        // Describes an editor without stored linkage. It is run twice, and the label tells which
        // of the two cases failed.
        auto defaults = [this](const char* what) {
            for (const char* button : {"m_btnEmap", "m_btnAlarmCap", "m_btnSound"})
                QVERIFY2(!W<CPictureButton>(button)->isChecked(), what);
            QVERIFY2(!W<QCheckBox>("m_ckLinkSave")->isChecked(), what);
            // The time a new item is saved with.
            QCOMPARE(W<QComboBox>("m_cmbTimeAfter")->currentText(), QStringLiteral("60"));
            QCOMPARE(Table()->rowCount(), 0);
        };
        Show(0);
        QVERIFY(W<CPictureButton>("m_btnEmap")->isChecked() && W<QCheckBox>("m_ckLinkSave")->isChecked());
        QCOMPARE(W<QComboBox>("m_cmbTimeAfter")->currentText(), QStringLiteral("100"));
        QCOMPARE(Table()->rowCount(), 1);
        Show(1); // an existing source without linkage
        defaults("existing source");
        // Goes back to the source with everything set, so that the new source too has leftovers to
        // clear.
        Show(0);
        ModalStep<CAddAlarmSourceDlg> add([camera](CAddAlarmSourceDlg* dialog) {
            auto* devices = ChildNamed<QComboBox>(dialog, "m_cmbDevice");
            devices->setCurrentIndex(devices->findData(camera));
            ChildNamed<QComboBox>(dialog, "m_cmbChannel")->setCurrentIndex(0);
            dialog->slot_onOk();
        });
        m_list->newItem();
        QVERIFY(add.Seen());
        // The new source becomes the current entry by itself; the test does not call Show for it.
        QCOMPARE(CAlarmSourceList::SourceOf(m_list->CurrentItem())->GetDeviceId(), camera);
        defaults("new source");
    }

    // What the editor shows as the time after the alarm is what Save leaves in alarmlink.xml, whether
    // the type had an item or not, with the record linkage on or off.
    void shownTimeAfterIsWhatTheFileHolds_data() {
        QTest::addColumn<int>("stored"); // the stored item's time after; 0: the type has no item
        QTest::addColumn<bool>("record");
        QTest::newRow("no item, record off") << 0 << false;
        QTest::newRow("no item, record on") << 0 << true;
        QTest::newRow("stored 100, record off") << 100 << false;
        QTest::newRow("stored 40, record on") << 40 << true;
    }
    void shownTimeAfterIsWhatTheFileHolds() {
        QFETCH(int, stored);
        QFETCH(bool, record);
        Open([stored](AlarmLinkageConfig* live) {
            AlarmSourceLink* source = live->AddSource(6, 0, 0);
            if (stored != 0) {
                AlarmLinkItem* item = source->AddItem(1);
                item->TimeAfter = int16_t(stored);
                item->AddPolicy(Policy(3, 0, 0));
            }
        });
        Show(0);
        if (stored == 0)
            DoubleClick(Tree_Item_Node::Channel, 3, 1); // a linkage object, so that Save takes it
        // Read before the save and before the record box is changed, so it is what the operator
        // saw on opening the source.
        const QString shown = W<QComboBox>("m_cmbTimeAfter")->currentText();
        W<QCheckBox>("m_ckLinkSave")->setChecked(record);
        QVERIFY(SavedItem(1));
        AlarmLinkageConfig file;
        QVERIFY(m_fixture->LoadFile(&file));
        // Read from the file and not from the list's record, so the comparison covers the write as
        // well.
        const AlarmLinkItem* written = file.FindSource(6, 0, 0)->FindItem(1);
        QVERIFY(written);
        QCOMPARE(QString::number(written->TimeAfter), shown);
    }

    // The prompt text doubles as the selector of the case. In the first row no source is chosen,
    // so there is no alarm type to select.
    void saveRefusals_data() {
        QTest::addColumn<QString>("prompt");
        QTest::newRow("no type") << "Tip.Please select one alarm type!";
        QTest::newRow("no rows") << "Tip.Please add at least one linkage object!";
        QTest::newRow("no time after") << "Tip.Please select the true alarm link record save time!";
    }
    void saveRefusals() {
        QFETCH(QString, prompt);
        // "2:0:0" is entry 0 and has no policies. "6:0:0" is entry 1 and has one, so its save gets
        // past the check for linkage objects and reaches the one for the time.
        Open([](AlarmLinkageConfig* live) {
            live->AddSource(2, 0, 0);
            AlarmLinkItem* item = live->AddSource(6, 0, 0)->AddItem(1);
            item->TimeAfter = 30;
            item->AddPolicy(Policy(3, 0, 0));
        });
        const QByteArray file = m_fixture->ReadLinkFile();
        if (prompt.contains("no rows") || prompt.contains("linkage object"))
            Show(0);
        else if (prompt.contains("time")) {
            Show(1);
            // A stored time after that is none of the list's selects nothing.
            QCOMPARE(W<QComboBox>("m_cmbTimeAfter")->currentIndex(), -1);
            W<QCheckBox>("m_ckLinkSave")->setChecked(true);
        }
        PromptLog prompts;
        m_editor->slot_btnSave();
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question(prompt.toLatin1().constData())});
        // A refusal has to come before anything is written or any command is sent to the backup
        // program.
        QCOMPARE(m_fixture->ReadLinkFile(), file);
        QVERIFY(m_seam->commands.isEmpty());
    }

    void saveWritesTheRecordTimesAndTheFile() {
        Open([](AlarmLinkageConfig* live) {
            AlarmLinkItem* item = live->AddSource(6, 0, 0)->AddItem(1);
            item->AddPolicy(Policy(3, 0, 0));
            // Set to a value other than 0 on purpose: the save is expected to write 0 over it.
            item->TimeBefore = 10;
        });
        Show(0);
        QCOMPARE(W<QComboBox>("m_cmbTimeAfter")->currentText(), QStringLiteral("60"));
        W<QCheckBox>("m_ckLinkSave")->setChecked(true);
        W<QComboBox>("m_cmbTimeAfter")->setCurrentIndex(3); // "80"
        W<CPictureButton>("m_btnSound")->setChecked(true);
        AlarmLinkItem* saved = SavedItem(1);
        QVERIFY(saved);
        QCOMPARE(saved->AlarmRecord, int16_t(1));
        // The page stores 0 as the time before the alarm, whatever the item held.
        QCOMPARE(saved->TimeBefore, int16_t(0));
        QCOMPARE(saved->TimeAfter, int16_t(80));
        QCOMPARE(saved->Sound, int16_t(1));
        QCOMPARE(saved->Emap, int16_t(0));
        // The list's record holds clones: later edits of the page do not reach it.
        DoubleClick(Tree_Item_Node::Channel, 3, 1);
        QCOMPARE(Table()->rowCount(), 2);
        // The double click changed the page's working copy, which now has two policies, while the
        // saved item keeps its one.
        QCOMPARE(saved->Policies().size(), 1);
        AlarmLinkageConfig file;
        QVERIFY(m_fixture->LoadFile(&file));
        const AlarmLinkItem* written = file.FindSource(6, 0, 0)->FindItem(1);
        QVERIFY(written && written->AlarmRecord == 1 && written->TimeBefore == 0 && written->TimeAfter == 80);
        QVERIFY(AlarmConfigFixture::LiveHas(6, 0, 0));
    }

    // The question depends on three things: the backup state, whether the record settings differ
    // from the stored ones, and the answer. States 2 and 3 are running and paused. In the last row
    // the answer is OK but the write fails, so the question appears and still no restart follows.
    void backupRestartQuestion_data() {
        QTest::addColumn<int>("backupState");
        QTest::addColumn<bool>("record");
        QTest::addColumn<int>("timeAfterIndex");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("restarted");
        // Stored: record off, time after 60 (index 2).
        QTest::newRow("stopped") << 0 << true << 2 << 1 << false << false << false;
        QTest::newRow("running, unchanged") << 2 << false << 2 << 1 << false << false << false;
        QTest::newRow("running, record on, OK") << 2 << true << 2 << 1 << false << true << true;
        QTest::newRow("paused, record on, Cancel") << 3 << true << 2 << 0 << false << true << false;
        QTest::newRow("running, time changed, write fails") << 2 << true << 4 << 1 << true << true << false;
    }
    void backupRestartQuestion() {
        QFETCH(int, backupState);
        QFETCH(bool, record);
        QFETCH(int, timeAfterIndex);
        QFETCH(int, answer);
        QFETCH(bool, blocked);
        QFETCH(bool, asked);
        QFETCH(bool, restarted);
        // A new item has the record linkage off and a time after of 60, which the rows take as the
        // unchanged state.
        Open([](AlarmLinkageConfig* live) { live->AddSource(6, 0, 0)->AddItem(1)->AddPolicy(Policy(3, 0, 0)); });
        Show(0);
        // Set after Open, so that opening the page happens in the stopped state.
        RuntimeState::GetInstance()->m_nBackupState = backupState;
        W<QCheckBox>("m_ckLinkSave")->setChecked(record);
        W<QComboBox>("m_cmbTimeAfter")->setCurrentIndex(timeAfterIndex);
        // Blocked after Open has written the file, so it is the editor's own save that fails.
        if (blocked)
            QVERIFY(m_fixture->BlockLinkFile());
        TipsDlg::SetTestAnswer(answer);
        PromptLog prompts;
        m_editor->slot_btnSave();
        TipsDlg::SetTestAnswer(1);
        const QStringList asked_ = prompts.Take();
        const QString question = PromptLog::Question(kRestartQuestion);
        // Tests for this one question instead of comparing the whole log, because the failing row
        // logs a second prompt that is checked separately.
        QVERIFY2(asked_.contains(question) == asked, qPrintable(asked_.join('|')));
        QCOMPARE(asked_.contains(PromptLog::Question("Tip.Save failed!")), blocked);
        // A restart is expected as exactly one command with the number 4; in the other rows
        // nothing may be sent.
        QCOMPARE(m_seam->commands, restarted ? QList<int>{4} : QList<int>{});
        if (restarted) {
            // The backup program restarts into the new file.
            AlarmLinkageConfig atRestart;
            // Uses the content captured when the command was sent. A restart ordered before the
            // write would still show the record linkage off here. Without a capture, value(0) is
            // empty and Parse fails.
            QVERIFY(Parse(m_seam->filesAtCommand.value(0), &atRestart));
            QCOMPARE(atRestart.FindSource(6, 0, 0)->FindItem(1)->AlarmRecord, int16_t(1));
        }
    }

    void cancelRestoresEveryTypeAndTypeSwitchKeepsPolicies() {
        // Motion has one policy and shelter has two, so the row counts tell the types apart.
        Open([](AlarmLinkageConfig* live) {
            AlarmSourceLink* source = live->AddSource(6, 0, 0);
            source->AddItem(1)->AddPolicy(Policy(3, 0, 0));
            source->AddItem(2)->AddPolicy(Policy(3, 1, 0));
            source->FindItem(2)->AddPolicy(Policy(3, 2, 1));
        });
        Show(0);
        // A flag set on the controls and not saved; the policy added on the next line goes into
        // the working copy of the type.
        W<CPictureButton>("m_btnEmap")->setChecked(true);
        DoubleClick(Tree_Item_Node::Channel, 2, 0);
        QCOMPARE(Table()->rowCount(), 2);
        SelectType(1);
        QCOMPARE(Table()->rowCount(), 2);
        // Removes the first shelter policy, so that Cancel has a change to undo in each of the two
        // types.
        qobject_cast<QPushButton*>(Table()->cellWidget(0, CAlarmLinkagePage::ColDelete))->click();
        QCOMPARE(Table()->rowCount(), 1);
        // Back on Motion: the unsaved flag is gone, the added policy is there.
        SelectType(0);
        // Switching types reloads the flags from the stored item but keeps added and deleted
        // policies until Save or Cancel.
        QVERIFY(!W<CPictureButton>("m_btnEmap")->isChecked());
        QCOMPARE(ColumnTexts(CAlarmLinkagePage::ColDevice), QStringList({"Ipc Booth", "Dvr South"}));
        // Clicked while motion is shown, yet the shelter row deleted earlier must come back as
        // well.
        W<CPictureButton>("m_btnCancel")->click();
        QCOMPARE(ColumnTexts(CAlarmLinkagePage::ColDevice), QStringList({"Ipc Booth"}));
        SelectType(1);
        QCOMPARE(ColumnTexts(CAlarmLinkagePage::ColChannel), QStringList({"2", "3"}));
        // One motion and two shelter policies name device 3, and the source itself is device 6.
        // The count of 3 shows that neither the edits nor Cancel changed the file.
        QCOMPARE(m_fixture->ReadLinkFile().count("DevID=\"3\""), 3);
    }

    // --- the policy table ---

    void doubleClickAddsInTheLowestFreeWindow() {
        // The stored windows are 0, 1 and 3, so the lowest free one is 2, shown as 3. Window 1
        // counts as used although its policy has no row.
        Open([](AlarmLinkageConfig* live) {
            AlarmLinkItem* item = live->AddSource(6, 0, 0)->AddItem(1);
            item->AddPolicy(Policy(3, 0, 0));
            item->AddPolicy(Policy(99, 0, 1)); // its device is gone: no row, its window stays used
            item->AddPolicy(Policy(4, 1, 3, 30, 7));
        });
        Show(0);
        QCOMPARE(Table()->rowCount(), 2);
        // Device 4 has no name, so its address is shown instead. Channel 1 and window 3 appear as
        // 2 and 4, while stay time and preset are shown as stored.
        QCOMPARE(Row(1), QStringList({"192.168.1.2", "2", "4", "30", "7", NoLink()}));
        // The preset list has "no preset" at 0, so the index is the preset number itself.
        W<QComboBox>("m_spPreset")->setCurrentIndex(12);
        W<QLineEdit>("m_editStayTime")->setText(QStringLiteral("25"));
        PromptLog prompts;
        DoubleClick(Tree_Item_Node::Channel, 3, 2);
        QCOMPARE(prompts.Take(), QStringList());
        QCOMPARE(Table()->rowCount(), 3);
        QCOMPARE(Row(2), QStringList({"Ipc Booth", "3", "3", "25", "12", NoLink()}));
        // The first cell carries the device id and the second the channel counted from 0, which
        // identify the policy independently of the texts shown.
        QCOMPARE(Table()->item(2, 0)->data(CAlarmLinkagePage::kRowDataRole).toLongLong(), 3);
        QCOMPARE(Table()->item(2, 1)->data(CAlarmLinkagePage::kRowDataRole).toInt(), 2);
        const AlarmLinkItem* saved = SavedItem(1);
        AlarmLinkPolicy policy;
        QVERIFY(saved && saved->FindPolicy(3, 2, &policy) == 0);
        QCOMPARE(policy.window, int16_t(2));
        QCOMPARE(policy.preset, int16_t(12));
        QCOMPARE(policy.stayTime, 25);
        QCOMPARE(policy.decoder, 0);
        QCOMPARE(policy.decoderChannel, int16_t(-1));
        // Three policies were stored and one was added. A save built from the visible rows would
        // lose the one of device 99 and give 3.
        QCOMPARE(saved->Policies().size(), 4); // the policy without a device is saved again
    }

    // A channel can be added directly. A device can be added if it is an IP camera or of type 3,
    // and then stands for its channel 0. A DVR, a decoder, a group, an alarm output and a deleted
    // device add nothing.
    void whatATreeItemAdds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("added");
        QTest::newRow("video channel") << int(Tree_Item_Node::Channel) << 2 << 1 << true;
        QTest::newRow("IP camera device") << int(Tree_Item_Node::Device) << 3 << 0 << true;
        QTest::newRow("type 3 device") << int(Tree_Item_Node::Device) << 4 << 0 << true;
        QTest::newRow("DVR device") << int(Tree_Item_Node::Device) << 2 << 0 << false;
        QTest::newRow("decoder device") << int(Tree_Item_Node::Device) << 7 << 0 << false;
        QTest::newRow("group") << int(Tree_Item_Node::Group) << 0 << 0 << false;
        QTest::newRow("alarm channel") << int(Tree_Item_Node::AlarmOutput) << 3 << 0 << false;
        QTest::newRow("deleted device") << int(Tree_Item_Node::Channel) << 99 << 0 << false;
    }
    void whatATreeItemAdds() {
        QFETCH(int, kind);
        QFETCH(int, device);
        QFETCH(int, channel);
        QFETCH(bool, added);
        Open([](AlarmLinkageConfig* live) { live->AddSource(6, 0, 0); });
        Show(0);
        PromptLog prompts;
        DoubleClick(kind, device, channel);
        // The kinds that cannot be added are ignored without a message.
        QCOMPARE(prompts.Take(), QStringList());
        QCOMPARE(Table()->rowCount(), added ? 1 : 0);
        // Compares the channel counted from 1 and the window, which is 1 in an empty table.
        if (added)
            QCOMPARE(Row(0).mid(1, 2), QStringList({QString::number(channel + 1), "1"}));
    }

    void theDeviceTreeShowsTheSharedModel() {
        Open([](AlarmLinkageConfig* live) { live->AddSource(6, 0, 0); });
        Show(0);
        auto* tree = W<QTreeView>("m_treeDevice");
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(tree->model(), static_cast<QAbstractItemModel*>(CMyDeviceListModel::GetInstance()));
        // A channel item of the shared model, double-clicked.
        QModelIndex found;
        // A std::function, because the lambda calls itself. Once found is valid the loops on every
        // level end, so the first match is kept.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < tree->model()->rowCount(parent) && !found.isValid(); ++row) {
                const QModelIndex index = tree->model()->index(row, 0, parent);
                const Tree_Item_Node* node = TreeNodeOf(index);
                if (node && node->kind == Tree_Item_Node::Channel && node->id == 3 && node->channel == 1)
                    found = index;
                walk(index);
            }
        };
        walk(QModelIndex());
        QVERIFY(found.isValid());
        // Sent from the view itself, so this also checks that its signal is connected to the
        // editor.
        emit tree->doubleClicked(found);
        QCOMPARE(Row(0).mid(0, 2), QStringList({"Ipc Booth", "2"}));
    }

    void addRefusals() {
        Open([](AlarmLinkageConfig* live) { live->AddSource(6, 0, 0); });
        PromptLog prompts;
        // Before any source is shown.
        DoubleClick(Tree_Item_Node::Channel, 3, 0);
        // One prompt, taken at once, so that the log is empty before a source is shown.
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question("Tip.Please first set the alarm source!")});
        Show(0);
        DoubleClick(Tree_Item_Node::Channel, 3, 0);
        DoubleClick(Tree_Item_Node::Channel, 3, 0);
        // The first of the two double clicks adds the policy silently; the second finds the same
        // device and channel and is refused.
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question("Tip.This policy is exist!")});
        // With the row from device 3 these eight fill the nine windows, so the next channel finds
        // none free.
        for (int channel = 0; channel < 8; ++channel)
            DoubleClick(Tree_Item_Node::Channel, 11, channel);
        QCOMPARE(Table()->rowCount(), 9);
        DoubleClick(Tree_Item_Node::Channel, 11, 8);
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question("Tip.All windows are exist!")});
        QCOMPARE(Table()->rowCount(), 9);
        QCOMPARE(ColumnTexts(CAlarmLinkagePage::ColWindow), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    }

    // Both ends are allowed: 10 seconds and 43200, which is 12 times 3600. Text that is no number
    // gets the message about the range, and an empty field has a message of its own.
    void stayTimeWhenAdding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prompt"); // empty: added
        QTest::newRow("empty") << ""
                               << "Tip.Stay time can't be empty!";
        QTest::newRow("9") << "9"
                           << "Tip.The stay time should be between 10 seconds and 12 hours!";
        QTest::newRow("43201") << "43201"
                               << "Tip.The stay time should be between 10 seconds and 12 hours!";
        QTest::newRow("abc") << "abc"
                             << "Tip.The stay time should be between 10 seconds and 12 hours!";
        QTest::newRow("10") << "10"
                            << "";
        QTest::newRow("43200") << "43200"
                               << "";
    }
    void stayTimeWhenAdding() {
        QFETCH(QString, text);
        QFETCH(QString, prompt);
        Open([](AlarmLinkageConfig* live) { live->AddSource(6, 0, 0); });
        Show(0);
        // No row is selected and textEdited is not sent, so this only prepares the value the next
        // added policy will take.
        W<QLineEdit>("m_editStayTime")->setText(text);
        PromptLog prompts;
        DoubleClick(Tree_Item_Node::Channel, 3, 0);
        if (prompt.isEmpty()) {
            QCOMPARE(prompts.Take(), QStringList());
            QCOMPARE(Row(0).value(3), text);
        } else {
            QCOMPARE(prompts.Take(), QStringList{PromptLog::Question(prompt.toLatin1().constData())});
            QCOMPARE(Table()->rowCount(), 0);
        }
    }

    void editingTheSelectedRow() {
        // The second policy occupies window 1, which the steps below try to take for the first
        // row.
        Open([](AlarmLinkageConfig* live) {
            AlarmLinkItem* item = live->AddSource(6, 0, 0)->AddItem(1);
            item->AddPolicy(Policy(3, 0, 0, 20, 4));
            item->AddPolicy(Policy(3, 1, 1));
        });
        Show(0);
        PromptLog prompts;
        // Without a selected row nothing changes.
        TypeStayTime(QStringLiteral("77"));
        Activate("m_cmbWndNo", 6);
        QCOMPARE(Row(0), QStringList({"Ipc Booth", "1", "1", "20", "4", NoLink()}));
        // Selecting loads the controls from the row.
        m_editor->slot_CellClicked(0, 0);
        // Index 0 of the window list means automatic, so window 0 is found at index 1, the same
        // number the table shows.
        QCOMPARE(W<QComboBox>("m_cmbWndNo")->currentIndex(), 1);
        QCOMPARE(W<QLineEdit>("m_editStayTime")->text(), QStringLiteral("20"));
        QCOMPARE(W<QComboBox>("m_spPreset")->currentIndex(), 4);
        QCOMPARE(W<QComboBox>("m_cmbDecoder")->currentIndex(), 0);
        // The steps run in order on one selected row, and each expected row builds on the one
        // before. The three texts are window, stay time and preset. Window 2 belongs to the other
        // row and is refused with a message, while a stay time out of range leaves the row alone
        // without one.
        const struct {
            const char* what;
            std::function<void()> edit;
            QStringList row;
            QString prompt;
        } steps[] = {
            {"auto window", [this] { Activate("m_cmbWndNo", 0); }, {"1", "20", "4"}, ""},
            {"window of the other row",
             [this] { Activate("m_cmbWndNo", 2); },
             {"1", "20", "4"},
             "Tip.Current window exits!"},
            {"free window", [this] { Activate("m_cmbWndNo", 6); }, {"6", "20", "4"}, ""},
            // A row takes only a stay the field allows, 10 s to 12 h.
            {"stay time 5", [this] { TypeStayTime("5"); }, {"6", "20", "4"}, ""},
            {"stay time 15", [this] { TypeStayTime("15"); }, {"6", "15", "4"}, ""},
            {"stay time 0", [this] { TypeStayTime("0"); }, {"6", "15", "4"}, ""},
            {"stay time -3", [this] { TypeStayTime("-3"); }, {"6", "15", "4"}, ""},
            {"stay time x", [this] { TypeStayTime("x"); }, {"6", "15", "4"}, ""},
            {"stay time 43201", [this] { TypeStayTime("43201"); }, {"6", "15", "4"}, ""},
            // The field shows the row's stay again, or Save refuses.
            {"stay time 15 again", [this] { TypeStayTime("15"); }, {"6", "15", "4"}, ""},
            {"preset 9", [this] { Activate("m_spPreset", 9); }, {"6", "15", "9"}, ""},
            {"no preset", [this] { Activate("m_spPreset", 0); }, {"6", "15", NoLink()}, ""},
        };
        for (const auto& step : steps) {
            step.edit();
            QCOMPARE(Row(0).mid(2, 3), step.row);
            // Take also empties the log, so a prompt is charged to the step that caused it.
            const QStringList expected = step.prompt.isEmpty()
                                             ? QStringList()
                                             : QStringList{PromptLog::Question(step.prompt.toLatin1().constData())};
            QVERIFY2(prompts.Take() == expected, step.what);
        }
        AlarmLinkPolicy policy;
        QVERIFY(SavedItem(1)->FindPolicy(3, 0, &policy) == 0);
        // Window 6 in the table is stored as 5. "No preset" is stored as 0.
        QCOMPARE(policy.window, int16_t(5));
        QCOMPARE(policy.stayTime, 15);
        QCOMPARE(policy.preset, int16_t(0));
    }

    // The operator types 99999 into the stay time of a selected row: the field keeps it as typed,
    // Save refuses it with the page's text, and the saved configuration keeps the stay it had.
    void typedStayTimeOutOfRangeIsRefusedAtSave() {
        // The stored stay of 20 is within the range, so it can be told apart from the typed value
        // after the save.
        Open([](AlarmLinkageConfig* live) { live->AddSource(6, 0, 0)->AddItem(1)->AddPolicy(Policy(3, 0, 0, 20, 4)); });
        Show(0);
        m_editor->slot_CellClicked(0, 0);
        auto* field = W<QLineEdit>("m_editStayTime");
        field->setFocus();
        // Selects the old text so that the digits replace it. Key events take the path of real
        // typing through the field, which setText would bypass.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("99999"));
        QCOMPARE(field->text(), QStringLiteral("99999"));
        PromptLog prompts;
        AlarmLinkPolicy policy;
        // The save is refused, so this returns the item stored before, still with its stay of 20.
        QVERIFY(SavedItem(1)->FindPolicy(3, 0, &policy) == 0);
        QCOMPARE(prompts.Take(),
                 QStringList{PromptLog::Question("Tip.The stay time should be between 10 seconds and 12 hours!")});
        QCOMPARE(policy.stayTime, 20);
        QCOMPARE(field->text(), QStringLiteral("99999"));
    }

    void decoderLinks() {
        // The decoder list is built from the ids, so a null value is enough here. It is inserted
        // before Open so that the editor finds it when it is made.
        DataCenter::GetInstance()->TvWallDecoders.insert(7, nullptr);
        Open([](AlarmLinkageConfig* live) {
            AlarmSourceLink* source = live->AddSource(6, 0, 0);
            source->AddItem(1)->AddPolicy(Policy(3, 0, 0));
            source->FindItem(1)->AddPolicy(Policy(3, 1, 1));
            source->AddItem(2)->AddPolicy(Policy(3, 0, 0));
        });
        Show(0);
        PromptLog prompts;
        m_editor->slot_CellClicked(0, 0);
        Activate("m_cmbDecoder", 1);
        // "No link" and the two channels of the decoder.
        QCOMPARE(W<QComboBox>("m_cmbDecoderChannel")->count(), 3);
        // Choosing a decoder does not make a link yet; that takes a channel as well.
        QCOMPARE(Row(0).value(5), NoLink());
        Activate("m_cmbDecoderChannel", 2);
        QCOMPARE(Row(0).value(5), QStringLiteral("Decoder South:2"));
        // The second row may not take that decoder channel; it keeps its link.
        m_editor->slot_CellClicked(1, 0);
        Activate("m_cmbDecoder", 1);
        Activate("m_cmbDecoderChannel", 2);
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question("Tip.The decorder channel is used!")});
        // The refused choice leaves the row as it was, and channel 1 of the same decoder can be
        // taken next.
        QCOMPARE(Row(1).value(5), NoLink());
        Activate("m_cmbDecoderChannel", 1);
        QCOMPARE(Row(1).value(5), QStringLiteral("Decoder South:1"));
        // Selecting a linked row finds its decoder and channel.
        m_editor->slot_CellClicked(0, 0);
        // The decoder is found by its id and the channel by its number, after the lists had last
        // been set for the other row.
        QCOMPARE(W<QComboBox>("m_cmbDecoder")->currentData().toLongLong(), 7);
        QCOMPARE(W<QComboBox>("m_cmbDecoderChannel")->currentIndex(), 2);
        // Another alarm type may use the same decoder channel.
        SelectType(1);
        // The type switch dropped the selection, so a row has to be selected again before the
        // lists act on it.
        m_editor->slot_CellClicked(0, 0);
        Activate("m_cmbDecoder", 1);
        Activate("m_cmbDecoderChannel", 2);
        QCOMPARE(prompts.Take(), QStringList());
        QCOMPARE(Row(0).value(5), QStringLiteral("Decoder South:2"));
        // "No link" on the channel list clears it.
        Activate("m_cmbDecoderChannel", 0);
        QCOMPARE(Row(0).value(5), NoLink());
        AlarmLinkPolicy policy;
        // Saved while shelter is shown: its cleared link is stored as decoder 0 with channel -1.
        QVERIFY(SavedItem(2)->FindPolicy(3, 0, &policy) == 0);
        QCOMPARE(policy.decoder, 0);
        QCOMPARE(policy.decoderChannel, int16_t(-1));
        // The same save also stored the motion policies, which were edited earlier and are not on
        // display. Channel 2 in the list is stored as 1.
        QVERIFY(ListSource()->FindItem(1)->FindPolicy(3, 0, &policy) == 0);
        QCOMPARE(policy.decoder, 7);
        QCOMPARE(policy.decoderChannel, int16_t(1));
    }

    void decodersAreFoundBackById() {
        // The name with a colon makes a link text such as "a:b:4" ambiguous to split, and the two
        // equal names cannot be told apart by text. Finding the right decoder therefore has to
        // rest on the id.
        const int colon = AddStoreDevice("a:b", "10.0.0.50", 0, 4, 4, 0);
        const int twinA = AddStoreDevice("Twin", "10.0.0.51", 0, 4, 4, 0);
        const int twinB = AddStoreDevice("Twin", "10.0.0.52", 0, 4, 4, 0);
        for (int id : {colon, twinA, twinB})
            DataCenter::GetInstance()->TvWallDecoders.insert(id, nullptr);
        Open([&](AlarmLinkageConfig* live) {
            AlarmLinkItem* item = live->AddSource(6, 0, 0)->AddItem(1);
            item->AddPolicy(Policy(3, 0, 0, 20, 0, colon, 3));
            item->AddPolicy(Policy(3, 1, 1, 20, 0, twinA, 1));
            item->AddPolicy(Policy(3, 2, 2, 20, 0, twinB, 2));
        });
        Show(0);
        QCOMPARE(ColumnTexts(CAlarmLinkagePage::ColDecoder), QStringList({"a:b:4", "Twin:2", "Twin:3"}));
        // The second number is the place in the channel list, the stored channel plus one, as
        // index 0 is "no link".
        const int expected[][2] = {{colon, 4}, {twinA, 2}, {twinB, 3}};
        for (int row = 0; row < 3; ++row) {
            m_editor->slot_CellClicked(row, 0);
            // Both sides are 64-bit, since QCOMPARE wants equal types.
            QCOMPARE(W<QComboBox>("m_cmbDecoder")->currentData().toLongLong(), qint64(expected[row][0]));
            QCOMPARE(W<QComboBox>("m_cmbDecoderChannel")->currentIndex(), expected[row][1]);
        }
        // A decoder taken off the wall still shows its link, but selecting leaves both lists at "no link".
        DataCenter::GetInstance()->TvWallDecoders.remove(colon);
        // The list does not notice a change of the wall by itself in this test, so the slot is
        // called to rebuild it.
        m_editor->slot_updateDecoder();
        m_editor->slot_CellClicked(0, 0);
        QCOMPARE(Row(0).value(5), QStringLiteral("a:b:4"));
        // With the decoder gone from the list there is nothing to select, yet selecting the row
        // must not clear the link it shows.
        QCOMPARE(W<QComboBox>("m_cmbDecoder")->currentIndex(), 0);
        QCOMPARE(W<QComboBox>("m_cmbDecoderChannel")->currentIndex(), 0);
    }

    void decoderListFollowsTheWall() {
        // The decoder list does not depend on a source, so none is added or chosen.
        Open();
        auto* decoders = W<QComboBox>("m_cmbDecoder");
        QCOMPARE(decoders->count(), 1);
        QCOMPARE(decoders->itemText(0), NoLink());
        QCOMPARE(W<QComboBox>("m_cmbDecoderChannel")->count(), 1);
        // The ids go in out of order, and 99 has no device. The list must be sorted by id and
        // leave 99 out; device 4, having no name, appears with its address.
        for (int id : {11, 99, 4, 7})
            DataCenter::GetInstance()->TvWallDecoders.insert(id, nullptr);
        m_editor->slot_updateDecoder();
        QStringList texts;
        QList<qint64> ids;
        for (int i = 0; i < decoders->count(); ++i) {
            texts << decoders->itemText(i);
            ids << decoders->itemData(i).toLongLong();
        }
        QCOMPARE(texts, QStringList({NoLink(), "192.168.1.2", "Decoder South", "Big NVR"}));
        QCOMPARE(ids, QList<qint64>({0, 4, 7, 11}));
        // Rebuilding the decoders chooses none of them, so the channel list has just its "no link"
        // entry.
        QCOMPARE(W<QComboBox>("m_cmbDecoderChannel")->count(), 1);
    }

    void deleteAndRefillLeaveNoRowSelected() {
        Open([](AlarmLinkageConfig* live) {
            AlarmLinkItem* item = live->AddSource(6, 0, 0)->AddItem(1);
            for (int channel = 0; channel < 3; ++channel)
                item->AddPolicy(Policy(3, channel, channel));
            // A second type with a row of its own, needed for the refill further down.
            live->FindSource(6, 0, 0)->AddItem(2)->AddPolicy(Policy(2, 0, 0));
        });
        Show(0);
        // The last row is selected and the one above it deleted, which shifts it from index 2 to
        // 1. A remembered row number would then point past the end.
        m_editor->slot_CellClicked(2, 0);
        qobject_cast<QPushButton*>(Table()->cellWidget(1, CAlarmLinkagePage::ColDelete))->click();
        QCOMPARE(ColumnTexts(CAlarmLinkagePage::ColChannel), QStringList({"1", "3"}));
        // With no row selected the typed value must reach neither of the two rows left.
        TypeStayTime(QStringLiteral("99"));
        QCOMPARE(ColumnTexts(CAlarmLinkagePage::ColStayTime), QStringList({"20", "20"}));
        // A refill (another type shown) drops the selection too: the edit reaches no policy.
        m_editor->slot_CellClicked(0, 0);
        SelectType(1);
        TypeStayTime(QStringLiteral("55"));
        Activate("m_cmbWndNo", 8);
        // Row 0 exists in both types, so a selection kept over the switch would put the stay of 55
        // and the new window into the shelter policy.
        QCOMPARE(Row(0).mid(2, 2), QStringList({"1", "20"}));
        SelectType(0);
        QCOMPARE(ColumnTexts(CAlarmLinkagePage::ColStayTime), QStringList({"20", "20"}));
        // The save takes the deletion with it, leaving two motion policies; the shelter policy
        // must still have its first stay time.
        QCOMPARE(SavedItem(1)->Policies().size(), 2);
        QCOMPARE(ListSource()->FindItem(2)->Policies().front().stayTime, 20);
    }
};

// Supplies main with a QApplication and runs the private slots of the class. The class with
// Q_OBJECT is defined in a source file, so the generated moc text has to be included after it.
QTEST_MAIN(AlarmLinkagePageTest)
#include "AlarmLinkagePageTest.moc"
