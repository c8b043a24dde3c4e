/*
 * Keeps a week's periods in insertion order and hands them out by index or through one built-in
 * cursor. GetFirstPeriod rewinds that cursor and GetNextPeriod moves it on until it returns null,
 * so two walks over the same week cannot be interleaved.
 */
#include "CXmlBackupWeek.h"

CXmlBackupWeek::~CXmlBackupWeek() {
    ClearPeriods();
}

CXmlBackupPeriod* CXmlBackupWeek::AddPeriod(int32_t index, int32_t status, int32_t start, int32_t end) {
    auto* period = new CXmlBackupPeriod();
    period->index = index;
    period->Status = status;
    period->StartTime = start;
    period->EndTime = end;
    m_periods.append(period);
    return period;
}

CXmlBackupPeriod* CXmlBackupWeek::FindPeriod(int32_t index) const {
    for (CXmlBackupPeriod* period : m_periods) {
        if (period->index == index)
            return period;
    }
    return nullptr;
}

CXmlBackupPeriod* CXmlBackupWeek::GetFirstPeriod() {
    m_walk = 0;
    return GetNextPeriod();
}

CXmlBackupPeriod* CXmlBackupWeek::GetNextPeriod() {
    return m_walk < m_periods.size() ? m_periods[m_walk++] : nullptr;
}

void CXmlBackupWeek::ClearPeriods() {
    qDeleteAll(m_periods);
    m_periods.clear();
    m_walk = 0;
}
