/*
 * Checks how RecordStorageManager indexes recordings and pictures, finds them by time and deletes
 * old recordings to make room. Add writes a real file and then indexes it, because a search drops
 * rows whose file is gone; Query searches and guards the end of the caller's array. The recording
 * folder and the minimum free space come from the DataCenter settings, so tests change them there
 * before they call StartCleanup. They then compare the files left on disk with the rows left in
 * the index.
 */
#include "AppPaths.h"
#include "DataCenter.h"
#include "RecordStorageManager.h"

#include "FixtureFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// An installation with a user whose manual recordings go to <root>/rec/ManualRecord.
class RecordStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir dir(root.path());
        for (const char* sub : {"bin", "User", "rec/ManualRecord", "rec/Picture", "rec/Other"})
            dir.mkpath(QLatin1String(sub));
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
        // The recording folder is set before the manager is first obtained, so the manager does
        // not see another one.
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.HandleRecordPath = Manual(); });
        manager = RecordStorageManager::GetInstance();
    }
    void TearDown() override {
        // Released in the reverse order of SetUp: the manager takes its settings from DataCenter
        // and so goes first.
        RecordStorageManager::ReleaseInstance();
        DataCenter::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }
    QString Manual() const { return root.filePath(QStringLiteral("rec/ManualRecord")); }
    // Writes a file and indexes it.
    QString Add(const QString& path, int device, int channel, int type, int start, int end, bool picture = false) {
        WriteAll(path, "data");
        RecordFileEntry e;
        // Zeroing gives the unset fields a known value and also ends localPath, since strncpy
        // below copies at most one byte less than the array holds.
        std::memset(&e, 0, sizeof e);
        e.deviceId = device;
        e.channel = uint8_t(channel);
        e.recordType = uint8_t(type);
        e.typeAboveTen = picture ? 1 : 0;
        e.startTime = start;
        e.endTime = end;
        std::strncpy(e.localPath, path.toUtf8().constData(), sizeof e.localPath - 1);
        std::strcpy(e.localAddress, "192.168.1.10");
        // The result is kept aside because Add returns the path, which lets callers pass it
        // straight on.
        lastAdded = manager->AddRecord(e);
        return path;
    }
    int Query(int device, int channel, int type, int start, int end, bool picture, std::vector<RecordFileEntry>* out,
              int maxResults = 50, int capacity = 50) {
        RecordQueryInfo q;
        std::memset(&q, 0, sizeof q);
        // Marks a search for pictures, as typeAboveTen does for an entry in Add.
        q.callerHead[0] = picture ? 1 : 0;
        q.deviceId = device;
        q.channel = channel;
        q.recordType = type;
        q.startTime = start;
        q.endTime = end;
        q.maxResults = maxResults;
        // One entry more than the caller's room, marked, to see that nothing is written past it.
        RecordFileEntry marked;
        std::memset(&marked, 0, sizeof marked);
        marked.deviceId = kUntouched;
        // A negative capacity counts as no room: -4 gives one entry, the marked one at index 0.
        // The real capacity still goes to QueryRecords.
        out->assign(size_t(std::max(capacity, 0) + 1), marked);
        return manager->QueryRecords(q, out->data(), capacity);
    }

    // No test indexes a device with this id, so finding it proves that the entry was not written.
    static constexpr int kUntouched = 777;
    QTemporaryDir root;
    RecordStorageManager* manager = nullptr;
    bool lastAdded = false;
};

} // namespace

TEST_F(RecordStorageTest, AddAndSearchByTableAndOverlap) {
    // The quotes in the name have to survive both the insert and the search; the path is compared
    // below.
    const QString quoted = Add(Manual() + QStringLiteral("/it's 'quoted'.h264"), 3, 1, 4, 1000, 2000);
    EXPECT_TRUE(lastAdded);
    Add(Manual() + QStringLiteral("/later.h264"), 3, 1, 4, 5000, 6000);
    EXPECT_TRUE(lastAdded);
    Add(root.filePath(QStringLiteral("rec/Picture/a.jpg")), 3, 1, 4, 1500, 1500, true);
    EXPECT_TRUE(lastAdded);
    Add(root.filePath(QStringLiteral("rec/Other/t.h264")), 3, 1, 1, 1000, 2000);
    EXPECT_FALSE(lastAdded); // the client never creates TimeRecord
    std::vector<RecordFileEntry> out;
    // A file matches when it begins no later than the window ends and ends no earlier than the
    // window begins. The file from 1000 to 2000 is therefore found by 1200 to 1300 and also by
    // 2000 to 2500, where only one second is shared.
    const struct {
        const char* what;
        int type, start, end;
        bool picture;
        int found;
    } cases[] = {
        {"begins before the window, ends inside", 4, 1500, 3000, false, 1},
        {"window inside the file", 4, 1200, 1300, false, 1},
        {"touching the end", 4, 2000, 2500, false, 1},
        {"both", 4, 0, 10000, false, 2},
        {"after both", 4, 7000, 8000, false, 0},
        {"pictures whatever the type", 4, 0, 10000, true, 1},
        {"other types read TimeRecord, which does not exist", 1, 0, 10000, false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Query(3, 1, c.type, c.start, c.end, c.picture, &out), c.found) << c.what;
    ASSERT_EQ(Query(3, 1, 4, 0, 10000, false, &out), 2);
    EXPECT_EQ(RecordIndex::EntryPath(out[0]), quoted);
    // Add left this field at 0, so the 1 was set on the way through the index.
    EXPECT_EQ(out[0].localFlag, 1);
    EXPECT_EQ(out[0].startTime, 1000);
    EXPECT_EQ(Query(4, 1, 4, 0, 10000, false, &out), 0);
}

TEST_F(RecordStorageTest, MissingFilesAreDroppedFromTheIndex) {
    // Add has indexed the file by the time it is removed. The first search finds the file missing;
    // putting it back then shows whether the row was deleted or merely passed over.
    QFile::remove(Add(Manual() + QStringLiteral("/gone.h264"), 3, 1, 4, 1000, 2000));
    std::vector<RecordFileEntry> out;
    EXPECT_EQ(Query(3, 1, 4, 0, 10000, false, &out), 0);
    WriteAll(Manual() + QStringLiteral("/gone.h264"), "back");
    EXPECT_EQ(Query(3, 1, 4, 0, 10000, false, &out), 0); // its row was deleted
}

TEST_F(RecordStorageTest, QueryWritesNoMoreThanTheCallersRoom) {
    for (int i = 0; i < 5; ++i)
        Add(Manual() + QStringLiteral("/r%1.h264").arg(i), 3, 1, 4, 1000, 2000);
    // Five rows match, and the smallest of that, maxResults and capacity decides: 50 and 3 give 3,
    // 2 and 10 give 2, and a capacity of 0 or -4 gives 0.
    const struct {
        int maxResults, capacity, expected;
    } cases[] = {{50, 3, 3}, {2, 10, 2}, {50, 5, 5}, {50, 0, 0}, {50, -4, 0}};
    for (const auto& c : cases) {
        std::vector<RecordFileEntry> out;
        EXPECT_EQ(Query(3, 1, 4, 0, 10000, false, &out, c.maxResults, c.capacity), c.expected) << c.capacity;
        for (int i = 0; i < c.expected; ++i)
            EXPECT_EQ(out[size_t(i)].deviceId, 3) << i;
        EXPECT_EQ(out[size_t(std::max(c.capacity, 0))].deviceId, kUntouched) << c.capacity;
    }
}

// Recordings of an earlier recording folder cannot be removed; rows of files that are gone are
// dropped. Neither holds up the recordings indexed after them.
TEST_F(RecordStorageTest, CleanupGoesOnPastRowsItCannotRemove) {
    // These 12 rows have the earliest times and cannot be removed. One pass takes ten recordings,
    // so a cleanup that looked only at the ten oldest rows would stop here and not reach the
    // manual ones. The missing files come next in age.
    QStringList earlier;
    for (int i = 0; i < 12; ++i)
        earlier << Add(root.filePath(QStringLiteral("rec/Other/old%1.h264").arg(i)), 5, 0, 4, 10 + i, 20 + i);
    for (int i = 0; i < 3; ++i)
        QFile::remove(Add(Manual() + QStringLiteral("/gone%1.h264").arg(i), 6, 0, 4, 30 + i, 40 + i));
    const struct {
        const char* name;
        // 0x7fffffff MiB is about 2 PiB.
        int minimumMiB; // 1: the drive has room at once; huge: it never has
    } cases[] = {{"room at once", 1}, {"never room", 0x7fffffff}};
    for (const auto& c : cases) {
        QStringList manual;
        // The minimum is part of the name, so the two rounds use different files.
        for (int i = 0; i < 5; ++i)
            manual << Add(Manual() + QStringLiteral("/%1%2.h264").arg(c.minimumMiB).arg(i), 3, 1, 4, 1000, 1100);
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.MiniLimitSpace = c.minimumMiB; });
        manager->StartCleanup(1, true);
        // Five recordings are fewer than one pass takes, so they go in both cases, with or without
        // enough room. The checks follow directly and rely on StartCleanup returning when the work
        // is done.
        for (const QString& path : manual)
            EXPECT_FALSE(QFile::exists(path)) << c.name << " " << path.toStdString();
        for (const QString& path : earlier)
            EXPECT_TRUE(QFile::exists(path)) << c.name << " " << path.toStdString();
        std::vector<RecordFileEntry> out;
        EXPECT_EQ(Query(5, 0, 4, 0, 10000, false, &out), 12) << c.name; // their rows stay
        EXPECT_EQ(Query(6, 0, 4, 0, 10000, false, &out), 0) << c.name;
    }
}

TEST_F(RecordStorageTest, CleanupRemovesOldestManualRecordingsOnly) {
    // A row pointing outside the manual folder (an edited index) is never deleted.
    const QString outside = Add(root.filePath(QStringLiteral("rec/Other/keep.h264")), 3, 1, 4, 1, 2);
    QStringList manual;
    // The start times rise with i, so the index in the list is also the order of age. The quote in
    // the names tests the path when rows are deleted.
    for (int i = 0; i < 15; ++i)
        manual << Add(Manual() + QStringLiteral("/rec'%1.h264").arg(i), 3, 1, 4, 1000 + i, 1100 + i);
    const QString picture = Add(root.filePath(QStringLiteral("rec/Picture/p.jpg")), 3, 1, 4, 1, 1, true);

    // Enough space already: one pass removes the ten oldest and ends.
    manager->StartCleanup(1, true);
    // The outside row does not count as one of the ten: files 0 to 9 go and 10 to 14 stay.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(QFile::exists(manual[i]), i >= 10) << i; // the outside row is passed over
    EXPECT_TRUE(QFile::exists(picture));
    EXPECT_TRUE(QFile::exists(outside));

    // Space never enough: everything removable goes, and the cleanup ends without spinning on the rest.
    DataCenter::GetInstance()->EditSystemSettings(
        [&](SystemSettings& settings) { settings.Storage.MiniLimitSpace = 0x7fffffff; });
    // The remaining five go, and then only rows that may not be removed are left. The cleanup has
    // to end there although the space is still short.
    manager->StartCleanup(1, true);
    for (const QString& path : manual)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(picture));
    std::vector<RecordFileEntry> out;
    // The picture keeps its row as well as its file.
    EXPECT_EQ(Query(3, 1, 4, 0, 10000, true, &out), 1);
}

TEST_F(RecordStorageTest, CleanupWithNothingIndexedEndsAtOnce) {
    // Nothing was added, so both ways of starting meet an index without recordings. After Stop the
    // thread must have ended, even if the second start was still under way.
    manager->StartCleanup(0, true);
    manager->StartCleanup(1, false);
    manager->Stop();
    EXPECT_FALSE(manager->isRunning());
}
