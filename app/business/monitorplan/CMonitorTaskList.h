#pragma once

#include "CListManageBase.h"

#include <cstdint>

class XMLTask;

// The list of monitor tasks under the business page's monitor-plan entry: one entry per task of
// MonitorScheme.xml, in document order, each owning its working copy of the task (a copy with id
// -1 has never been stored). The monitor plan editor edits the current entry's copy; deleting a
// stored task removes it from the document, and saving all writes every copy into it.
class CMonitorTaskList : public CListManageBase {
    Q_OBJECT
public:
    explicit CMonitorTaskList(QWidget* parent = nullptr);
    ~CMonitorTaskList() override;

    // Appends an entry with a fresh unsaved task of one empty window.
    CMyListItem* CreateItem(const QString& text) override;
    // Writes every entry's task into the document; false when the file could not be written.
    bool SaveAllTasks();

    // The task copy an entry owns, or null.
    static XMLTask* TaskOf(const CMyListItem* item);
    // Takes the device's channels out of every window of the task.
    static void ForgetDevice(XMLTask* task, int32_t deviceId);
    // Takes the channels of devices the store no longer holds out of every window of the task.
    static void ForgetGoneDevices(XMLTask* task);

public slots:
    void setCurrentItemText(QString text);
    void removeItem(CMyListItem* item) override;
    void onSaveTasks();
    // A deleted device leaves every task copy, so that saving all does not write it back.
    void slot_DelDevice(long deviceId, long groupId);
    // A deleted group took its devices with it: they leave every task copy as well.
    void slot_DelGroupOrg(long groupId);

private:
    void LoadTasks();
    static void SetTask(CMyListItem* item, XMLTask* task);
};
