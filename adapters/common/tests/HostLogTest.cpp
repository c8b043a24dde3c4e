// The host-side logs the adapters' tests share judge what they kept correctly.
#include "HostCallbackLog.h"
#include "HostDataSinks.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ProgressLog, OneFinishedDownloadTakesOnlyRisingReportsEndedOnce) {
    // The same reports can pass or fail by the highest value given: 0, 100, -1 is refused for 99
    // and accepted for 100. A lone -1 is accepted, while a missing end, a second end, a report
    // after the end or a -2 before it is expected to fail.
    struct Case {
        std::vector<int> done;
        int highest;
        bool finished;
    } cases[] = {
        {{0, 40, 99, -1}, 99, true}, {{-1}, 99, true},     {{0, 100, -1}, 99, false},
        {{0, 100, -1}, 100, true},   {{0, 50}, 99, false}, {{0, -1, 50}, 99, false},
        {{0, -1, -1}, 99, false},    {{}, 99, false},      {{-2, -1}, 99, false},
    };
    for (const Case& c : cases) {
        ProgressLog log;
        for (int d : c.done)
            ProgressLog::Callback(7, 100, d, &log);
        ProgressLog::Callback(8, 100, 5, &log); // another download's reports do not count
        EXPECT_EQ(log.OneFinishedDownload(7, c.highest), c.finished) << ::testing::PrintToString(c.done);
    }
}

TEST(LiveSink, KeepsBlocksAndReadsKeyFrameHeads) {
    LiveSink sink;
    // Exactly 16 bytes, the shortest block whose head is read as a key frame; 88 and 72 in units
    // of 8 give the 704 by 576 checked below.
    uint8_t key[16] = {0, 0, 1, 0xFD, 0, 0, 88, 72};
    const uint8_t other[8] = {0, 0, 1, 0xFC};
    LiveSink::Callback(1, 1, key, sizeof key, &sink);
    LiveSink::Callback(1, 3, other, sizeof other, &sink);
    LiveSink::Callback(1, 2, key, sizeof key, &sink); // not video: no key frame
    EXPECT_EQ(sink.keyFrames, 1);
    EXPECT_EQ(sink.width, 704);
    EXPECT_EQ(sink.height, 576);
    EXPECT_EQ(sink.blocks, 3);
    EXPECT_EQ(sink.Copy().size(), 3u);
    sink.closed = true;
    LiveSink::Callback(1, 3, other, sizeof other, &sink);
    EXPECT_EQ(sink.afterClose, 1);
    const std::vector<LiveSink::Block> taken = sink.Take();
    // Four, since the block sent after closed was set is kept too.
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[1].type, 3);
    EXPECT_EQ(taken[1].size, 8);
    EXPECT_EQ(taken[1].head[3], 0xFC);
    EXPECT_EQ(sink.Count(), 0u);
}
