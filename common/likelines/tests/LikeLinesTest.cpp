// Like lines of one source held back for a window and counted; other kinds and other sources pass;
// what a source still holds back is told once when it goes; past the kinds followed at once, lines pass.
#include "LikeLines.h"

#include <gtest/gtest.h>

TEST(LikeLinesTest, LikeLinesAreHeldBackForAMinuteAndCounted) {
    constexpr int64_t kMinute = LikeLines::kWindowMs;
    struct Step {
        uint64_t source;
        const char* kind;
        int64_t at;
        bool written;
        int held; // told with the line written
    };
    const Step steps[] = {
        {1, "error %d", 0, true, 0},            // the first of its kind
        {1, "error %d", 10, false, 0},          // like it: held back
        {1, "error %d", 20, false, 0},          //
        {1, "concealing %d", 30, true, 0},      // another kind of the same decoder
        {2, "error %d", 40, true, 0},           // the same kind from another decoder
        {1, "error %d", kMinute - 1, false, 0}, // still the same minute
        {1, "error %d", kMinute, true, 3},      // a minute on: written, with the three held back
        {1, "error %d", kMinute + 1, false, 0}, // and held back again
        {2, "error %d", kMinute + 40, true, 0}, // nothing of decoder 2 was held back
    };
    LikeLines log;
    for (const Step& step : steps) {
        int held = -1;
        EXPECT_EQ(log.Admit(step.source, step.kind, step.at, step.kind, &held), step.written)
            << step.source << " " << step.kind << " at " << step.at;
        EXPECT_EQ(held, step.held) << step.source << " " << step.kind << " at " << step.at;
    }
    // A source that goes tells what it still held back, once.
    using Held = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(log.Release(1), (Held{{"error %d", 1}}));
    EXPECT_EQ(log.Release(1), Held{});
    EXPECT_EQ(log.Release(2), Held{});
}

TEST(LikeLinesTest, BeyondTheKindsFollowedLinesPass) {
    LikeLines log(1000, 2);
    int held = -1;
    EXPECT_TRUE(log.Admit(1, "a", 0, "a", &held));
    EXPECT_TRUE(log.Admit(1, "b", 0, "b", &held));
    EXPECT_FALSE(log.Admit(1, "a", 10, "a", &held)); // followed: held back
    EXPECT_TRUE(log.Admit(1, "c", 20, "c", &held));  // a third kind is not followed
    EXPECT_TRUE(log.Admit(1, "c", 30, "c", &held));
    // Once a window is over, a kind that holds nothing back gives way to a new one.
    EXPECT_TRUE(log.Admit(2, "d", 1500, "d", &held));
    EXPECT_FALSE(log.Admit(2, "d", 1600, "d", &held));
}
