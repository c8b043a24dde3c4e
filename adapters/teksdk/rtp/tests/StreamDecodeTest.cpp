// A libx264 stream sent through the H.264 RTP packetiser and the receiver, disturbed as a network
// would, comes out as the frames libavcodec decodes from the stream itself.
#include "H264RtpPacketiser.h"
#include "RtpReceiver.h"
#include "RtpTestFeeder.h"
#include "SpsReader.h"
#include "TestStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using velmoplay::test::EncodedFrame;
using velmoplay::test::StreamShape;
using velmoplay::test::TestStream;
using Bytes = std::vector<uint8_t>;

// One delivered picture, put together from one or more OnFrame calls; kind is 1 for a key frame
// and 3 for other frames.
struct Frame {
    int kind = 0;
    Bytes data; // without the private header
};

// Stands in for the host side of the receiver. It relies on the order of calls: a buffer that
// opens with a private header starts a new frame, and a buffer without one belongs to the frame
// before it.
class Collector : public RTPTransListener {
public:
    void OnFrame(int kind, const char* data, int length) override {
        const auto* b = reinterpret_cast<const uint8_t*>(data);
        // Both headers share the bytes 00 00 01, so the fourth byte decides the kind: 0xFD opens a
        // key frame and 0xFC another frame. Headerless data that arrives before the first header
        // is dropped, as there is no frame to append it to.
        if (length >= 8 && b[0] == 0 && b[1] == 0 && b[2] == 1 && (b[3] == 0xFD || b[3] == 0xFC)) {
            // The 0xFD header is 16 bytes long and the 0xFC header 8, so the H.264 data begins at
            // b + 16 or b + 8.
            const int header = b[3] == 0xFD ? 16 : 8;
            frames.push_back({kind, Bytes(b + header, b + length)});
        } else if (!frames.empty()) {
            frames.back().data.insert(frames.back().data.end(), b, b + length); // a continuation buffer
        }
    }
    std::vector<Frame> frames;
};

// The access unit without its SEI units (a camera's stream as this path carries it).
Bytes WithoutSei(const Bytes& unit) {
    // The low five bits of a NAL unit's first byte are its type, and 6 is SEI. The split units
    // start at that byte, so each one kept gets a four-byte start code again.
    Bytes out;
    for (const Bytes& nal : H264RtpPacketiser::SplitAnnexB(unit.data(), unit.size())) {
        if (!nal.empty() && (nal[0] & 0x1F) == 6)
            continue;
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), nal.begin(), nal.end());
    }
    return out;
}

TEST(RtpStreamDecode, SpsSizeMatchesTheDecoder) {
    // H.264 codes whole 16-line macroblock rows, so 360 and 1080 lines are coded as 368 and 1088
    // and cropped. These two sizes match only if the parser takes the cropping into account.
    const int sizes[][2] = {{176, 144}, {320, 240}, {640, 360}, {720, 576}, {1280, 720}, {1920, 1080}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size[0]);
        StreamShape shape(size[0], size[1], 25, 1, 1);
        const std::vector<EncodedFrame> frames = TestStream::Encode(shape);
        ASSERT_FALSE(frames.empty());
        int w = 0, h = 0;
        ASSERT_EQ(ParseSpsSize(frames[0].data.data(), static_cast<int>(frames[0].data.size()), &w, &h), 1);
        const Bytes picture = TestStream::ReferenceDecode(frames[0]);
        // A 4:2:0 picture has one luma byte a pixel and half as much chroma, so 176x144 must
        // decode to 176 * 144 * 3 / 2 = 38016 bytes.
        EXPECT_EQ(static_cast<size_t>(w) * static_cast<size_t>(h) * 3 / 2, picture.size());
        EXPECT_EQ(w, size[0]);
        EXPECT_EQ(h, size[1]);
    }
}

TEST(RtpStreamDecode, ShuffledPacketsDecodeFrameForFrame) {
    // One slice a picture: the end of an FU-A or a slice NAL unit marks the end of a picture.
    StreamShape shape(320, 240, 25, 60, 12);
    const std::vector<EncodedFrame> encoded = TestStream::Encode(shape);
    ASSERT_EQ(encoded.size(), 60u);

    // The third run starts 36 numbers below the 16-bit sequence wrap and 20 frame steps of 3600
    // below the top of the 32-bit timestamp, so both counters pass through zero well within the 60
    // frames.
    const struct {
        const char* name;
        uint16_t firstSequence;
        uint32_t firstTimestamp;
        int window;
        double repeat;
    } runs[] = {{"in order", 100, 0, 1, 0},
                {"shuffled", 7, 90000, 6, 0},
                {"shuffled across both wraps", 65500, 4294967295u - 20 * 3600, 5, 0},
                {"shuffled with repeated packets", 300, 0, 4, 0.2}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        H264RtpPacketiser::Options options;
        options.maxPayload = 1000;
        options.parameterSetsAsStapA = false;
        options.aggregateSmallUnits = true;
        options.firstSequence = run.firstSequence;
        options.firstTimestamp = run.firstTimestamp;
        H264RtpPacketiser packetiser(options);
        std::vector<Bytes> units;
        std::vector<RtpTestFeeder::Packet> packets;
        int fragmented = 0, aggregated = 0, single = 0;
        for (size_t i = 0; i < encoded.size(); ++i) {
            // The stripped unit is kept as well as sent, because the reference decoder must later
            // get the same input as the packetiser.
            units.push_back(WithoutSei(encoded[i].data));
            for (auto& p :
                 packetiser.Packetise(units.back().data(), units.back().size(), static_cast<uint32_t>(i * 3600))) {
                // With a plain 12-byte RTP header, p[12] is the first payload byte. Its low five
                // bits are 28 for an FU-A fragment, 24 for a STAP-A and less than 24 for a single
                // NAL unit.
                const int type = p[12] & 0x1F;
                fragmented += type == 28;
                aggregated += type == 24;
                single += type < 24;
                packets.push_back(std::move(p));
            }
        }
        // These three checks keep the run meaningful: a change of payload size or encoder settings
        // that removed one packet form would otherwise go unnoticed.
        EXPECT_GT(fragmented, 0);
        EXPECT_GT(aggregated, 0);
        EXPECT_GT(single, 0);

        Collector collector;
        CRtpReceiver receiver(&collector);
        RtpTestFeeder feeder(17);
        feeder.SetReorderWindow(run.window);
        feeder.SetRepeatChance(run.repeat);
        feeder.Feed(packets, [&](RtpTestFeeder::Packet& p) {
            receiver.InputData(0, reinterpret_cast<const char*>(p.data()), static_cast<int>(p.size()));
        });
        // The last frame waits for a packet of a later one.
        ASSERT_EQ(collector.frames.size(), encoded.size() - 1);
        std::vector<Bytes> received;
        for (size_t i = 0; i < collector.frames.size(); ++i) {
            const Frame& f = collector.frames[i];
            EXPECT_EQ(f.kind, encoded[i].key ? 1 : 3) << i;
            if (encoded[i].key) {
                // SPS and PPS in front of the IDR slices.
                const auto nals = H264RtpPacketiser::SplitAnnexB(f.data.data(), f.data.size());
                // The three units must exist before they are indexed below, so this check ends the
                // test instead of letting it read past the vector.
                ASSERT_GE(nals.size(), 3u);
                EXPECT_EQ(nals[0][0] & 0x1F, 7);
                EXPECT_EQ(nals[1][0] & 0x1F, 8);
                EXPECT_EQ(nals[2][0] & 0x1F, 5);
            }
            received.push_back(f.data);
        }
        // The receiver still holds frame 59, so the reference is cut to the same 59 units before
        // the two lists are compared.
        units.pop_back();
        int errors = 0;
        const auto expected = TestStream::ReferenceChecksums(units, &errors);
        EXPECT_EQ(errors, 0);
        int receivedErrors = 0;
        EXPECT_EQ(TestStream::ReferenceChecksums(received, &receivedErrors), expected);
        EXPECT_EQ(receivedErrors, 0);
        // Two equally short checksum lists would also compare equal, so the count of decoded
        // pictures is tied to the count of units.
        EXPECT_EQ(expected.size(), units.size());
    }
}

TEST(RtpStreamDecode, LossAndRepeatsRecoverAtTheNextKeyFrame) {
    StreamShape shape(320, 240, 25, 100, 25);
    const std::vector<EncodedFrame> encoded = TestStream::Encode(shape);
    H264RtpPacketiser::Options options;
    options.maxPayload = 800;
    options.parameterSetsAsStapA = false;
    H264RtpPacketiser packetiser(options);
    std::vector<RtpTestFeeder::Packet> packets;
    for (size_t i = 0; i < encoded.size(); ++i) {
        const Bytes unit = WithoutSei(encoded[i].data);
        for (auto& p : packetiser.Packetise(unit.data(), unit.size(), static_cast<uint32_t>(i * 3600)))
            packets.push_back(std::move(p));
    }
    // One packet of frame 30 lost; every tenth packet sent twice.
    size_t lost = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        // The RTP timestamp is big-endian in bytes 4 to 7. At 3600 ticks a frame, frame 30 carries
        // 108000, which holds as long as the packetiser adds no starting offset.
        const uint32_t stamp = uint32_t{packets[i][4]} << 24 | uint32_t{packets[i][5]} << 16 |
                               uint32_t{packets[i][6]} << 8 | packets[i][7];
        if (stamp == 30 * 3600) {
            lost = i;
            break;
        }
    }
    Collector collector;
    CRtpReceiver receiver(&collector);
    for (size_t i = 0; i < packets.size(); ++i) {
        // The skipped packet leaves a hole in the sequence numbers, which is how the receiver can
        // tell a loss from a late packet.
        if (i == lost)
            continue;
        auto p = packets[i];
        receiver.InputData(0, reinterpret_cast<const char*>(p.data()), static_cast<int>(p.size()));
        if (i % 10 == 0) {
            auto again = packets[i];
            receiver.InputData(0, reinterpret_cast<const char*>(again.data()), static_cast<int>(again.size()));
        }
    }
    // Frames 0 to 29 went out; 30 to 94 were held, the window overflowed and delivery resumed at a
    // key frame.
    ASSERT_GT(collector.frames.size(), 30u);
    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ(collector.frames[i].kind, encoded[i].key ? 1 : 3);
    // Index 30 is the first frame delivered after the hole. It has to be a key frame, since other
    // frames would refer to pictures the decoder did not get.
    EXPECT_EQ(collector.frames[30].kind, 1);
    std::vector<Bytes> tail;
    for (size_t i = 30; i < collector.frames.size(); ++i)
        tail.push_back(collector.frames[i].data);
    // The tail starts at a key frame, so it can be decoded without the first 30 frames, and it
    // must give one picture for each delivered frame.
    int errors = 0;
    EXPECT_EQ(TestStream::ReferenceChecksums(tail, &errors).size(), tail.size());
    EXPECT_EQ(errors, 0);
}

} // namespace
