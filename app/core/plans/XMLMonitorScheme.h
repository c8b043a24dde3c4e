#pragma once

#include "DocumentSaveGuard.h"
#include "XMLProject.h"
#include "XMLTask.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>

// The user's monitor tasks and projects, MonitorScheme.xml. Owns every task and project.
class XMLMonitorScheme {
public:
    XMLMonitorScheme() = default;
    virtual ~XMLMonitorScheme();
    XMLMonitorScheme(const XMLMonitorScheme&) = delete;
    XMLMonitorScheme& operator=(const XMLMonitorScheme&) = delete;

    // 0; -101 no path; -102 missing or unparsable; -201 no root; -202 a missing required attribute
    // (what was read stays).
    int LoadFile(const char* path);
    // 0; -101 no path; -102 write failure, or the file did not load cleanly and the scheme is empty.
    int SaveFile();
    // Bounds what the file names against the devices: channelsOf answers a device's channel count,
    // or -1 for a device not known here. An entry of a known device naming a channel it does not
    // have is dropped; an unknown device's entries are kept (it may be another user's) and told.
    // Each change is logged. How many entries were dropped.
    int BoundChannels(const std::function<int(int32_t deviceId)>& channelsOf);
    int AddTask(XMLTask* task);
    XMLTask* FindTask(int32_t id) const;
    bool TaskNameExists(const QByteArray& name) const;
    int DeleteTask(int32_t id);
    XMLTask* GetFirstTask();
    XMLTask* GetNextTask();
    void ClearTasks();
    // Removes the device's channels from every pane of every task; how many were removed.
    int RemoveDevice(int32_t deviceId);
    XMLProject* AddProject(const QByteArray& name);
    XMLProject* GetFirstProject();
    XMLProject* GetNextProject();
    void ClearProjects();

    int32_t IdCreator() const { return m_idCreator; }
    QByteArray LastError() const { return m_lastError; }
    QByteArray Path() const { return m_path; }

private:
    int Read(const class TiXmlElement* root);
    int Fail(const char* error, int code);
    int MissingAttribute(const char* name);

    QByteArray m_path;
    QList<XMLProject*> m_projects;
    int m_projectWalk = 0;
    QList<XMLTask*> m_tasks;
    int m_taskWalk = 0;
    int32_t m_idCreator = 0;
    QByteArray m_lastError; // at most 1023 bytes
    DocumentSaveGuard m_guard;
};
