#pragma once

#include "AlarmLogQuery.h"
#include "CMyThread.h"
#include "NoticeRecord.h"
#include "OperationLogEntry.h"
#include "OperationLogQuery.h"
#include "SqliteConnections.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

// The alarm and operation logs of every user in ../User/ProcessInfo.db: per user the tables
// "<user>alarm" and "<user>operater". Values go into statements as bound parameters; a table is
// named only after a user name of letters and digits. Each thread uses its own connection to the
// file. A purge thread deletes entries older than the retention days once a day.
class LogDatabase {
public:
    LogDatabase();
    ~LogDatabase();

    // Opens ../User/ProcessInfo.db beside the program folder and starts the purge thread (also when
    // the open fails). True when the file opened and reads as a database.
    bool Open();
    void CreateTables();
    bool InsertAlarm(NoticeRecord record);
    bool DeleteAlarmsOfDevice(int32_t deviceId);
    // Rows written, or -1. Another user's log is searched only for the system manager.
    int32_t QueryAlarms(const AlarmLogQuery& query);
    bool InsertOperation(OperationLogEntry entry);
    int32_t QueryOperations(const OperationLogQuery& query);
    void DropTables(const QString& userName);
    void Start();
    void Stop();
    void Close();

    // The retention days the purge thread uses; the settings hand them over whenever they change.
    void SetKeepDays(int alarmDays, int systemDays);
    // Deletes the signed-in user's entries at or before now minus the retention days.
    void Purge(const QDateTime& now, int alarmDays, int systemDays);
    QString FileName() const;

    static bool IsValidTableUser(const QString& userName);
    static QString TimeText(int64_t seconds);

private:
    static int PurgeThread(void* context);
    void PurgeLoop();
    // The table for a user ("" the signed-in one) and suffix, or empty when it may not be used.
    QString TableFor(const QString& userName, const char* suffix) const;

    CMyThread m_purgeThread;
    std::atomic<bool> m_purgeStop{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    uint32_t m_lastPurge = 0;
    std::atomic<int> m_alarmKeepDays{10};
    std::atomic<int> m_systemKeepDays{10};

    SqliteConnections m_db;
};
