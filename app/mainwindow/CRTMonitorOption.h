#pragma once

#include "CommandMessage.h"
#include "KeptList.h"

#include <QWidget>

class CDeviceTreeWidget;
class CMainWidget;

// The live page's monitor panel as the main window sees it: it holds the device tree beside the
// live grid, hands the tree the main window's device-tree signals and hears device events. This
// stand-in keeps what it heard until the live page itself is built.
class CRTMonitorOption : public QWidget {
    Q_OBJECT
public:
    explicit CRTMonitorOption(CMainWidget* window);

    CDeviceTreeWidget* DeviceTree() const { return m_deviceTree; }
    // Any thread: device-status events go on to the device tree, which queues its changes.
    void OnNotify(const CommandMessage& event);
    // Takes what was heard so far, oldest first.
    QList<CommandMessage> TakeNotified() { return m_notified.Take(); }

private:
    CDeviceTreeWidget* m_deviceTree;
    KeptList<CommandMessage> m_notified;
};
