// The library through its exports: stream input, pictures, bad input, sound ports and capture.
#include "FileSizeLimit.h"
#include "PlayApi.h"
#include "TestStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <thread>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace velmoplay;
using namespace velmoplay::test;

namespace {

// Drives the library through its exported calls as a player would: open a port, register
// callbacks, start, feed bytes, wait for pictures, stop, close. Play, Feed and Close wrap that
// order, and a sink passed as the user pointer collects what the callbacks deliver while the test
// thread waits on it. The expected pictures come from a separate reference decode of the same
// encoded frames. Those frames are encoded once and shared by the suite, and tests that need
// another shape or order build their own input. Sinks live on the test's stack, so a port has to
// be closed before its sink goes.
constexpr time_t kStart = 1709280309; // a fixed moment, shown in local time

class PlayApiStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shape = {352, 288, 25, 20, 10};
        frames = new std::vector<EncodedFrame>(TestStream::Encode(shape));
    }
    static void TearDownTestSuite() { delete frames; }

    // Opens a live stream on the port, starts it and feeds the input in pieces.
    static void Play(int port, FrameSink& sink, const std::vector<uint8_t>& input, size_t piece = 997) {
        // Both callbacks are in place before StartPlay, so the first picture and the first
        // decoding error already reach the sink.
        ASSERT_EQ(PlayApi_OpenStreamEx(port, 7680000, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sink), 1);
        ASSERT_EQ(PlayApi_SetNeedDecodePasswordCallbackFun(port, &FrameSink::OnDecodeError, &sink), 1);
        ASSERT_EQ(PlayApi_StartPlay(port, 0), 1);
        Feed(port, input, piece);
    }
    // Feeds the input in pieces that pay no heed to frame borders, so headers and data arrive
    // split. Each piece must be accepted, which rules this helper out for a playback port that is
    // meant to fill up.
    static void Feed(int port, const std::vector<uint8_t>& input, size_t piece = 997) {
        for (size_t pos = 0; pos < input.size(); pos += piece) {
            const size_t n = std::min(piece, input.size() - pos);
            ASSERT_EQ(PlayApi_InputData(port, input.data() + pos, unsigned(n), 3), 1) << "at " << pos;
        }
    }
    static void Close(int port) {
        EXPECT_EQ(PlayApi_StopPlay(port), 1);
        EXPECT_EQ(PlayApi_CloseStream(port), 1);
    }

    static StreamShape shape;
    static std::vector<EncodedFrame>* frames;
};

StreamShape PlayApiStreamTest::shape;
std::vector<EncodedFrame>* PlayApiStreamTest::frames = nullptr;

// Averages the first width * height bytes, the luma plane of a planar frame whose rows follow each
// other without padding. The 0.0 makes the sum a double; an int start value would drop to int at
// each step.
double MeanLuma(const uint8_t* data, int width, int height) {
    return std::accumulate(data, data + size_t(width) * size_t(height), 0.0) / (double(width) * height);
}

} // namespace

TEST_F(PlayApiStreamTest, PrivateStreamDecodesToPlanarFramesMatchingLibavcodec) {
    const std::vector<uint8_t> input = TestStream::ToPrivate(*frames, shape, kStart, true);
    FrameSink first, second;
    Play(3, first, input);
    // The same bytes go to a second port in larger pieces. Equal checksums below show that neither
    // the piece size nor a port running alongside changes the pictures.
    Play(79, second, input, 4096);
    ASSERT_TRUE(first.WaitFrames(frames->size()));
    ASSERT_TRUE(second.WaitFrames(frames->size()));
    Close(3);
    Close(79);

    const std::vector<FrameSink::Frame> a = first.Frames();
    const std::vector<FrameSink::Frame> b = second.Frames();
    ASSERT_EQ(a.size(), frames->size());
    EXPECT_EQ(a[0].data, TestStream::ReferenceDecode((*frames)[0])) << "first key frame as libavcodec decodes it";
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].port, 3);
        EXPECT_EQ(a[i].width, shape.width);
        EXPECT_EQ(a[i].height, shape.height);
        // Full-size luma and two quarter-size chroma planes: 352 * 288 * 3 / 2 = 152064 bytes.
        EXPECT_EQ(a[i].size, shape.width * shape.height * 3 / 2);
        EXPECT_EQ(a[i].key, (*frames)[i].key ? 1 : 0);
        EXPECT_EQ(a[i].checksum, b[i].checksum) << "frame " << i << " differs between two ports";
    }
    EXPECT_EQ(first.Errors(), 0u);
}

TEST_F(PlayApiStreamTest, RawAnnexBDecodes) {
    FrameSink sink;
    Play(4, sink, TestStream::ToAnnexB(*frames));
    // The last access unit ends only when the next one begins.
    ASSERT_TRUE(sink.WaitFrames(frames->size() - 1));
    Close(4);
    const auto shown = sink.Frames();
    EXPECT_EQ(shown[0].data, TestStream::ReferenceDecode((*frames)[0]));
    // Checked after the close: 19 of the 20 frames, so stopping the port does not push out the
    // unfinished last one.
    EXPECT_EQ(shown.size(), frames->size() - 1);
}

TEST_F(PlayApiStreamTest, AStreamWithBFramesShowsEveryPictureWithItsOwnKeyFlag) {
    StreamShape bShape{352, 288, 25, 30, 10};
    bShape.bFrames = 2;
    const std::vector<EncodedFrame> bFrames = TestStream::Encode(bShape);
    const std::vector<uint64_t> reference = TestStream::ReferenceChecksums(TestStream::Units(bFrames));
    const std::vector<int> keys = TestStream::KeysInDisplayOrder(bFrames);
    FrameSink sink;
    Play(12, sink, TestStream::ToPrivate(bFrames, bShape, kStart));
    // A live stream has no end: the decoder holds back the pictures that later frames could precede.
    constexpr size_t kHeldBack = 2;
    ASSERT_TRUE(sink.WaitFrames(reference.size() - kHeldBack));
    Close(12);
    const auto shown = sink.Frames();
    // At least 28 of the 30 pictures; the decoder may release more before the close, and the loop
    // checks as many as came.
    ASSERT_GE(shown.size(), reference.size() - kHeldBack);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].checksum, reference[i]) << "picture " << i;
        EXPECT_EQ(shown[i].key, keys[i]) << "picture " << i;
    }
    EXPECT_EQ(sink.Errors(), 0u) << "a key frame that gives no picture yet is no error";
}

TEST_F(PlayApiStreamTest, WrongPortsAreRefused) {
    FrameSink sink;
    uint8_t block[24] = {};
    int value = 0, length = 0;
    // 80 is the first number past port 79, which the test above plays on, and -1 lies just below
    // the range. Calls that report a value give 0 here as well.
    for (int port : {-1, 80, 98, 101, 100000}) {
        EXPECT_EQ(PlayApi_OpenStreamEx(port, 7680000, 0, &FrameSink::OnFrame, 1, &sink), 0) << port;
        EXPECT_EQ(PlayApi_OpenStream(port, nullptr, 0, 1024000), 0) << port;
        EXPECT_EQ(PlayApi_OpenFileEx(port, "/dev/null", nullptr, nullptr, nullptr), 0) << port;
        EXPECT_EQ(PlayApi_InputData(port, block, sizeof(block), 3), 0) << port;
        EXPECT_EQ(PlayApi_StartPlay(port, 0), 0) << port;
        EXPECT_EQ(PlayApi_CatchPic(port, "/tmp/x.bmp", 1), 0) << port;
        EXPECT_EQ(PlayApi_SetColor(port, 0, 64, 64, 64, 64), 0) << port;
        EXPECT_EQ(PlayApi_GetColor(port, 0, &value, &value, &value, &value), 0) << port;
        EXPECT_EQ(PlayApi_QueryInfo(port, 1, reinterpret_cast<char*>(block), 24, &length), 0) << port;
        EXPECT_EQ(PlayApi_SetFileEndCallBack(port, &FrameSink::OnFileEnd, &sink), 0) << port;
        EXPECT_EQ(PlayApi_GetPlayPos(port), 0.0f) << port;
        EXPECT_EQ(PlayApi_GetVolume(port), 0) << port;
    }
    // A real port that is not open takes no data.
    EXPECT_EQ(PlayApi_InputData(7, block, sizeof(block), 3), 0);
    EXPECT_EQ(PlayApi_StopPlay(7), 0);
    EXPECT_EQ(PlayApi_CloseStream(7), 0);
}

TEST_F(PlayApiStreamTest, BadInputIsRefusedAndTheStreamRecovers) {
    FrameSink sink;
    ASSERT_EQ(PlayApi_OpenStreamEx(5, 7680000, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sink), 1);
    ASSERT_EQ(PlayApi_SetNeedDecodePasswordCallbackFun(5, &FrameSink::OnDecodeError, &sink), 1);
    ASSERT_EQ(PlayApi_StartPlay(5, 0), 1);

    std::vector<uint8_t> garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 37 + 11);
    // Garbage is taken and dropped: it holds no room in the buffer.
    EXPECT_EQ(PlayApi_InputData(5, garbage.data(), unsigned(garbage.size()), 3), 1);
    // Up to three bytes may stay behind, so the check allows for a short rest of the 5000 instead
    // of asking for 0.
    EXPECT_LE(PlayApi_GetSourceBufferRemain(5), 3);
    EXPECT_EQ(PlayApi_InputData(5, nullptr, 100, 3), 0);
    EXPECT_EQ(PlayApi_InputData(5, garbage.data(), 0, 3), 0);

    // Key frames whose data is not H.264, one after the other, are reported through the decode-error
    // callback (a password-protected stream looks so), once for a run of ten; one such frame amid
    // pictures is damage, and is not.
    constexpr int kUndecodableRun = 10;
    // A 16-byte header and 600 bytes of filler. The header is written properly and gives the true
    // length, so the frame passes as a key frame and fails only when its data is decoded.
    std::vector<uint8_t> broken(16 + 600, 0x5A);
    FrameHeaderCodec::WriteKey(broken.data(), shape.width, shape.height, 25, FrameHeaderCodec::FromLocalTime(kStart),
                               600);
    const uint8_t slice[5] = {0, 0, 0, 1, 0x65};
    std::memcpy(broken.data() + 16, slice, sizeof(slice));
    std::vector<uint8_t> input;
    for (int i = 0; i < kUndecodableRun; ++i)
        input.insert(input.end(), broken.begin(), broken.end());
    // A header cut short, then the real stream.
    const std::vector<uint8_t> stream = TestStream::ToPrivate(*frames, shape, kStart);
    // Ten of the header's 16 bytes, followed at once by a whole stream: the reader must give up
    // the broken header and still find the real one, or the first picture would be lost.
    input.insert(input.end(), stream.begin(), stream.begin() + 10);
    input.insert(input.end(), stream.begin(), stream.end());
    Feed(5, input);
    ASSERT_TRUE(sink.WaitFrames(frames->size()));
    ASSERT_TRUE(sink.WaitErrors(1));
    // Damage short of a run, twice, with pictures between: no further report.
    std::vector<uint8_t> damaged;
    // Nine bad frames, then good ones, twice over. That makes 18 bad frames in all, so a count
    // that was not reset by the pictures between would reach ten and report a second error.
    for (int twice = 0; twice < 2; ++twice) {
        for (int i = 0; i < kUndecodableRun - 1; ++i)
            damaged.insert(damaged.end(), broken.begin(), broken.end());
        damaged.insert(damaged.end(), stream.begin(), stream.end());
    }
    Feed(5, damaged);
    ASSERT_TRUE(sink.WaitFrames(frames->size() + 1));
    // A report that should not come cannot be waited for, so the test allows half a second for it
    // before it counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(sink.Errors(), 1u);
    Close(5);
    const auto shown = sink.Frames();
    EXPECT_GT(shown.size(), frames->size());
    EXPECT_EQ(shown[0].data, TestStream::ReferenceDecode((*frames)[0]));
}

TEST_F(PlayApiStreamTest, PicturesAreWrittenAsBmpAndJpeg) {
    FrameSink sink;
    const std::string bmp = TestStream::TempPath("capture.bmp");
    const std::string jpeg = TestStream::TempPath("capture.jpg");
    EXPECT_EQ(PlayApi_OpenStreamEx(6, 7680000, 0, &FrameSink::OnFrame, 1, &sink), 1);
    EXPECT_EQ(PlayApi_CatchPic(6, bmp.c_str(), 1), 0) << "nothing shown yet";
    EXPECT_EQ(PlayApi_CloseStream(6), 1);

    // A single frame, so the picture on show at each capture is the one in sink.Frames()[0] that
    // the files are compared with.
    std::vector<EncodedFrame> one(frames->begin(), frames->begin() + 1);
    Play(6, sink, TestStream::ToPrivate(one, shape, kStart));
    ASSERT_TRUE(sink.WaitFrames(1));
    ASSERT_EQ(PlayApi_CatchPic(6, bmp.c_str(), 1), 1);
    ASSERT_EQ(PlayApi_CatchPic(6, jpeg.c_str(), PLAYAPI_PICTURE_JPEG), 1);
    EXPECT_EQ(PlayApi_CatchPic(6, "/nonexistent-dir/x.bmp", 1), 0);
    {
        // A disk that takes no more (this process's file-size limit stands in for it): the capture
        // fails, leaves no partial picture and keeps the picture that had the name before.
        const std::string full = TestStream::TempPath("full.bmp");
        const std::string kept = TestStream::TempPath("kept.bmp");
        FILE* before = std::fopen(kept.c_str(), "wb");
        ASSERT_NE(before, nullptr);
        std::fputs("kept", before);
        std::fclose(before);
        // The results are kept and checked after the inner block, so the size limit spans just the
        // two captures.
        int intoFull = -1;
        int overKept = -1;
        {
            // 1000 bytes hold the 54-byte header but not the 304128 bytes of pixels, so the write
            // fails part way and not at the open.
            const FileSizeLimit small(1000);
            ASSERT_TRUE(small.IsActive());
            intoFull = PlayApi_CatchPic(6, full.c_str(), 1);
            overKept = PlayApi_CatchPic(6, kept.c_str(), 1);
        }
        EXPECT_EQ(intoFull, 0);
        EXPECT_EQ(overKept, 0);
        EXPECT_NE(access(full.c_str(), F_OK), 0) << "no picture, not even an empty one";
        EXPECT_NE(access((full + ".part").c_str(), F_OK), 0);
        const std::vector<uint8_t> still = TestStream::ReadFile(kept);
        EXPECT_EQ(std::string(still.begin(), still.end()), "kept");
        std::remove(kept.c_str());
    }
    Close(6);
    const std::vector<uint8_t> shown = sink.Frames()[0].data;
    const double shownLuma = MeanLuma(shown.data(), shape.width, shape.height);

    const std::vector<uint8_t> b = TestStream::ReadFile(bmp);
    ASSERT_GT(b.size(), 54u);
    // Reads a little-endian 32-bit value. The top byte is widened before the shift, because a byte
    // of 128 or more shifted left by 24 does not fit an int.
    auto le32 = [&](size_t at) {
        return uint32_t(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
    };
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(2), b.size());
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(18), uint32_t(shape.width));
    EXPECT_EQ(le32(22), uint32_t(shape.height));
    EXPECT_EQ(b[28], 24);
    // 54 + 352 * 3 * 288 = 304182. BMP rows are padded to a multiple of four bytes; 1056 already
    // is one, so this formula holds for this width but not for every width.
    EXPECT_EQ(b.size(), 54u + size_t(shape.width) * 3 * size_t(shape.height));
    // Grey of the picture's top-left pixel (the BMP stores rows bottom-up, in BGR order).
    const size_t topLeft = 54 + size_t(shape.width) * 3 * size_t(shape.height - 1);
    const int grey = (b[topLeft] + b[topLeft + 1] + b[topLeft + 2]) / 3;
    // Video luma runs from 16 to 235 and is stretched to 0 to 255: 16 gives 0 and 235 gives 255.
    // The margin is wide because the mean of B, G and R is not the luma of a coloured pixel.
    EXPECT_NEAR(grey, (shown[0] - 16) * 255 / 219, 40);

    const std::vector<uint8_t> j = TestStream::ReadFile(jpeg);
    ASSERT_GT(j.size(), 4u);
    EXPECT_EQ(j[0], 0xFF);
    EXPECT_EQ(j[1], 0xD8);
    // The end marker shows that the file was written to its end and not cut off.
    EXPECT_EQ(j[j.size() - 2], 0xFF);
    EXPECT_EQ(j[j.size() - 1], 0xD9);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    ASSERT_EQ(avcodec_open2(context, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    // Allocates the packet with the zeroed padding that libavcodec requires behind the data, which
    // the vector read from the file does not have.
    av_new_packet(packet, int(j.size()));
    std::memcpy(packet->data, j.data(), j.size());
    AVFrame* frame = av_frame_alloc();
    ASSERT_EQ(avcodec_send_packet(context, packet), 0);
    ASSERT_EQ(avcodec_receive_frame(context, frame), 0);
    EXPECT_EQ(frame->width, shape.width);
    EXPECT_EQ(frame->height, shape.height);
    double jpegLuma = 0;
    // Summed row by row, since linesize may be larger than the width and the bytes between are not
    // picture.
    for (int y = 0; y < frame->height; ++y)
        jpegLuma += std::accumulate(frame->data[0] + y * frame->linesize[0],
                                    frame->data[0] + y * frame->linesize[0] + frame->width, 0.0);
    jpegLuma /= double(frame->width) * frame->height;
    // A mean of 126 on screen should come out near (126 - 16) * 255 / 219 = 128; the margin of 3
    // leaves room for JPEG loss and rounding.
    EXPECT_NEAR(jpegLuma, (shownLuma - 16) * 255 / 219, 3.0) << "full-range JPEG of the shown picture";
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    std::remove(bmp.c_str());
    std::remove(jpeg.c_str());
}

TEST_F(PlayApiStreamTest, ColourAndVolumeSettings) {
    int b = 0, c = 0, s = 0, h = 0;
    EXPECT_EQ(PlayApi_SetColor(8, 0, 100, 64, 64, 64), 0) << "port not open";
    FrameSink sink;
    ASSERT_EQ(PlayApi_OpenStreamEx(8, 7680000, 0, &FrameSink::OnFrame, 1, &sink), 1);
    ASSERT_EQ(PlayApi_GetColor(8, 0, &b, &c, &s, &h), 1);
    EXPECT_EQ(b, 64);
    EXPECT_EQ(h, 64);
    // 0 and 129 lie just outside the accepted range, and a bad value in one place is enough to
    // refuse the whole call.
    for (int bad : {0, 129, -5})
        EXPECT_EQ(PlayApi_SetColor(8, 0, bad, 64, 64, 64), 0) << bad;
    // Four different values, so that two settings swapped on the way in or out would show.
    ASSERT_EQ(PlayApi_SetColor(8, 0, 100, 70, 30, 80), 1);
    ASSERT_EQ(PlayApi_GetColor(8, 0, &b, &c, &s, &h), 1);
    EXPECT_EQ(b, 100);
    EXPECT_EQ(c, 70);
    EXPECT_EQ(s, 30);
    EXPECT_EQ(h, 80);

    EXPECT_EQ(PlayApi_GetVolume(8), PLAYAPI_DEFAULT_VOLUME);
    ASSERT_EQ(PlayApi_SetVolume(8, 65535), 1);
    EXPECT_EQ(PlayApi_GetVolume(8), 65535);

    std::vector<uint8_t> key(1032, 0);
    std::strcpy(reinterpret_cast<char*>(key.data()) + 8, "secret");
    const int32_t mode[2] = {1, 0};
    EXPECT_EQ(PlayApi_SetParam(8, PLAYAPI_PARAM_DISPLAY_MODE, mode), 1);
    EXPECT_EQ(PlayApi_SetParam(8, PLAYAPI_PARAM_DECODE_KEY, key.data()), 1);
    EXPECT_EQ(PlayApi_SetParam(8, PLAYAPI_PARAM_LOG_NAME, "Gate (127.0.0.1:9101) channel 1"), 1);
    EXPECT_EQ(PlayApi_SetParam(8, 13, key.data()), 0); // no such parameter
    EXPECT_EQ(PlayApi_SetParam(8, PLAYAPI_PARAM_LOG_NAME, nullptr), 0);
    EXPECT_EQ(PlayApi_SetParam(8, PLAYAPI_PARAM_DECODE_KEY, nullptr), 0);

    // Started after the settings are made, so the very first picture must carry them and can be
    // held against the plain decode of frame 0.
    ASSERT_EQ(PlayApi_StartPlay(8, 0), 1);
    Feed(8, TestStream::ToPrivate(*frames, shape, kStart));
    ASSERT_TRUE(sink.WaitFrames(1));
    const std::vector<uint8_t> plain = TestStream::ReferenceDecode((*frames)[0]);
    const std::vector<uint8_t> shown = sink.Frames()[0].data;
    EXPECT_GT(MeanLuma(shown.data(), shape.width, shape.height), MeanLuma(plain.data(), shape.width, shape.height) + 20)
        << "brightness raised";
    Close(8);
    // A new stream on the port starts from neutral settings.
    ASSERT_EQ(PlayApi_OpenStreamEx(8, 7680000, 0, nullptr, 1, nullptr), 1);
    ASSERT_EQ(PlayApi_GetColor(8, 0, &b, &c, &s, &h), 1);
    EXPECT_EQ(b, 64);
    EXPECT_EQ(PlayApi_GetVolume(8), PLAYAPI_DEFAULT_VOLUME);
    EXPECT_EQ(PlayApi_CloseStream(8), 1);
}

TEST_F(PlayApiStreamTest, PlaybackStreamPushesBackWhenItsBufferIsFull) {
    std::vector<uint8_t> input;
    while (input.size() < 200000) {
        const std::vector<uint8_t> part = TestStream::ToPrivate(*frames, shape, kStart);
        input.insert(input.end(), part.begin(), part.end());
    }
    // The smallest buffer the library keeps, 64 KiB; not started, so nothing is taken out.
    ASSERT_EQ(PlayApi_OpenStreamEx(9, 1, PLAYAPI_STREAM_PLAYBACK, nullptr, 1, nullptr), 1);
    size_t accepted = 0;
    // The length is tested first, so InputData does not read past the input; accepted grows only
    // by pieces that were taken.
    while (accepted + 1000 <= input.size() && PlayApi_InputData(9, input.data() + accepted, 1000, 3) == 1)
        accepted += 1000;
    // Tells a refusal from running out of input: had the loop used up the input, fewer than 1000
    // bytes would be left and this would fail.
    EXPECT_LT(accepted + 1000, input.size()) << "a full buffer refuses data";
    // The call gives the bytes still held, not the free room. A refused piece of 1000 means that
    // more than 65536 - 1000 = 64536 are in use; 65 pieces, for instance, make 65000.
    EXPECT_GT(PlayApi_GetSourceBufferRemain(9), 64 * 1024 - 1000);
    EXPECT_LE(PlayApi_GetSourceBufferRemain(9), 64 * 1024);
    EXPECT_GT(PlayApi_GetBufferValue(9, PLAYAPI_BUFFER_DECODED), 0) << "frames waiting";
    ASSERT_EQ(PlayApi_ResetSourceBuffer(9), 1);
    EXPECT_EQ(PlayApi_GetSourceBufferRemain(9), 0);
    // The piece size that was refused before is taken again, so the reset gave back the room and
    // not just the count.
    EXPECT_EQ(PlayApi_InputData(9, input.data(), 1000, 3), 1);
    EXPECT_GT(PlayApi_GetSourceBufferRemain(9), 0);
    EXPECT_EQ(PlayApi_ResetBuffer(9, 2), 0) << "no such buffer";
    EXPECT_EQ(PlayApi_ResetBuffer(9, PLAYAPI_BUFFER_DECODED), 1);
    EXPECT_EQ(PlayApi_ResetBuffer(9, PLAYAPI_BUFFER_SOURCE), 1);
    EXPECT_EQ(PlayApi_GetSourceBufferRemain(9), 0);
    EXPECT_EQ(PlayApi_CloseStream(9), 1);
}

TEST_F(PlayApiStreamTest, LiveStreamThatFallsBehindRestartsAtAKeyFrame) {
    std::vector<uint8_t> input;
    for (int i = 0; i < 8; ++i) {
        const std::vector<uint8_t> part = TestStream::ToPrivate(*frames, shape, kStart);
        input.insert(input.end(), part.begin(), part.end());
    }
    FrameSink sink;
    ASSERT_EQ(PlayApi_OpenStreamEx(10, 1, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sink), 1);
    // Live data is never refused: what the decoder has not taken yet makes room for what is newer.
    Feed(10, input, 1000);
    EXPECT_LE(PlayApi_GetSourceBufferRemain(10), 64 * 1024);
    // Not started until the backlog is in, so what was discarded had not been decoded. The tail
    // then brings 20 further frames, enough for the wait below whatever is left of the backlog.
    ASSERT_EQ(PlayApi_StartPlay(10, 0), 1);
    const std::vector<uint8_t> tail = TestStream::ToPrivate(*frames, shape, kStart);
    Feed(10, tail);
    ASSERT_TRUE(sink.WaitFrames(frames->size()));
    Close(10);
    const auto shown = sink.Frames();
    // Discarding has to end at a key frame: frames whose key frame is gone could not be decoded
    // and would show up as errors or damaged pictures.
    EXPECT_EQ(shown[0].key, 1) << "decoding resumed at a key frame";
    EXPECT_EQ(sink.Errors(), 0u);
}

namespace {

// Counts frames, and frames that arrive after the port was reported stopped.
struct StopWatchSink {
    FrameSink frames;
    // Both members are atomic because the callback uses them on the library's thread while the
    // test sets and reads them on its own.
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};

    static void OnFrame(int port, const unsigned char* frame, int size, int width, int height, int number, int key,
                        void* user) {
        auto* sink = static_cast<StopWatchSink*>(user);
        if (sink->stopped)
            ++sink->late;
        // Hands on its own FrameSink as the user pointer, since OnFrame there expects that type
        // and not a StopWatchSink.
        FrameSink::OnFrame(port, frame, size, width, height, number, key, &sink->frames);
    }
};

} // namespace

TEST_F(PlayApiStreamTest, NoFrameArrivesAfterStopPlayReturns) {
    std::vector<uint8_t> input;
    for (int i = 0; i < 10; ++i) {
        const std::vector<uint8_t> part = TestStream::ToPrivate(*frames, shape, kStart);
        input.insert(input.end(), part.begin(), part.end());
    }
    for (int round = 0; round < 3; ++round) {
        StopWatchSink sink;
        ASSERT_EQ(PlayApi_OpenStreamEx(11, 7680000, PLAYAPI_STREAM_LIVE, &StopWatchSink::OnFrame, 1, &sink), 1);
        ASSERT_EQ(PlayApi_StartPlay(11, 0), 1);
        Feed(11, input, 65536);
        // Two pictures out of 200 fed: decoding is under way with much still to do, so the stop
        // comes in the middle of the work.
        ASSERT_TRUE(sink.frames.WaitFrames(2));
        // Two threads stop the port at once; neither returns before the decoding thread has ended.
        std::thread other([&] { EXPECT_EQ(PlayApi_StopPlay(11), 1); });
        EXPECT_EQ(PlayApi_StopPlay(11), 1);
        other.join();
        // Set after both calls have returned, so a picture counted as late did arrive after the
        // stop was complete.
        sink.stopped = true;
        Feed(11, input, 65536); // taken, but nobody decodes it
        EXPECT_EQ(PlayApi_CloseStream(11), 1);
        EXPECT_EQ(sink.late, 0) << round;
    }
}

// A slowed playback stream: its buffer reads empty only once the last frame given has been shown, so
// that a player can tell when a stream whose data has ended has shown all of it.
TEST_F(PlayApiStreamTest, APlaybackBufferIsEmptyOnlyOnceItsLastFrameIsShown) {
    // At 25 frames a second and 1/8 speed the three frames are 40 * 8 = 320 ms apart, far enough
    // to see whether the buffer empties before the last one is shown.
    const std::vector<EncodedFrame> three(frames->begin(), frames->begin() + 3);
    const std::vector<uint8_t> input = TestStream::ToPrivate(three, shape, kStart);
    FrameSink sink;
    ASSERT_EQ(PlayApi_OpenStreamEx(12, 7680000, PLAYAPI_STREAM_PLAYBACK, &FrameSink::OnFrame, 1, &sink), 1);
    for (int i = 0; i < 3; ++i) // 1/8 speed: a frame each 320 ms
        ASSERT_EQ(PlayApi_PlaySlow(12), 1);
    ASSERT_EQ(PlayApi_StartPlay(12, 0), 1);
    Feed(12, input);
    // Bounds the polling, so a buffer that does not empty fails the test instead of hanging it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polling each millisecond is fine against 320 ms between frames: a buffer that read empty
    // when the last frame was merely taken out would be caught with two pictures shown.
    while (PlayApi_GetSourceBufferRemain(12) > 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(PlayApi_GetSourceBufferRemain(12), 0);
    EXPECT_EQ(sink.Frames().size(), 3u) << "frames shown when the buffer read empty";
    Close(12);
}
