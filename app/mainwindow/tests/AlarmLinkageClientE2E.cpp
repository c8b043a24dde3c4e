// Alarm linkage configured in the whole client under X against the simulator: on the business tab
// the operator adds the DVR's first channel as an alarm source, double-clicks the IP camera in the
// editor's device tree and saves. alarmlink.xml then holds the source and its policy, and a motion
// alarm scripted on that channel opens the camera in the alarm-video window. A stay typed outside 10 s
// to 12 h is refused at Save with the page's own text. An operator without the
// alarm-linkage right finds no such entry. Captures stay in client_e2e/.
#include "ClientE2EFixture.h"

#include "AlarmLinkageConfig.h"
#include "CAddAlarmSourceDlg.h"
#include "CAlarmLinkagePage.h"
#include "CAlarmSourceList.h"
#include "CAlarmVideoDlg.h"
#include "CBusManagePage.h"
#include "CPictureButton.h"
#include "CPlayWndInfo.h"
#include "CPushButton.h"
#include "CToolBoxItem.h"
#include "ModalStep.h"
#include "PromptLog.h"
#include "RuntimeState.h"
#include "TipsDlg.h"
#include "Tree_Item_Node.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>

#include <functional>

namespace {

QString DescribeWindow(int window) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* info = state->GetAlarmWndInfo(window);
    return QStringLiteral("device %1 channel %2 mode %3").arg(info->m_nDevID).arg(info->m_nChannel).arg(info->m_nMode);
}

bool WindowShows(int window, int deviceId, int channel) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    CPlayWndInfo* info = state->GetAlarmWndInfo(window);
    return info->IsChannel(deviceId, channel) && info->m_nMode == 1;
}

QModelIndex FindNode(const QAbstractItemModel* model, int kind, int id, const QModelIndex& parent = QModelIndex()) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const Tree_Item_Node* node = TreeNodeOf(index);
        if (node && node->kind == kind && node->id == id)
            return index;
        const QModelIndex below = FindNode(model, kind, id, index);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

} // namespace

class AlarmLinkageClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;

    void Capture(const QString& name) {
        const QImage shot = m_client.window->screen()->grabWindow(0).toImage();
        QVERIFY(shot.save(QStringLiteral("alarm-linkage-%1.png").arg(name)));
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error,
                                        [] {
                                            DataCenter::GetInstance()->EditSystemSettings(
                                                [](SystemSettings& settings) { settings.Alarm.PopDialog = true; });
                                        }),
                 qPrintable(error));
    }

    void configuredLinkageOpensTheCameraOnMotion() {
        CMainWidget* window = m_client.window.get();
        window->findChild<QToolButton*>(QStringLiteral("tabpage_BusinessManage"))->click();
        CBusManagePage* page = window->BusinessPage();
        QVERIFY(page && page->AlarmSourceList());
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), 20000);
        const QList<CToolBoxItem*> entries = page->findChildren<CToolBoxItem*>();
        CToolBoxItem* entry = entries.value(page->EntryOf(CBusManagePage::AlarmLink));
        QVERIFY(entry);
        QTest::mousePress(entry, Qt::LeftButton);
        CAlarmSourceList* list = page->AlarmSourceList();
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 20000);
        CAlarmLinkagePage* editor = page->AlarmLinkagePage();
        QVERIFY(editor && editor->isHidden());

        // The source: the DVR's first video channel, through the add dialog.
        ModalStep<CAddAlarmSourceDlg> add([](CAddAlarmSourceDlg* dialog) {
            auto* devices = ChildNamed<QComboBox>(dialog, "m_cmbDevice");
            devices->setCurrentIndex(devices->findData(ClientE2EFixture::kDvr));
            ChildNamed<QComboBox>(dialog, "m_cmbChannel")->setCurrentIndex(0);
            QTest::mouseClick(ChildNamed<CPictureButton>(dialog, "m_btnOk"), Qt::LeftButton);
        });
        auto* newButton = list->findChild<CPushButton*>();
        QVERIFY(newButton);
        QTest::mouseClick(newButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(add.Seen(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(list->Count(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(editor->isVisible(), 20000);

        // The policy: the IP camera, double-clicked in the editor's device tree.
        auto* tree = ChildNamed<QTreeView>(editor, "m_treeDevice");
        const QModelIndex camera = FindNode(tree->model(), Tree_Item_Node::Device, ClientE2EFixture::kCamera);
        QVERIFY(camera.isValid());
        tree->scrollTo(camera);
        QTRY_VERIFY2_WITH_TIMEOUT(tree->isVisible() &&
                                      tree->viewport()->rect().contains(tree->visualRect(camera).center()),
                                  qPrintable(QStringLiteral("camera item at %1,%2 in a viewport of %3x%4")
                                                 .arg(tree->visualRect(camera).center().x())
                                                 .arg(tree->visualRect(camera).center().y())
                                                 .arg(tree->viewport()->width())
                                                 .arg(tree->viewport()->height())),
                                  20000);
        // A real double click through the X server.
        QVERIFY(XClick(tree->viewport()->mapToGlobal(tree->visualRect(camera).center()), 1, 2));
        auto* table = ChildNamed<QTableWidget>(editor, "m_tableAlarm");
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, 20000);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Test IPC"));
        QTest::qWait(200);
        Capture(QStringLiteral("page"));
        QTest::mouseClick(ChildNamed<CPictureButton>(editor, "m_btnSave"), Qt::LeftButton);

        AlarmLinkageConfig file;
        QVERIFY(file.Load(m_client.m_tree.Path(QStringLiteral("User/admin/alarmlink.xml")).toUtf8()) == 0);
        AlarmSourceLink* source = file.FindSource(ClientE2EFixture::kDvr, 0, 0);
        QVERIFY2(source, "the source is in alarmlink.xml");
        const AlarmLinkItem* motion = source->FindItem(1);
        AlarmLinkPolicy policy;
        QVERIFY(motion && motion->FindPolicy(ClientE2EFixture::kCamera, 0, &policy) == 0);
        QCOMPARE(policy.window, int16_t(0));
        QCOMPARE(policy.stayTime, 20);

        // A motion alarm on the DVR's first channel opens the camera in alarm window 0.
        QVERIFY(m_client.m_sim.motion("dvr", 0, true));
        QTRY_VERIFY2_WITH_TIMEOUT(window->AlarmVideoDlg() && window->AlarmVideoDlg()->isVisible(), "the pop-up shows",
                                  20000);
        QTRY_VERIFY2_WITH_TIMEOUT(WindowShows(0, ClientE2EFixture::kCamera, 0), qPrintable(DescribeWindow(0)), 20000);
        QTest::qWait(500);
        Capture(QStringLiteral("alarm"));
        QVERIFY(m_client.m_sim.motion("dvr", 0, false));
    }

    // A stay typed outside 10 s to 12 h (or none) stays in the field as typed and is refused at Save
    // with the page's own text; alarmlink.xml keeps the stay the row shows. One within is stored.
    void stayTimeOutOfRangeIsRefusedAtSave() {
        CAlarmLinkagePage* editor = m_client.window->BusinessPage()->AlarmLinkagePage();
        QVERIFY(editor && editor->isVisible());
        auto* table = ChildNamed<QTableWidget>(editor, "m_tableAlarm");
        auto* field = ChildNamed<QLineEdit>(editor, "m_editStayTime");
        const auto storedStay = [this] {
            AlarmLinkageConfig file;
            if (file.Load(m_client.m_tree.Path(QStringLiteral("User/admin/alarmlink.xml")).toUtf8()) != 0)
                return -1;
            AlarmSourceLink* source = file.FindSource(ClientE2EFixture::kDvr, 0, 0);
            const AlarmLinkItem* motion = source ? source->FindItem(1) : nullptr;
            AlarmLinkPolicy policy;
            return motion && motion->FindPolicy(ClientE2EFixture::kCamera, 0, &policy) == 0 ? int(policy.stayTime) : -1;
        };
        const struct {
            const char* typed;
            const char* refusal; // nullptr: stored
            int stored;
        } cases[] = {
            {"5", "Tip.The stay time should be between 10 seconds and 12 hours!", 20},
            {"99999", "Tip.The stay time should be between 10 seconds and 12 hours!", 20},
            {"43201", "Tip.The stay time should be between 10 seconds and 12 hours!", 20},
            {"", "Tip.Stay time can't be empty!", 20},
            {"43200", nullptr, 43200},
            {"10", nullptr, 10},
        };
        TipsDlg::SetTestAnswer(1);
        PromptLog prompts;
        for (const auto& c : cases) {
            const QRect row = table->visualItemRect(table->item(0, 0));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
            QTRY_COMPARE(table->currentRow(), 0);
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, QLatin1String(c.typed));
            QCOMPARE(field->text(), QLatin1String(c.typed));
            prompts.Take();
            QTest::mouseClick(ChildNamed<CPictureButton>(editor, "m_btnSave"), Qt::LeftButton);
            // Take empties the log: what it gives is gathered until the state asserted is there.
            QStringList asked;
            if (c.refusal) {
                QTRY_VERIFY(!(asked += prompts.Take()).isEmpty());
                QCOMPARE(asked, QStringList{PromptLog::Question(c.refusal)});
            } else {
                QTRY_COMPARE(storedStay(), c.stored);
            }
            QCOMPARE(storedStay(), c.stored);
            QCOMPARE(field->text(), QLatin1String(c.typed));
        }
        TipsDlg::ClearTestAnswer();
    }

    void operatorWithoutTheRightHasNoEntry() {
        m_client.window.reset();
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(QStringLiteral("mary"), store->UserFolder());
        store->GetUserCard()->UserPower = 1 << 3; // backup only: the business tab is there
        m_client.window = std::make_unique<CMainWidget>();
        QVERIFY(m_client.ShowOnScreen());
        auto* tab = m_client.window->findChild<QToolButton*>(QStringLiteral("tabpage_BusinessManage"));
        QVERIFY(tab && tab->isVisible());
        tab->click();
        CBusManagePage* page = m_client.window->BusinessPage();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), 20000);
        QVERIFY(!page->AlarmSourceList());
        // The recording plan's entry alone.
        QCOMPARE(page->findChildren<CToolBoxItem*>().size(), 1);
        QCOMPARE(page->EntryOf(CBusManagePage::AlarmLink), -1);
        QCOMPARE(page->EntryOf(CBusManagePage::StorePlan), 0);
        QTest::qWait(200);
        Capture(QStringLiteral("no-right"));
    }
};

QTEST_MAIN(AlarmLinkageClientE2E)
#include "AlarmLinkageClientE2E.moc"
