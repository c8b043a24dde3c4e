/*
 * Reads the Week and Period elements under BackupManager and Weeks into CXmlBackupWeek objects
 * held in m_weeks, and writes them back in the same shape. LoadFile sets the path that SaveFile
 * writes to, so a load, even one that failed, has to come before a save. Both use m_guard: it is
 * told how a load ended and is asked before a write.
 */
#include "CXmlBackupPeriodTimeManager.h"

#include "XmlAttributes.h"

#include <tinyxml.h>

using namespace XmlAttributes;

CXmlBackupPeriodTimeManager::~CXmlBackupPeriodTimeManager() {
    ClearWeeks();
}

int CXmlBackupPeriodTimeManager::LoadFile(const char* path) {
    if (!path || !*path)
        return -101;
    // The old weeks go before the file is read, so a failed load leaves an empty plan that already
    // has the new path. A null or empty path returns earlier and changes nothing.
    ClearWeeks();
    m_path = path;
    TiXmlDocument doc;
    if (!XmlAttributes::LoadDocument(&doc, path)) {
        m_guard.NoteLoad(m_path, -102);
        return -102;
    }
    const TiXmlElement* root = doc.FirstChildElement("BackupManager");
    const TiXmlElement* weeks = root ? root->FirstChildElement("Weeks") : nullptr;
    for (const TiXmlElement* w = weeks ? weeks->FirstChildElement("Week") : nullptr; w;
         w = w->NextSiblingElement("Week")) {
        CXmlBackupWeek* week = AddWeek(IntOr0(w, "WeekNo"));
        // Restarts at 0 for each week and follows document order: three Period elements get 0, 1
        // and 2.
        int index = 0;
        for (const TiXmlElement* p = w->FirstChildElement("Period"); p; p = p->NextSiblingElement("Period"))
            week->AddPeriod(index++, IntOr0(p, "Status"), IntOr0(p, "StartTime"), IntOr0(p, "EndTime"));
    }
    const int result = root ? 0 : -201;
    m_guard.NoteLoad(m_path, result);
    return result;
}

int CXmlBackupPeriodTimeManager::SaveFile() {
    if (m_path.isEmpty())
        return -101;
    if (!m_guard.BeforeSave(m_path, !m_weeks.isEmpty()))
        return -102;
    auto* root = new TiXmlElement("BackupManager");
    if (!m_weeks.isEmpty()) {
        auto* weeks = new TiXmlElement("Weeks");
        for (CXmlBackupWeek* week : qAsConst(m_weeks)) {
            auto* w = new TiXmlElement("Week");
            SetInt(w, "WeekNo", week->WeekNo);
            // This walk uses the week's own cursor, so saving ends any walk a caller has under way
            // on that week.
            for (CXmlBackupPeriod* period = week->GetFirstPeriod(); period; period = week->GetNextPeriod()) {
                auto* p = new TiXmlElement("Period");
                SetInt(p, "Status", period->Status);
                SetInt(p, "StartTime", period->StartTime);
                SetInt(p, "EndTime", period->EndTime);
                w->LinkEndChild(p);
            }
            weeks->LinkEndChild(w);
        }
        root->LinkEndChild(weeks);
    }
    return SaveWithDeclaration(root, m_path) ? 0 : -102;
}

void CXmlBackupPeriodTimeManager::ClearWeeks() {
    qDeleteAll(m_weeks);
    m_weeks.clear();
}

CXmlBackupWeek* CXmlBackupPeriodTimeManager::AddWeek(int32_t weekNo) {
    auto* week = new CXmlBackupWeek(weekNo);
    m_weeks.append(week);
    return week;
}

// AddWeek does not look for duplicates; with two weeks of the same number, the one added first is
// found.
CXmlBackupWeek* CXmlBackupPeriodTimeManager::FindWeek(int32_t weekNo) const {
    for (CXmlBackupWeek* week : m_weeks) {
        if (week->WeekNo == weekNo)
            return week;
    }
    return nullptr;
}
