#pragma once

#include "CMyCtrlTable.h"

class CMonitorPlanWidget;
struct DEVICE_INFO;
class XMLTask;

// The channel table of one window of a monitor task: one row per channel (device id, device name,
// channel number from 1, stay time in seconds, stream type), filled from the task and by drops of
// channel rows from the device tree. It asks its editor for the stay time and stream type of rows
// it adds. While the task runs in the live view it refuses drops and row removals.
class CMonitorPlanTable : public CMyCtrlTable {
    Q_OBJECT
public:
    explicit CMonitorPlanTable(CMonitorPlanWidget* parent);

    int WindowNo() const { return m_nWndNo; }
    void SetWindowNo(int windowNo) { m_nWndNo = windowNo; }
    bool IsEditable() const { return m_bEditable; }
    void SetEditable(bool editable) { m_bEditable = editable; }

    // Clears the rows and, when the task has this table's window, adds one row per channel of it.
    void Refill(const XMLTask* task);
    // The rows of this device show its name and details as the store now holds them.
    void UpdateDevice(int deviceId);

signals:
    void sig_show(CMonitorPlanTable* table);
    void sig_itemChanged();

public slots:
    bool remove(int id, bool& removed) override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Appends a row; a device this user does not have is named so and keeps its place in the task.
    void AppendRow(int deviceId, int channelNo, int timeSpan, int subStream, const DEVICE_INFO* device);

    CMonitorPlanWidget* m_editor;
    int m_nWndNo = 0;
    bool m_bEditable = true;
};
