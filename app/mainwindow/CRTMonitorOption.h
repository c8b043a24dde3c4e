#pragma once

#include "CommandMessage.h"
#include "KeptList.h"

#include <QWidget>

class CDeviceTreeWidget;
class CMainWidget;

// The live page's side panel as the main window and the bus see it: it holds the device tree,
// hands the tree the main window's device-tree signals, hears device events and follows the active
// live pane. This form keeps what it heard until the monitor panel itself is built.
class CRTMonitorOption : public QWidget {
    Q_OBJECT
public:
    explicit CRTMonitorOption(CMainWidget* window);

    CDeviceTreeWidget* DeviceTree() const { return m_deviceTree; }
    // Any thread: device-status events go on to the device tree, which queues its changes.
    void OnNotify(const CommandMessage& event);
    // Takes what was heard so far, oldest first.
    QList<CommandMessage> TakeNotified() { return m_notified.Take(); }

    // The live pane the PTZ and tool panels follow (GUI thread).
    void SetActiveWnd(int pane) { m_activeWnd = pane; }
    int ActiveWnd() const { return m_activeWnd; }

private:
    CDeviceTreeWidget* m_deviceTree;
    KeptList<CommandMessage> m_notified;
    int m_activeWnd = 0;
};
