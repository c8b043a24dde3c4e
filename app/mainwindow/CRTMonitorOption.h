#pragma once

#include "CommandMessage.h"

#include <QScrollArea>

class CDeviceTreeWidget;
class CElasticWnd;
class CMainWidget;
class CToolsWidget;
class PTZContralWidget;
class QVBoxLayout;
class QWheelEvent;

// The live page's side panel: three collapsible sections stacked in a scroll area that never
// scrolls by the wheel (the device list, locked open; PTZ control, only for users with the PTZ
// right; tools, collapsed at first). It is the one entry through which the main window and the bus
// reach the device tree, the PTZ panel and the tools.
class CRTMonitorOption : public QScrollArea {
    Q_OBJECT
public:
    // The parent must be the main window: its device-tree signals are connected to the tree.
    explicit CRTMonitorOption(CMainWidget* window);
    ~CRTMonitorOption() override;

    CDeviceTreeWidget* DeviceTree() const { return m_deviceTree; }
    PTZContralWidget* PtzPanel() const { return m_ptzWidget; }
    CToolsWidget* ToolsPanel() const { return m_toolsWidget; }
    CElasticWnd* DeviceSection() const { return m_deviceSection; }
    CElasticWnd* PtzSection() const { return m_ptzSection; }
    CElasticWnd* ToolsSection() const { return m_toolsSection; }

    // Poll thread: event 5 is ignored, 15 (colour values) goes to the tools, any other to the
    // device tree; the window's watcher, when there is one, hears of each. 0.
    int OnNotify(const CommandMessage& event);
    // Poll thread: the answer to a PTZ request goes to the PTZ panel. 0.
    int OnPtzResponse(const CommandMessage& request, const CommandMessage& response);
    // The PTZ panel, then the tools, follow the live pane (GUI thread).
    void SetActiveWnd(int pane);
    // The live grid takes that many panes (through the main window).
    void ChangeWndNum(int count);

signals:
    void sig_ChangeWndNum(int count);
    void sig_ShowAlarmVideoPane();

public slots:
    void slot_ShowAlarmVideoPane();

protected:
    // The panel never scrolls by the wheel.
    void wheelEvent(QWheelEvent* event) override;

private:
    QVBoxLayout* m_formLayout = nullptr;
    CElasticWnd* m_deviceSection = nullptr;
    CElasticWnd* m_ptzSection = nullptr;
    CElasticWnd* m_toolsSection = nullptr;
    PTZContralWidget* m_ptzWidget = nullptr;
    CToolsWidget* m_toolsWidget = nullptr;
    CDeviceTreeWidget* m_deviceTree = nullptr;
    CMainWidget* m_window = nullptr;
};
