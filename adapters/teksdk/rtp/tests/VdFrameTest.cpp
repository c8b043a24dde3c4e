/*
 * Checks how CVdFrame collects pushed data behind a private header in buffers taken from a shared
 * pool. Each test fills in the frame's fields with Start, appends with pushData, and in most cases
 * closes the frame with EndFrame before reading m_packets. Reset empties the frame so that it can
 * be used again. A fixed clock makes the time in the header predictable, and two tests compare the
 * pool's free lists at the end to show that the buffers went back.
 */
#include "VdFrame.h"
#include "Packet.h"
#include "PoolState.h"
#include "PrivateFrameHeader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::tm FixedTime() {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so month 11 here is the 12 handed to
    // PackFrameTime in the key frame test.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = 16;
    t.tm_min = 45;
    t.tm_sec = 9;
    return t;
}

uint32_t Le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Sets the fields directly, as no single call opens a frame. The estimate goes into m_FrameLen,
// and the failure test shows that data well beyond it is refused.
void Start(CVdFrame& f, int type, int width, int height, int rate, int estimate) {
    f.SetClock(FixedTime);
    f.m_width = width;
    f.m_height = height;
    f.m_frameRate = rate;
    f.m_FrameLen = estimate;
    f.m_use_len = 0;
    f.m_newFrame = true;
    f.m_frameType = type;
}

TEST(VdFrame, KeyFrameHeaders) {
    // Sizes are expected in units of 8 pixels: 1920 / 8 = 0xF0 and 1080 / 8 = 0x87. For 3840x2160
    // the results 0x1E0 and 0x10E keep only their low bytes there. The upper half of byte 4
    // matches the remaining bits combined by OR: 1 | 1 = 1, and 3 | 8 = 0xB for 6144x16384. A rate
    // of 40 leaves 8, its low five bits, and a size of -1 gives 0.
    const struct {
        int width, height, rate;
        std::vector<unsigned char> head;
    } cases[] = {
        {1920, 1080, 25, {0, 0, 1, 0xFD, 0x02, 0x19, 0xF0, 0x87}},
        {3840, 2160, 30, {0, 0, 1, 0xFD, 0x12, 0x1E, 0xE0, 0x0E}},
        {704, 576, 40, {0, 0, 1, 0xFD, 0x02, 0x08, 0x58, 0x48}},
        {-1, -1, 25, {0, 0, 1, 0xFD, 0x02, 0x19, 0x00, 0x00}},
        {6144, 16384, 25, {0, 0, 1, 0xFD, 0xB2, 0x19, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        CVdFrame f;
        Start(f, CVdFrame::kTypeKey, c.width, c.height, c.rate, 1000);
        const unsigned char data[5] = {0, 0, 0, 1, 0x65};
        ASSERT_TRUE(f.pushData(data, 5));
        ASSERT_TRUE(f.EndFrame());
        ASSERT_EQ(f.m_packets.size(), 1u);
        CPacket* p = f.m_packets.front();
        // 16 header bytes and 5 data bytes; the length field at offset 12 counts the data alone.
        ASSERT_EQ(p->GetLength(), 21);
        const unsigned char* b = p->GetBuffer();
        EXPECT_EQ(std::vector<unsigned char>(b, b + 8), c.head);
        EXPECT_EQ(Le32(b + 8), PackFrameTime(2026, 12, 14, 16, 45, 9));
        EXPECT_EQ(Le32(b + 12), 5u);
        EXPECT_EQ(b[16], 0);
        EXPECT_EQ(b[20], 0x65);
        EXPECT_EQ(f.m_frameType, CVdFrame::kTypeKey);
    }
}

TEST(VdFrame, OtherFrameAndTimeBefore2000) {
    CVdFrame f;
    // The estimate of 300 is larger than the 200 bytes pushed, so the test can tell that the
    // header carries the real length.
    Start(f, CVdFrame::kTypeOther, 1920, 1080, 25, 300);
    const std::vector<unsigned char> data(200, 0x41);
    ASSERT_TRUE(f.pushData(data.data(), 120));
    ASSERT_TRUE(f.pushData(data.data() + 120, 80));
    f.EndFrame();
    ASSERT_EQ(f.m_packets.size(), 1u);
    const unsigned char* b = f.m_packets.front()->GetBuffer();
    EXPECT_EQ(std::vector<unsigned char>(b, b + 4), (std::vector<unsigned char>{0, 0, 1, 0xFC}));
    EXPECT_EQ(Le32(b + 4), 200u);
    EXPECT_EQ(f.m_packets.front()->GetLength(), 208);
    f.Reset();
    EXPECT_TRUE(f.m_packets.empty());
    EXPECT_EQ(f.m_frameType, CVdFrame::kTypeNone);

    Start(f, CVdFrame::kTypeKey, 352, 288, 25, 10);
    f.SetClock([] {
        std::tm t = FixedTime();
        // Year 99 is 1999. The top six bits of the time word must then be 0 and not a wrapped
        // negative value.
        t.tm_year = 99;
        return t;
    });
    ASSERT_TRUE(f.pushData(data.data(), 1));
    f.EndFrame();
    EXPECT_EQ(Le32(f.m_packets.front()->GetBuffer() + 8) >> 26, 0u);
}

TEST(VdFrame, LargeFrameSpreadsOverBuffers) {
    CVdFrame f;
    const int size = 1200000;
    Start(f, CVdFrame::kTypeKey, 1920, 1080, 25, size + 128);
    std::vector<unsigned char> data(size);
    // The pattern repeats only after 256 bytes, so a lost, doubled or shifted byte at a buffer
    // boundary shows up in the comparison.
    for (int i = 0; i < size; ++i)
        data[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7);
    // The odd step keeps pushes from lining up with buffer ends: 17 pushes of 70001 bytes and a
    // last one of 9983.
    for (int at = 0; at < size; at += 70001)
        ASSERT_TRUE(f.pushData(data.data() + at, std::min(70001, size - at)));
    f.EndFrame();
    ASSERT_GE(f.m_packets.size(), 3u);
    std::vector<unsigned char> joined;
    bool first = true;
    for (CPacket* p : f.m_packets) {
        const unsigned char* b = p->GetBuffer();
        EXPECT_LE(p->GetSize(), CVdFrame::kMaxBuffer);
        if (first) {
            EXPECT_EQ(b[3], 0xFD);
            EXPECT_EQ(Le32(b + 12), static_cast<uint32_t>(size));
            joined.insert(joined.end(), b + 16, b + p->GetLength());
        } else {
            EXPECT_NE(std::vector<unsigned char>(b, b + 4), (std::vector<unsigned char>{0, 0, 1, 0xFD}));
            joined.insert(joined.end(), b, b + p->GetLength());
        }
        first = false;
    }
    EXPECT_EQ(joined, data);
    f.Reset();
    EXPECT_EQ(FreeLists(), ConstructedFreeLists());
}

TEST(VdFrame, FailuresAndEmptyFrames) {
    CVdFrame f;
    // Nothing appended: no buffer.
    Start(f, CVdFrame::kTypeOther, 1920, 1080, 25, 100);
    EXPECT_TRUE(f.pushData(nullptr, 0));
    f.EndFrame();
    EXPECT_TRUE(f.m_packets.empty());
    f.Reset();

    // More data than the estimate once the first buffer is full.
    Start(f, CVdFrame::kTypeOther, 1920, 1080, 25, 1016);
    const std::vector<unsigned char> data(4096, 1);
    EXPECT_FALSE(f.pushData(data.data(), 2000));
    // A failed frame stays failed: even one byte is refused until the frame is set up again.
    EXPECT_FALSE(f.pushData(data.data(), 1));
    f.Reset();

    // An empty pool: the frame fails, and nothing of it is written afterwards.
    {
        PoolDrain drain;
        Start(f, CVdFrame::kTypeKey, 1920, 1080, 25, 100);
        EXPECT_FALSE(f.pushData(data.data(), 10));
        EXPECT_FALSE(f.pushData(data.data(), 10));
        f.EndFrame();
        EXPECT_TRUE(f.m_packets.empty());
        f.Reset();
    }
    // A pool that runs dry after the first buffer.
    {
        Start(f, CVdFrame::kTypeOther, 1920, 1080, 25, 600000);
        // With the 8-byte header this fills the first buffer exactly, so the next push needs a
        // second one from the drained pool.
        const std::vector<unsigned char> big(CVdFrame::kMaxBuffer - 8, 2);
        ASSERT_TRUE(f.pushData(big.data(), static_cast<int>(big.size())));
        PoolDrain drain;
        EXPECT_FALSE(f.pushData(data.data(), 10));
        f.Reset();
    }
    EXPECT_EQ(FreeLists(), ConstructedFreeLists());
}

TEST(VdFrame, KeyFrameAfterAnEightByteHeader) {
    CVdFrame f;
    Start(f, CVdFrame::kTypeOther, 1920, 1080, 25, 500);
    const std::vector<unsigned char> data(40, 0x41);
    ASSERT_TRUE(f.pushData(data.data(), 20));
    // The type changes after 8 header bytes were already laid out. A 16-byte key header would
    // overwrite the first 8 data bytes, so the frame must go out as 0xFC and m_frameType must fall
    // back to match.
    f.m_frameType = CVdFrame::kTypeKey;
    ASSERT_TRUE(f.pushData(data.data(), 20));
    f.EndFrame();
    ASSERT_EQ(f.m_packets.size(), 1u);
    const unsigned char* b = f.m_packets.front()->GetBuffer();
    EXPECT_EQ(b[3], 0xFC);
    EXPECT_EQ(Le32(b + 4), 40u);
    EXPECT_EQ(std::vector<unsigned char>(b + 8, b + 48), data);
    EXPECT_EQ(f.m_frameType, CVdFrame::kTypeOther);
}

} // namespace
