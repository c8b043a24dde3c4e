#pragma once

#include "DeviceAdapterTypes.h"
#include "SqliteConnections.h"

#include <QList>
#include <QString>

// Tables of the local recording index.
enum RecordTableKind { ManualRecordTable = 0, TimeRecordTable = 1, PictureTable = 2 };

// The statements on ../User/StoryageInfo.db ("StoryageInfo"); each thread uses its own connection.
class RecordIndex {
public:
    RecordIndex();

    bool Open();
    void Close();
    void CreateTable(RecordTableKind kind);
    bool Insert(const RecordFileEntry& entry);
    // Rows whose [start, end] overlaps the query's window, in insertion order; -1 on failure.
    int Select(const RecordQueryInfo& query, QList<RecordFileEntry>* out);
    // Rows of a drive in insertion order, only those after the row afterId; their row ids are
    // appended to ids when given. -1 on failure.
    int SelectByDrive(const QString& drive, QList<RecordFileEntry>* out, int limit, RecordTableKind kind,
                      qint64 afterId = 0, QList<qint64>* ids = nullptr);
    void DeleteByPath(const QString& path, RecordTableKind kind);
    void CloseCurrentThread() { m_db.CloseCurrentThread(); }

    static const char* TableName(RecordTableKind kind);
    static RecordTableKind KindOfEntry(const RecordFileEntry& entry);
    static RecordTableKind KindOfQuery(const RecordQueryInfo& query);
    // The local path an index entry carries (bytes 20 to 275).
    static QString EntryPath(const RecordFileEntry& entry);

private:
    int ReadRows(QSqlQuery* query, QList<RecordFileEntry>* out, QList<qint64>* ids = nullptr);

    SqliteConnections m_db;
};
