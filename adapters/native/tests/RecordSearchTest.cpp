// Record search: batching, the entry filter and the one-callback rule.
#include "RecordSearch.h"
#include "FakeSdk.h"
#include "NativeAdapter.h"
#include "SdkTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Gives a time in March 2026 as a count of seconds, so tests can add to it directly.
int32_t At(int day, int hour, int minute, int second = 0) {
    return JoinTime(CorvaneTime{2026, 3, day, hour, minute, second});
}

// Builds an entry as the device would send it, with start and end split into date and time. The
// channel is the one Query asks for.
CorvaneFileEntry File(int32_t start, int32_t end, const char* name = "rec.dat", int size = 1000) {
    CorvaneFileEntry entry{};
    entry.channel = 2;
    entry.fileSize = size;
    std::strncpy(entry.fileName, name, sizeof entry.fileName - 1);
    SplitTimeWithDay(start, &entry.start);
    SplitTimeWithDay(end, &entry.end);
    return entry;
}

// A recordType of 0 asks for every type. The device id is not part of the device's answer; it is
// expected back in each result.
RecordQueryInfo Query(int32_t start, int32_t end, int maxResults = 1000, int recordType = 0) {
    RecordQueryInfo query{};
    query.login = 9;
    query.deviceId = 42;
    query.channel = 2;
    query.startTime = start;
    query.endTime = end;
    query.recordType = recordType;
    query.maxResults = maxResults;
    return query;
}

// A device that answers from a list of batches, one per request, and records each request's start.
struct ScriptedDevice {
    std::vector<std::vector<CorvaneFileEntry>> batches;
    // Its length is also the index of the next request, so it decides which batch is sent.
    std::vector<int32_t> requestStarts;
    int failAt = -1; // request index that fails

    // The returned function holds a pointer to this object and changes it, so the object must
    // outlive the search. It answers 1 for success and 0 for a failed request, like the SDK call
    // it stands for.
    RecordSearch::FindFilesFn Fn() {
        return [this](const CorvaneSearchCondition& condition, CorvaneFileEntry* batch, int* count) {
            const int index = static_cast<int>(requestStarts.size());
            // The start is noted before the failure check, so a failing request is counted as
            // well.
            requestStarts.push_back(JoinTime(condition.start));
            if (index == failAt)
                return 0;
            // Requests beyond the scripted batches succeed with no entries, which is how a device
            // says that there is nothing more.
            const std::vector<CorvaneFileEntry> answer = index < static_cast<int>(batches.size())
                                                             ? batches[static_cast<size_t>(index)]
                                                             : std::vector<CorvaneFileEntry>{};
            // No more than one batch is copied, because the caller's array has no room beyond
            // that.
            for (size_t i = 0; i < answer.size() && i < RecordSearch::kBatchSize; ++i)
                batch[i] = answer[i];
            *count = static_cast<int>(answer.size());
            return 1;
        };
    }
};

// The files are one minute apart and 50 seconds long. With a first hour of 1 and a count of 64
// they start from 01:00 to 02:03, and the last one ends at 02:03:50.
std::vector<CorvaneFileEntry> HourlyFiles(int day, int firstHour, int count) {
    std::vector<CorvaneFileEntry> files;
    for (int i = 0; i < count; ++i) {
        const int32_t start = At(day, 0, 0) + (firstHour * 60 + i) * 60;
        files.push_back(File(start, start + 50));
    }
    return files;
}

} // namespace

// A batch of 64 is full, so there may be more, and the search goes on from the second after its
// last file's end: 02:03:50 leads to a request from 02:03:51. The 5 files that follow do not fill
// a batch and end the search, with 64 + 5 = 69 results.
TEST(RecordSearch, FullBatchEndingEarlyAsksAgainOneSecondLater) {
    ScriptedDevice device;
    device.batches = {HourlyFiles(10, 1, 64), HourlyFiles(10, 3, 5)};
    std::vector<RecordFileEntry> results;
    const RecordQueryInfo query = Query(At(10, 0, 0), At(10, 23, 0));
    EXPECT_EQ(RecordSearch::Run(query, device.Fn(), &results), 69);
    ASSERT_EQ(device.requestStarts.size(), 2u);
    EXPECT_EQ(device.requestStarts[0], query.startTime);
    EXPECT_EQ(device.requestStarts[1], JoinTimeWithDay(device.batches[0][63].end) + 1);
    ASSERT_EQ(results.size(), 69u);
    EXPECT_EQ(results[0].deviceId, 42);
    EXPECT_EQ(results[0].channel, 2);
    EXPECT_EQ(results[0].fileSize, 1000);
    EXPECT_STREQ(results[0].fileName, "rec.dat");
    EXPECT_EQ(results[0].startTime, JoinTimeWithDay(device.batches[0][0].start));
    EXPECT_EQ(results[0].localFlag, 0);
}

// A search of every type learns each file's type from one search per type; a type the device does not
// answer, and a file no typed search finds, leave 0.
TEST(RecordSearch, EveryTypeKeepsEachFilesType) {
    // Pairs a file with the type under which the device finds it, since the entry it sends does
    // not give the type to the search.
    struct TypedFile {
        CorvaneFileEntry file;
        int type;
    };
    const std::vector<TypedFile> files = {{File(At(10, 1, 0), At(10, 1, 2), "a"), 1},
                                          {File(At(10, 2, 0), At(10, 2, 2), "b"), 2},
                                          {File(At(10, 3, 0), At(10, 3, 2), "c"), 4},
                                          {File(At(10, 4, 0), At(10, 4, 2), "d"), 7}};
    std::vector<int> askedTypes;
    const RecordSearch::FindFilesFn device = [&](const CorvaneSearchCondition& condition, CorvaneFileEntry* batch,
                                                 int* count) {
        askedTypes.push_back(condition.recordType);
        // Type 3 fails on purpose: the search for type 4 must still follow.
        if (condition.recordType == 3)
            return 0; // a failed request
        *count = 0;
        for (const TypedFile& f : files)
            if (condition.recordType == 0 || condition.recordType == f.type)
                batch[(*count)++] = f.file;
        return 1;
    };
    std::vector<RecordFileEntry> results;
    const RecordQueryInfo query = Query(At(10, 0, 0), At(10, 23, 0));
    ASSERT_EQ(RecordSearch::Run(query, device, &results), 4);
    // Run has filled the list with one untyped search; this step searches again by type and writes
    // the types into the entries already found, so it has to come second.
    RecordSearch::TakeTypes(query, device, &results);
    std::vector<int> types;
    for (const RecordFileEntry& r : results)
        types.push_back(r.recordType);
    // File "d" is of type 7, which is not among the types asked for, and so keeps 0.
    EXPECT_EQ(types, (std::vector<int>{1, 2, 4, 0}));
    // The leading 0 is the request made by Run; 1 to 4 come from TakeTypes.
    EXPECT_EQ(askedTypes, (std::vector<int>{0, 1, 2, 3, 4}));

    // A search of one type keeps the type it asked for, and asks nothing more.
    askedTypes.clear();
    const RecordQueryInfo motion = Query(At(10, 0, 0), At(10, 23, 0), 1000, 2);
    ASSERT_EQ(RecordSearch::Run(motion, device, &results), 1);
    RecordSearch::TakeTypes(motion, device, &results);
    EXPECT_EQ(results[0].recordType, 2);
    EXPECT_EQ(askedTypes, std::vector<int>{2});
}

// The batch is full, but its last file ends at 02:03:50, after the period's end at 01:30, so no
// second request is made. Files that start after 01:30 are not filtered out: all 64 are returned.
TEST(RecordSearch, FullBatchEndingAfterThePeriodIsTheLast) {
    ScriptedDevice device;
    device.batches = {HourlyFiles(10, 1, 64)};
    std::vector<RecordFileEntry> results;
    EXPECT_EQ(RecordSearch::Run(Query(At(10, 0, 0), At(10, 1, 30)), device.Fn(), &results), 64);
    EXPECT_EQ(device.requestStarts.size(), 1u);
}

TEST(RecordSearch, EntryFilterAndFields) {
    const int32_t queryStart = At(10, 8, 0);
    ScriptedDevice device;
    device.batches = {{
        File(At(10, 7, 0), At(10, 7, 30), "before"),        // ends before the start: skipped
        File(At(10, 7, 30), queryStart, "at-start"),        // ends exactly at the start: skipped
        File(At(10, 7, 50), At(10, 8, 10), "overlaps"),     // taken
        File(At(10, 23, 50), At(11, 0, 10), "midnight"),    // over midnight: taken
        File(At(10, 23, 55), At(10, 0, 5), "bad-midnight"), // end of day earlier on the same date: skipped
    }};
    std::vector<RecordFileEntry> results;
    // The period runs past midnight to 06:00 on the 11th, so the file that ends at 00:10 that day
    // lies inside it.
    const RecordQueryInfo query = Query(queryStart, At(11, 6, 0), 100, 11);
    ASSERT_EQ(RecordSearch::Run(query, device.Fn(), &results), 2);
    EXPECT_STREQ(results[0].fileName, "overlaps");
    EXPECT_EQ(results[0].endTime, At(10, 8, 10));
    EXPECT_STREQ(results[1].fileName, "midnight");
    EXPECT_EQ(results[1].endTime, At(11, 0, 10));
    // Type 11 sets the flag for types above ten and is still returned unchanged as the record
    // type.
    EXPECT_EQ(results[1].typeAboveTen, 1);
    EXPECT_EQ(results[1].recordType, 11);
}

// The file runs from 23:55 to 00:05 the next day. Its times are not cut to the period: a query
// that ends at 23:59:59 still gets the end at 00:05, and one that starts at midnight still gets
// the start at 23:55.
TEST(RecordSearch, AFileOverMidnightEndsAtItsOwnEndWhateverTheQuery) {
    struct Case {
        const char* name;
        int32_t queryStart, queryEnd;
        int32_t expectedEnd;
    } cases[] = {
        {"the day it starts", At(10, 0, 0), At(10, 23, 59, 59), At(11, 0, 5)},
        {"the day it ends", At(11, 0, 0), At(11, 23, 59, 59), At(11, 0, 5)},
        {"both days", At(10, 12, 0), At(11, 12, 0), At(11, 0, 5)},
    };
    for (const Case& c : cases) {
        ScriptedDevice device;
        device.batches = {{File(At(10, 23, 55), At(11, 0, 5), "ten-minutes")}};
        std::vector<RecordFileEntry> results;
        ASSERT_EQ(RecordSearch::Run(Query(c.queryStart, c.queryEnd), device.Fn(), &results), 1) << c.name;
        EXPECT_EQ(results[0].startTime, At(10, 23, 55)) << c.name;
        EXPECT_EQ(results[0].endTime, c.expectedEnd) << c.name;
    }
}

TEST(RecordSearch, ResultsGrowAsTheyAreFound) {
    ScriptedDevice device;
    device.batches = {HourlyFiles(10, 1, 3)};
    std::vector<RecordFileEntry> results;
    ASSERT_EQ(RecordSearch::Run(Query(At(10, 0, 0), At(10, 23, 0), 100000), device.Fn(), &results), 3);
    // Room for a hundred thousand entries (55 MB) is not set aside for three.
    EXPECT_LT(results.capacity(), 1000u);
}

TEST(RecordSearch, EndsAtMaxResultsNothingFoundAndFailures) {
    ScriptedDevice device;
    device.batches = {HourlyFiles(10, 1, 64)};
    std::vector<RecordFileEntry> results;
    // The limit of 10 cuts into a batch of 64 and also stops further requests, although the batch
    // was full.
    EXPECT_EQ(RecordSearch::Run(Query(At(10, 0, 0), At(10, 23, 0), 10), device.Fn(), &results), 10);
    EXPECT_EQ(results.size(), 10u);
    EXPECT_EQ(device.requestStarts.size(), 1u);

    ScriptedDevice empty;
    // The list still holds the 10 entries of the search above, so an empty result also shows that
    // Run clears it.
    EXPECT_EQ(RecordSearch::Run(Query(At(10, 0, 0), At(10, 23, 0)), empty.Fn(), &results), 0);
    EXPECT_TRUE(results.empty());

    ScriptedDevice failing;
    failing.failAt = 0;
    // A first request that fails gives -1, which callers can tell from 0 for a search that found
    // nothing.
    EXPECT_EQ(RecordSearch::Run(Query(At(10, 0, 0), At(10, 23, 0)), failing.Fn(), &results), -1);

    ScriptedDevice laterFailure; // what was found before the failure is kept
    laterFailure.batches = {HourlyFiles(10, 1, 64)};
    // Index 1 is the second request, made because the first batch was full.
    laterFailure.failAt = 1;
    EXPECT_EQ(RecordSearch::Run(Query(At(10, 0, 0), At(10, 23, 0)), laterFailure.Fn(), &results), 64);
}

TEST(RecordSearch, AlwaysAdvancesAndEnds) {
    // A device that answers the same full batch whatever it is asked.
    int requests = 0;
    const std::vector<CorvaneFileEntry> same = HourlyFiles(10, 1, 64);
    RecordSearch::FindFilesFn stuck = [&](const CorvaneSearchCondition&, CorvaneFileEntry* batch, int* count) {
        ++requests;
        std::copy(same.begin(), same.end(), batch);
        *count = 64;
        return 1;
    };
    std::vector<RecordFileEntry> results;
    // The first batch moves the start to 02:03:51. The second ends at 02:03:50 again, which would
    // give the same start, so the search stops there with 64 + 64 = 128. The repeated files are
    // kept because the entry filter goes by the start of the query, not by that of the request.
    EXPECT_EQ(RecordSearch::Run(Query(At(10, 0, 0), At(10, 23, 0), 100000), stuck, &results), 128);
    EXPECT_EQ(requests, 2);

    // A count larger than the batch the device could fill is bounded by the batch.
    RecordSearch::FindFilesFn boasting = [&](const CorvaneSearchCondition&, CorvaneFileEntry* batch, int* count) {
        std::copy(same.begin(), same.begin() + 3, batch);
        *count = 100000;
        return 1;
    };
    // Only a ceiling is checked: the device wrote 3 entries, and what the rest of the batch holds
    // is not the point here.
    EXPECT_LE(RecordSearch::Run(Query(At(10, 0, 0), At(10, 0, 30), 100000), boasting, &results), 64);
}

namespace {

// Collects what the result callback reports, which may come from another thread than the test's,
// so the lists are filled and awaited under the lock.
struct QueryLog {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> counts;
    // The name is copied into a string, so the log does not depend on the records once the
    // callback has returned.
    std::vector<std::string> firstNames;

    // The callback is a plain function pointer, hence a static method that finds its log through
    // the user pointer.
    static void OnResult(const RecordFileEntry* records, int count, void* user) {
        auto* log = static_cast<QueryLog*>(user);
        std::lock_guard<std::mutex> guard(log->lock);
        log->counts.push_back(count);
        // With a count of 0 or -1 there is no first record to read. An empty name is logged
        // instead, which keeps both lists the same length.
        log->firstNames.push_back(count > 0 ? records[0].fileName : "");
        log->changed.notify_all();
    }
    // Waits for n callbacks since the log was made, not for n more, so a test's second wait asks
    // for 2.
    void WaitFor(size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return counts.size() >= n; });
    }
};

// Holds every FindFiles until released.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    // Nothing sets this back to false, so once the gate is open, later requests pass straight
    // through.
    bool open = false;
    bool entered = false;
    // Reports its arrival before it blocks. The wait gives up the lock, which lets WaitEntered and
    // Open take it in the meantime.
    void Enter() {
        std::unique_lock<std::mutex> guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [&] { return open; });
    }
    void WaitEntered() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return entered; });
    }
    void Open() {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
};

} // namespace

// The fake, the gate and the log are declared outside the inner block because the adapter's search
// uses them; the adapter goes first, at the end of that block.
TEST(NativeRecordQuery, SecondQueryWhileOneRunsIsBusy) {
    FakeSdk fake;
    Gate gate;
    const std::vector<CorvaneFileEntry> files = {File(At(10, 8, 0), At(10, 8, 30), "first")};
    fake.findFiles = [&](const CorvaneSearchCondition&, CorvaneFileEntry* batch, int* count) {
        gate.Enter();
        std::copy(files.begin(), files.end(), batch);
        *count = 1;
        return 1;
    };
    QueryLog log;
    {
        NativeAdapter adapter(fake.Table());
        const RecordQueryInfo query = Query(At(10, 0, 0), At(10, 23, 0));
        ASSERT_EQ(adapter.QueryRecordFiles(&query, &QueryLog::OnResult, &log), 0);
        // From here the first search is certain to be inside the device call, so the next query
        // has to be refused with -1.
        gate.WaitEntered();
        EXPECT_EQ(adapter.QueryRecordFiles(&query, &QueryLog::OnResult, &log), -1);
        gate.Open();
        log.WaitFor(1);
        // Once the callback has returned (a moment after it logged), the adapter takes the next query.
        int next = -1;
        // Tries for at least two seconds at one millisecond a step, as the log wakes the test
        // slightly before the adapter is free again.
        for (int attempt = 0; attempt < 2000 && next != 0; ++attempt) {
            next = adapter.QueryRecordFiles(&query, &QueryLog::OnResult, &log);
            if (next != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(next, 0);
        log.WaitFor(2);
    }
    // Two entries for two accepted queries: the refused ones made no callback.
    EXPECT_EQ(log.counts, (std::vector<int>{1, 1}));
    EXPECT_EQ(log.firstNames[0], "first");
}

TEST(NativeRecordQuery, RacingQueriesStartExactlyOneSearch) {
    FakeSdk fake;
    Gate gate;
    // The gate holds the accepted search until all callers have their answer. If it could finish
    // earlier, a late caller would be accepted too, and rightly.
    fake.findFiles = [&](const CorvaneSearchCondition&, CorvaneFileEntry*, int* count) {
        gate.Enter();
        *count = 0;
        return 1;
    };
    QueryLog log;
    int accepted = 0;
    {
        NativeAdapter adapter(fake.Table());
        const RecordQueryInfo query = Query(At(10, 0, 0), At(10, 23, 0));
        int results[4] = {};
        std::vector<std::thread> callers;
        for (int& result : results)
            callers.emplace_back([&] { result = adapter.QueryRecordFiles(&query, &QueryLog::OnResult, &log); });
        // All callers are joined before their results are read and before the gate opens.
        for (std::thread& caller : callers)
            caller.join();
        for (int result : results) {
            EXPECT_TRUE(result == 0 || result == -1);
            accepted += result == 0;
        }
        gate.Open();
        log.WaitFor(1);
    }
    EXPECT_EQ(accepted, 1);
    // One callback came, from the accepted query, and a search that finds nothing reports 0.
    EXPECT_EQ(log.counts, std::vector<int>{0});
}

TEST(NativeRecordQuery, FailedFirstRequestReportsMinusOne) {
    FakeSdk fake;
    QueryLog log;
    {
        NativeAdapter adapter(fake.Table()); // FindFiles unset: every request fails
        const RecordQueryInfo query = Query(At(10, 0, 0), At(10, 23, 0));
        // The query itself is accepted with 0, because the device is asked only afterwards. The
        // failure reaches the caller through the callback, as a count of -1.
        ASSERT_EQ(adapter.QueryRecordFiles(&query, &QueryLog::OnResult, &log), 0);
        log.WaitFor(1);
    }
    EXPECT_EQ(log.counts, std::vector<int>{-1});
}
