// WholeFrame: a frame's private header and data joined, and a frame lent in several buffers
// gathered, so that the client's data callbacks get one call per frame.
#include "WholeFrame.h"

#include "PrivateFrameHeader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A key frame with its private header and length data bytes counting 0 to 255 over and over, so
// that lost or misplaced bytes show in a comparison.
std::vector<uint8_t> KeyFrame(uint32_t length) {
    std::vector<uint8_t> frame(kKeyFrameHeaderSize);
    WriteKeyFrameHeader(frame.data(), 25, 704, 576, 0, length);
    for (uint32_t i = 0; i < length; ++i)
        frame.push_back(static_cast<uint8_t>(i));
    return frame;
}

// The size is worked out from the header alone: video holds just its 8 header bytes, yet the
// answer is 308. 70000 needs more than 16 bits, so a length read too narrowly fails. The foreign
// bytes have 0 where a private header has 1 in its third byte.
TEST(WholeFrame, FrameSizeOfReadsEachHeader) {
    uint8_t video[kVideoFrameHeaderSize], audio[kAudioFrameHeaderSize];
    WriteVideoFrameHeader(video, 300);
    WriteAudioFrameHeader(audio, 14, 16, 320);
    const uint8_t foreign[8] = {0, 0, 0, 1, 0x67, 0, 0, 0};
    const std::vector<uint8_t> key = KeyFrame(70000);
    struct Case {
        const uint8_t* data;
        size_t size, expected;
    } cases[] = {
        {key.data(), key.size(), 16 + 70000}, {key.data(), 12, 0}, // a key frame header cut short
        {video, sizeof video, 8 + 300},       {audio, sizeof audio, 8 + 320},
        {foreign, sizeof foreign, 0},         {nullptr, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WholeFrame::FrameSizeOf(c.data, c.size), c.expected) << c.size;
}

TEST(WholeFrame, JoinPutsHeaderAndDataInOneBuffer) {
    WholeFrame frame;
    const uint8_t header[8] = {0, 0, 1, 0xFC, 3, 0, 0, 0};
    const uint8_t data[3] = {7, 8, 9};
    const uint8_t* joined = frame.Join(header, sizeof header, data, sizeof data);
    EXPECT_EQ(std::vector<uint8_t>(joined, joined + frame.Size()),
              (std::vector<uint8_t>{0, 0, 1, 0xFC, 3, 0, 0, 0, 7, 8, 9}));
}

// The frame is 16 + 1000 = 1016 bytes, lent as 500, 300 and 216. Add answers true only for the
// buffer that completes it, and Gathering holds only in between.
TEST(WholeFrame, AddGathersTheBuffersOfOneFrame) {
    const std::vector<uint8_t> key = KeyFrame(1000);
    WholeFrame frame;
    const uint8_t stray[4] = {1, 2, 3, 4};
    // Without a header there is no length to gather towards, so these bytes must not end up in
    // front of the key frame.
    EXPECT_FALSE(frame.Add(stray, sizeof stray)) << "no header: dropped";
    EXPECT_FALSE(frame.Gathering());
    EXPECT_FALSE(frame.Add(key.data(), 500));
    EXPECT_TRUE(frame.Gathering());
    EXPECT_FALSE(frame.Add(key.data() + 500, 300));
    ASSERT_TRUE(frame.Add(key.data() + 800, key.size() - 800));
    EXPECT_FALSE(frame.Gathering());
    EXPECT_EQ(std::vector<uint8_t>(frame.Data(), frame.Data() + frame.Size()), key);
    // The next frame starts afresh.
    ASSERT_TRUE(frame.Add(key.data(), key.size()));
    // 1016 again, not 2032: the finished frame was replaced, not added to.
    EXPECT_EQ(frame.Size(), static_cast<int>(key.size()));
}

} // namespace
