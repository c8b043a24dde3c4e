// A monitor task made on the monitor plan page, in the client on an X server against the simulator
// through the real native adapter and play library: a task of two windows with channels of the
// demo devices, dragged from the page's device tree and saved, appears in the live page's task-tour
// menu; switched on there, the runner opens its channels in the grid and moves the first window to
// its next channel; while it runs, saving the task on the page is refused and the file stays.
#include "ClientE2EFixture.h"
#include "MonitorPlanFixture.h"

#include "CEladticTitle.h"
#include "CElasticWnd.h"
#include "CMonitorPlanTable.h"
#include "CPlanTaskContralWidget.h"
#include "CPlayWndInfo.h"
#include "CRTMonitorOption.h"
#include "CToolsWidget.h"
#include "CTourPlanList.h"
#include "CTourPlanListItem.h"
#include "PromptLog.h"
#include "TvWallTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeView>

namespace {
bool PaneShows(int pane, int deviceId, int channel) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* info = state->GetPreviewWndInfo(pane);
    return info->m_nMode == 1 && info->IsChannel(deviceId, channel);
}

// The row of a channel of a device in a device-tree model.
QModelIndex ChannelRow(const QAbstractItemModel& model, int deviceId, int channel, const QModelIndex& parent = {}) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const Tree_Item_Node* node = TreeNodeOf(index);
        if (node && node->kind == Tree_Item_Node::Channel && node->id == deviceId && node->channel == channel)
            return index;
        const QModelIndex below = ChannelRow(model, deviceId, channel, index);
        if (below.isValid())
            return below;
    }
    return {};
}
} // namespace

class MonitorPlanClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    std::unique_ptr<MonitorPlanPage> m_page;
    QWidget m_dragSource;

    QString SchemePath() const { return m_client.m_tree.Path(QStringLiteral("User/admin/MonitorScheme.xml")); }
    CRTMonitorOption* Panel() const { return m_client.window->MonitorOption(); }
    CToolsWidget* Tools() const { return Panel()->ToolsPanel(); }
    static bool Click(QWidget* widget) { return XClick(widget->mapToGlobal(widget->rect().center()), 1); }
    // Whether the widget lies whole inside the main window on the screen.
    bool OnScreen(QWidget* widget) const {
        const QRect window(m_client.window->mapToGlobal(QPoint(0, 0)), m_client.window->size());
        return widget->isVisible() && window.contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    }
    CMonitorPlanWidget* Editor() const { return m_page->editor; }
    // The monitor plan page with its first task selected. Made here as the business page makes it;
    // once the business tab hosts the page, this opens that entry instead.
    void OpenMonitorPlan() {
        m_page = std::make_unique<MonitorPlanPage>();
        m_page->list->SetCurrentIndex(0);
    }
    // Drops the device-tree rows of the channels onto a window, as a drag of this program does.
    void DropChannels(int windowNo, const QList<QPair<int, int>>& channels) {
        const QAbstractItemModel* model = Editor()->DeviceTree()->model();
        QModelIndexList rows;
        for (const auto& [deviceId, channel] : channels) {
            rows << ChannelRow(*model, deviceId, channel);
            QVERIFY2(rows.last().isValid(), qPrintable(QStringLiteral("%1:%2").arg(deviceId).arg(channel)));
        }
        std::unique_ptr<QMimeData> data(model->mimeData(rows));
        QVERIFY(SendDrop(Editor()->WindowTables().value(windowNo - 1), data.get()).dropAccepted);
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error,
                                        [this] {
                                            // No task stored yet.
                                            DataCenter::GetInstance()->GetMonitorScheme()->LoadFile(
                                                SchemePath().toUtf8().constData());
                                        }),
                 qPrintable(error));
        DeviceTreeDrag::SetTestSource(&m_dragSource);
        TipsDlg::SetTestAnswer(1);
    }
    void cleanupTestCase() {
        m_page.reset();
        DeviceTreeDrag::SetTestSource(nullptr);
        TipsDlg::ClearTestAnswer();
    }

    void taskMadeHereToursTheLiveGrid() {
        const int kDvr = ClientE2EFixture::kDvr, kCamera = ClientE2EFixture::kCamera;
        OpenMonitorPlan();
        QVERIFY(!Editor()->isEnabled()); // no task yet
        m_page->list->newItem();
        Editor()->findChild<QLineEdit*>(QStringLiteral("TaskNameEdit"))->setText(QStringLiteral("Patrol"));
        Editor()->findChild<QComboBox*>(QStringLiteral("WndNumComboBox"))->setCurrentIndex(1); // 4 windows
        DropChannels(1, {{kDvr, 0}, {kDvr, 1}});
        DropChannels(2, {{kCamera, 0}});
        PromptLog prompts;
        QVERIFY(Editor()->SaveCurrentTask());
        QCOMPARE(DumpSchemeFile(SchemePath()),
                 (QStringList{"idCreator=1", "1 Patrol 4: 1{2/0/1/10/0 2/1/1/10/0} 2{3/0/1/10/0}"}));

        // The live page's task-tour menu lists it; switched on, the runner opens its channels. The
        // operator closes the PTZ section to make room, opens the tools and their plan-task page.
        for (CElasticWnd* section : {Panel()->PtzSection(), Panel()->ToolsSection()}) {
            auto* title = section->findChild<CEladticTitle*>();
            QVERIFY(title);
            const bool wasOpen = section->IsExpanded();
            QVERIFY(Click(title));
            QTRY_VERIFY_WITH_TIMEOUT(section->IsExpanded() != wasOpen, 20000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(OnScreen(Tools()->PlanTaskTab()), 20000);
        QVERIFY(Click(Tools()->PlanTaskTab()));
        QTRY_VERIFY_WITH_TIMEOUT(Tools()->PlanTaskPage() && OnScreen(Tools()->PlanTaskPage()), 20000);
        CTourPlanList* menu = Tools()->PlanTaskPage()->TourPlanList();
        QTRY_COMPARE_WITH_TIMEOUT(menu->Count(), 1, 20000);
        CTourPlanListItem* entry = menu->Entry(0);
        QCOMPARE(entry->Text(), QStringLiteral("Patrol"));
        QTRY_VERIFY_WITH_TIMEOUT(OnScreen(entry->ExecuteButton()), 20000);
        QVERIFY(Click(entry->ExecuteButton()));
        QTRY_VERIFY_WITH_TIMEOUT(entry->IsExecuting(), 20000);
        QCOMPARE(RuntimeState::GetInstance()->GetRunningProjectName(), QByteArray("Patrol"));
        QTRY_VERIFY_WITH_TIMEOUT(PaneShows(0, kDvr, 0) && PaneShows(1, kCamera, 0), 30000);
        // After its stay time the first window moves to the task's next channel.
        QTRY_VERIFY_WITH_TIMEOUT(PaneShows(0, kDvr, 1), 30000);

        // While it runs the page refuses to save it, and to change it.
        const QByteArray before = [this] {
            QFile file(SchemePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(!Editor()->SaveCurrentTask());
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question("Tip.Please first stop the task!")});
        m_page->list->SetCurrentIndex(0);
        QVERIFY(!Editor()->IsTaskEditable());
        QFile file(SchemePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);

        // Switched off, the runner stops.
        QVERIFY(Click(entry->ExecuteButton()));
        QTRY_VERIFY_WITH_TIMEOUT(!entry->IsExecuting(), 20000);
        QCOMPARE(RuntimeState::GetInstance()->m_nMonitorProjectRunning.load(), 0);
    }
};

QTEST_MAIN(MonitorPlanClientE2E)
#include "MonitorPlanClientE2E.moc"
