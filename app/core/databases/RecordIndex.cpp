/*
 * Keeps an index of recorded files and pictures in a database with one table per kind. Insert and
 * Select choose the table from the entry or query, while the drive search, deletion and table
 * creation are told which one to use. Both searches request the columns in kColumns and turn rows
 * into entries through ReadRows. Values are bound as parameters; only the fixed table and column
 * names are put into the SQL text, since names cannot be bound.
 */
#include "RecordIndex.h"

#include "AppPaths.h"
#include "CommonHelpers.h"

#include <cstring>

namespace {
// NOT NULL text columns take an empty text, never a null one.
QString Text(const QString& s) {
    // A null QString would be bound as SQL NULL, which the NOT NULL columns refuse.
    return s.isNull() ? QStringLiteral("") : s;
}

// The row id first, then the columns an entry is made of.
const char kColumns[] = "id, devID, channelNo, startTime, endTime, recordType, filesize, filePath";
} // namespace

RecordIndex::RecordIndex() : m_db(QStringLiteral("StoryageInfo")) {}

const char* RecordIndex::TableName(RecordTableKind kind) {
    static const char* const names[] = {"ManualRecord", "TimeRecord", "Picture"};
    // The enumerator's value is the position in the array, so the two orders must match.
    return names[kind];
}

RecordTableKind RecordIndex::KindOfEntry(const RecordFileEntry& entry) {
    // Pictures are recognised first, whatever recordType holds. KindOfQuery must pick the same
    // table for a matching search, or stored entries would not be found.
    if (entry.typeAboveTen)
        return PictureTable;
    return entry.recordType == 4 ? ManualRecordTable : TimeRecordTable;
}

RecordTableKind RecordIndex::KindOfQuery(const RecordQueryInfo& query) {
    if (query.callerHead[0])
        return PictureTable;
    return query.recordType == 4 ? ManualRecordTable : TimeRecordTable;
}

QString RecordIndex::EntryPath(const RecordFileEntry& entry) {
    // The fixed-size field may be filled to its last byte without a terminator, so the length is
    // limited to the array.
    return QString::fromUtf8(entry.localPath, int(strnlen(entry.localPath, sizeof entry.localPath)));
}

bool RecordIndex::Open() {
    const QString folder = AppPaths::GlobalUserFolder();
    // Without a user folder the file name is set to an empty string instead of a path at the root.
    m_db.SetFileName(folder.isEmpty() ? QString() : folder + QStringLiteral("/StoryageInfo.db"));
    return m_db.Get().isOpen();
}

void RecordIndex::Close() {
    m_db.CloseAll();
}

void RecordIndex::CreateTable(RecordTableKind kind) {
    // AUTOINCREMENT ensures that ids of deleted rows are not given out again, so ids keep growing
    // in insertion order, which the paging in SelectByDrive relies on.
    m_db.Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY AUTOINCREMENT,devID INTEGER NOT NULL, ip "
                             "VARCHAR(256) NOT NULL,channelNo INTEGER NOT NULL, startTime INTEGER NOT NULL, endTime "
                             "INTEGER NOT NULL, recordType INTEGER NOT NULL, filesize INTEGER NOT NULL, fileDriver "
                             "VARCHAR(256) NOT NULL,filePath VARCHAR(256) NOT NULL)")
                  .arg(QLatin1String(TableName(kind))),
              {});
}

bool RecordIndex::Insert(const RecordFileEntry& entry) {
    const QString path = EntryPath(entry);
    const QString address =
        QString::fromUtf8(entry.localAddress, int(strnlen(entry.localAddress, sizeof entry.localAddress)));
    // The values are bound by position and must follow the column list. The drive is derived from
    // the path and stored in its own column so that SelectByDrive can compare it directly.
    return m_db.Exec(QStringLiteral("INSERT INTO %1 (devID,ip,channelNo,startTime,endTime,recordType,fileSize,"
                                    "fileDriver,filePath)VALUES(?,?,?,?,?,?,?,?,?)")
                         .arg(QLatin1String(TableName(KindOfEntry(entry)))),
                     {entry.deviceId, Text(address), uint(entry.channel), entry.startTime, entry.endTime,
                      uint(entry.recordType), entry.fileSize, Text(DriveOfPath(path)), Text(path)});
}

int RecordIndex::ReadRows(QSqlQuery* query, QList<RecordFileEntry>* out, QList<qint64>* ids) {
    int rows = 0;
    while (query->next()) {
        RecordFileEntry e;
        // Fields that no column supplies, such as the local address, must read as zero.
        std::memset(&e, 0, sizeof e);
        // ids grows in step with out, so if both start empty, the same position in each belongs to
        // the same row.
        if (ids)
            ids->append(query->value(0).toLongLong());
        // The positions follow kColumns, with the row id at 0; reordering that list means changing
        // these numbers too.
        e.deviceId = query->value(1).toInt();
        e.localFlag = 1;
        e.channel = uint8_t(query->value(2).toUInt());
        e.startTime = query->value(3).toInt();
        e.endTime = query->value(4).toInt();
        e.recordType = uint8_t(query->value(5).toUInt());
        e.fileSize = query->value(6).toInt();
        CopyTextField(e.localPath, sizeof e.localPath, query->value(7).toString());
        out->append(e);
        ++rows;
    }
    return rows;
}

int RecordIndex::Select(const RecordQueryInfo& q, QList<RecordFileEntry>* out) {
    QSqlQuery query;
    // The entry matches when its time span overlaps the one asked for, ends included, which is why
    // endTime is bound before startTime. For 100 to 200, a file from 50 to 100 is found and one
    // from 201 to 250 is not.
    if (!m_db.Select(&query,
                     QStringLiteral("SELECT %1 from %2 where devID = ? and channelNo = ? and recordType=? and "
                                    "startTime<=? and endTime>= ? order by id limit ?")
                         .arg(QLatin1String(kColumns), QLatin1String(TableName(KindOfQuery(q)))),
                     {q.deviceId, q.channel, q.recordType, q.endTime, q.startTime, q.maxResults}))
        return -1;
    return ReadRows(&query, out);
}

int RecordIndex::SelectByDrive(const QString& drive, QList<RecordFileEntry>* out, int limit, RecordTableKind kind,
                               qint64 afterId, QList<qint64>* ids) {
    QSqlQuery query;
    // Reads in pages: pass 0 first, then the last id received. With rows 3, 7 and 9 and a limit of
    // 2, the first call gives 3 and 7, and the call after 7 gives 9.
    if (!m_db.Select(&query,
                     QStringLiteral("SELECT %1 from %2 where fileDriver = ? and id > ? order by id limit ?")
                         .arg(QLatin1String(kColumns), QLatin1String(TableName(kind))),
                     {Text(drive), afterId, limit}))
        return -1;
    return ReadRows(&query, out, ids);
}

void RecordIndex::DeleteByPath(const QString& path, RecordTableKind kind) {
    // Every row with exactly this path text is deleted from the one table, so the path must be
    // spelled as it was when inserted.
    m_db.Exec(QStringLiteral("DELETE from %1 where filePath=?").arg(QLatin1String(TableName(kind))), {path});
}
