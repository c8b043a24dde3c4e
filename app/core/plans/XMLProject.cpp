/*
 * Holds a project's name and its owned list of timed task entries, which callers walk with one
 * shared cursor. The entries carry only task ids; nothing here checks that such a task exists.
 */
#include "XMLProject.h"

#include "XmlAttributes.h"

XMLProject::XMLProject(const QByteArray& name) : m_name(XmlAttributes::Bounded(name, 63)) {}

XMLProject::~XMLProject() {
    ClearItemTasks();
}

XMLItemTask* XMLProject::AddItemTask(int32_t taskId, int32_t beginTime, int32_t endTime) {
    auto* item = new XMLItemTask();
    item->taskId = taskId;
    item->beginTime = beginTime;
    item->endTime = endTime;
    m_items.append(item);
    return item;
}

XMLItemTask* XMLProject::GetFirstItemTask() {
    m_walk = 0;
    return GetNextItemTask();
}

XMLItemTask* XMLProject::GetNextItemTask() {
    return m_walk < m_items.size() ? m_items[m_walk++] : nullptr;
}

void XMLProject::RemoveItemTasksOf(int32_t taskId) {
    // Runs backwards because takeAt shifts the later entries down; going forwards, the second of
    // two adjacent matches would be skipped.
    for (int i = m_items.size() - 1; i >= 0; --i) {
        if (m_items[i]->taskId == taskId)
            delete m_items.takeAt(i);
    }
    // Reset even when nothing matched, so a walk under way begins again at the first entry.
    m_walk = 0;
}

void XMLProject::ClearItemTasks() {
    qDeleteAll(m_items);
    m_items.clear();
    m_walk = 0;
}

void XMLProject::CopyFrom(const XMLProject& other) {
    if (&other == this)
        return;
    m_name = other.m_name;
    for (const XMLItemTask* item : other.m_items)
        m_items.append(item->Clone());
}
