#include "CRTMonitorOption.h"

#include "CDeviceTreeWidget.h"
#include "CMainWidget.h"

#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {
// The main window's signals name a tree item without its type.
QTreeWidgetItem* ItemOf(void* item) {
    return static_cast<QTreeWidgetItem*>(item);
}
} // namespace

CRTMonitorOption::CRTMonitorOption(CMainWidget* window) : QWidget(window), m_deviceTree(new CDeviceTreeWidget(this)) {
    setObjectName(QStringLiteral("CRTMonitorOption"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_deviceTree);
    CDeviceTreeWidget* tree = m_deviceTree;
    connect(window, &CMainWidget::sig_AddDevice, tree, &CDeviceTreeWidget::slot_AddDevice);
    connect(window, &CMainWidget::sig_UpdateDevice, tree, &CDeviceTreeWidget::slot_UpdateDevice);
    connect(window, &CMainWidget::sig_DelDevTreeItem, tree,
            [tree](void* item, bool removeSelf) { tree->slot_DeleteDevTreeItem(ItemOf(item), removeSelf); });
    connect(window, &CMainWidget::sig_SetDevImage, tree,
            [tree](void* item, int state, bool single) { tree->slot_SetDevImage(ItemOf(item), state, single); });
    connect(window, &CMainWidget::sig_CreateDevChannelItem, tree,
            [tree](void* item, long deviceId, int channels, int outputs, bool single) {
                tree->slot_CreateDevChannelItem(ItemOf(item), deviceId, channels, outputs, single);
            });
    connect(window, &CMainWidget::sig_SetChannelImage, tree,
            [tree](void* item, int index, int state, bool single, bool output) {
                tree->slot_SetChannelImage(ItemOf(item), index, state, single, output);
            });
}

void CRTMonitorOption::OnNotify(const CommandMessage& event) {
    m_notified.Add(event);
    m_deviceTree->OnDevLoginMsg(event);
}
