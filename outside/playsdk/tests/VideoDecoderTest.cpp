// The decoder's pictures: decoded in place (borrowing the decoder's buffer) where the size allows it,
// copied otherwise, the same pictures libavcodec alone makes either way, and a picture that is held
// never changes while the decoder goes on and reuses its buffers.
#include "VideoDecoder.h"
#include "ColorAdjust.h"
#include "TestStream.h"

#include <gtest/gtest.h>

using namespace velmoplay;
using namespace velmoplay::test;

namespace {

struct Case {
    int width;
    int height;
    bool fits;    // the size fits the picture layout's alignment
    bool inPlace; // pictures come out borrowed from the decoder
};

// 704 x 576, 1280 x 720 and 320 x 240 are decoded in place; the rows of 352 x 288 do not keep the
// alignment; 640 x 360 is coded with 368 rows and cropped, so its planes are not back to back.
const Case kCases[] = {{704, 576, true, true},
                       {1280, 720, true, true},
                       {320, 240, true, true},
                       {352, 288, false, false},
                       {640, 360, true, false}};

uint64_t ChecksumOf(const Picture& picture) {
    return TestStream::Checksum(picture.Data(), picture.Size());
}

class VideoDecoderTest : public ::testing::TestWithParam<Case> {};

TEST_P(VideoDecoderTest, PicturesMatchLibavcodecAndHeldOnesNeverChange) {
    const Case c = GetParam();
    StreamShape shape(c.width, c.height, 25, 24, 12);
    shape.bFrames = 2;
    const std::vector<EncodedFrame> frames = TestStream::Encode(shape);
    const std::vector<uint64_t> reference = TestStream::ReferenceChecksums(TestStream::Units(frames));
    ASSERT_EQ(reference.size(), frames.size());
    EXPECT_EQ(VideoDecoder::DecodesInPlace(c.width, c.height), c.fits);

    VideoDecoder decoder;
    ASSERT_TRUE(decoder.IsOpen());
    std::vector<Picture> held;      // every fourth picture stays held until the end
    std::vector<uint64_t> heldSums; // what each held picture was when it came out
    std::vector<uint64_t> sums;     // every picture as it came out
    Picture work;
    auto take = [&] {
        int64_t tag = 0;
        while (decoder.Receive(work, tag) == VideoDecoder::kPicture) {
            EXPECT_EQ(work.width, c.width);
            EXPECT_EQ(work.height, c.height);
            ASSERT_EQ(work.Size(), Picture::SizeFor(c.width, c.height));
            EXPECT_EQ(work.Borrowed(), c.inPlace) << "picture " << sums.size();
            sums.push_back(ChecksumOf(work));
            if (sums.size() % 4 == 1) {
                held.push_back(work);
                heldSums.push_back(sums.back());
            }
        }
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(decoder.Send(frames[i].data.data(), frames[i].data.size(), int64_t(i)));
        take();
    }
    decoder.Drain();
    take();

    EXPECT_EQ(sums, reference);
    ASSERT_FALSE(held.empty());
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(ChecksumOf(held[i]), heldSums[i]) << "held picture " << i << " changed";
}

// A picture changed after it came out (a colour adjustment) gets its own bytes: the decoder's buffer,
// which later pictures are predicted from, and other holders of it stay as decoded.
TEST_P(VideoDecoderTest, ChangingAPictureLeavesTheDecodersBufferAlone) {
    const Case c = GetParam();
    StreamShape shape(c.width, c.height, 25, 12, 12);
    const std::vector<EncodedFrame> frames = TestStream::Encode(shape);
    const std::vector<uint64_t> reference = TestStream::ReferenceChecksums(TestStream::Units(frames));

    ColorAdjust color;
    color.brightness = 100;
    color.saturation = 20;
    VideoDecoder decoder;
    std::vector<uint64_t> sums;
    Picture work;
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(decoder.Send(frames[i].data.data(), frames[i].data.size(), int64_t(i)));
        int64_t tag = 0;
        while (decoder.Receive(work, tag) == VideoDecoder::kPicture) {
            const Picture other = work;
            const uint64_t before = ChecksumOf(work);
            color.Apply(work);
            EXPECT_FALSE(work.Borrowed());
            EXPECT_NE(ChecksumOf(work), before);
            EXPECT_EQ(ChecksumOf(other), before) << "another holder of the picture saw the change";
            sums.push_back(before);
        }
    }
    decoder.Drain();
    int64_t tag = 0;
    while (decoder.Receive(work, tag) == VideoDecoder::kPicture)
        sums.push_back(ChecksumOf(work));
    EXPECT_EQ(sums, reference) << "a changed picture reached the decoder's reference pictures";
}

INSTANTIATE_TEST_SUITE_P(Sizes, VideoDecoderTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
});

} // namespace
