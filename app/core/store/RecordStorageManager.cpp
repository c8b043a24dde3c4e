#include "RecordStorageManager.h"

#include "CommonHelpers.h"
#include "DataCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

RecordStorageManager* g_instance = nullptr;
const int kFilesPerPass = 10;

// True when path names a file inside folder (after resolving links and "..").
bool IsInside(const QString& path, const QString& folder) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !root.isEmpty() && !file.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

} // namespace

RecordStorageManager* RecordStorageManager::GetInstance() {
    if (!g_instance)
        g_instance = new RecordStorageManager();
    return g_instance;
}

void RecordStorageManager::ReleaseInstance() {
    delete g_instance;
    g_instance = nullptr;
}

RecordStorageManager::RecordStorageManager() {
    m_index.Open();
    m_index.CreateTable(ManualRecordTable);
    m_index.CreateTable(PictureTable);
}

RecordStorageManager::~RecordStorageManager() {
    Stop();
    m_index.Close();
}

bool RecordStorageManager::AddRecord(RecordFileEntry entry) {
    return m_index.Insert(entry);
}

int32_t RecordStorageManager::QueryRecords(RecordQueryInfo query, RecordFileEntry* results, int32_t capacity) {
    // No more entries than the caller has room for, nor than the query asks.
    const int32_t room = std::max(0, std::min(capacity, query.maxResults));
    if (room == 0 || !results)
        return 0;
    query.maxResults = room;
    QList<RecordFileEntry> rows;
    const int selected = m_index.Select(query, &rows);
    if (selected <= 0)
        return selected;
    int32_t count = 0;
    for (const RecordFileEntry& row : qAsConst(rows)) {
        const QString path = RecordIndex::EntryPath(row);
        if (QFile::exists(path)) {
            results[count] = row;
            results[count].typeAboveTen = query.callerHead[0];
            ++count;
        } else {
            m_index.DeleteByPath(path, RecordIndex::KindOfQuery(query));
        }
    }
    return count;
}

void RecordStorageManager::StartCleanup(int32_t which, bool wait) {
    if (which)
        m_requestA = true;
    else
        m_requestB = true;
    // A thread that is just ending may have missed the request: wait for it and start anew.
    if (isRunning() && m_stop)
        WaitForEnd();
    if (!isRunning()) {
        m_stop = false;
        m_shutdown = false;
        SetThreadFunc(&RecordStorageManager::CleanupThread, this);
        start(QThread::InheritPriority);
    }
    if (wait)
        WaitForEnd();
}

void RecordStorageManager::WaitForEnd() {
    CMyThread::wait();
    std::lock_guard<std::mutex> ended(m_endMutex); // pairs with the thread's last hold
}

void RecordStorageManager::Stop() {
    m_shutdown = true;
    m_stop = true;
    WaitForEnd();
}

int RecordStorageManager::CleanupThread(void* context) {
    static_cast<RecordStorageManager*>(context)->CleanupLoop();
    return 0;
}

void RecordStorageManager::CleanupLoop() {
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    const QString folder = storage.HandleRecordPath;
    const QString drive = DriveOfPath(folder);
    qint64 lookedAt = 0; // the last row this cleanup has dealt with
    while (!m_shutdown) {
        if (m_requestB && !CleanupPass(10, drive, folder, &lookedAt))
            m_requestB = false;
        if (m_requestA && !CleanupPass(50, drive, folder, &lookedAt))
            m_requestA = false;
        if (!m_requestA && !m_requestB) {
            // A request made while stopping is either seen here or sees the stop flag.
            m_stop = true;
            if (!m_requestA && !m_requestB)
                break;
            m_stop = false;
        }
    }
    m_index.CloseCurrentThread();
    std::lock_guard<std::mutex> ended(m_endMutex);
}

bool RecordStorageManager::CleanupPass(int selectLimit, const QString& drive, const QString& folder, qint64* lookedAt) {
    // Rows already dealt with are passed over: a recording that cannot be removed (outside the
    // folder, or refused by the file system) keeps its row and no longer holds up those after it.
    QList<RecordFileEntry> rows;
    QList<qint64> ids;
    if (m_index.SelectByDrive(drive, &rows, selectLimit, ManualRecordTable, *lookedAt, &ids) <= 0)
        return false; // every row of the drive has been dealt with
    int removed = 0;
    for (int i = 0; i < rows.size() && removed < kFilesPerPass && !m_shutdown; ++i) {
        *lookedAt = ids[i];
        const QString path = RecordIndex::EntryPath(rows[i]);
        if (!QFile::exists(path)) {
            m_index.DeleteByPath(path, ManualRecordTable);
            ++removed;
        } else if (IsInside(path, folder) && QFile::remove(path)) {
            m_index.DeleteByPath(path, ManualRecordTable);
            ++removed;
        }
    }
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    const int minimum = storage.MiniLimitSpace == 0 ? 1 : storage.MiniLimitSpace;
    return CheckFreeDiskSpace(folder, minimum) != 0;
}
