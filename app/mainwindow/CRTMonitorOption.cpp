#include "CRTMonitorOption.h"

#include "CDeviceTreeWidget.h"
#include "CMainWidget.h"

#include <QVBoxLayout>

CRTMonitorOption::CRTMonitorOption(CMainWidget* window) : QWidget(window), m_deviceTree(new CDeviceTreeWidget(this)) {
    setObjectName(QStringLiteral("CRTMonitorOption"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_deviceTree);
    CDeviceTreeWidget* tree = m_deviceTree;
    connect(window, &CMainWidget::sig_AddDevice, tree, &CDeviceTreeWidget::slot_AddDevice);
    connect(window, &CMainWidget::sig_UpdateDevice, tree, &CDeviceTreeWidget::slot_UpdateDevice);
    connect(window, &CMainWidget::sig_DelDevTreeItem, tree, &CDeviceTreeWidget::slot_DeleteDevTreeItem);
    connect(window, &CMainWidget::sig_SetDevImage, tree, &CDeviceTreeWidget::slot_SetDevImage);
    connect(window, &CMainWidget::sig_CreateDevChannelItem, tree, &CDeviceTreeWidget::slot_CreateDevChannelItem);
    connect(window, &CMainWidget::sig_SetChannelImage, tree, &CDeviceTreeWidget::slot_SetChannelImage);
}

void CRTMonitorOption::OnNotify(const CommandMessage& event) {
    m_notified.Add(event);
    m_deviceTree->OnDevLoginMsg(event);
}
