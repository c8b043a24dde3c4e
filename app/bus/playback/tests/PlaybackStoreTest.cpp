// The playback record store: search conditions and results by query id, file and time entries by
// session id, and the copies and setters other threads use.
#include "PlaybackStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The memset leaves the fields not set below at zero. A record lasts 60, so Record(7, 1, 10) ends
// at 70, just where Record(7, 1, 70) begins.
RecordFileEntry Record(int deviceId, int channel, int start) {
    RecordFileEntry r;
    std::memset(&r, 0, sizeof r);
    r.deviceId = deviceId;
    r.channel = uint8_t(channel);
    r.startTime = start;
    r.endTime = start + 60;
    std::strcpy(r.fileName, "ch01_0001.dav");
    r.fileSize = 4096;
    return r;
}

// A result owning a new array of the records, as the playback module stores one.
RQ_Record_Result_Info Result(const std::vector<RecordFileEntry>& records, int added) {
    RQ_Record_Result_Info info;
    info.nCount = int(records.size());
    info.nNewCount = added;
    // An empty list allocates nothing and leaves pRecords at its null default, the form in which a
    // search without hits is stored.
    if (!records.empty()) {
        info.pRecords = new RecordFileEntry[records.size()];
        std::memcpy(info.pRecords, records.data(), sizeof(RecordFileEntry) * records.size());
    }
    return info;
}

// A const object without an initializer compiles only if its type initializes its own members, so
// the three declarations check that as well as the values.
TEST(PlaybackStoreTest, DefaultsOfTheRecords) {
    const Series_Play_Info_t s;
    EXPECT_EQ(s.nSource, 0);
    EXPECT_EQ(s.nPlayId, 0u);
    EXPECT_EQ(s.nDevId, 0);
    EXPECT_EQ(s.nChannel, 0);
    EXPECT_EQ(s.nWndNo, -1);
    EXPECT_EQ(s.nReserved1, -1);
    EXPECT_EQ(s.pPlayWnd, nullptr);
    EXPECT_EQ(s.hPlayWnd, WId(0));
    EXPECT_EQ(s.nFileIndex, 0);
    EXPECT_EQ(s.nReserved2, 0);
    EXPECT_TRUE(s.vecFiles.empty());
    EXPECT_FALSE(s.bForView);
    EXPECT_FALSE(s.bPic);
    static_assert(sizeof(WId) == 8, "native window handles are 64-bit");

    const TimePlaybackEntry t;
    EXPECT_EQ(t.nPlayId, 0);
    EXPECT_EQ(t.tStart, 0);
    EXPECT_EQ(t.tEnd, 0);
    EXPECT_EQ(t.nWndNo, -1);
    EXPECT_EQ(t.pPlayWnd, nullptr);
    EXPECT_EQ(t.hPlayWnd, WId(0));

    const RQ_Record_Result_Info r;
    EXPECT_EQ(r.nCount, 0);
    EXPECT_EQ(r.nNewCount, 0);
    EXPECT_EQ(r.pRecords, nullptr);
}

// An unknown id gives -1 from the getter and the setter, while removal gives 0 whether or not the
// id was there. RemoveRecordResult and the two playback removals differ: they report an unknown id
// with -1.
TEST(PlaybackStoreTest, RecordQueries) {
    PlaybackStore store;
    RecordQueryInfo condition{};
    condition.deviceId = 7;
    condition.startTime = 100;
    condition.endTime = 200;
    RecordQueryInfo out{};
    EXPECT_EQ(store.GetRecordQuery(1, &out), -1);
    EXPECT_EQ(store.SetRecordQueryStart(1, 150), -1);
    EXPECT_EQ(store.AddRecordQuery(1, condition), 0);
    // Only the start moves, from 100 to 150; the end read back below must still be 200.
    EXPECT_EQ(store.SetRecordQueryStart(1, 150), 0);
    ASSERT_EQ(store.GetRecordQuery(1, &out), 0);
    EXPECT_EQ(out.deviceId, 7);
    EXPECT_EQ(out.startTime, 150);
    EXPECT_EQ(out.endTime, 200);
    condition.deviceId = 8;
    EXPECT_EQ(store.AddRecordQuery(1, condition), 0); // replaces
    ASSERT_EQ(store.GetRecordQuery(1, &out), 0);
    EXPECT_EQ(out.deviceId, 8);
    EXPECT_EQ(store.RemoveRecordQuery(1), 0);
    EXPECT_EQ(store.GetRecordQuery(1, &out), -1);
    EXPECT_EQ(store.RemoveRecordQuery(99), 0); // unknown: still 0
}

// A stored result without records is not the same as no result: the first is found with count 0
// and a null array, the second gives -1.
TEST(PlaybackStoreTest, RecordResults) {
    PlaybackStore store;
    RQ_Record_Result_Info out;
    EXPECT_EQ(store.GetRecordResult(3, &out), -1);
    EXPECT_EQ(store.RemoveRecordResult(3), -1);

    // A search that ended without records.
    EXPECT_EQ(store.SetRecordResult(3, RQ_Record_Result_Info()), 0);
    // The nines make sure that the zeros checked below were written by the store and were not left
    // over from the default.
    out.nCount = out.nNewCount = 9;
    ASSERT_EQ(store.GetRecordResult(3, &out), 0);
    EXPECT_EQ(out.nCount, 0);
    EXPECT_EQ(out.nNewCount, 0);
    EXPECT_EQ(out.pRecords, nullptr);
    EXPECT_EQ(store.RemoveRecordResult(3), 0);
    EXPECT_EQ(store.RemoveRecordResult(3), -1);

    // The copy shares the store's array.
    const RQ_Record_Result_Info stored = Result({Record(7, 1, 10), Record(7, 1, 70)}, 2);
    store.SetRecordResult(4, stored);
    ASSERT_EQ(store.GetRecordResult(4, &out), 0);
    EXPECT_EQ(out.nCount, 2);
    EXPECT_EQ(out.nNewCount, 2);
    // Equal addresses show that only the pointer was copied, so a caller must not delete the array
    // it gets here.
    EXPECT_EQ(out.pRecords, stored.pRecords);
    EXPECT_EQ(out.pRecords[1].startTime, 70);
}

// A result belongs to the device and channel of its record 0, whatever records follow. Several
// results may match, and then the lowest id is taken, not the one stored first.
TEST(PlaybackStoreTest, FindsResultsByTheirFirstRecord) {
    PlaybackStore store;
    store.SetRecordResult(9, Result({Record(7, 2, 10)}, 1));
    store.SetRecordResult(5, Result({}, 0));                                   // count 0: skipped
    store.SetRecordResult(6, Result({Record(8, 2, 10), Record(7, 2, 20)}, 2)); // only the first record counts
    store.SetRecordResult(12, Result({Record(7, 2, 30)}, 1));

    RQ_Record_Result_Info out;
    EXPECT_TRUE(store.HasRecordResultFor(7, 2));
    ASSERT_TRUE(store.FindRecordResultFor(7, 2, &out));
    // Ids 9 and 12 both match device 7, channel 2; the start time tells them apart, 10 for id 9
    // and 30 for id 12.
    EXPECT_EQ(out.pRecords[0].startTime, 10); // the lowest id of the matching ones (9)
    EXPECT_TRUE(store.FindRecordResultFor(8, 2, &out));
    EXPECT_EQ(out.nCount, 2);
    // The copy of the same result's records stays whole when the store drops the result.
    std::vector<RecordFileEntry> copied;
    ASSERT_TRUE(store.CopyRecordsFor(8, 2, &copied));
    ASSERT_EQ(copied.size(), size_t(out.nCount));
    // From here on only the copied vector is read. The pointer in out still has the dropped
    // result's array address until the loop below resets it.
    EXPECT_EQ(store.RemoveRecordResult(6), 0);
    EXPECT_EQ(copied[0].deviceId, 8);
    EXPECT_EQ(copied[1].startTime, 20);

    // The first pair misses by channel alone and the second by device alone. The pair of zeros
    // must not match the empty result stored under id 5.
    const struct {
        int deviceId;
        int channel;
    } misses[] = {{7, 3}, {9, 2}, {0, 0}};
    for (const auto& m : misses) {
        out = RQ_Record_Result_Info();
        EXPECT_FALSE(store.HasRecordResultFor(m.deviceId, m.channel));
        EXPECT_FALSE(store.FindRecordResultFor(m.deviceId, m.channel, &out));
        // The vector starts with one record, so finding it empty afterwards proves that a miss
        // clears it.
        copied.assign(1, RecordFileEntry{});
        EXPECT_FALSE(store.CopyRecordsFor(m.deviceId, m.channel, &copied));
        EXPECT_TRUE(copied.empty());
        EXPECT_EQ(out.pRecords, nullptr) << m.deviceId << ":" << m.channel;
    }
}

// Setters and removal report -1 until an entry is added under the id. Changes made through the
// setters must show both in a copy and through the pointer getter.
TEST(PlaybackStoreTest, FileEntries) {
    PlaybackStore store;
    Series_Play_Info_t entry;
    entry.nPlayId = 21;
    entry.nDevId = 7;
    entry.vecFiles = {Record(7, 0, 10), Record(7, 0, 70)};
    entry.bForView = true;
    EXPECT_EQ(store.GetFilePlayback(21), nullptr);
    EXPECT_EQ(store.SetFilePlaybackPlayType(21, 4), -1);
    EXPECT_EQ(store.SetFilePlaybackIndex(21, 1), -1);
    EXPECT_EQ(store.RemoveFilePlayback(21), -1);

    EXPECT_EQ(store.AddFilePlayback(21, entry), 0);
    entry.vecFiles.clear(); // the store keeps its own copy of the list
    EXPECT_EQ(store.SetFilePlaybackPlayType(21, 4), 0);
    EXPECT_EQ(store.SetFilePlaybackIndex(21, 1), 0);
    Series_Play_Info_t copy;
    ASSERT_TRUE(store.GetFilePlaybackCopy(21, &copy));
    EXPECT_EQ(copy.vecFiles.size(), 2u);
    // The play type given to SetFilePlaybackPlayType is kept in nReserved2.
    EXPECT_EQ(copy.nReserved2, 4);
    EXPECT_EQ(copy.nFileIndex, 1);
    EXPECT_TRUE(copy.bForView);
    ASSERT_NE(store.GetFilePlayback(21), nullptr);
    EXPECT_EQ(store.GetFilePlayback(21)->vecFiles[1].startTime, 70);

    // Adding under an existing session id replaces the entry.
    Series_Play_Info_t other;
    // The file list of this entry is empty, so the check below also shows that the two files of
    // the old entry do not survive the replacement.
    other.nDevId = 9;
    EXPECT_EQ(store.AddFilePlayback(21, other), 0);
    ASSERT_TRUE(store.GetFilePlaybackCopy(21, &copy));
    EXPECT_EQ(copy.nDevId, 9);
    EXPECT_TRUE(copy.vecFiles.empty());
    EXPECT_EQ(store.RemoveFilePlayback(21), 0);
    EXPECT_FALSE(store.GetFilePlaybackCopy(21, &copy));
}

// Follows one entry from the refused setter call through add, change and replacement to removal,
// where a second removal gives -1.
TEST(PlaybackStoreTest, TimeEntries) {
    PlaybackStore store;
    TimePlaybackEntry entry;
    entry.nPlayId = 31;
    entry.tStart = 1000;
    entry.tPlayFrom = 1000;
    entry.tEnd = 2000;
    EXPECT_EQ(store.SetTimePlaybackFrom(31, 1500), -1);
    EXPECT_EQ(store.AddTimePlayback(31, entry), 0);
    EXPECT_EQ(store.SetTimePlaybackFrom(31, 1500), 0);
    TimePlaybackEntry copy;
    ASSERT_TRUE(store.GetTimePlaybackCopy(31, &copy));
    // SetTimePlaybackFrom moves only the position to play from, 1000 to 1500; the end stays at
    // 2000.
    EXPECT_EQ(copy.tPlayFrom, 1500);
    EXPECT_EQ(copy.tEnd, 2000);
    entry.tEnd = 3000;
    store.AddTimePlayback(31, entry);
    ASSERT_NE(store.GetTimePlayback(31), nullptr);
    EXPECT_EQ(store.GetTimePlayback(31)->tEnd, 3000);
    EXPECT_EQ(store.RemoveTimePlayback(31), 0);
    EXPECT_EQ(store.RemoveTimePlayback(31), -1);
    EXPECT_EQ(store.GetTimePlayback(31), nullptr);
}

// Copies and setters on other threads while the GUI side adds and removes entries (run under the thread
// sanitizer too).
TEST(PlaybackStoreTest, CopiesWhileEntriesComeAndGo) {
    PlaybackStore store;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        Series_Play_Info_t file;
        TimePlaybackEntry time;
        while (!stop) {
            // The entry may be missing at any moment, but a copy that succeeds must be whole, with
            // all three files.
            if (store.GetFilePlaybackCopy(1, &file)) {
                EXPECT_EQ(file.vecFiles.size(), 3u);
            }
            // The results of the setters are ignored, because the other thread may just have
            // removed the entry.
            store.SetFilePlaybackIndex(1, 2);
            store.GetTimePlaybackCopy(2, &time);
            store.SetTimePlaybackFrom(2, 5);
        }
    });
    Series_Play_Info_t file;
    file.vecFiles = {Record(1, 0, 1), Record(1, 0, 2), Record(1, 0, 3)};
    for (int i = 0; i < 2000; ++i) {
        store.AddFilePlayback(1, file);
        store.AddTimePlayback(2, TimePlaybackEntry());
        store.RemoveFilePlayback(1);
        store.RemoveTimePlayback(2);
    }
    // The reader uses the store and the flag by reference, so it has to be stopped and joined
    // before they go out of scope.
    stop = true;
    reader.join();
}

} // namespace
