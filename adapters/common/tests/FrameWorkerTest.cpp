// The frame's two threads: the record-query worker and the download progress poll, driven by
// scripted SDK sources.
#include "DownloadPoll.h"
#include "HostCallbackLog.h"
#include "RecordQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A file search that answers from a script: "still searching" a few times, then the files.
class ScriptedSearch : public RecordFileSource {
public:
    bool refuse = false;
    int files = 0;
    int busyAnswers = 2;
    std::atomic<bool> release{true}; // the search holds its first answer until set
    std::atomic<int> starts{0}, closes{0};
    RecordQueryInfo lastQuery{};

    bool StartFileSearch(const RecordQueryInfo& query) override {
        ++starts;
        lastQuery = query;
        m_given = 0;
        m_busy = busyAnswers;
        return !refuse;
    }
    Fetch NextFile(RecordFileEntry* entry) override {
        while (!release)
            std::this_thread::sleep_for(1ms);
        if (m_busy > 0) {
            --m_busy;
            return StillSearching;
        }
        if (m_given >= files)
            return SearchEnded;
        entry->recordType = 2;
        entry->startTime = 1000 + m_given;
        entry->endTime = 1100 + m_given;
        std::snprintf(entry->fileName, sizeof entry->fileName, "file%d", m_given);
        entry->fileSize = 4096;
        ++m_given;
        return FileFound;
    }
    void CloseFileSearch() override { ++closes; }

private:
    int m_given = 0, m_busy = 0;
};

struct QueryAnswers {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::vector<RecordFileEntry>> calls;
    std::vector<int> counts;

    static void Callback(const RecordFileEntry* records, int count, void* user) {
        auto* self = static_cast<QueryAnswers*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->counts.push_back(count);
        self->calls.emplace_back(records, records + (count > 0 ? count : 0));
        self->cond.notify_all();
    }
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, 10s, [&] { return counts.size() >= n; });
    }
};

RecordQueryInfo Query(int maxResults = 0) {
    RecordQueryInfo q;
    std::memset(&q, 0, sizeof q);
    q.login = 1000;
    q.deviceId = 77;
    q.channel = 5;
    q.maxResults = maxResults;
    return q;
}

TEST(RecordQuery, ResultCountsAndEntries) {
    struct Case {
        bool refuse;
        int files, maxResults, count;
    } cases[] = {
        {true, 0, 0, -1},
        {false, 0, 0, 0},
        {false, 3, 0, 3},
        {false, 80, 0, 80},
        {false, 80, 10, 10},
        {false, 400, 320, 320}, // a day of short files, to its end
        {false, 5000, 0, RecordQuery::kMaxEntries},
    };
    for (const Case& c : cases) {
        ScriptedSearch search;
        search.refuse = c.refuse;
        search.files = c.files;
        RecordQuery query(&search);
        QueryAnswers answers;
        const RecordQueryInfo q = Query(c.maxResults);
        ASSERT_EQ(query.QueryRecordFiles(&q, &QueryAnswers::Callback, &answers), 0);
        ASSERT_TRUE(answers.WaitFor(1));
        query.Wait();
        ASSERT_EQ(answers.counts, std::vector<int>{c.count}) << c.files;
        EXPECT_EQ(search.closes, 1); // also after a refused start
        for (int i = 0; i < c.count; ++i) {
            const RecordFileEntry& e = answers.calls[0][static_cast<size_t>(i)];
            EXPECT_EQ(e.deviceId, 77);
            EXPECT_EQ(e.channel, 5);
            EXPECT_EQ(e.localFlag, 0);
            EXPECT_EQ(e.typeAboveTen, 0);
            EXPECT_EQ(e.startTime, 1000 + i);
            EXPECT_EQ(std::string(e.fileName), "file" + std::to_string(i));
        }
    }
}

TEST(RecordQuery, ASecondQueryWhileOneRunsIsRefusedAndTheFirstAnswersOnce) {
    ScriptedSearch search;
    search.files = 2;
    search.release = false;
    RecordQuery query(&search);
    QueryAnswers first, second;
    RecordQueryInfo q = Query();
    ASSERT_EQ(query.QueryRecordFiles(&q, &QueryAnswers::Callback, &first), 0);
    q.channel = 9; // the caller may change or free its record at once: the worker has its copy
    EXPECT_EQ(query.QueryRecordFiles(&q, &QueryAnswers::Callback, &second), -1);
    search.release = true;
    ASSERT_TRUE(first.WaitFor(1));
    query.Wait();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(first.counts, std::vector<int>{2});
    EXPECT_TRUE(second.counts.empty());
    EXPECT_EQ(search.lastQuery.channel, 5);
    EXPECT_EQ(search.starts, 1);

    // Once it has ended, the next query runs.
    ASSERT_EQ(query.QueryRecordFiles(&q, &QueryAnswers::Callback, &second), 0);
    ASSERT_TRUE(second.WaitFor(1));
    EXPECT_EQ(second.counts, std::vector<int>{2});
}

TEST(RecordQuery, NoQueryOrNoCallbackSearchesNothing) {
    ScriptedSearch search;
    RecordQuery query(&search);
    EXPECT_EQ(query.QueryRecordFiles(nullptr, &QueryAnswers::Callback, nullptr), -1);
    const RecordQueryInfo q = Query();
    EXPECT_EQ(query.QueryRecordFiles(&q, nullptr, nullptr), 0);
    query.Wait();
    EXPECT_EQ(search.starts, 0);
}

// Downloads whose progress the test sets by hand.
class ScriptedProgress : public DownloadProgressSource {
public:
    bool ReadDownloadPercent(int vendorHandle, int* percent) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_reads[vendorHandle];
        auto it = m_percent.find(vendorHandle);
        if (it == m_percent.end())
            return false;
        *percent = it->second;
        return true;
    }
    void Set(int handle, int percent) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_percent[handle] = percent;
    }
    int Reads(int handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reads[handle];
    }

private:
    std::mutex m_mutex;
    std::map<int, int> m_percent;
    std::map<int, int> m_reads;
};

PlaybackRecord Download(int handle, ProgressLog* progress) {
    return PlaybackRecord{nullptr, &ProgressLog::Callback, progress, PlaybackRecord::TimePlaybackOrDownload, 100,
                          handle};
}

class DownloadPollTest : public ::testing::Test {
protected:
    MediaRecords records;
    ScriptedProgress sdk;
    ProgressLog progress;
    DownloadPoll poll{&records, &sdk}; // last: stops first
};

int Ends(const ProgressLog& progress, int handle) {
    const std::vector<int> done = progress.Done(handle);
    return static_cast<int>(std::count(done.begin(), done.end(), -1));
}

TEST_F(DownloadPollTest, TwoDownloadsAtOnceBothReportTheirEndOnce) {
    sdk.Set(7, 10);
    records.AddPlay(7, Download(1001, &progress));
    poll.Watch();
    sdk.Set(8, 55);
    records.AddPlay(8, Download(1002, &progress)); // started while the first is still polled
    poll.Watch();
    ASSERT_TRUE(progress.WaitFor(1001, 10));
    ASSERT_TRUE(progress.WaitFor(1002, 55));
    sdk.Set(7, 100);
    ASSERT_TRUE(progress.WaitFor(1001, -1));
    sdk.Set(8, 100);
    ASSERT_TRUE(progress.WaitFor(1002, -1));
    std::this_thread::sleep_for(100ms); // further passes report nothing more
    EXPECT_EQ(Ends(progress, 1001), 1);
    EXPECT_EQ(Ends(progress, 1002), 1);
    EXPECT_EQ(progress.OtherTotals(), 0);
}

TEST_F(DownloadPollTest, FailedOrOutOfRangeReadingsAreReadAgain) {
    records.AddPlay(3, Download(1003, &progress)); // no reading yet: the SDK fails
    EXPECT_TRUE(poll.PollOnce());
    for (int bad : {-1, 101, 200}) {
        sdk.Set(3, bad);
        EXPECT_TRUE(poll.PollOnce());
    }
    EXPECT_TRUE(progress.Done(1003).empty());
    sdk.Set(3, 100);
    EXPECT_FALSE(poll.PollOnce()); // finished: nothing left running
    EXPECT_FALSE(poll.PollOnce());
    EXPECT_EQ(progress.Done(1003), std::vector<int>{-1});
    EXPECT_EQ(sdk.Reads(3), 5);
}

TEST_F(DownloadPollTest, ARemovedDownloadIsPolledNoMore) {
    sdk.Set(4, 30);
    records.AddPlay(4, Download(1004, &progress));
    poll.Watch();
    ASSERT_TRUE(progress.WaitFor(1004, 30));
    records.TakePlay(4, nullptr);
    poll.Forget();
    const size_t reports = progress.Done(1004).size();
    const int reads = sdk.Reads(4);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(progress.Done(1004).size(), reports); // nothing after Forget returned
    EXPECT_EQ(sdk.Reads(4), reads);

    // The poll wakes again for the next download.
    sdk.Set(5, 100);
    records.AddPlay(5, Download(1005, &progress));
    poll.Watch();
    ASSERT_TRUE(progress.WaitFor(1005, -1));
}

// A failure the SDK tells ends the download: one -2, and neither progress nor an end after it,
// whatever the SDK answers later.
TEST_F(DownloadPollTest, AFailedDownloadIsToldOnceAndNeverEnds) {
    sdk.Set(6, 40);
    records.AddPlay(6, Download(1006, &progress));
    EXPECT_TRUE(poll.PollOnce());
    sdk.Set(6, DownloadProgressSource::kFailed);
    EXPECT_FALSE(poll.PollOnce()); // failed: nothing left running
    for (int later : {50, 100}) {
        sdk.Set(6, later);
        EXPECT_FALSE(poll.PollOnce());
    }
    EXPECT_EQ(progress.Done(1006), (std::vector<int>{40, -2}));
}

// A download of a listed file that fails before any pass saw it run (the disk filled within one
// interval) reports how far it came on disk, then its failure; one without a file only the failure.
TEST_F(DownloadPollTest, ADownloadThatFailsAtOnceStillTellsHowFarItCame) {
    const std::string path = ::testing::TempDir() + "/poll-failed.bin";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::vector<char> bytes(300 * 1024, 'x');
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    PlaybackRecord listed = Download(1010, &progress);
    listed.savePath = path;
    listed.listedBytes = 796 * 1024;
    records.AddPlay(10, listed);
    records.AddPlay(11, Download(1011, &progress));
    sdk.Set(10, DownloadProgressSource::kFailed);
    sdk.Set(11, DownloadProgressSource::kFailed);
    EXPECT_FALSE(poll.PollOnce());
    EXPECT_EQ(progress.Done(1010), (std::vector<int>{300 * 1024, -2}));
    EXPECT_EQ(progress.Totals(1010), (std::vector<int>{796 * 1024, 100}));
    EXPECT_EQ(progress.Done(1011), std::vector<int>{-2});
    std::remove(path.c_str());
}

// A download whose record names its file and listed size reports the bytes on disk against that
// size, below the whole until the SDK tells the end unless the file passed it (a device sending more
// than it listed is seen doing so), and at the end how far it came, then the end.
TEST_F(DownloadPollTest, ProgressOfAListedFileFollowsItsBytesOnDisk) {
    const std::string path = ::testing::TempDir() + "/poll-progress.bin";
    PlaybackRecord record = Download(1009, &progress);
    record.savePath = path;
    record.listedBytes = 796 * 1024;
    records.AddPlay(9, record);
    sdk.Set(9, 19); // the SDK's own figure is not what is shown
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::vector<char> bytes(57 * 1024, 'x');
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    EXPECT_TRUE(poll.PollOnce());
    {
        std::FILE* file = std::fopen(path.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        const std::vector<char> bytes(800 * 1024, 'x'); // more than listed
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    EXPECT_TRUE(poll.PollOnce());
    sdk.Set(9, 100);
    EXPECT_FALSE(poll.PollOnce());
    EXPECT_EQ(progress.Done(1009), (std::vector<int>{57 * 1024, 857 * 1024, 857 * 1024, -1}));
    EXPECT_EQ(progress.Totals(1009), (std::vector<int>{796 * 1024, 796 * 1024, 796 * 1024, 100}));
    std::remove(path.c_str());
}

} // namespace
