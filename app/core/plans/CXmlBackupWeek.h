/*
 * Owns its periods and shares one cursor among its callers; the pointers it returns end with
 * ClearPeriods or the week itself.
 */
#pragma once

#include "CXmlBackupPeriod.h"

#include <QList>

#include <cstdint>

// The recording periods of one weekday.
class CXmlBackupWeek {
public:
    explicit CXmlBackupWeek(int32_t weekNo) : WeekNo(weekNo) {}
    virtual ~CXmlBackupWeek();
    CXmlBackupWeek(const CXmlBackupWeek&) = delete;
    CXmlBackupWeek& operator=(const CXmlBackupWeek&) = delete;

    CXmlBackupPeriod* AddPeriod(int32_t index, int32_t status, int32_t start, int32_t end);
    CXmlBackupPeriod* FindPeriod(int32_t index) const;
    CXmlBackupPeriod* GetFirstPeriod();
    CXmlBackupPeriod* GetNextPeriod();
    void ClearPeriods();

    int32_t WeekNo;

private:
    QList<CXmlBackupPeriod*> m_periods;
    // Position of the period GetNextPeriod returns next; equal to the list size once the walk is
    // over.
    int m_walk = 0;
};
