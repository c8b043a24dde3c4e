#pragma once

#include "XMLItemTask.h"

#include <QByteArray>
#include <QList>

// A monitor project: tasks placed at times of the day. Read, kept and written back.
class XMLProject {
public:
    explicit XMLProject(const QByteArray& name);
    virtual ~XMLProject();
    XMLProject(const XMLProject&) = delete;
    XMLProject& operator=(const XMLProject&) = delete;

    QByteArray GetName() const { return m_name; }
    XMLItemTask* AddItemTask(int32_t taskId, int32_t beginTime, int32_t endTime);
    XMLItemTask* GetFirstItemTask();
    XMLItemTask* GetNextItemTask();
    void RemoveItemTasksOf(int32_t taskId);
    void ClearItemTasks();
    void CopyFrom(const XMLProject& other);

private:
    QByteArray m_name; // at most 63 bytes
    QList<XMLItemTask*> m_items;
    int m_walk = 0;
};
