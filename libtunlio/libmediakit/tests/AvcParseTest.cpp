// Bitstream utilities checked against streams that libavcodec encodes at run time: H.264 (libx264),
// AAC, MPEG audio layer II and MPEG-4 part 2.
#include "vantor/MediaErrors.h"
#include "vantor/MetaData.h"
#include "vantor/VBitReader.h"
#include "vantor/VBuffer.h"
#include "vantor/avc_parse.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <string>
#include <vector>

using namespace vantor;

namespace {

typedef std::vector<uint8_t> Bytes;

// Both members stay empty when the encoder is missing or fails to open, so the tests assert on
// them before use. Packets are kept in the order the encoder emits them.
struct Encoded {
    Bytes extradata;
    std::vector<Bytes> packets;
};

// Sends one frame (null drains the encoder) and keeps every packet that comes out.
void sendAndCollect(AVCodecContext* ctx, const AVFrame* frame, AVPacket* pkt, Encoded* out) {
    // Reading out all ready packets after each frame leaves the encoder able to accept the next
    // one, so the send needs no retry loop.
    avcodec_send_frame(ctx, frame);
    // A non-zero result ends the loop in both situations: the encoder wants more input, or it has
    // been drained after the null frame.
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        // The bytes are copied because the unref below releases the packet's buffer before the
        // next receive.
        out->packets.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
}

// Takes the address of each pointer because the libav free functions also set the caller's pointer
// to null. The result is a separate copy that owns its bytes and outlives the encoder.
Encoded finish(AVCodecContext** ctx, AVFrame** frame, AVPacket** pkt, const Encoded& out) {
    av_packet_free(pkt);
    av_frame_free(frame);
    avcodec_free_context(ctx);
    return out;
}

// Encodes a few frames of a moving gradient.
Encoded encodeVideo(const char* encoder, int width, int height, AVRational sar, const char* profile, bool globalHeader,
                    int frames = 5) {
    Encoded out;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->sample_aspect_ratio = sar;
    // With a time base of 1/25 second the frame index can serve directly as the timestamp.
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // The interval is longer than the clips encoded here, so no periodic key frame follows the
    // first one.
    ctx->gop_size = 10;
    // Without B frames the packets come out in picture order, and the second packet can be taken
    // as a frame that later ones refer to.
    ctx->max_b_frames = 0;
    // The flag moves the parameter sets into extradata. Without it they stay in the first packet,
    // which is where the H.264 tests search for them with FindNAL.
    if (globalHeader)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Private options such as profile and preset must be set before avcodec_open2, which reads
    // them.
    if (profile)
        av_opt_set(ctx->priv_data, "profile", profile, 0);
    if (std::string(encoder) == "libx264")
        av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    // Extradata is produced while the encoder opens, so it can be copied before any frame is sent.
    if (ctx->extradata_size > 0)
        out.extradata.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);

    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    // Runs one round more than there are frames: the last one sends null, which flushes pictures
    // the encoder still holds back.
    for (int i = 0; i <= frames; ++i) {
        if (i < frames) {
            // The encoder may still hold a reference to the previous picture. This call gives the
            // frame a buffer of its own in that case, so the drawing below can't alter a picture
            // in use.
            av_frame_make_writable(frame);
            // Rows are addressed through linesize, which may be larger than the width because of
            // padding. The sum wraps at 256, and the step of 3 per frame makes the gradient move.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + i * 3);
            // In 4:2:0 each chroma plane has half the width and half the height, so the halves are
            // exact only for even picture sizes, which is what the tests pass.
            for (int y = 0; y < height / 2; ++y)
                for (int x = 0; x < width / 2; ++x) {
                    frame->data[1][y * frame->linesize[1] + x] = 128;
                    frame->data[2][y * frame->linesize[2] + x] = uint8_t(64 + i);
                }
            frame->pts = i;
        }
        sendAndCollect(ctx, i < frames ? frame : nullptr, pkt, &out);
    }
    return finish(&ctx, &frame, &pkt, out);
}

// Encodes a few frames of silence and returns the packets and the codec configuration, empty if
// the encoder can't be used.
Encoded encodeAudio(const char* encoder, int sampleRate, int channels, int64_t bitRate, int frames = 4) {
    Encoded out;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = sampleRate;
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->bit_rate = bitRate;
    // Takes the first sample format the encoder lists, since encoders differ in what they accept;
    // a format outside the list would make the open fail.
    ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    if (ctx->extradata_size > 0)
        out.extradata.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->sample_fmt;
    // The encoder fixes its samples per frame while opening, so this value and the buffer
    // allocated from it must come after avcodec_open2.
    frame->nb_samples = ctx->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    for (int i = 0; i <= frames; ++i) {
        if (i < frames) {
            av_frame_make_writable(frame);
            // Planar formats have one plane per channel and interleaved ones a single plane. For
            // audio only linesize[0] is set, and it holds for each plane. Zero bytes are silence
            // in signed and floating-point formats.
            for (int p = 0; p < AV_NUM_DATA_POINTERS && frame->data[p]; ++p)
                for (int b = 0; b < frame->linesize[0]; ++b)
                    frame->data[p][b] = 0;
            // Timestamps count samples: with 1024 samples per frame they run 0, 1024, 2048.
            frame->pts = int64_t(i) * ctx->frame_size;
        }
        sendAndCollect(ctx, i < frames ? frame : nullptr, pkt, &out);
    }
    return finish(&ctx, &frame, &pkt, out);
}

sp<VBuffer> asBuffer(const Bytes& b) {
    return VBuffer::CreateAsCopy(b.data(), b.size());
}

} // namespace

// Walks a stream unit by unit and checks the returned unit as well as the advanced data pointer
// and size, since callers loop on those two until the data is used up.
TEST(AvcParse, NalUnitSplitting) {
    // Two units, 09 10 and 67 42, each behind a three-byte start code.
    const uint8_t two[] = {0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x67, 0x42};
    const uint8_t* data = two;
    size_t size = sizeof two;
    const uint8_t* nal;
    size_t nalSize;
    ASSERT_EQ(getNextNALUnit(&data, &size, &nal, &nalSize, false), OK);
    EXPECT_EQ(nal, two + 3);
    EXPECT_EQ(nalSize, 2u);
    // The rest begins at the next start code, not behind it, so the following call finds the start
    // code it demands: 3 bytes of code and 2 of unit make 5.
    EXPECT_EQ(data, two + 5);
    EXPECT_EQ(size, 5u);
    // No start code follows the last unit, so its end is unknown and the caller is asked for more
    // data.
    EXPECT_EQ(getNextNALUnit(&data, &size, &nal, &nalSize, false), -EAGAIN);
    EXPECT_EQ(size, 5u); // nothing consumed
    // With startCodeFollows set, the end of the data counts as the end of the unit. A null pointer
    // and size 0 then tell the caller that nothing is left.
    ASSERT_EQ(getNextNALUnit(&data, &size, &nal, &nalSize, true), OK);
    EXPECT_EQ(nal, two + 8);
    EXPECT_EQ(nalSize, 2u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);

    // Behind the first unit there is only a start code and a single byte. Such a tail is not
    // handed back: the rest is reported as empty, unlike the two-byte unit above.
    const uint8_t shortTail[] = {0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x67};
    data = shortTail;
    size = sizeof shortTail;
    ASSERT_EQ(getNextNALUnit(&data, &size, &nal, &nalSize, false), OK);
    EXPECT_EQ(data, nullptr);

    const uint8_t fourByteCode[] = {0, 0, 1, 0x65, 0x88, 0, 0, 0, 1, 0x41};
    data = fourByteCode;
    size = sizeof fourByteCode;
    ASSERT_EQ(getNextNALUnit(&data, &size, &nal, &nalSize, true), OK);
    EXPECT_EQ(nalSize, 2u); // the extra 00 of the 4-byte start code is trimmed

    // A start code is two or more zeros and then a 1. Too few zeros, or another byte after them,
    // is malformed; nothing but zeros, or no data, could still grow into a start code and asks for
    // more.
    struct Bad {
        Bytes data;
        status_t result;
    } bad[] = {{{1, 0x65}, ERROR_MALFORMED},
               {{0, 1, 0x65}, ERROR_MALFORMED},
               {{0, 0, 0}, -EAGAIN},
               {{}, -EAGAIN},
               {{0, 0, 2, 5}, ERROR_MALFORMED}};
    for (const Bad& b : bad) {
        data = b.data.data();
        size = b.data.size();
        EXPECT_EQ(getNextNALUnit(&data, &size, &nal, &nalSize, true), b.result);
        // The output must be reset on failure too, because it still holds the pointer from the
        // last successful call.
        EXPECT_EQ(nal, nullptr);
    }
}

TEST(AvcParse, ExpGolombAndNames) {
    const uint8_t bits[] = {0xA6, 0x42, 0x00}; // 1 010 011 00100 00100
    VBitReader br(bits, 3);
    // A code is n zeros, a 1 and n more bits, worth 2^n - 1 plus those bits. For 00100, n is 2 and
    // the bits are 00, which gives 3.
    EXPECT_EQ(parseUE(&br), 0u);
    EXPECT_EQ(parseUE(&br), 1u);
    EXPECT_EQ(parseUE(&br), 2u);
    EXPECT_EQ(parseUE(&br), 3u);
    EXPECT_EQ(parseSE(&br), 2);              // codeNum 3
    const uint8_t se[] = {0x4E, 0x42, 0x80}; // 010 011 1 00100 00101
    VBitReader br2(se, 3);
    // The signed form maps the unsigned number k to (k + 1) / 2 when k is odd and to -k / 2 when
    // it is even, so 1, 2, 0, 3, 4 become 1, -1, 0, 2, -2.
    EXPECT_EQ(parseSE(&br2), 1);
    EXPECT_EQ(parseSE(&br2), -1);
    EXPECT_EQ(parseSE(&br2), 0);
    EXPECT_EQ(parseSE(&br2), 2);
    EXPECT_EQ(parseSE(&br2), -2);
    const uint8_t zeros[] = {0, 0, 0, 0, 0, 0, 0, 0};
    // All 64 bits are zero, so no 1 ever ends the prefix. The parser has to give up by itself and
    // return 0; whatever it logs is captured to keep the test output short.
    VBitReader runaway(zeros, 8);
    testing::internal::CaptureStderr();
    EXPECT_EQ(parseUE(&runaway), 0u); // more zeros than a value can have: ends
    testing::internal::GetCapturedStderr();

    // An unlisted profile number still yields a printable string, so callers can put the result
    // into a log line without a null check.
    EXPECT_STREQ(AVCProfileToString(0), "Unknown");
    EXPECT_STREQ(AVCProfileToString(66), "Baseline");
    EXPECT_STREQ(AVCProfileToString(100), "High");
    EXPECT_STREQ(AVCProfileToString(44), "CAVLC 444 Intra");
}

TEST(AvcParse, SpsDimensionsFromLibx264) {
    // Sizes that are not multiples of 16 exercise the cropping: 1918 x 1078 is coded as 1920 x
    // 1088 and cropped by 2 and 10. The ratios 64:45 and 7:5 are not in the H.264 table and must
    // be written out, while 12:11 and 160:99 have a table entry; 0:1 means unspecified.
    struct Case {
        int width, height;
        AVRational sar;
        const char* profile;
    } cases[] = {
        {320, 240, {1, 1}, "baseline"}, {176, 144, {12, 11}, "high"}, {100, 60, {0, 1}, "main"},
        {1918, 1078, {64, 45}, "high"}, {34, 18, {7, 5}, "baseline"}, {640, 360, {160, 99}, "main"},
    };
    for (const Case& c : cases) {
        const Encoded e = encodeVideo("libx264", c.width, c.height, c.sar, c.profile, false, 2);
        ASSERT_FALSE(e.packets.empty()) << "libx264 encoder missing";
        const Bytes& first = e.packets.front();
        // Type 7 is the sequence parameter set. It is in the first packet because the encoder was
        // opened without the global header flag.
        sp<VBuffer> sps = FindNAL(first.data(), first.size(), 7);
        ASSERT_TRUE(sps != nullptr);
        int32_t w, h, sw, sh;
        FindAVCDimensions(sps, &w, &h, &sw, &sh);
        EXPECT_EQ(w, c.width) << c.profile;
        EXPECT_EQ(h, c.height) << c.profile;
        if (c.sar.num > 0) {
            // Cross multiplication compares the ratios without division, so 24:22 would equal
            // 12:11. Since 0:0 would pass as well, the next line demands a positive width.
            EXPECT_EQ(sw * c.sar.den, sh * c.sar.num) << c.width; // the same ratio, maybe reduced
            EXPECT_GT(sw, 0);
        } else {
            EXPECT_EQ(sw, 0);
            EXPECT_EQ(sh, 0);
        }
        EXPECT_TRUE(IsIDR(asBuffer(first)));
        EXPECT_TRUE(IsAVCReferenceFrame(asBuffer(first)));
    }
}

TEST(AvcParse, AvcConfigurationRecord) {
    // 16:11 is entry 4 of the fixed ratios.
    const Encoded e = encodeVideo("libx264", 320, 180, AVRational{16, 11}, "high", false);
    // The first packet supplies the parameter sets and the IDR picture, the second one the P frame
    // used further down.
    ASSERT_GE(e.packets.size(), 2u);
    const Bytes& first = e.packets.front();
    sp<VBuffer> sps = FindNAL(first.data(), first.size(), 7);
    sp<VBuffer> pps = FindNAL(first.data(), first.size(), 8);
    ASSERT_TRUE(sps != nullptr && pps != nullptr);

    // The description of the stream is logged to stdout while the record is built, so the capture
    // has to surround the call.
    testing::internal::CaptureStdout();
    sp<MetaData> meta = MakeAVCCodecSpecificData(asBuffer(first));
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(meta != nullptr);
    const std::string profile = AVCProfileToString(sps->data()[1]);
    // The level byte of the parameter set holds ten times the level: 13 is printed as 1.3 and 30
    // as 3.0.
    const std::string level = std::to_string(sps->data()[3] / 10) + "." + std::to_string(sps->data()[3] % 10);
    EXPECT_NE(log.find("[avc_parse] found AVC codec config (320 x 180, " + profile + "-profile level " + level +
                       ") SAR 16 : 11\n"),
              std::string::npos)
        << log;

    const char* mime;
    EXPECT_TRUE(meta->findCString(kKeyMIMEType, &mime));
    EXPECT_STREQ(mime, "video/avc");
    int32_t v;
    EXPECT_TRUE(meta->findInt32(kKeyWidth, &v) && v == 320);
    EXPECT_TRUE(meta->findInt32(kKeyHeight, &v) && v == 180);
    EXPECT_TRUE(meta->findInt32(kKeySARWidth, &v) && v == 16);
    EXPECT_TRUE(meta->findInt32(kKeySARHeight, &v) && v == 11);

    uint32_t type;
    const void* data;
    size_t size;
    ASSERT_TRUE(meta->findData(kKeyAVCC, &type, &data, &size));
    EXPECT_EQ(type, uint32_t(kTypeAVCC));
    // Eleven bytes surround the two sets: six of fixed header, two for the SPS length, one for the
    // PPS count and two for the PPS length.
    ASSERT_EQ(size, sps->size() + pps->size() + 11);
    const uint8_t* r = static_cast<const uint8_t*>(data);
    // 0xFD is six reserved one bits and the value 1, which means NAL lengths of 2 bytes. 0xE1 is
    // three reserved one bits and a count of one SPS. Profile, constraints and level repeat bytes
    // 1 to 3 of the SPS, and the set lengths are big-endian.
    Bytes expected = {0x01,
                      sps->data()[1],
                      sps->data()[2],
                      sps->data()[3],
                      0xFD,
                      0xE1,
                      uint8_t(sps->size() >> 8),
                      uint8_t(sps->size())};
    expected.insert(expected.end(), sps->data(), sps->data() + sps->size());
    expected.push_back(0x01);
    expected.push_back(uint8_t(pps->size() >> 8));
    expected.push_back(uint8_t(pps->size()));
    expected.insert(expected.end(), pps->data(), pps->data() + pps->size());
    EXPECT_EQ(Bytes(r, r + size), expected);

    // Later frames are P frames: not IDR, but references.
    const sp<VBuffer> p = asBuffer(e.packets[1]);
    // IsIDR depends on the unit type and IsAVCReferenceFrame on nal_ref_idc, so the two must be
    // able to differ for one frame.
    EXPECT_FALSE(IsIDR(p));
    EXPECT_TRUE(IsAVCReferenceFrame(p));

    // Without a sequence parameter set there is no record; without a picture parameter set neither.
    EXPECT_TRUE(MakeAVCCodecSpecificData(p) == nullptr);
    // The SPS alone, behind a start code, gets past the first search and fails at the second one.
    // The failed check is logged to stderr and the function returns null instead of ending the
    // process.
    Bytes spsOnly = {0, 0, 0, 1};
    spsOnly.insert(spsOnly.end(), sps->data(), sps->data() + sps->size());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(MakeAVCCodecSpecificData(asBuffer(spsOnly)) == nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CHECK(picParamSet != nullptr) failed."), std::string::npos);

    const Bytes nonRef = {0, 0, 1, 0x01, 0x88}; // nal_ref_idc 0
    EXPECT_FALSE(IsAVCReferenceFrame(asBuffer(nonRef)));
}

// Compares the two configuration bytes inside the generated descriptor with those libavcodec's own
// encoder writes for the same rate and channel count.
TEST(AvcParse, AacConfigurationMatchesTheEncoder) {
    struct Case {
        int rate;
        unsigned index;
        int channels;
    } cases[] = {{44100, 4, 2}, {48000, 3, 1}, {16000, 8, 2}, {8000, 11, 1}};
    for (const Case& c : cases) {
        const Encoded e = encodeAudio("aac", c.rate, c.channels, 64000, 1);
        ASSERT_GE(e.extradata.size(), 2u) << "aac encoder missing";
        // The profile argument is one less than the MPEG-4 audio object type: 1 stands for type 2,
        // AAC LC. The index selects the sample rate from the standard table, for instance 4 for
        // 44100 Hz.
        sp<MetaData> meta = MakeAACCodecSpecificData(1 /* LC */, c.index, unsigned(c.channels));
        uint32_t type;
        const void* data;
        size_t size;
        ASSERT_TRUE(meta->findData(kKeyESDS, &type, &data, &size));
        ASSERT_EQ(size, 24u);
        const uint8_t* d = static_cast<const uint8_t*>(data);
        // The configuration is the last two of the 24 bytes. Only the first two bytes of the
        // encoder's extradata are compared, as it may be longer.
        EXPECT_EQ(d[22], e.extradata[0]) << c.rate;
        EXPECT_EQ(d[23], e.extradata[1]) << c.rate;
        int32_t v;
        EXPECT_TRUE(meta->findInt32(kKeySampleRate, &v) && v == c.rate);
        EXPECT_TRUE(meta->findInt32(kKeyChannelCount, &v) && v == c.channels);
    }
    sp<MetaData> meta = MakeAACCodecSpecificData(1, 4, 2);
    uint32_t type;
    const void* data;
    size_t size;
    ASSERT_TRUE(meta->findData(kKeyESDS, &type, &data, &size));
    // The lengths are nested: 0x16 (22) covers the 3 bytes of id and flags and the 19 of the
    // decoder configuration, whose own 0x11 (17) covers 13 fixed bytes and the 4 of the last
    // descriptor. The final 12 10 packs 00010 (type 2), 0100 (rate index 4), 0010 (2 channels) and
    // three zero bits.
    const uint8_t fixed[] = {0x03, 0x16, 0, 0, 0, 0x04, 0x11, 0x40, 0,    0,    0,    0,
                             0,    0,    0, 0, 0, 0,    0,    0,    0x05, 0x02, 0x12, 0x10};
    EXPECT_EQ(Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size),
              Bytes(fixed, fixed + sizeof fixed));
}

TEST(AvcParse, MpegAudioFrameSizes) {
    size_t frameSize;
    int rate, channels, bitrate, samples;
    // MPEG-1 layer III, 128 kbit/s, 44100 Hz, no padding, joint stereo.
    EXPECT_TRUE(GetMPEGAudioFrameSize(0xFFFB9040, &frameSize, &rate, &channels, &bitrate, &samples));
    // 144000 * 128 / 44100 is 417.96, cut to 417; a set padding bit would add one byte.
    EXPECT_EQ(frameSize, 417u);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bitrate, 128);
    EXPECT_EQ(samples, 1152);
    // MPEG-2 layer III, 32 kbit/s at 22050 Hz, mono: 576 samples.
    EXPECT_TRUE(GetMPEGAudioFrameSize(0xFFF340C0, &frameSize, &rate, &channels, &bitrate, &samples));
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(samples, 576);
    // Half the samples per frame means half the factor: 72000 * 32 / 22050 gives 104.
    EXPECT_EQ(frameSize, size_t(72000 * bitrate / 22050));
    // MPEG-1 layer I, 384 samples.
    EXPECT_TRUE(GetMPEGAudioFrameSize(0xFFFF9000, &frameSize, &rate, nullptr, nullptr, &samples));
    EXPECT_EQ(samples, 384);
    EXPECT_EQ(frameSize, size_t((12000 * 288 / 44100) * 4));

    // Each header after the all-zero one, which lacks the sync bits, spoils a single field of the
    // valid 0xFFFB9040. 0xFFFBF040 has bit rate index 15, which is not allowed.
    const uint32_t invalid[] = {0x00000000,
                                0xFFEB9040 /* reserved version */,
                                0xFFF99040 /* layer 0 */,
                                0xFFFB0040 /* free bit rate */,
                                0xFFFBF040,
                                0xFFFB9C40 /* rate index 3 */};
    for (uint32_t h : invalid) {
        // Preset to 0 to prove that the sample count is written on failure too: it gets the
        // default 1152, while the frame size becomes 0.
        samples = 0;
        EXPECT_FALSE(GetMPEGAudioFrameSize(h, &frameSize, &rate, nullptr, nullptr, &samples)) << std::hex << h;
        EXPECT_EQ(frameSize, 0u);
        EXPECT_EQ(samples, 1152);
    }

    // Layer II frames from libavcodec's encoder: each packet is one frame of the size its header tells.
    for (int rateHz : {48000, 44100, 32000, 24000}) {
        // 24000 Hz is an MPEG-2 rate, and layer II keeps 1152 samples there, where layer III drops
        // to 576.
        const Encoded e = encodeAudio("mp2", rateHz, 2, 128000, 6);
        ASSERT_FALSE(e.packets.empty()) << "mp2 encoder missing";
        for (const Bytes& p : e.packets) {
            ASSERT_GE(p.size(), 4u);
            // The header is big-endian. Widening before the shift keeps a first byte of 0xFF from
            // overflowing a signed int.
            const uint32_t header = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            ASSERT_TRUE(GetMPEGAudioFrameSize(header, &frameSize, &rate, &channels, &bitrate, &samples));
            // At 44100 Hz a frame averages 417.96 bytes, so frames of 418 bytes match only if the
            // padding bit is counted.
            EXPECT_EQ(frameSize, p.size()) << rateHz;
            EXPECT_EQ(rate, rateHz);
            EXPECT_EQ(channels, 2);
            EXPECT_EQ(bitrate, 128);
            EXPECT_EQ(samples, 1152);
        }
    }
}

TEST(AvcParse, Mpeg4VolSizeFromTheEncoder) {
    // 642 x 362 is not a multiple of 16: the header stores the exact size in pixels, with no
    // cropping step as in H.264.
    struct Case {
        int width, height;
    } cases[] = {{176, 144}, {320, 240}, {352, 288}, {642, 362}};
    for (const Case& c : cases) {
        const Encoded e = encodeVideo("mpeg4", c.width, c.height, AVRational{1, 1}, nullptr, true, 1);
        ASSERT_FALSE(e.extradata.empty()) << "mpeg4 encoder missing";
        // The VOL header starts with 00 00 01 2x.
        const Bytes& x = e.extradata;
        // The full size stands for "not found", which the assertion after the loop turns into a
        // failure.
        size_t vol = x.size();
        // Written as i + 4 <= size so that x[i + 3] stays inside the data and a very short buffer
        // can't wrap around. The low four bits of the last start code byte are the layer number
        // and are masked off.
        for (size_t i = 0; i + 4 <= x.size(); ++i)
            if (x[i] == 0 && x[i + 1] == 0 && x[i + 2] == 1 && (x[i + 3] & 0xF0) == 0x20) {
                vol = i;
                break;
            }
        ASSERT_LT(vol, x.size());
        int32_t w = 0, h = 0;
        EXPECT_TRUE(ExtractDimensionsFromVOLHeader(&x[vol], x.size() - vol, &w, &h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    int32_t w, h;
    const uint8_t cut[] = {0, 0, 1, 0x20, 0x00};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ExtractDimensionsFromVOLHeader(cut, sizeof cut, &w, &h)); // truncated: reported, bounded
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[avc_parse] libmediakit/avc_parse:"), std::string::npos);
    EXPECT_FALSE(ExtractDimensionsFromVOLHeader(cut, 3, &w, &h));
}

namespace {
// Bytes from a text of '0' and '1' (other characters ignored), the last byte padded with zeros.
Bytes bits(const char* text) {
    Bytes out;
    int n = 0;
    for (const char* c = text; *c; ++c) {
        if (*c != '0' && *c != '1')
            continue;
        // A new zero byte is begun at every eighth digit, so missing digits at the end are already
        // zeros.
        if (n % 8 == 0)
            out.push_back(0);
        // The first digit goes to the highest bit, the order in which bitstreams are read: 1111
        // 0100 becomes 0xF4.
        if (*c == '1')
            out.back() |= uint8_t(0x80 >> (n % 8));
        ++n;
    }
    return out;
}
} // namespace

// Headers cut short report failure and no size instead of a size made of missing bits.
TEST(AvcParse, TruncatedHeadersReportNoSize) {
    // Baseline SPS of a 320 x 240 picture: header 67, profile 66, constraints 0, level 30, then
    // id 0, frame number bits 0, POC type 0, POC bits 0, 1 reference frame, no gaps, 20 x 15
    // macroblocks, frames only, direct 8x8, no cropping, no VUI, stop bit.
    Bytes sps = {0x67, 66, 0, 30};
    // The size is stored in macroblocks minus one: 000010100 is 15 + 4 = 19, so 20 * 16 = 320, and
    // 0001111 is 7 + 7 = 14, so 15 * 16 = 240. The 29 bits fill four bytes.
    const Bytes body = bits("1 1 1 1 010 0 000010100 0001111 1 1 0 0 1");
    sps.insert(sps.end(), body.begin(), body.end());
    // A VOL header of a 176 x 144 picture: start code, random access 0, type 1, no layer id,
    // aspect 1, no control parameters, shape 0, marker, resolution 25, marker, no fixed rate,
    // marker, width, marker, height, marker, progressive.
    Bytes vol = {0, 0, 1, 0x20};
    // Width and height are plain 13-bit numbers: 128 + 32 + 16 = 176 and 128 + 16 = 144. The 66
    // bits take nine bytes, 13 with the start code.
    const Bytes volBody = bits("0 00000001 0 0001 0 00 1 0000000000011001 1 0 1 0000010110000 1 0000010010000 1 0");
    vol.insert(vol.end(), volBody.begin(), volBody.end());

    struct Case {
        const char* name;
        bool vol;
        size_t size; // bytes of the header given, 0 for all of it
        bool ok;
        // Outputs expected after the call. A failed SPS parse must store 0, while a failed VOL
        // parse must leave the preset -1 untouched.
        int32_t width, height;
    } cases[] = {
        {"whole SPS", false, 0, true, 320, 240},
        {"SPS header byte only", false, 1, false, 0, 0},
        {"two-byte SPS", false, 2, false, 0, 0},
        {"SPS without its fields", false, 4, false, 0, 0},
        {"SPS cut in the picture size", false, 6, false, 0, 0},
        {"SPS without its last byte", false, sps.size() - 1, false, 0, 0},
        {"whole VOL", true, 0, true, 176, 144},
        {"bare start code", true, 4, false, -1, -1},
        {"VOL with one byte", true, 5, false, -1, -1},
        {"VOL cut in the width", true, 10, false, -1, -1},
        {"VOL without its last byte", true, vol.size() - 1, false, -1, -1},
    };
    testing::internal::CaptureStderr();
    // The cuts fall at chosen bits. Six SPS bytes end one bit before the width code does, and
    // dropping the last SPS byte removes the frames-only flag, which the height depends on. Ten
    // VOL bytes end two bits short of the width, and dropping the last one loses only the marker
    // behind the height and what follows.
    for (const Case& c : cases) {
        const Bytes& whole = c.vol ? vol : sps;
        const size_t size = c.size ? c.size : whole.size();
        int32_t w = -1, h = -1, sw = -1, sh = -1;
        bool ok;
        if (c.vol)
            ok = ExtractDimensionsFromVOLHeader(whole.data(), size, &w, &h);
        else
            ok = FindAVCDimensions(VBuffer::CreateAsCopy(whole.data(), size), &w, &h, &sw, &sh);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        if (!c.vol) {
            // Holds for the whole SPS as well, since it has no VUI and therefore no aspect ratio.
            EXPECT_EQ(sw, 0) << c.name;
            EXPECT_EQ(sh, 0) << c.name;
        }
    }
    // An access unit whose SPS is cut short gives no configuration record.
    Bytes au = {0, 0, 0, 1};
    // Six bytes of the SPS are followed by a picture parameter set, so a null result can only come
    // from the truncated SPS and not from a missing PPS.
    au.insert(au.end(), sps.begin(), sps.begin() + 6);
    au.insert(au.end(), {0, 0, 0, 1, 0x68, 0xce, 0x38, 0x80});
    EXPECT_TRUE(MakeAVCCodecSpecificData(VBuffer::CreateAsCopy(au.data(), au.size())) == nullptr);
    testing::internal::GetCapturedStderr();
}

TEST(AvcParse, CraftedSpsStaysInsideItsData) {
    // pic_order_cnt_type 1 with a huge cycle count, then the data ends.
    const uint8_t sps[] = {0x67, 66, 0, 30, 0x88, 0x00, 0x00, 0x01, 0xFF};
    int32_t w = -1, h = -1;
    testing::internal::CaptureStderr();
    // Both calls run out of data before the picture size. The return value is not looked at; what
    // counts is that parsing ends and no negative size comes out.
    FindAVCDimensions(VBuffer::CreateAsCopy(sps, sizeof sps), &w, &h);
    FindAVCDimensions(VBuffer::CreateAsCopy(sps, 1), &w, &h);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(w, 0);
    EXPECT_GE(h, 0);
}
