// How far a live stream lags behind its device, from the device clock in its key frames' heads and
// their arrival on a steady clock the test gives.
#include "LiveDelayWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A key frame's head stamped with the date and time, then four bytes of data.
std::vector<uint8_t> KeyFrame(int year, int month, int day, int hour, int minute, int second) {
    const uint32_t packed = uint32_t(year - 2000) << 26 | uint32_t(month) << 22 | uint32_t(day) << 17 |
                            uint32_t(hour) << 12 | uint32_t(minute) << 6 | uint32_t(second);
    std::vector<uint8_t> frame{0, 0, 1, 0xFD, 2, 25, 88, 72};
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(uint8_t(packed >> shift));
    frame.insert(frame.end(), {4, 0, 0, 0, 0, 0, 0, 1});
    return frame;
}

std::vector<uint8_t> KeyFrameAt(int second) {
    return KeyFrame(2026, 1, 1, 12, second / 60, second % 60);
}

TEST(LiveDelayWatch, OnlyAKeyFrameWithADateCarriesTheClock) {
    int64_t seconds = 0;
    const std::vector<uint8_t> key = KeyFrame(2013, 5, 7, 8, 9, 10);
    ASSERT_TRUE(LiveDelayWatch::KeyFrameClock(key.data(), int(key.size()), &seconds));
    int64_t next = 0;
    const std::vector<uint8_t> later = KeyFrame(2013, 5, 8, 0, 0, 0); // over midnight
    ASSERT_TRUE(LiveDelayWatch::KeyFrameClock(later.data(), int(later.size()), &next));
    EXPECT_EQ(next - seconds, 86400 - (8 * 3600 + 9 * 60 + 10));

    std::vector<uint8_t> other = key;
    other[3] = 0xFC;
    const std::vector<uint8_t> noDate = KeyFrame(2013, 13, 7, 8, 9, 10);
    const std::vector<uint8_t> noTime = KeyFrame(2013, 5, 7, 24, 9, 10);
    for (const auto& frame : {other, noDate, noTime})
        EXPECT_FALSE(LiveDelayWatch::KeyFrameClock(frame.data(), int(frame.size()), &seconds));
    EXPECT_FALSE(LiveDelayWatch::KeyFrameClock(key.data(), 15, &seconds)) << "a head cut short";
    EXPECT_FALSE(LiveDelayWatch::KeyFrameClock(nullptr, 16, &seconds));
}

TEST(LiveDelayWatch, BehindOnceKeyFramesComeLaterThanTheLimit) {
    struct Step {
        int64_t arrivalMs;
        int deviceSecond; // -1: a frame that is no key frame
        bool behind;      // what OnFrame answers
        bool delayed;     // Delayed() after it
    };
    const Step steps[] = {
        {0, 100, false, false},    {1000, 101, false, false},
        {6900, 102, false, false}, // 4.9 s later than the quickest: within 5 s
        {8100, 103, true, true},   // 5.1 s
        {8200, -1, false, true},   // other frames change nothing
        {9000, 110, false, false}, // caught up
        {9500, 111, false, false}, // sooner than ever: the link's offset moves
        {19600, 116, true, true},  // 5.1 s behind the new offset
        {20000, 50, false, false}, // the device clock was set back: counted afresh
        {25000, 50, false, false}, {25100, 50, true, true},
    };
    LiveDelayWatch watch;
    EXPECT_FALSE(watch.Delayed());
    for (const Step& s : steps) {
        std::vector<uint8_t> frame = KeyFrameAt(s.deviceSecond < 0 ? 0 : s.deviceSecond);
        if (s.deviceSecond < 0)
            frame[3] = 0xFC;
        EXPECT_EQ(watch.OnFrame(frame.data(), int(frame.size()), s.arrivalMs), s.behind) << s.arrivalMs;
        EXPECT_EQ(watch.Delayed(), s.delayed) << s.arrivalMs;
    }
    watch.Reset();
    EXPECT_FALSE(watch.Delayed());
    const std::vector<uint8_t> frame = KeyFrameAt(0);
    EXPECT_FALSE(watch.OnFrame(frame.data(), int(frame.size()), 50000)) << "a new stream starts its own offset";
}

TEST(LiveDelayWatch, TheLimitIsTheCallersChoice) {
    LiveDelayWatch watch;
    watch.SetLimitMs(2000);
    const std::vector<uint8_t> first = KeyFrameAt(0), second = KeyFrameAt(1);
    EXPECT_FALSE(watch.OnFrame(first.data(), int(first.size()), 0));
    EXPECT_TRUE(watch.OnFrame(second.data(), int(second.size()), 3100));
}

} // namespace

// A stream that reconnects delivers on the old and the new connection's threads for a moment: both
// feed the watch at once, and frames that all come on time never read as behind. (The thread
// sanitizer build sees any field the two share without the watch's lock.)
TEST(LiveDelayWatch, TwoFeedingThreadsOnTimeAreNeverBehind) {
    LiveDelayWatch watch;
    std::atomic<int> behind{0};
    auto feed = [&](int64_t lateMs) {
        for (int second = 0; second < 2000; ++second) {
            const std::vector<uint8_t> frame = KeyFrameAt(second % 3600);
            // Second 0 of the hour comes at 0 ms; lateMs keeps both threads well within the limit.
            if (watch.OnFrame(frame.data(), int(frame.size()), int64_t(second % 3600) * 1000 + lateMs))
                ++behind;
            if (second % 500 == 0)
                watch.Reset();
        }
    };
    std::thread other(feed, 300);
    feed(0);
    other.join();
    EXPECT_EQ(behind, 0);
    EXPECT_FALSE(watch.Delayed());
}
