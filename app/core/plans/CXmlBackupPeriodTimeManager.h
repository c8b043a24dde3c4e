/*
 * Keeps the weeks in the order they were added or read and owns them through raw pointers, which
 * is why copying is deleted. Pointers from AddWeek and FindWeek stay valid until ClearWeeks, the
 * next load that gets a path, or destruction.
 */
#pragma once

#include "CXmlBackupWeek.h"
#include "DocumentSaveGuard.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

// The recording plan's weekly periods, backupPeriod.xml.
class CXmlBackupPeriodTimeManager {
public:
    CXmlBackupPeriodTimeManager() = default;
    virtual ~CXmlBackupPeriodTimeManager();
    CXmlBackupPeriodTimeManager(const CXmlBackupPeriodTimeManager&) = delete;
    CXmlBackupPeriodTimeManager& operator=(const CXmlBackupPeriodTimeManager&) = delete;

    int LoadFile(const char* path);
    int SaveFile();
    void ClearWeeks();
    CXmlBackupWeek* AddWeek(int32_t weekNo);
    CXmlBackupWeek* FindWeek(int32_t weekNo) const;
    int WeekCount() const { return m_weeks.size(); }
    QByteArray Path() const { return m_path; }

private:
    QByteArray m_path;
    QList<CXmlBackupWeek*> m_weeks;
    DocumentSaveGuard m_guard;
};
