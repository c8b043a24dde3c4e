// The frame's bookkeeping: the handle pool and its maps, the LAN search collector and the rules of
// record types, playback speed and playback position.
#include "HandlePool.h"
#include "MediaRecords.h"
#include "PlaybackRules.h"
#include "RecordTypes.h"
#include "SearchCollector.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

QStringList g_debugLines;

void CollectDebug(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_debugLines.append(text);
}

TEST(HandlePool, GivesEverySlotOnceAndRefusesThe1001st) {
    HandlePool pool(1000);
    for (int i = 0; i < HandlePool::kSize; ++i)
        ASSERT_EQ(pool.AllocHandle(), 1000 + i);
    g_debugLines.clear();
    qInstallMessageHandler(CollectDebug);
    EXPECT_EQ(pool.AllocHandle(), 0);
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(g_debugLines, QStringList{QStringLiteral("freeport error-------------\n")});

    pool.FreeHandle(1500);
    pool.FreeHandle(1200);
    // Round the pool from its start again: the freed slots, each with its next value.
    EXPECT_EQ(pool.AllocHandle(), 2200);
    EXPECT_EQ(pool.AllocHandle(), 2500);
    EXPECT_EQ(pool.AllocHandle(), 0);
    pool.FreeHandle(999);  // outside the pool: nothing changes
    pool.FreeHandle(1200); // the slot's former value: it is in use under its new one
    pool.FreeHandle(3000); // a value the pool has not handed out yet
    EXPECT_EQ(pool.AllocHandle(), 0);
}

TEST(HandlePool, MapsBothWaysAndForgetsReleasedHandles) {
    HandlePool pool(3000);
    const int own = pool.AllocHandle();
    ASSERT_EQ(own, 3000);
    pool.MapHandles(0, own, HandleKind::Login); // the SDK's handles may be 0
    EXPECT_EQ(pool.ToVendorHandle(own), 0);
    EXPECT_EQ(pool.ToOwnHandle(0, HandleKind::Login), own);
    EXPECT_EQ(pool.ToVendorHandle(0), -1); // 0 is never an adapter handle
    EXPECT_EQ(pool.ToVendorHandle(3001), -1);

    pool.MapHandles(7, own, HandleKind::Login); // an existing entry is replaced
    EXPECT_EQ(pool.ToVendorHandle(own), 7);
    pool.ReleaseHandle(own);
    EXPECT_EQ(pool.ToVendorHandle(own), -1);
    EXPECT_EQ(pool.ToOwnHandle(7, HandleKind::Login), -1);
    EXPECT_EQ(pool.AllocHandle(), 3001);
}

// A handle released by a stopped stream or a logout comes back only after the pool went round once:
// a late stop that still carries it finds nothing, not the stream of another device opened meanwhile.
TEST(HandlePool, AReleasedHandleIsNotHandedOutAgainSoon) {
    HandlePool pool(1000);
    const int first = pool.TakeHandle(40, HandleKind::Stream, [](int) {});
    const int kept = pool.TakeHandle(41, HandleKind::Stream, [](int) {});
    pool.ReleaseHandle(first);
    std::vector<int> given;
    for (int i = 0; i < HandlePool::kSize - 2; ++i) {
        const int own = pool.TakeHandle(100 + i, HandleKind::Stream, [](int) {});
        given.push_back(own);
        pool.ReleaseHandle(own);
    }
    EXPECT_EQ(std::count(given.begin(), given.end(), first), 0) << "reused before the pool went round";
    EXPECT_EQ(std::count(given.begin(), given.end(), kept), 0) << "a handle in use was handed out";
    EXPECT_EQ(pool.ToVendorHandle(first), -1);
    EXPECT_EQ(pool.AllocHandle(), first + HandlePool::kSize)
        << "the pool has gone round: the slot, with its next value";
}

// A large site: 999 of the pool's handles stay in use (logins and streams of many devices), so one
// slot serves every further start. A late call carrying a released handle (a stop or a logout the
// host sent after the stream or login had ended) must still find nothing, however often that slot
// was used since, and must not free or reach the handle now in the slot.
TEST(HandlePool, AReleasedHandleIsNotHandedOutAgainWhileThePoolIsAlmostFull) {
    HandlePool pool(2000);
    for (int i = 0; i < HandlePool::kSize - 1; ++i)
        ASSERT_NE(pool.TakeHandle(i, HandleKind::Login, [](int) {}), 0);
    const int released = pool.TakeHandle(5000, HandleKind::Stream, [](int) {});
    ASSERT_NE(released, 0);
    pool.ReleaseHandle(released);

    std::set<int> given{released};
    int current = 0;
    for (int i = 0; i < 20000; ++i) {
        current = pool.TakeHandle(6000 + i, HandleKind::Stream, [](int) {});
        ASSERT_NE(current, 0);
        ASSERT_TRUE(given.insert(current).second) << "handle " << current << " handed out twice, round " << i;
        if (i + 1 < 20000)
            pool.ReleaseHandle(current);
    }
    // The late calls: nothing maps, and freeing the old value leaves the current stream alone.
    EXPECT_EQ(pool.ToVendorHandle(released), -1);
    pool.ReleaseHandle(released);
    pool.FreeHandle(released);
    EXPECT_EQ(pool.ToVendorHandle(current), 6000 + 19999);
    EXPECT_EQ(pool.AllocHandle(), 0) << "a stale release freed the slot in use";
}

// The values stay positive 32-bit ints: a slot's generations come round before they would pass
// INT_MAX, and a value comes back only after its slot was handed out every other time.
TEST(HandlePool, HandlesStayPositiveIntsAcrossAllGenerations) {
    HandlePool pool(3000);
    for (int i = 1; i < HandlePool::kSize; ++i)
        ASSERT_NE(pool.AllocHandle(), 0);
    const int generations = (INT_MAX - 3000) / HandlePool::kSize;
    std::set<int> seen;
    int first = 0, last = 0;
    for (int g = 0; g < generations; ++g) {
        const int handle = pool.AllocHandle();
        ASSERT_GE(handle, 3000) << g;
        ASSERT_EQ((handle - 3000) % HandlePool::kSize, HandlePool::kSize - 1) << g;
        if (g == 0)
            first = handle;
        if (g % 4096 == 0)
            ASSERT_TRUE(seen.insert(handle).second) << g;
        last = handle;
        pool.FreeHandle(handle);
    }
    EXPECT_GT(last, INT_MAX - HandlePool::kSize);
    EXPECT_EQ(pool.AllocHandle(), first) << "after its last generation the slot starts again";
}

// Streams started and stopped on two threads at once: every stream keeps its mapping until its own
// stop. A release that freed its slot before it removed the mapping let the other thread take the
// slot and then removed the new stream's mapping: that stream could never be stopped.
TEST(HandlePool, ConcurrentStartsAndStopsKeepEveryMapping) {
    HandlePool pool(1000);
    constexpr int kRounds = 2000000;
    std::atomic<int> lost{0};
    std::atomic<int> ready{0};
    auto work = [&](int thread) {
        ++ready; // both threads start together
        while (ready.load() < 2) {
        }
        for (int i = 0; i < kRounds && lost.load(std::memory_order_relaxed) == 0; ++i) {
            const int vendor = thread * kRounds + i;
            const int own = pool.TakeHandle(vendor, HandleKind::Stream, [](int) {});
            if (own == 0 || pool.ToVendorHandle(own) != vendor || pool.ToOwnHandle(vendor, HandleKind::Stream) != own)
                ++lost;
            pool.ReleaseHandle(own);
        }
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    EXPECT_EQ(lost.load(), 0) << "streams lost their mapping";
}

// An SDK object opened while the pool is full is closed again, not left behind.
TEST(HandlePool, TakeHandleClosesTheSdkObjectWhenThePoolIsFull) {
    HandlePool pool(3000);
    std::vector<int> closed;
    auto close = [&closed](int vendorHandle) { closed.push_back(vendorHandle); };
    EXPECT_EQ(pool.TakeHandle(5, HandleKind::Stream, close), 3000);
    EXPECT_EQ(pool.ToOwnHandle(5, HandleKind::Stream), 3000);
    for (int i = 1; i < HandlePool::kSize; ++i)
        pool.AllocHandle();
    qInstallMessageHandler(CollectDebug);
    EXPECT_EQ(pool.TakeHandle(6, HandleKind::Stream, close), 0);
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(closed, std::vector<int>{6});
    EXPECT_EQ(pool.ToOwnHandle(6, HandleKind::Stream), -1);
}

// The SDK numbers logins, streams and playbacks each from 0: a stream's handle never stands for
// the login with the same number.
TEST(HandlePool, SdkHandlesOfEachKindMapApart) {
    HandlePool pool(1000);
    const int login = pool.AllocHandle(), stream = pool.AllocHandle(), playback = pool.AllocHandle();
    pool.MapHandles(0, login, HandleKind::Login);
    pool.MapHandles(0, stream, HandleKind::Stream);
    pool.MapHandles(0, playback, HandleKind::Playback);
    EXPECT_EQ(pool.ToOwnHandle(0, HandleKind::Login), login);
    EXPECT_EQ(pool.ToOwnHandle(0, HandleKind::Stream), stream);
    EXPECT_EQ(pool.ToOwnHandle(0, HandleKind::Playback), playback);
    pool.ReleaseHandle(stream);
    EXPECT_EQ(pool.ToOwnHandle(0, HandleKind::Login), login);
    EXPECT_EQ(pool.ToOwnHandle(0, HandleKind::Stream), -1);
    EXPECT_EQ(pool.ToVendorHandle(playback), 0);
}

TEST(SearchCollector, KeepsAtMost100AnswersOfASearch) {
    SearchCollector collector;
    collector.Reset();
    for (int i = 0; i < 120; ++i) {
        DeviceSearchResult r{};
        r.port = i;
        EXPECT_EQ(collector.Add(r), i < SearchCollector::kMaxResults) << i;
    }
    std::vector<DeviceSearchResult> results(SearchCollector::kMaxResults + 1);
    results.back().port = -7; // the host's array ends at 100: nothing past it is written
    int count = 0;
    collector.CopyTo(results.data(), &count);
    EXPECT_EQ(count, 100);
    EXPECT_EQ(results[99].port, 99);
    EXPECT_EQ(results[100].port, -7);

    collector.Reset();
    collector.CopyTo(results.data(), &count);
    EXPECT_EQ(count, 0);
}

TEST(RecordTypes, AskedAndFoundTypes) {
    const int asked[][2] = {{0, 255}, {1, 3}, {2, 1}, {3, 0}, {4, 6}, {5, 255}, {11, 255}, {-1, 255}};
    for (const auto& c : asked)
        EXPECT_EQ(RecordTypeToSdk(c[0]), c[1]) << c[0];
    const int found[][2] = {{0, 0}, {1, 2}, {3, 1}, {6, 3}, {2, 255}, {4, 255}, {255, 255}};
    for (const auto& c : found)
        EXPECT_EQ(SdkFileTypeToRecord(c[0]), c[1]) << c[0];
}

TEST(PlaybackRules, SpeedIndexOfDirectionAndSteps) {
    struct Case {
        int direction, steps, index; // index 99: refused
    } cases[] = {
        {1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {0, 0, 0}, {0, 1, -1}, {0, 2, -2}, {0, 3, -3},
        {1, 4, 99}, {0, 4, 99}, {1, -1, 99}, {2, 1, 99}, {-1, 1, 99},
    };
    for (const Case& c : cases) {
        int index = 99;
        EXPECT_EQ(SpeedIndex(c.direction, c.steps, &index), c.index != 99) << c.direction << "/" << c.steps;
        EXPECT_EQ(index, c.index) << c.direction << "/" << c.steps;
    }
}

// Each playback starts at normal speed and is stepped one SDK call per scale step towards the
// speed the host names, faster or slower as the scale says.
TEST(PlaybackRules, SpeedStepsPerPlayback) {
    MediaRecords records;
    records.AddPlay(10, PlaybackRecord{});
    records.AddPlay(11, PlaybackRecord{});
    struct Case {
        int handle, direction, steps;
        const char* calls; // F faster, S slower
    } cases[] = {
        {10, 1, 0, ""},   {10, 1, 2, "FF"}, {10, 1, 3, "F"},    {10, 0, 1, "SSSS"}, {10, 0, 3, "SS"},
        {10, 0, 2, "F"},  {10, 1, 1, "FFF"}, {10, 1, 1, ""},
        {11, 0, 2, "SS"}, // another playback keeps its own speed: normal at the start
        {11, 1, 0, "FF"},
    };
    for (const Case& c : cases) {
        std::string calls;
        EXPECT_TRUE(ChangePlaybackSpeed(records, c.handle, c.direction, c.steps, [&](bool faster) {
            calls += faster ? 'F' : 'S';
            return true;
        }));
        EXPECT_EQ(calls, c.calls) << c.handle << ": " << c.direction << "/" << c.steps;
    }
}

TEST(PlaybackRules, SpeedStepFailureKeepsTheSpeedReached) {
    MediaRecords records;
    records.AddPlay(5, PlaybackRecord{});
    int calls = 0;
    EXPECT_FALSE(ChangePlaybackSpeed(records, 5, 1, 3, [&](bool) { return ++calls < 2; })); // the 2nd fails
    PlaybackRecord record;
    ASSERT_TRUE(records.FindPlay(5, &record));
    EXPECT_EQ(record.speed, 1);
    calls = 0;
    EXPECT_FALSE(ChangePlaybackSpeed(records, 5, 1, 9, [&](bool) { return ++calls > 0; })); // not on the scale
    EXPECT_FALSE(ChangePlaybackSpeed(records, 6, 1, 1, [&](bool) { return ++calls > 0; })); // no such playback
    EXPECT_EQ(calls, 0);
}

TEST(PlaybackRules, SeekValue) {
    struct Case {
        int kind, position, offset;
        int64_t total;
        uint32_t value;
    } cases[] = {
        {PlaybackRecord::FilePlayback, -1, 0, 1000000, 0},
        {PlaybackRecord::FilePlayback, -1, 250000, 1000000, 25},
        {PlaybackRecord::FilePlayback, -1, 999999, 1000000, 99},
        {PlaybackRecord::FilePlayback, -1, 1000000, 1000000, 100},
        {PlaybackRecord::FilePlayback, -1, 2000000000, 2100000000, 95}, // no overflow on large files
        {PlaybackRecord::FilePlayback, -1, 500, 0, 0},
        {PlaybackRecord::TimePlaybackOrDownload, 240, -1, 120, 2},
        {PlaybackRecord::TimePlaybackOrDownload, 60, -1, 120, 0},
        {PlaybackRecord::TimePlaybackOrDownload, 60, -1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeekValue(c.kind, c.position, c.offset, c.total), c.value)
            << c.kind << " " << c.position << " " << c.offset << " " << c.total;
}

} // namespace
