// The reconnect pass's back-off of a live channel whose stream keeps breaking right after it opens.
#include "ReopenBackOff.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kChannel("2:0");

TEST(ReopenBackOff, AStreamThatKeepsBreakingWaitsLongerEachTime) {
    enum Kind { Open, End, FailedOpen, Check };
    struct Step {
        Kind kind;
        int64_t atMs;
        int failures; // after an end: what it answers; after a check: -1 not due, 1 due
    };
    const Step steps[] = {
        {Open, 0, 0},
        {End, 60000, 0}, // ran a minute: no failure
        {Check, 60000, 1},
        {Open, 61000, 0},
        {End, 61200, 1}, // right after its open
        {Check, 61900, -1},
        {Check, 62200, 1}, // 1 s
        {Open, 62200, 0},
        {End, 62300, 2},
        {Check, 76000, -1},
        {Check, 77300, 1}, // 15 s
        {FailedOpen, 77400, 3},
        {Check, 97000, -1},
        {Check, 97400, 1}, // 20 s
        {Open, 97400, 0},
        {End, 107300, 4}, // 9.9 s: still short
        {Check, 137300, 1}, // 30 s
        {FailedOpen, 137300, 5},
        {FailedOpen, 182300, 6},
        {FailedOpen, 242300, 7},
        {Check, 302200, -1},
        {Check, 302300, 1}, // at most 60 s
        {Open, 302300, 0},
        {End, 312400, 0}, // ran 10 s: counted afresh
        {Check, 312400, 1},
    };
    ReopenBackOff backOff;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.atMs);
        switch (s.kind) {
        case Open:
            backOff.Opened(kChannel, s.atMs);
            break;
        case End:
        case FailedOpen:
            EXPECT_EQ(backOff.Ended(kChannel, s.atMs, s.kind == FailedOpen), s.failures);
            break;
        case Check:
            EXPECT_EQ(backOff.Due(kChannel, s.atMs), s.failures > 0);
            EXPECT_TRUE(backOff.Due("2:1", s.atMs)) << "another channel is not held back";
            break;
        }
    }
}

TEST(ReopenBackOff, ARecoveryIsToldOnceWithItsCount) {
    ReopenBackOff backOff;
    backOff.Opened(kChannel, 0);
    backOff.Opened("3:0", 0);
    EXPECT_EQ(backOff.Ended(kChannel, 100, false), 1);
    EXPECT_EQ(backOff.Ended(kChannel, 1200, true), 2);
    backOff.Opened(kChannel, 20000);
    EXPECT_TRUE(backOff.Watching());
    EXPECT_TRUE(backOff.TakeRecovered(29999).isEmpty());
    const QMap<QByteArray, int> recovered = backOff.TakeRecovered(30000);
    EXPECT_EQ(recovered, (QMap<QByteArray, int>{{kChannel, 2}})) << "a channel that never failed is not told";
    EXPECT_FALSE(backOff.Watching());
    EXPECT_TRUE(backOff.TakeRecovered(40000).isEmpty());
    EXPECT_EQ(backOff.Failures(kChannel), 0);
    // One failure and its reopen are told as they come: nothing is watched for them.
    backOff.Opened(kChannel, 50000);
    EXPECT_EQ(backOff.Ended(kChannel, 50100, false), 1);
    backOff.Opened(kChannel, 51100);
    EXPECT_FALSE(backOff.Watching());
    EXPECT_TRUE(backOff.TakeRecovered(61100).isEmpty());
    EXPECT_EQ(backOff.Failures(kChannel), 0);
}

} // namespace
