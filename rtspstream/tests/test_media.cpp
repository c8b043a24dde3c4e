// Frame buffer pool, RTP and RTCP packets, video header parsing and the depacketiser.
#include "Base64.h"
#include "Packet.h"
#include "PacketImp.h"
#include "PacketManagerImp.h"
#include "RTPPacket.h"
#include "RtcpPacket.h"
#include "RtpFixtures.h"
#include "RtpStreamDec.h"
#include "RtspClientApp.h"
#include "SessionDescription.h"
#include "TestStream.h"
#include "VdFrame.h"
#include "VideoHeaderParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>

TEST(PacketPool, BuddyAllocation) {
    CPacketManagerImp pool;
    // Order k holds blocks of 1 KiB times 2 to the power k, from 1 KiB at order 0 to 2 MiB at
    // order 11. The untouched pool has one free block of each, 4095 KiB together.
    ASSERT_EQ(pool.Orders(), 12);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(pool.FreeBlocks(k), 1) << "order " << k;

    CPacketImp* one = pool.Allocate(1);
    // One byte over 1024 takes the next block size, 2048.
    CPacketImp* two = pool.Allocate(1025);
    // A request for 0 bytes gives a packet without storage. It is counted like the others and has
    // to be released too.
    CPacketImp* empty = pool.Allocate(0);
    ASSERT_TRUE(one && two && empty);
    EXPECT_EQ(one->GetCapacity(), 1024);
    EXPECT_EQ(two->GetCapacity(), 2048);
    EXPECT_EQ(empty->GetCapacity(), 0);
    EXPECT_EQ(empty->GetData(), nullptr);
    EXPECT_EQ(one->GetRefCount(), 1);
    EXPECT_EQ(one->GetLength(), 0);

    const unsigned char bytes[2000] = {1, 2, 3};
    EXPECT_EQ(one->Write(bytes, 2000), 1024) << "a write is cut to the room left";
    EXPECT_EQ(one->GetFreeSpace(), 0);

    // Larger than the largest free block: refused although enough memory is free in pieces.
    EXPECT_EQ(pool.Allocate(3 * 1024 * 1024), nullptr);

    // Every block and its buddy merge back when returned in any order.
    std::vector<CPacketImp*> held = {one, two, empty};
    // The fixed seed repeats the same sizes and release order on every run with the same library,
    // so a failure can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        CPacketImp* p = pool.Allocate(static_cast<int>(random() % 300000));
        // With up to 200 requests of almost 300000 bytes, the pool can run out; such a request
        // yields null and is left out.
        if (p)
            held.push_back(p);
    }
    std::shuffle(held.begin(), held.end(), random);
    // Release returns the references that remain. Each packet has one, so 0 here means its block
    // went back to the pool.
    for (CPacketImp* p : held)
        EXPECT_EQ(p->Release(), 0);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(pool.FreeBlocks(k), 1) << "order " << k;

    // Two 1 KiB halves of one 2 KiB block merge back into it.
    CPacketImp* lone = pool.Allocate(1024); // the one free 1 KiB block
    CPacketImp* a = pool.Allocate(1024);    // these two split a 2 KiB block
    CPacketImp* b = pool.Allocate(1024);
    // The two halves lie side by side, which is what makes them buddies that can merge.
    EXPECT_EQ(b->GetData() - a->GetData(), 1024);
    EXPECT_EQ(pool.FreeBlocks(1), 0);
    a->Release();
    // Only one half is back, so it waits in the 1 KiB list. The pool's single 1 KiB block is still
    // held by lone.
    EXPECT_EQ(pool.FreeBlocks(0), 1);
    b->Release();
    // The second half completes the pair: both leave the 1 KiB list and come back as one 2 KiB
    // block.
    EXPECT_EQ(pool.FreeBlocks(0), 0);
    EXPECT_EQ(pool.FreeBlocks(1), 1);
    lone->Release();
    // The packet object must stay usable after its last release, because this call goes through it
    // again. The loop below then checks that the free lists did not change.
    EXPECT_EQ(b->Release(), -1) << "a release beyond zero leaves the count negative and frees nothing twice";
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(pool.FreeBlocks(k), 1) << "order " << k;
}

TEST(RtpPacket, HeaderFieldsAndBounds) {
    Bytes p = RtpPacket(0x1234, 0xA1B2C3D4, 96, true, {0x65, 1, 2});
    // 0x80 is RTP version 2, 0x10 announces a header extension and the low four bits count the
    // CSRC entries.
    p[0] = 0x80 | 0x10 | 0x02; // X and two CSRCs
    // Eight bytes of CSRC entries, then the extension: a 16-bit profile value, a length of 3 in
    // 32-bit words, and those 12 bytes.
    const unsigned char csrcAndExtension[] = {0, 0, 0, 1, 0, 0, 0, 2, 0xBE, 0xDE, 0,  3,
                                              1, 2, 3, 4, 5, 6, 7, 8, 9,    10,   11, 12};
    p.insert(p.begin() + 12, csrcAndExtension, csrcAndExtension + sizeof(csrcAndExtension));
    CRTPPacket packet;
    ASSERT_TRUE(packet.Attach(p.data(), static_cast<int>(p.size())));
    // 12 fixed bytes + 8 for the CSRC entries + 4 of extension header + 12 of extension data = 36.
    // The extension length of 16 includes its own four-byte header.
    EXPECT_EQ(packet.GetHeaderLength(), 36);
    EXPECT_EQ(packet.GetExtensionLength(), 16);
    EXPECT_EQ(packet.GetPayloadLength(), 3);
    EXPECT_EQ(packet.GetSequence(), 0x1234);
    EXPECT_EQ(packet.GetTimestamp(), 0xA1B2C3D4u);
    EXPECT_EQ(packet.GetSsrc(), 0x11223344u);
    EXPECT_EQ(packet.GetPayloadType(), 96);
    EXPECT_EQ(packet.GetMarker(), 1);
    int length = 0;
    EXPECT_EQ(packet.GetPayload(&length)[0], 0x65);
    // Attach borrows the caller's bytes, so clearing the marker turns p[1] from 0x80 + 96 into 96.
    packet.SetMarker(0);
    EXPECT_EQ(p[1], 96) << "a borrowed packet's marker is set in the caller's buffer";

    CRTPPacket copy(packet);
    // Changes the high sequence byte in the borrowed buffer; the copy made before must still give
    // 0x1234.
    p[2] = 0;
    EXPECT_EQ(copy.GetSequence(), 0x1234) << "a copy owns its bytes";

    // Too short for the header the first byte announces: no fields are read.
    for (size_t cut : {size_t(4), size_t(11), size_t(20), size_t(35)}) {
        CRTPPacket shortPacket;
        EXPECT_FALSE(shortPacket.Attach(p.data(), static_cast<int>(cut))) << cut;
        EXPECT_EQ(shortPacket.GetPayload(&length), nullptr);
    }
}

TEST(RtcpPacket, ReportsAndSourceDescriptions) {
    CRtcpPacket rr(CRtcpPacket::kReceiverReport);
    rr.SetVersion(2);
    RtcpReportBlock block{};
    block.highestSequence = 4660;
    // Blocks are numbered from 1 and must be added in order: on an empty report both 0 and 2 give
    // -3. The number 32 gives -2, as the five-bit count in the header holds at most 31.
    EXPECT_EQ(rr.AddReportBlock(0, block), -3);
    EXPECT_EQ(rr.AddReportBlock(2, block), -3);
    EXPECT_EQ(rr.AddReportBlock(32, block), -2);
    EXPECT_EQ(rr.AddReportBlock(1, block), 0);
    // 4 bytes of header, 4 of sender SSRC and 24 for the block make 32. The length field counts
    // 32-bit words minus one, so it is 32 / 4 - 1 = 7.
    EXPECT_EQ(rr.GetTotalBytes(), 32);
    EXPECT_EQ(rr.GetLengthField(), 7);
    // 0x81 is version 2 with one block and 201 is the receiver report type. The last two bytes are
    // the highest sequence, 4660 = 0x1234, in network byte order.
    const unsigned char expected[] = {0x81, 201, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34};
    EXPECT_EQ(memcmp(rr.GetBuffer(), expected, sizeof(expected)), 0);

    RtcpSdesChunk chunk{};
    chunk.itemType = 1;
    CRtcpPacket wrongType(CRtcpPacket::kSourceDescription);
    EXPECT_EQ(wrongType.AddReportBlock(1, block), -1);
    // Each pair is the text length and the padded chunk size. A chunk has 4 bytes of SSRC, 2 of
    // item type and length, the text and at least one zero byte, rounded up to a multiple of four.
    // A text of 1 gives 7 + 1 = 8, but a text of 2 already fills 8 bytes, so its closing zero
    // needs another word and the chunk takes 12.
    for (const auto& c : {std::pair<int, int>{10, 20}, {1, 8}, {2, 12}, {64, 72}}) {
        CRtcpPacket sdes(CRtcpPacket::kSourceDescription);
        chunk.itemLength = static_cast<uint8_t>(c.first);
        ASSERT_EQ(sdes.AddSdesChunk(1, chunk), 0);
        EXPECT_EQ(sdes.GetTotalBytes(), 4 + c.second) << "item of " << c.first;
    }
}

TEST(VideoHeader, H264SequenceParameterSets) {
    // Sizes are given in macroblocks of 16 pixels. 80 x 45 gives 1280 x 720. 68 rows give 1088
    // lines, from which a crop of 4 units of two lines removes 8. In the interlaced case 34 map
    // units count twice: 34 * 2 * 16 = 1088.
    struct Case {
        SpsFields fields;
        int width, height;
    } cases[] = {
        {{66, 0, 2, 80, 45, 1, 0}, 1280, 720},
        {{100, 1, 0, 120, 68, 1, 4}, 1920, 1080}, // 1088 coded rows, 8 cropped
        {{77, 2, 0, 45, 34, 0, 0}, 720, 1088},    // interlaced: map units are field pairs
    };
    for (const Case& c : cases) {
        Bytes buffer = {0, 0, 0, 1};
        const Bytes sps = MakeSps(c.fields);
        buffer.insert(buffer.end(), sps.begin(), sps.end());
        int width = 0, height = 0;
        // On success the result is the SPS id, so 0 is a valid answer and just -1 means failure.
        EXPECT_EQ(ParseVideoHeader(buffer.data(), static_cast<int>(buffer.size()), &width, &height), c.fields.id);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // Cut anywhere before the end, the parse fails without reading past the buffer.
        for (size_t cut = 4; cut + 1 < buffer.size(); ++cut) {
            // A separate copy that ends at the cut, so the parser cannot succeed on SPS bytes that
            // lie behind it.
            std::vector<unsigned char> truncated(buffer.begin(), buffer.begin() + static_cast<long>(cut));
            int w = -5, h = -5;
            EXPECT_EQ(ParseVideoHeader(truncated.data(), static_cast<int>(cut), &w, &h), -1) << cut;
            EXPECT_EQ(w, -5) << "outputs are written only on success";
        }
    }
    Bytes pps = {0, 0, 1};
    const Bytes ppsNal = MakePps(2);
    pps.insert(pps.end(), ppsNal.begin(), ppsNal.end());
    EXPECT_EQ(ParsePpsId(pps.data(), static_cast<int>(pps.size())), 2);
    // A start code without a NAL unit behind it gives no id.
    EXPECT_EQ(ParsePpsId(pps.data(), 3), -1);
}

// Writes an SPS by hand up to the count that drives a loop in the parser. Such a count must be
// checked against its range before it is used, or a few bytes of input could ask for a hundred
// million steps.
TEST(VideoHeader, BoundsCountsTakenFromTheBitstream) {
    BitWriter w;
    w.Bits(0x67, 8);
    w.Bits(66, 8);
    w.Bits(0, 16);
    w.UE(0);
    w.UE(0);
    w.UE(1); // pic_order_cnt_type 1
    w.Bits(0, 1);
    w.SE(0);
    w.SE(0);
    // H.264 limits this count to 255.
    w.UE(100000000); // a cycle no stream can have
    Bytes buffer = {0, 0, 1};
    const Bytes sps = w.Finish();
    buffer.insert(buffer.end(), sps.begin(), sps.end());
    int width = 0, height = 0;
    EXPECT_EQ(ParseVideoHeader(buffer.data(), static_cast<int>(buffer.size()), &width, &height), -1);
    // After the profile and level bytes just zero bits follow. An Exp-Golomb code counts leading
    // zeros until a one bit, so the parser has to give up at the end of the data.
    Bytes zeros = {0, 0, 1, 0x67, 66, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ParseVideoHeader(zeros.data(), static_cast<int>(zeros.size()), &width, &height), -1);
    // Two bytes cannot even hold a start code.
    EXPECT_EQ(ParseVideoHeader(zeros.data(), 2, &width, &height), -1);
}

// Builds an MPEG-4 Part 2 header bit by bit, with field widths that must match the standard, since
// one bit too many shifts everything after it.
TEST(VideoHeader, Mpeg4VideoObjectLayer) {
    BitWriter w;
    w.Bits(0x000001B0, 32);
    w.Bits(0xF5, 8);
    w.Bits(0x000001B5, 32);
    w.Bits(0, 1); // no visual object identifier
    w.Bits(1, 4); // video
    w.Bits(0, 1); // no video signal type
    // 1 + 4 + 1 bits are written since the last start code; these two fill the byte, because the
    // next start code has to begin on a byte boundary.
    w.Bits(0, 2); // stuffing to the byte
    w.Bits(0x00000100, 32);
    w.Bits(0x00000120, 32);
    w.Bits(0, 1); // random_accessible_vol
    w.Bits(1, 8); // simple object
    w.Bits(0, 1);
    w.Bits(1, 4); // aspect ratio 1:1
    w.Bits(0, 1); // no control parameters
    w.Bits(0, 2); // rectangular
    // A marker bit. Such one bits stand between the fields so that long runs of zeros cannot
    // imitate a start code.
    w.Bits(1, 1);
    w.Bits(30000, 16);
    w.Bits(1, 1);
    w.Bits(0, 1); // no fixed rate
    w.Bits(1, 1);
    // Width and height are 13-bit fields in pixels, unlike the macroblock counts of an H.264 SPS.
    w.Bits(704, 13);
    w.Bits(1, 1);
    w.Bits(576, 13);
    w.Bits(1, 1);
    const Bytes vol = w.Finish();
    int width = 0, height = 0;
    // This format has no SPS id to return, so success is 0.
    EXPECT_EQ(ParseVideoHeader(vol.data(), static_cast<int>(vol.size()), &width, &height), 0);
    EXPECT_EQ(width, 704);
    EXPECT_EQ(height, 576);

    // The picture start code 0xB6 comes before any video object layer, so there is no size to
    // read.
    const Bytes vopFirst = {0, 0, 1, 0xB0, 0xF5, 0, 0, 1, 0xB6, 0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(ParseVideoHeader(vopFirst.data(), static_cast<int>(vopFirst.size()), &width, &height), -1);
}

namespace {

// Feeds packets to a depacketiser and collects what GetFrame releases.
class Depacketiser {
public:
    explicit Depacketiser(int limit = 15) : m_dec(limit, 90000) {}

    // Passes in one packet and then empties the depacketiser. Callers hand over temporaries, so
    // whatever inputData keeps beyond this call must be its own copy.
    void Feed(const Bytes& bytes) {
        CRTPPacket packet;
        packet.Attach(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_EQ(m_dec.inputData(&packet, static_cast<int>(bytes.size()), &needIFrame), 0);
        CVdFrame frame;
        // One packet can release more than one frame, so GetFrame is asked until it has nothing
        // ready.
        for (;;) {
            const int result = m_dec.GetFrame(&frame, &needIFrame);
            // Results from 60 up report a frame that was taken out but not handed on. The loop
            // goes on, because another frame may follow it.
            if (result >= 60) {
                ++dropped; // taken out, but not handed on
                continue;
            }
            if (result != 0)
                break;
            Bytes data;
            // A large frame spans several buffers. Each one is copied before its Release, which
            // can return the storage to the pool; their number is kept to show when a frame was
            // continued.
            for (CPacket* p = frame.FrontPacket(); p; p = frame.FrontPacket()) {
                data.insert(data.end(), p->GetData(), p->GetData() + p->GetLength());
                ++buffers;
                frame.PopFront();
                p->Release();
            }
            frames.push_back({frame.GetFrameType(), data});
            frame.Clear();
        }
    }
    CRtpStreamDec& Dec() { return m_dec; }

    struct Frame {
        int type;
        Bytes data;
        // The bytes after the frame header.
        Bytes Body() const {
            const size_t header = type == 1 ? 16 : 8;
            return data.size() >= header ? Bytes(data.begin() + static_cast<long>(header), data.end()) : Bytes();
        }
    };
    std::vector<Frame> frames;
    bool needIFrame = false;
    int buffers = 0;
    int dropped = 0;

private:
    CRtpStreamDec m_dec;
};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The depacketiser puts this four-byte start code before each NAL unit it hands on.
const Bytes kStart = {0, 0, 0, 1};
const Bytes kSlice = {0x41, 0x9A, 0x01, 0x02}; // non-IDR slice
const Bytes kIdr = {0x65, 0x88, 0x84, 0x00};

// Sends one NAL unit as the whole payload of a packet, so no aggregation or fragment header is
// involved.
Bytes Nal(const Bytes& nal, uint16_t seq, uint32_t ts, bool marker = true) {
    return RtpPacket(seq, ts, 96, marker, nal);
}

} // namespace

// Checks which packets end up in a frame and when it is released. The marker bit is set on every
// packet here, yet 10 and 11 with the same timestamp form one frame: a packet with another
// timestamp is what closes it. The newest frame is therefore missing from each expected list.
TEST(Depacketiser, SequenceHandling) {
    struct Case {
        const char* name;
        // With {10, 100}, {11, 100}, {12, 200}, {13, 300} the frames are {10, 11} and {12}, while
        // 13 is still waiting. At the wrap 0 follows 65535 without counting as a loss.
        std::vector<std::pair<uint16_t, uint32_t>> packets; // sequence, timestamp; payload = slice + sequence
        std::vector<std::vector<uint16_t>> frames;          // sequence numbers whose payloads each frame holds
        int dropped;                                        // frames taken out but not handed on
        bool needIFrame;                                    // what follows waits for an I frame
    } cases[] = {
        {"in order", {{10, 100}, {11, 100}, {12, 200}, {13, 300}}, {{10, 11}, {12}}, 0, false},
        {"sequence wrap", {{65534, 100}, {65535, 100}, {0, 200}, {1, 300}}, {{65534, 65535}, {0}}, 0, false},
        {"reordering within a frame", {{10, 100}, {12, 100}, {11, 100}, {13, 200}}, {{10, 11, 12}}, 0, false},
        {"loss: a frame with a gap is dropped", {{1, 100}, {2, 100}, {4, 100}, {5, 200}}, {}, 1, true},
        {"loss: a frame after a gap is handed on, its successors wait",
         {{1, 100}, {3, 200}, {4, 300}},
         {{1}, {3}},
         0,
         true},
        {"duplicates dropped",
         {{10, 100}, {10, 100}, {11, 100}, {11, 100}, {12, 200}, {11, 100}, {13, 300}},
         {{10, 11}, {12}},
         0,
         false},
        {"timestamps going backwards keep arrival order", {{1, 900}, {2, 600}, {3, 1200}}, {{1}, {2}}, 0, false},
        {"the last frame waits for a later packet", {{1, 100}}, {}, 0, false},
    };
    for (const Case& c : cases) {
        Depacketiser d;
        // The sequence number forms the last two payload bytes, so a body shows which packets it
        // was made of and in what order. Sequence 10 gives 41 9A 01 02 00 0A.
        for (const auto& p : c.packets)
            d.Feed(Nal(Cat({kSlice, {static_cast<unsigned char>(p.first >> 8), static_cast<unsigned char>(p.first)}}),
                       p.first, p.second));
        // Stops here on a wrong count, since the loop below indexes both lists.
        ASSERT_EQ(d.frames.size(), c.frames.size()) << c.name;
        EXPECT_EQ(d.dropped, c.dropped) << c.name;
        EXPECT_EQ(d.needIFrame, c.needIFrame) << c.name;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            Bytes expected;
            // Each packet carries a complete NAL unit, so each contributes its own start code.
            for (uint16_t seq : c.frames[i])
                expected = Cat({expected,
                                kStart,
                                kSlice,
                                {static_cast<unsigned char>(seq >> 8), static_cast<unsigned char>(seq)}});
            EXPECT_EQ(d.frames[i].type, 0) << c.name;
            EXPECT_EQ(d.frames[i].Body(), expected) << c.name << " frame " << i;
        }
    }
}

TEST(Depacketiser, NalUnitAssembly) {
    const Bytes sps = MakeSps({66, 0, 2, 240 / 2, 135 / 2 + 1, 1, 0});
    const Bytes sps1080 = MakeSps({100, 0, 0, 120, 68, 1, 4});
    const Bytes pps = MakePps(0);
    const Bytes sei = {0x06, 0x05, 0x01, 0x80};
    // Builds an aggregation packet: 0x18 is type 24, STAP-A, and every unit follows a 16-bit size
    // in network byte order.
    auto stap = [](std::initializer_list<Bytes> units) {
        Bytes p = {0x18};
        for (const Bytes& u : units) {
            p.push_back(static_cast<unsigned char>(u.size() >> 8));
            p.push_back(static_cast<unsigned char>(u.size()));
            p.insert(p.end(), u.begin(), u.end());
        }
        return p;
    };
    // Builds one fragment of a NAL unit. The first byte keeps the importance bits of the original
    // header and has type 28, FU-A; the second has the start and end flags and the original type.
    // For 0x41 the first fragment begins with 5C 81. The original header byte is not sent, so the
    // first fragment starts at offset 1.
    auto fu = [](const Bytes& nal, size_t from, size_t to, bool start, bool end) {
        Bytes p = {static_cast<unsigned char>((nal[0] & 0x60) | 28),
                   static_cast<unsigned char>((start ? 0x80 : 0) | (end ? 0x40 : 0) | (nal[0] & 0x1F))};
        p.insert(p.end(), nal.begin() + static_cast<long>(from), nal.begin() + static_cast<long>(to));
        return p;
    };
    // 3001 bytes including the header byte, sent below as the ranges 1 to 1000, 1000 to 2000 and
    // 2000 to 3001.
    const Bytes bigSlice = Cat({{0x41}, Bytes(3000, 0x5A)});
    struct Case {
        const char* name;
        std::vector<Bytes> packets; // one frame; a packet of a later frame follows
        // The value 255 stands for "no frame content expected" and is tested separately below.
        int type;
        Bytes body;
    } cases[] = {
        {"single IDR after stored SPS and PPS",
         {Nal(sps, 1, 100, false), Nal(pps, 2, 100, false), Nal(kIdr, 3, 100)},
         1,
         Cat({kStart, sps, kStart, pps, kStart, kIdr})},
        {"STAP-A with SPS, PPS and IDR",
         {Nal(stap({sps, pps, kIdr}), 1, 100)},
         1,
         Cat({kStart, sps, kStart, pps, kStart, kIdr})},
        {"FU-A of a non-IDR slice",
         {Nal(fu(bigSlice, 1, 1000, true, false), 1, 100, false),
          Nal(fu(bigSlice, 1000, 2000, false, false), 2, 100, false),
          Nal(fu(bigSlice, 2000, bigSlice.size(), false, true), 3, 100, false)},
         0,
         Cat({kStart, bigSlice})},
        {"SEI only: nothing to hand on", {Nal(sei, 1, 100)}, 255, {}},
        {"SEI skipped before a slice", {Nal(sei, 1, 100, false), Nal(kSlice, 2, 100)}, 0, Cat({kStart, kSlice})},
        {"oversized parameter set ignored",
         {Nal(Cat({{0x67}, Bytes(200, 1)}), 1, 100, false), Nal(kSlice, 2, 100)},
         0,
         Cat({kStart, kSlice})},
        {"unsupported NAL type skipped",
         {Nal({0x1E, 1, 2}, 1, 100, false), Nal(kSlice, 2, 100)},
         0,
         Cat({kStart, kSlice})},
    };
    for (const Case& c : cases) {
        Depacketiser d;
        for (const Bytes& p : c.packets)
            d.Feed(p);
        // Continues the sequence without a gap but at a later timestamp, which releases the frame
        // under test.
        d.Feed(Nal(kSlice, static_cast<uint16_t>(c.packets.size() + 1), 5000));
        if (c.type == 255) {
            // Both outcomes are accepted for a frame with nothing to hand on: no frame, or one
            // without data.
            EXPECT_TRUE(d.frames.empty() || d.frames[0].data.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(d.frames.size(), 1u) << c.name;
        EXPECT_EQ(d.frames[0].type, c.type) << c.name;
        EXPECT_EQ(d.frames[0].Body(), c.body) << c.name;
    }

    // An I frame header carries size, rate and the final length.
    Depacketiser d;
    // Only the rate is given here; the size must come from the SPS that follows.
    d.Dec().SetVideoInfo(0, 0, 30);
    d.Feed(Nal(sps1080, 1, 100, false));
    d.Feed(Nal(pps, 2, 100, false));
    d.Feed(Nal(kIdr, 3, 100));
    d.Feed(Nal(kSlice, 4, 200));
    ASSERT_EQ(d.frames.size(), 1u);
    const Bytes& h = d.frames[0].data;
    ASSERT_GE(h.size(), 16u);
    EXPECT_EQ(Bytes(h.begin(), h.begin() + 5), (Bytes{0, 0, 1, 0xFD, 0x02}));
    // The low bits of this byte carry the rate of 30 set above.
    EXPECT_EQ(h[5], 0x40 | 30);
    // 1920 / 8 = 240 and 1080 / 8 = 135, both small enough for one byte. The cropped height is
    // used, not the 1088 coded lines.
    EXPECT_EQ(h[6], 240);
    EXPECT_EQ(h[7], 135);
    const uint32_t length = h[12] | h[13] << 8 | h[14] << 16 | static_cast<uint32_t>(h[15]) << 24;
    // The length counts the bytes behind the 16-byte header. It is known only once the whole frame
    // is assembled.
    EXPECT_EQ(length, h.size() - 16);
    EXPECT_EQ(d.Dec().Width(), 1920);
    EXPECT_EQ(d.Dec().Height(), 1080);
}

// The stream itself carries no SPS or PPS here. The stored sets must be inserted before the second
// IDR picture as well as the first, but not before the slice between them.
TEST(Depacketiser, ParameterSetsFromTheDescriptionPrecedeEveryIdr) {
    const Bytes sps = MakeSps({66, 0, 2, 20, 15, 1, 0});
    const Bytes pps = MakePps(0);
    Depacketiser d;
    d.Dec().SetParameterSets(sps.data(), static_cast<int>(sps.size()), pps.data(), static_cast<int>(pps.size()));
    d.Feed(Nal(kIdr, 1, 100));
    d.Feed(Nal(kSlice, 2, 200));
    d.Feed(Nal(kIdr, 3, 300));
    d.Feed(Nal(kSlice, 4, 400));
    ASSERT_EQ(d.frames.size(), 3u);
    const Bytes withSets = Cat({kStart, sps, kStart, pps, kStart, kIdr});
    EXPECT_EQ(d.frames[0].Body(), withSets);
    EXPECT_EQ(d.frames[1].Body(), Cat({kStart, kSlice}));
    EXPECT_EQ(d.frames[2].Body(), withSets);
    // 20 and 15 macroblocks give 320 x 240, so the size is known from the description's SPS alone.
    EXPECT_EQ(d.Dec().Width(), 320);
    EXPECT_EQ(d.Dec().Height(), 240);
}

TEST(Depacketiser, AudioLargeFramesAndOverflow) {
    Depacketiser audio;
    const Bytes samples(160, 0xD5);
    // RTP payload type 8 is A-law and 0 is mu-law. Of the three packets two come out, because the
    // last one waits for a successor as video does.
    audio.Feed(RtpPacket(1, 160, 8, false, samples));
    audio.Feed(RtpPacket(2, 320, 0, false, samples));
    audio.Feed(RtpPacket(3, 480, 0, false, samples));
    ASSERT_EQ(audio.frames.size(), 2u);
    EXPECT_EQ(audio.frames[0].type, 3);
    // An audio header has a codec byte, 0x0E for A-law, and a two-byte little-endian length, here
    // 160.
    EXPECT_EQ(Bytes(audio.frames[0].data.begin(), audio.frames[0].data.begin() + 8),
              (Bytes{0, 0, 1, 0xF0, 0x0E, 0x02, 160, 0}));
    EXPECT_EQ(audio.frames[0].Body(), samples);
    EXPECT_EQ(audio.frames[1].data[4], 0x16) << "µ-law";

    // A frame beyond 512 KiB continues in further buffers; the header counts all of it.
    Depacketiser big;
    // 1401 bytes per unit and 4 for its start code, times 500, make 702500 bytes, well over the
    // 524288 of one buffer.
    const Bytes chunk = Cat({{0x41}, Bytes(1400, 0x33)});
    uint16_t seq = 1;
    for (int i = 0; i < 500; ++i)
        big.Feed(Nal(chunk, seq++, 100, false));
    big.Feed(Nal(kSlice, seq++, 200));
    ASSERT_EQ(big.frames.size(), 1u);
    EXPECT_GT(big.buffers, 1);
    EXPECT_EQ(big.frames[0].Body().size(), 500u * (chunk.size() + 4));
    const Bytes& h = big.frames[0].data;
    // The length in the first buffer's header must cover the continuation buffers too: the total
    // minus the 8 header bytes.
    EXPECT_EQ(h[4] | h[5] << 8 | h[6] << 16 | static_cast<uint32_t>(h[7]) << 24, h.size() - 8);

    // More frames than the limit: the oldest is dropped and an I frame is asked for.
    Depacketiser limited(3);
    // A null packet is refused with -1 before anything is stored.
    EXPECT_EQ(limited.Dec().inputData(nullptr, 0, nullptr), -1);
    CRTPPacket view;
    // Calls inputData directly instead of Feed, because Feed would take the frames out and the
    // limit of three would not be reached. Each packet has a timestamp of its own and so opens a
    // new frame.
    for (uint32_t i = 0; i < 4; ++i) {
        const Bytes p = Nal(kSlice, static_cast<uint16_t>(i + 1), 100 * (i + 1), false);
        view.Attach(p.data(), static_cast<int>(p.size()));
        limited.Dec().inputData(&view, static_cast<int>(p.size()), &limited.needIFrame);
    }
    EXPECT_TRUE(limited.needIFrame);
    EXPECT_EQ(limited.Dec().BufferedFrames(), 3);

    Bytes tiny = {0x80, 96, 0, 1};
    // Four bytes are less than the fixed RTP header, so Attach fails and inputData has to report
    // -2.
    view.Attach(tiny.data(), 4);
    EXPECT_EQ(limited.Dec().inputData(&view, 4, nullptr), -2);
}

namespace {

using velmoplay::test::EncodedFrame;
using velmoplay::test::StreamShape;
using velmoplay::test::TestStream;

// libx264 scaling lists that differ from each other and from the defaults, so that the SPS carries them
// all: far longer than a plain SPS.
std::string ScalingListParams() {
    // The values run from 8 to 67, and the step of 37 makes neighbours differ. Seed 1 begins with
    // 19, 56, 33. A different seed per list keeps the lists from being equal.
    auto list = [](int count, int seed) {
        std::string text;
        for (int k = 0; k < count; ++k)
            text += (k ? "," : "") + std::to_string(8 + (k * 37 + seed * 11) % 60);
        return text;
    };
    // The 4x4 lists have 16 entries and the 8x8 lists 64, the number of coefficients in each
    // block.
    return "8x8dct=1:cqm4iy=" + list(16, 1) + ":cqm4ic=" + list(16, 2) + ":cqm4py=" + list(16, 3) +
           ":cqm4pc=" + list(16, 4) + ":cqm8i=" + list(64, 5) + ":cqm8p=" + list(64, 6);
}

std::vector<Bytes> Units(const std::vector<EncodedFrame>& frames) {
    std::vector<Bytes> units;
    for (const EncodedFrame& f : frames)
        units.push_back(f.data);
    return units;
}

Bytes AnnexB(const std::vector<Bytes>& nals) {
    Bytes unit;
    for (const Bytes& nal : nals)
        unit = Cat({unit, kStart, nal});
    return unit;
}

// The first NAL unit of the given type among the access units.
Bytes FirstNal(const std::vector<Bytes>& units, int type) {
    for (const Bytes& unit : units)
        for (const Bytes& nal : SplitAnnexB(unit))
            if ((nal[0] & 0x1F) == type)
                return nal;
    return {};
}

// The access units with their SPS and PPS taken out (a camera that sends them only in the description),
// or with both rewritten.
std::vector<Bytes> WithSets(const std::vector<Bytes>& units, const Bytes* sps, const Bytes* pps) {
    std::vector<Bytes> out;
    for (const Bytes& unit : units) {
        std::vector<Bytes> nals;
        for (const Bytes& nal : SplitAnnexB(unit)) {
            const int type = nal[0] & 0x1F;
            if (type == 7 || type == 8) {
                const Bytes* set = type == 7 ? sps : pps;
                // A null pointer drops the set, while a given one replaces every occurrence in the
                // stream.
                if (set)
                    nals.push_back(*set);
                continue;
            }
            nals.push_back(nal);
        }
        out.push_back(AnnexB(nals));
    }
    return out;
}

} // namespace

// Encodes real streams, sends them through packetiser and depacketiser, and compares the decoded
// pictures with those of the input. Parameter sets with other ids, long sets and sets known just
// from the description must each survive that path.
TEST(Depacketiser, ParameterSetsTheStandardAllows) {
    struct Case {
        const char* name;
        std::string x264Params;
        bool rewriteIds;    // SPS id 5 -> 3, so that SPS 3 and PPS 5 are used
        bool inDescription; // the sets come only from the session description
    } cases[] = {
        {"STAP-A with SPS id 3 and PPS id 5", "sps-id=5", true, false},
        {"High-profile SPS with scaling lists, in band", ScalingListParams(), false, false},
        {"High-profile SPS with scaling lists, from the description", ScalingListParams(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamShape shape;
        shape.frames = 20;
        shape.x264Params = c.x264Params;
        std::vector<Bytes> units = Units(TestStream::Encode(shape));
        Bytes sps = FirstNal(units, 7);
        Bytes pps = FirstNal(units, 8);
        if (c.rewriteIds) {
            // The first argument after the set is a bit position: 8 header bits and 24 for
            // profile, flags and level make 32. The next one is how many codes to skip. Both sets
            // have to change together, or the PPS would refer to an SPS that is not in the stream.
            sps = ReplaceUe(sps, 32, 0, 3); // seq_parameter_set_id after header, profile, flags and level
            pps = ReplaceUe(pps, 8, 1, 3);  // seq_parameter_set_id after pic_parameter_set_id
            ASSERT_EQ(ReadUe(pps, 8, 0), 5u) << "the PPS id libx264 gave";
        } else {
            std::tie(sps, pps) = MoveScalingListsToSps(sps, pps);
            // Makes sure the case really tests a long SPS; with a short one it would pass without
            // showing anything.
            ASSERT_GE(sps.size(), 124u) << "scaling lists make a long SPS";
        }
        // The rewritten stream is also the reference for the checksums, so both sides of the
        // comparison use the same sets.
        units = WithSets(units, &sps, &pps);

        Depacketiser d;
        if (c.inDescription) {
            // Base64 turns 3 bytes into 4 characters, so twice the size plus 8 leaves room for the
            // text and its terminator. The string is longer than the text, and c_str() below cuts
            // off the unused zeros.
            std::string sprop(2 * (sps.size() + pps.size()) + 8, '\0');
            Base64Encode(sps.data(), static_cast<int>(sps.size()), &sprop[0]);
            std::string ppsText(2 * pps.size() + 8, '\0');
            Base64Encode(pps.data(), static_cast<int>(pps.size()), &ppsText[0]);
            const std::string sdp = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                                    "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=" +
                                    std::string(sprop.c_str()) + "," + ppsText.c_str() + "\r\na=control:track1\r\n";
            RtspRealPlayParam param{};
            CSessionDescription description;
            description.Parse(sdp.c_str(), param);
            // Equal lengths show that the sets were neither cut nor refused on their way through
            // the session description.
            ASSERT_EQ(description.m_spsLength, static_cast<int>(sps.size()));
            ASSERT_EQ(description.m_ppsLength, static_cast<int>(pps.size()));
            d.Dec().SetParameterSets(description.m_sps, description.m_spsLength, description.m_pps,
                                     description.m_ppsLength);
        }
        // In the description case the packets carry no sets at all, so a decodable result depends
        // on those stored in the depacketiser.
        const std::vector<Bytes> sent = c.inDescription ? WithSets(units, nullptr, nullptr) : units;
        RtpPacketiser packetiser;
        uint32_t ts = 0;
        // 3600 ticks of the 90 kHz clock are one picture at 25 per second. Each access unit gets a
        // timestamp of its own, which is what separates the frames.
        for (const Bytes& unit : sent)
            for (const Bytes& packet : packetiser.Packetise(SplitAnnexB(unit), ts += 3600))
                d.Feed(packet);
        d.Feed(Nal(kSlice, 60000, ts + 3600)); // releases the last frame

        EXPECT_EQ(d.frames.size(), units.size());
        EXPECT_EQ(d.dropped, 0);
        if (d.frames.empty())
            continue;
        std::vector<Bytes> bodies;
        for (const auto& f : d.frames)
            bodies.push_back(f.Body());
        EXPECT_EQ(d.frames[0].type, 1);
        const std::vector<Bytes> firstNals = SplitAnnexB(bodies[0]);
        // At most two NAL units are compared, with the minimum guarding a frame that has fewer.
        EXPECT_EQ(std::vector<Bytes>(firstNals.begin(), firstNals.begin() + std::min<size_t>(2, firstNals.size())),
                  (std::vector<Bytes>{sps, pps}))
            << "the stored sets lead the I frame";
        int errors = -1;
        // Compares decoded pictures rather than bytes, since the depacketiser may add parameter
        // sets the input did not have at that place.
        const std::vector<uint64_t> shown = TestStream::ReferenceChecksums(bodies, &errors);
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(shown, TestStream::ReferenceChecksums(units)) << "every frame decodes as the encoder's own";
    }
}

TEST(SessionMedia, AFrameWithALostFragmentWaitsForTheNextIFrame) {
    StreamShape shape;
    shape.width = 352;
    shape.height = 288;
    shape.frames = 30;
    shape.keyInterval = 10;
    const std::vector<Bytes> units = Units(TestStream::Encode(shape));
    // The low limit splits even small frames into several packets, which the check on frame 3
    // confirms.
    RtpPacketiser packetiser(400);
    std::vector<std::vector<Bytes>> packets;
    uint32_t ts = 0;
    for (const Bytes& unit : units)
        packets.push_back(packetiser.Packetise(SplitAnnexB(unit), ts += 3600));
    ASSERT_GE(packets[3].size(), 3u) << "frame 3 goes out in fragments";
    // Removes the second of at least three packets, so the first and last fragments still arrive
    // and the gap in the sequence numbers is what reveals the loss.
    packets[3].erase(packets[3].begin() + 1); // one fragment lost on the way

    struct Delivered {
        std::vector<Bytes> bodies;
        std::vector<int> types;
        static void OnData(RtspHandle, int32_t type, const unsigned char* data, int32_t length, intptr_t user) {
            auto* self = reinterpret_cast<Delivered*>(user);
            const int header = data[3] == 0xFD ? 16 : 8;
            self->bodies.emplace_back(data + header, data + length);
            self->types.push_back(type);
        }
    } delivered;
    RtspRealPlayParam param{};
    // The session is never started: packets go directly into onInterleavedData, without a server.
    // The results are read right afterwards without waiting, so the test relies on the callback
    // running within that call.
    CRtspCliApp session(param, "127.0.0.1", 554, "", "");
    // Set before the first packet, as the next test shows that frames passing without a callback
    // are gone.
    session.SetDataCallback(&Delivered::OnData, reinterpret_cast<intptr_t>(&delivered));
    for (const auto& frame : packets)
        for (const Bytes& packet : frame)
            session.onInterleavedData(0, -1, packet.data(), static_cast<int>(packet.size()));
    // A slice with a later timestamp, needed to release the last encoded frame.
    const Bytes last = Nal(kSlice, 60000, ts + 3600);
    session.onInterleavedData(0, -1, last.data(), static_cast<int>(last.size()));

    // Frames 0 to 2, then nothing until the I frame 10, then every frame.
    std::vector<Bytes> expected(units.begin(), units.begin() + 3);
    expected.insert(expected.end(), units.begin() + 10, units.end());
    ASSERT_EQ(delivered.bodies.size(), expected.size());
    EXPECT_EQ(delivered.types[3], RTSP_FRAME_I);
    int errors = -1;
    EXPECT_EQ(TestStream::ReferenceChecksums(delivered.bodies, &errors), TestStream::ReferenceChecksums(expected));
    EXPECT_EQ(errors, 0);
}

// A consumer whose callback comes after the first I frame went by begins with the next I frame, never
// with pictures it cannot decode.
TEST(SessionMedia, ACallbackSetLateBeginsWithTheNextIFrame) {
    StreamShape shape;
    shape.width = 352;
    shape.height = 288;
    shape.frames = 25;
    shape.keyInterval = 10;
    const std::vector<Bytes> units = Units(TestStream::Encode(shape));
    RtpPacketiser packetiser(400);
    std::vector<std::vector<Bytes>> packets;
    uint32_t ts = 0;
    for (const Bytes& unit : units)
        packets.push_back(packetiser.Packetise(SplitAnnexB(unit), ts += 3600));

    struct Delivered {
        std::vector<Bytes> bodies;
        std::vector<int> types;
        static void OnData(RtspHandle, int32_t type, const unsigned char* data, int32_t length, intptr_t user) {
            auto* self = reinterpret_cast<Delivered*>(user);
            const int header = data[3] == 0xFD ? 16 : 8;
            self->bodies.emplace_back(data + header, data + length);
            self->types.push_back(type);
        }
    } delivered;
    RtspRealPlayParam param{};
    CRtspCliApp session(param, "127.0.0.1", 554, "", "");
    // Sends the packets of frames from up to, but not including, to.
    auto feed = [&](size_t from, size_t to) {
        for (size_t f = from; f < to; ++f)
            for (const Bytes& packet : packets[f])
                session.onInterleavedData(0, -1, packet.data(), static_cast<int>(packet.size()));
    };
    feed(0, 4); // frames 0 to 2 are complete (frame 3 releases frame 2), with no one to take them
    session.SetDataCallback(&Delivered::OnData, reinterpret_cast<intptr_t>(&delivered));
    // Frames 3 to 9 now have a taker but refer back to pictures it did not get, so they must be
    // held back.
    feed(4, packets.size());
    const Bytes last = Nal(kSlice, 60000, ts + 3600);
    session.onInterleavedData(0, -1, last.data(), static_cast<int>(last.size()));

    // Frames 10 to 24, 15 in all.
    const std::vector<Bytes> expected(units.begin() + 10, units.end());
    ASSERT_EQ(delivered.bodies.size(), expected.size());
    EXPECT_EQ(delivered.types[0], RTSP_FRAME_I);
    int errors = -1;
    // The reference starts at frame 10 too, so equal checksums show that the delivered part
    // decodes without anything before it.
    EXPECT_EQ(TestStream::ReferenceChecksums(delivered.bodies, &errors), TestStream::ReferenceChecksums(expected));
    EXPECT_EQ(errors, 0);
}
