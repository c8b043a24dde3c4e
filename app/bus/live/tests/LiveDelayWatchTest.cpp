// How far a live stream lags behind its device, from the device clock in its key frames' heads and
// their arrival on a steady clock the test gives, or from the rate its frames arrive at against the
// frame rate the heads give.
#include "LiveDelayWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// A key frame's head stamped with the date and time and the frame rate (0: none), then four bytes of data.
std::vector<uint8_t> KeyFrame(int year, int month, int day, int hour, int minute, int second, int frameRate = 0) {
    const uint32_t packed = uint32_t(year - 2000) << 26 | uint32_t(month) << 22 | uint32_t(day) << 17 |
                            uint32_t(hour) << 12 | uint32_t(minute) << 6 | uint32_t(second);
    std::vector<uint8_t> frame{0, 0, 1, 0xFD, 2, uint8_t(frameRate), 88, 72};
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(uint8_t(packed >> shift));
    frame.insert(frame.end(), {4, 0, 0, 0, 0, 0, 0, 1});
    return frame;
}

// Seconds from 12:00 of a day (at most a day).
std::vector<uint8_t> KeyFrameAt(int second, int frameRate = 0) {
    return KeyFrame(2026, 1, 1, 12 + second / 3600, second / 60 % 60, second % 60, frameRate);
}

const std::vector<uint8_t> kOtherFrame{0, 0, 1, 0xFC, 4, 0, 0, 0, 0, 0, 0, 1};
const std::vector<uint8_t> kAudioFrame{0, 0, 1, 0xF0, 0x0E, 16, 4, 0, 1, 2, 3, 4};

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

TEST(LiveDelayWatch, AHeadGivesItsFrameRateWithinReason) {
    EXPECT_EQ(LiveDelayWatch::KeyFrameRate(KeyFrameAt(0, 25).data(), 16), 25);
    EXPECT_EQ(LiveDelayWatch::KeyFrameRate(KeyFrameAt(0, 0).data(), 16), 0);
    EXPECT_EQ(LiveDelayWatch::KeyFrameRate(KeyFrameAt(0, 200).data(), 16), 0) << "no camera sends 200 a second";
    EXPECT_EQ(LiveDelayWatch::KeyFrameRate(KeyFrameAt(0, 25).data(), 15), 0) << "a head cut short";
    EXPECT_EQ(LiveDelayWatch::KeyFrameRate(kOtherFrame.data(), int(kOtherFrame.size())), 0);
}

// A simulated live stream through a link: the device makes a frame every 1/sentRate s (a key frame each
// second of them) and the link carries each frame, once the one before is through, in 1/(share x
// sentRate) s: share 1 or more keeps up, less falls behind, and a large one empties what waited at once.
// The link's share changes by phases of the wall clock. Key frames carry the device's clock, or the
// arrival's (an SDK that stamps its frames as they come), and the frame rate given in their heads. A
// device may skip the frames that waited too long for the link: they never come. A phase whose share is 0
// is a pause of the device: it sends nothing then, and the link is idle.
struct Phase {
    int seconds;
    double share;      // of the stream the link carries (0: the device pauses)
    bool everDelayed;  // the watch says delayed at some frame of the phase
    bool delayedAtEnd; // at the phase's last frame
};
struct StreamCase {
    const char* name;
    bool deviceClock; // else the key frames carry the arrival's clock
    int headRate;     // the frame rate the heads give (0: none)
    double sentRate;  // frames the device makes a second
    std::vector<Phase> phases;
    int skipAfterMs = 0; // a frame that waited longer for the link is skipped (0: none is)
};

void FeedStream(const StreamCase& c) {
    LiveDelayWatch watch;
    int end = 0;
    std::vector<int> ends;
    for (const Phase& p : c.phases)
        ends.push_back(end += p.seconds * 1000);
    std::vector<bool> ever(c.phases.size(), false), atEnd(c.phases.size(), false);
    double arrival = 0;
    for (int i = 0;; ++i) {
        const double made = i * 1000.0 / c.sentRate;
        const double start = std::max(made, arrival);
        if (start >= end)
            break;
        if (c.skipAfterMs > 0 && start - made > c.skipAfterMs)
            continue;
        size_t madeIn = 0;
        while (int(made) >= ends[madeIn])
            ++madeIn;
        if (c.phases[madeIn].share == 0)
            continue; // made during the device's pause: never sent
        size_t phase = 0;
        while (int(start) >= ends[phase])
            ++phase;
        const double share = c.phases[phase].share == 0 ? 1 : c.phases[phase].share;
        arrival = start + 1000.0 / (c.sentRate * share) + 3; // 3 ms on the wire
        const bool key = i % int(c.sentRate) == 0;
        const int stamp = int((c.deviceClock ? made : arrival) / 1000);
        const std::vector<uint8_t> frame = key ? KeyFrameAt(stamp, c.headRate) : kOtherFrame;
        watch.OnFrame(frame.data(), int(frame.size()), int64_t(arrival));
        watch.OnFrame(kAudioFrame.data(), int(kAudioFrame.size()), int64_t(arrival) + 1);
        size_t arrivedIn = 0;
        while (arrivedIn + 1 < ends.size() && arrival >= ends[arrivedIn])
            ++arrivedIn;
        ever[arrivedIn] = ever[arrivedIn] || watch.Delayed();
        atEnd[arrivedIn] = watch.Delayed();
    }
    for (size_t p = 0; p < c.phases.size(); ++p) {
        EXPECT_EQ(ever[p], c.phases[p].everDelayed) << c.name << ", phase " << p;
        EXPECT_EQ(atEnd[p], c.phases[p].delayedAtEnd) << c.name << ", phase " << p;
    }
}

TEST(LiveDelayWatch, BehindByTheDeviceClockOrByTheArrivalRate) {
    // 50 KB/s under a 2 Mbit/s stream: the link carries a fifth of it.
    const double slow = 0.2, healthy = 1.3, drained = 1000;
    const StreamCase cases[] = {
        {"device clock, healthy", true, 25, 25, {{120, healthy, false, false}}},
        {"arrival clock, healthy", false, 25, 25, {{120, healthy, false, false}}},
        {"device clock, behind and recovering",
         true,
         25,
         25,
         {{10, healthy, false, false},
          {30, slow, true, true},
          {20, drained, true, false},
          {30, healthy, false, false}}},
        {"arrival clock, behind and recovering",
         false,
         25,
         25,
         {{10, healthy, false, false},
          {30, slow, true, true},
          {20, drained, true, false},
          {30, healthy, false, false}}},
        {"device clock without a frame rate, behind",
         true,
         0,
         25,
         {{10, healthy, false, false}, {30, slow, true, true}}},
        {"arrival clock without a frame rate: not judged",
         false,
         0,
         25,
         {{10, healthy, false, false}, {60, slow, false, false}}},
        {"arrival clock, a device a tenth slower than its heads say", false, 25, 22.5, {{600, healthy, false, false}}},
        {"arrival clock, a slow link for the first seconds only",
         false,
         25,
         25,
         {{4, slow, false, false}, {60, healthy, false, false}}},
        {"arrival clock, 12 frames a second",
         false,
         12,
         12,
         {{10, healthy, false, false}, {30, slow, true, true}, {20, drained, true, false}}},
        // The frames a slow link could not carry never come: once the link carries the stream again, the
        // pictures are in time and the stream is no longer behind within a few seconds.
        {"arrival clock, frames skipped on a slow link",
         false,
         25,
         25,
         {{10, healthy, false, false},
          {30, slow, true, true},
          {3, healthy, true, false},
          {60, healthy, false, false},
          {20, slow, true, true},
          {3, healthy, true, false}},
         2400},
        {"device clock, frames skipped on a slow link",
         true,
         25,
         25,
         {{10, healthy, false, false}, {30, slow, true, true}, {3, healthy, true, false}, {60, healthy, false, false}},
         2400},
        // The device pauses for longer than the limit and goes on in time: the pictures after the pause are
        // not late, whatever the pause lasted.
        {"device clock, a pause of the device",
         true,
         25,
         25,
         {{10, healthy, false, false}, {7, 0, false, false}, {10, healthy, false, false}}},
        {"arrival clock, a pause of the device",
         false,
         25,
         25,
         {{10, healthy, false, false}, {7, 0, false, false}, {10, healthy, false, false}}},
        {"arrival clock, two pauses in a row",
         false,
         25,
         25,
         {{10, healthy, false, false},
          {4, 0, false, false},
          {2, healthy, false, false},
          {4, 0, false, false},
          {10, healthy, false, false}}},
    };
    for (const StreamCase& c : cases)
        FeedStream(c);
}

} // namespace

// A stream that reconnects delivers on the old and the new connection's threads for a moment: both
// feed the watch at once, and frames that all come on time never read as behind. (The thread
// sanitizer build sees any field the two share without the watch's lock.)
TEST(LiveDelayWatch, TwoFeedingThreadsOnTimeAreNeverBehind) {
    LiveDelayWatch watch;
    std::atomic<int> behind{0};
    std::atomic<int> fed{0};
    auto feed = [&](int64_t lateMs) {
        for (int second = 0; second < 2000; ++second) {
            const std::vector<uint8_t> frame = KeyFrameAt(second % 3600, 1);
            // Second 0 of the hour comes at 0 ms; lateMs keeps both threads well within the limit.
            if (watch.OnFrame(frame.data(), int(frame.size()), int64_t(second % 3600) * 1000 + lateMs))
                ++behind;
            if (second % 500 == 0)
                watch.Reset();
            // The two threads share one arrival clock, as the two connections of one stream do: neither
            // starts the next second before the other has fed this one (within a second they run at once).
            fed.fetch_add(1);
            while (fed.load() < 2 * (second + 1))
                std::this_thread::yield();
        }
    };
    std::thread other(feed, 300);
    feed(0);
    other.join();
    EXPECT_EQ(behind, 0);
    EXPECT_FALSE(watch.Delayed());
}
