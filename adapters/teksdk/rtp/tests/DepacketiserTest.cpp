/*
 * Feeds hand-built RTP packets through the receiver, or straight into the decoder where only its
 * numbering matters, and compares the delivered bytes, return codes and decoder state with
 * expected values. Since a frame goes out only when a later one has arrived, the tests send one
 * more frame than they want to see. The log test swaps the process-wide Qt message handler and
 * puts it back. The last test looks at the buffer pool that the earlier ones have used.
 */
#include "PoolState.h"
#include "RTPPacket.h"
#include "RtpReceiver.h"
#include "RtpStreamDec.h"
#include "SpsFixtures.h"
#include "VdFrame.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Twelve-byte fixed header without CSRC entries, then the payload. Sequence number and timestamp
// are big-endian at offsets 2 and 4, where the decoder reads them. The marker shares a byte with
// the payload type: 0x80 | 96 is 0xE0.
Bytes Rtp(uint16_t seq, uint32_t stamp, bool marker, const Bytes& payload, int payloadType = 96) {
    Bytes p{0x80,
            static_cast<unsigned char>((marker ? 0x80 : 0) | payloadType),
            static_cast<unsigned char>(seq >> 8),
            static_cast<unsigned char>(seq),
            static_cast<unsigned char>(stamp >> 24),
            static_cast<unsigned char>(stamp >> 16),
            static_cast<unsigned char>(stamp >> 8),
            static_cast<unsigned char>(stamp),
            0,
            0,
            0,
            1};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

struct Delivered {
    int kind;
    Bytes data; // the frame without its header
    int headerType;
};

class Collector : public RTPTransListener {
public:
    void OnFrame(int kind, const char* data, int length) override {
        const auto* b = reinterpret_cast<const unsigned char*>(data);
        // The fourth byte tells the header kinds apart: 0xFD has 16 bytes, 0xFC has 8. This
        // expects a header in each call, which holds as long as a test frame fits into one buffer.
        const int header = b[3] == 0xFD ? 16 : 8;
        frames.push_back({kind, Bytes(b + header, b + length), b[3]});
    }
    std::vector<Delivered> frames;
};

// A receiver with its collector; Send copies the packet since the receiver may set its marker.
struct Stream {
    Collector collector;
    // Declared after the collector, so the collector exists before its address is taken and
    // outlives the receiver.
    CRtpReceiver receiver{&collector};
    int Send(Bytes packet) {
        CRTPPacket* p = new CRTPPacket;
        p->Attach(packet.data(), static_cast<int>(packet.size()));
        // Called directly instead of through InputData, which would lose the return code.
        const int r = receiver.ProcessPacket(p);
        p->Release();
        return r;
    }
    CRtpStreamDec& dec() { return *receiver.Decoder(); }
};

const Bytes kSlice{0x41, 0x9A, 0x02, 0x03}; // non-IDR slice, forces the marker
const Bytes kNoMark{0x22, 0x11, 0x12};      // a NAL unit that does not force the marker
const Bytes kStart{0, 0, 0, 1};

// Builds the expected byte stream: a four-byte start code in front of each unit.
Bytes Annex(std::initializer_list<Bytes> nals) {
    Bytes out;
    for (const Bytes& n : nals) {
        out.insert(out.end(), kStart.begin(), kStart.end());
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

// Lists the extended sequence numbers by timestamp first and by number within each frame.
std::vector<uint64_t> Keys(const std::map<uint64_t, CRtpStreamDec::pkgMap>& frames) {
    std::vector<uint64_t> keys;
    for (const auto& f : frames)
        for (const auto& p : f.second)
            keys.push_back(p.first);
    return keys;
}

// The decoder is fed without asking it for frames, so all packets stay in the buffer for
// inspection. 65534 arms the wrap, and 0 and 1 then land at 65536 and 65537, behind 65535.
TEST(RtpDepacketiser, SequenceNumbersExtendAcrossTheWrap) {
    CRtpStreamDec dec;
    bool discard = false;
    const uint16_t seqs[] = {65534, 65535, 0, 1};
    uint32_t stamp = 1000;
    for (uint16_t s : seqs) {
        Bytes p = Rtp(s, stamp, false, kNoMark);
        CRTPPacket* packet = new CRTPPacket;
        packet->Attach(p.data(), static_cast<int>(p.size()));
        EXPECT_EQ(dec.inputData(packet->GetPacketSize(), packet, &discard), 0);
        packet->Release();
    }
    EXPECT_EQ(Keys(dec.Frames()), (std::vector<uint64_t>{65534, 65535, 65536, 65537}));
    // 10001 becomes 65536 + 10001 = 75537, 5 becomes 65541, and 55000 becomes 120536 without
    // arming the next wrap, which takes a number above 55535.
    for (uint16_t s : {uint16_t{10001}, uint16_t{5}, uint16_t{55000}}) {
        Bytes p = Rtp(s, stamp + 3600, false, kNoMark);
        CRTPPacket* packet = new CRTPPacket;
        packet->Attach(p.data(), static_cast<int>(p.size()));
        dec.inputData(packet->GetPacketSize(), packet, &discard);
        packet->Release();
    }
    // 10001 moved the base and cleared the pending wrap: 5 is not moved again.
    EXPECT_EQ(Keys(dec.Frames()), (std::vector<uint64_t>{65534, 65535, 65536, 65537, 65541, 75537, 120536}));
}

TEST(RtpDepacketiser, TimestampsExtendAcrossTheWrap) {
    CRtpStreamDec dec;
    // Above 4293967295, so the wrap is armed, though the value itself stays as it is.
    EXPECT_EQ(dec.checkTmOverTurn(4294960000u), 4294960000u);
    EXPECT_EQ(dec.checkTmOverTurn(500), 500 + (uint64_t{1} << 32));
    // The last value that still gets its extra 2^32 from the pending flag; 1000001 below moves the
    // base instead, and both results must join without a jump.
    EXPECT_EQ(dec.checkTmOverTurn(1000000), 1000000 + (uint64_t{1} << 32));
    EXPECT_EQ(dec.checkTmOverTurn(1000001), 1000001 + (uint64_t{1} << 32));
    EXPECT_EQ(dec.checkTmOverTurn(900), 900 + (uint64_t{1} << 32));
    CRtpStreamDec early;
    // Exactly on the limit, which does not arm the wrap, so 500 afterwards stays 500.
    EXPECT_EQ(early.checkTmOverTurn(4293967295u), 4293967295u);
    EXPECT_EQ(early.checkTmOverTurn(500), 500u);
}

TEST(RtpDepacketiser, ReleaseOrder) {
    {
        SCOPED_TRACE("a single-packet frame waits for a later packet");
        Stream s;
        EXPECT_EQ(s.Send(Rtp(1, 0, true, kSlice)), 0);
        // Send has already tried to release the frame; asking again shows the reason for the wait
        // without changing anything.
        EXPECT_EQ(s.dec().GetVideoVdFrame(s.receiver.Frame()), 8);
        EXPECT_TRUE(s.collector.frames.empty());
        s.Send(Rtp(2, 3600, true, kSlice));
        ASSERT_EQ(s.collector.frames.size(), 1u);
        EXPECT_EQ(s.collector.frames[0].kind, 3);
        EXPECT_EQ(s.collector.frames[0].data, Annex({kSlice}));
    }
    {
        SCOPED_TRACE("a missing marker is released when the next frame continues");
        Stream s;
        s.Send(Rtp(1, 0, false, kNoMark));
        EXPECT_EQ(s.dec().GetVideoVdFrame(s.receiver.Frame()), 9);
        // The next frame now starts at 3 where 2 is expected, so the end of the first frame is
        // unproven. When 2 arrives under the second timestamp, the frames join and the first goes
        // out.
        s.Send(Rtp(3, 3600, false, kNoMark));
        EXPECT_EQ(s.dec().GetVideoVdFrame(s.receiver.Frame()), 4);
        EXPECT_TRUE(s.collector.frames.empty());
        s.Send(Rtp(2, 3600, false, kNoMark));
        ASSERT_EQ(s.collector.frames.size(), 1u);
        EXPECT_EQ(s.collector.frames[0].data, Annex({kNoMark}));
    }
    {
        SCOPED_TRACE("packets missing inside a frame");
        Stream s;
        s.Send(Rtp(1, 0, false, kNoMark));
        s.Send(Rtp(3, 0, true, kSlice));
        s.Send(Rtp(4, 3600, true, kSlice));
        // Two packets cover the span 1 to 3, so there is a hole. The late packet 2 fills it and is
        // sorted between the others, whatever its arrival order.
        EXPECT_EQ(s.dec().GetVideoVdFrame(s.receiver.Frame()), 5);
        s.Send(Rtp(2, 0, false, kNoMark));
        ASSERT_EQ(s.collector.frames.size(), 1u);
        EXPECT_EQ(s.collector.frames[0].data, Annex({kNoMark, kNoMark, kSlice}));
    }
    {
        SCOPED_TRACE("a jump back from 50000 to 5000 is dropped until it passes the last release");
        Stream s;
        s.Send(Rtp(50000, 0, true, kSlice));
        s.Send(Rtp(50001, 3600, true, kSlice));
        EXPECT_EQ(s.dec().LastSubmitSeq(), 50000u);
        // 50000 is below the 55535 that arms the wrap, so 5000 is not extended and lies behind the
        // last release.
        EXPECT_EQ(s.Send(Rtp(5000, 7200, true, kSlice)), -1);
        EXPECT_EQ(s.Send(Rtp(5001, 10800, true, kSlice)), -1);
        EXPECT_EQ(s.Send(Rtp(50002, 14400, true, kSlice)), 0);
        EXPECT_EQ(s.collector.frames.size(), 2u);
    }
    {
        SCOPED_TRACE("repeated packets are dropped and the stream goes on");
        Stream s;
        s.Send(Rtp(10, 0, true, kSlice));
        s.Send(Rtp(11, 3600, true, kSlice));
        EXPECT_EQ(s.Send(Rtp(11, 3600, true, kSlice)), 0); // within a buffered frame: ignored
        EXPECT_EQ(s.dec().Frames().begin()->second.size(), 1u);
        // If it were taken, 10 would open a new oldest frame where 11 is expected, and the stream
        // would stall behind it.
        EXPECT_EQ(s.Send(Rtp(10, 0, true, kSlice)), -1); // the last released packet
        EXPECT_EQ(s.Send(Rtp(12, 7200, true, kSlice)), 0);
        EXPECT_EQ(s.collector.frames.size(), 2u);
        s.Send(Rtp(13, 10800, true, kSlice));
        EXPECT_EQ(s.collector.frames.size(), 3u);
        EXPECT_FALSE(s.receiver.Discarding());
    }
}

TEST(RtpDepacketiser, LostPacketHoldsUntilTheWindowOverflows) {
    Stream s;
    const Bytes sps = MakeSps(SpsShape{});
    const Bytes pps{0x68, 0xCE, 0x38, 0x80};
    // The first frame fills the SPS and PPS stores, which the key frame after the loss has to draw
    // on.
    s.Send(Rtp(1, 0, false, sps));
    s.Send(Rtp(2, 0, false, pps));
    s.Send(Rtp(3, 0, true, {0x65, 0x88, 0x01}));
    s.Send(Rtp(4, 3600, true, kSlice));
    ASSERT_EQ(s.collector.frames.size(), 1u);
    // Frame 2 (seq 5) is lost: frames 3 to 66 gather behind it, frame 1 having gone out.
    for (uint16_t i = 3; i <= 66; ++i)
        s.Send(Rtp(static_cast<uint16_t>(i + 3), i * 3600u, true, kSlice));
    // Frame 1 went out as soon as frame 3 arrived, since it needs only some later frame. The 64
    // frames behind the gap just fit the buffer.
    EXPECT_EQ(s.collector.frames.size(), 2u);
    EXPECT_EQ(s.dec().Frames().size(), 64u);
    EXPECT_EQ(s.dec().GetVideoVdFrame(s.receiver.Frame()), 3);
    // The 65th buffered frame discards the oldest; what follows is withheld up to a key frame.
    s.Send(Rtp(70, 67 * 3600u, true, kSlice));
    EXPECT_EQ(s.collector.frames.size(), 2u);
    EXPECT_TRUE(s.receiver.Discarding());
    // Dropping seq 6 closes the gap, so 7 to 69 are all released in one run and withheld as
    // non-key frames. Only seq 70 is left, waiting for a later frame.
    EXPECT_EQ(s.dec().Frames().size(), 1u);
    // Sending the IDR releases seq 70, still withheld; the slice after it releases the IDR, which
    // ends the discarding and is delivered itself.
    s.Send(Rtp(71, 68 * 3600u, true, {0x65, 0x88, 0x02}));
    s.Send(Rtp(72, 69 * 3600u, true, kSlice));
    ASSERT_EQ(s.collector.frames.size(), 3u);
    EXPECT_EQ(s.collector.frames[2].kind, 1);
    EXPECT_EQ(s.collector.frames[2].data, Annex({sps, pps, {0x65, 0x88, 0x02}}));
    EXPECT_FALSE(s.receiver.Discarding());
    s.Send(Rtp(73, 70 * 3600u, true, kSlice));
    EXPECT_EQ(s.collector.frames.size(), 4u);
}

struct NalCase {
    const char* name;
    std::vector<Bytes> before;   // payloads of earlier one-packet frames (stores)
    std::vector<Bytes> payloads; // the frame's packets
    int kind;                    // 0: nothing delivered
    Bytes expected;
};

TEST(RtpDepacketiser, NalUnitHandling) {
    const Bytes sps = MakeSps(SpsShape{});
    const Bytes pps{0x68, 0xCE, 0x38, 0x80};
    const Bytes sei{0x06, 0x05, 0x01, 0xAA, 0x80};
    const Bytes idr{0x65, 0x88, 0x84, 0x21};
    // In the FU-A rows the second byte holds start bit 0x80, end bit 0x40 and the type. 5C 81
    // opens a type 1 unit, 5C 01 continues it and 5C 41 ends it, giving one unit with header 0x41.
    // 7C C6 is a whole SEI in a single fragment.
    const NalCase cases[] = {
        {"single NAL unit", {}, {kSlice}, 3, Annex({kSlice})},
        {"single-NAL IDR after SPS and PPS", {sps, pps}, {idr}, 1, Annex({sps, pps, idr})},
        {"single-NAL IDR with this frame's SEI", {sps, pps}, {sei, idr}, 1, Annex({sps, pps, sei, idr})},
        {"key frame without stored parameter sets", {}, {idr}, 1, Annex({idr})},
        {"parameter sets only: nothing delivered", {}, {sps, pps, sei}, 0, {}},
        {"parameter sets inside the frame", {}, {sps, pps, idr}, 1, Annex({sps, pps, idr})},
        {"STAP-A of two slices", {}, {{0x18, 0, 3, 0x41, 1, 2, 0, 2, 0x41, 3}}, 3, Annex({{0x41, 1, 2}, {0x41, 3}})},
        {"STAP-A with a size past the payload", {}, {{0x18, 0, 2, 0x41, 1, 0, 9, 0x41, 3}}, 3, Annex({{0x41, 1}})},
        {"STAP-A of parameter sets is skipped",
         {},
         {{0x18, 0, 4, 0x67, 66, 0, 40, 0, 4, 0x68, 1, 2, 3}, kSlice},
         3,
         Annex({kSlice})},
        {"FU-A rebuilds the header",
         {},
         {{0x5C, 0x81, 1, 2}, {0x5C, 0x01, 3}, {0x5C, 0x41, 4, 5}},
         3,
         Annex({{0x41, 1, 2, 3, 4, 5}})},
        {"FU-A IDR puts the stores in front",
         {sps, pps},
         {{0x7C, 0x85, 0x88, 1}, {0x7C, 0x45, 2}},
         1,
         Annex({sps, pps, {0x65, 0x88, 1, 2}})},
        {"FU-A SEI is stored for the next IDR",
         {sps, pps},
         {{0x7C, 0xC6, 0x05, 0x01, 0xAA, 0x80}, {0x7C, 0xC5, 0x88, 7}},
         1,
         Annex({sps, pps, {0x06, 0x05, 0x01, 0xAA, 0x80}, {0x65, 0x88, 7}})},
        {"payload type below 96 goes unchanged", {}, {{9, 8, 7}}, 3, {9, 8, 7}},
        {"reserved NAL types are skipped", {}, {{0x19, 1}, {0x1D, 1}, kSlice}, 3, Annex({kSlice})},
    };
    for (const NalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s;
        uint16_t seq = 100;
        uint32_t stamp = 0;
        // Each payload forms its own frame, so the stores are filled by earlier frames and not by
        // the one under test.
        for (const Bytes& b : c.before)
            s.Send(Rtp(seq++, stamp += 3600, true, b));
        s.Send(Rtp(seq++, stamp += 3600, true, kSlice)); // releases the last of them
        stamp += 3600;
        for (size_t i = 0; i < c.payloads.size(); ++i) {
            const bool last = i + 1 == c.payloads.size();
            // Recognises the one row meant for a payload type below 96 by its three bytes starting
            // with 9.
            const int pt = c.payloads[i].size() == 3 && c.payloads[i][0] == 9 ? 8 : 96;
            s.Send(Rtp(seq++, stamp, last, c.payloads[i], pt));
        }
        // Everything before this frame has been released by now; the frame waits for the next.
        const size_t already = s.collector.frames.size();
        // The later timestamp releases the frame under test, while this slice itself stays in the
        // buffer and out of the count.
        s.Send(Rtp(seq++, stamp + 3600, true, kSlice));
        if (c.kind == 0) {
            EXPECT_EQ(s.collector.frames.size(), already);
            continue;
        }
        ASSERT_EQ(s.collector.frames.size(), already + 1);
        EXPECT_EQ(s.collector.frames.back().kind, c.kind);
        EXPECT_EQ(s.collector.frames.back().headerType, c.kind == 1 ? 0xFD : 0xFC);
        EXPECT_EQ(s.collector.frames.back().data, c.expected);
    }
}

TEST(RtpDepacketiser, ParameterStoresAndPictureSize) {
    Stream s;
    SpsShape shape;
    // A bottom crop of 4 takes 2 * 4 = 8 rows off, so 1088 becomes 1080.
    shape.crop[3] = 4;
    const Bytes sps = MakeSps(shape);
    s.Send(Rtp(1, 0, true, sps));
    s.Send(Rtp(2, 3600, true, {0x68, 1, 2}));
    s.Send(Rtp(3, 7200, true, kSlice));
    EXPECT_EQ(s.dec().Width(), 1920);
    EXPECT_EQ(s.dec().Height(), 1080);
    EXPECT_EQ(s.dec().SpsLength(), static_cast<int>(sps.size()));
    EXPECT_EQ(s.dec().PpsLength(), 3);
    // Too long for the reader's area or the store: refused, the stores keep what they had.
    Bytes longSps = sps;
    // 200 bytes exceed the 128 that the SPS reader's area can take; the PPS below exceeds its
    // store of 1024.
    longSps.resize(200, 0x55);
    s.Send(Rtp(4, 10800, true, longSps));
    Bytes longPps(1500, 0x68);
    s.Send(Rtp(5, 14400, true, longPps));
    s.Send(Rtp(6, 18000, true, kSlice));
    EXPECT_EQ(s.dec().SpsLength(), static_cast<int>(sps.size()));
    EXPECT_EQ(s.dec().PpsLength(), 3);
    // The key frame header carries the size.
    s.Send(Rtp(7, 21600, true, {0x65, 0x88}));
    s.Send(Rtp(8, 25200, true, kSlice));
    ASSERT_FALSE(s.collector.frames.empty());
    EXPECT_EQ(s.collector.frames.back().kind, 1);
}

// A frame with a broken packet fails, and says so in one log line; a stream of them (a device may send
// such packets as fast as it likes) holds its like lines back, and nothing goes to the standard output.
TEST(RtpDepacketiser, BrokenPacketsFailTheirFrame) {
    // Static because the handler is a plain function pointer, so its lambda cannot capture
    // anything.
    static std::vector<std::string> lines;
    lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) {
            lines.push_back(line.toStdString());
        });
    Stream s;
    testing::internal::CaptureStdout();
    s.Send(Rtp(1, 0, false, kNoMark));
    // An empty payload leaves just the 12 header bytes, and fifteen CSRC entries claim 60 more,
    // hence the -60 in the expected log line.
    Bytes broken = Rtp(2, 0, true, {});
    broken[0] = 0x8F; // fifteen CSRC that are not there
    s.Send(broken);
    s.Send(Rtp(3, 3600, true, kSlice));
    s.Send(Rtp(4, 7200, true, kSlice));
    // The broken frame moved the last released number on to 2, so the frame with seq 3 follows it
    // normally.
    ASSERT_EQ(s.collector.frames.size(), 1u);
    EXPECT_EQ(s.collector.frames[0].data, Annex({kSlice}));
    // Too short for an RTP header, and empty payloads, are handled without reading past them.
    EXPECT_EQ(s.Send(Bytes{0x80, 0x60, 0, 5}), -2);
    // An empty payload, an FU-A without its second byte and a STAP-A without any unit share one
    // frame. All are accepted, but they write nothing, so the frame is not delivered.
    EXPECT_EQ(s.Send(Rtp(5, 10800, false, {})), 0);
    EXPECT_EQ(s.Send(Rtp(6, 10800, false, {0x7C})), 0);
    EXPECT_EQ(s.Send(Rtp(7, 10800, true, {0x18})), 0);
    s.Send(Rtp(8, 14400, true, kSlice));
    uint16_t seq = 9;
    for (uint32_t stamp = 18000; stamp < 18000 + 50 * 3600; stamp += 3600) { // fifty more broken frames
        s.Send(Rtp(seq++, stamp, false, kNoMark));
        Bytes again = Rtp(seq++, stamp, true, {});
        again[0] = 0x8F;
        s.Send(again);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // Put back before the checks, so that a failing one does not leave the handler installed.
    qInstallMessageHandler(previous);
    EXPECT_EQ(out, "");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "CRtpStreamDec::FillVdFrame(): fillFrame failed, invalid payLoadLen found, payLoadLen=-60");
    s.receiver.Frame()->Reset();
}

TEST(RtpDepacketiser, FrameRateFromReleasedFrames) {
    Stream s;
    uint16_t seq = 1;
    uint64_t stamp = 0;
    auto run = [&](uint32_t spacing, int frames) {
        for (int i = 0; i < frames; ++i)
            s.Send(Rtp(seq++, static_cast<uint32_t>(stamp += spacing), true, kSlice));
    };
    // A frame is released when the next arrives; each window starts at the last frame of the one
    // before, so each phase's last interval belongs to the next one.
    run(90000, 11);
    // The twelfth arrival releases the eleventh frame, which closes the first window: ten
    // intervals of 90000 ticks give a rate of 1.
    run(3600, 1);
    EXPECT_EQ(s.dec().FrameRate(), 1);
    run(3600, 9);
    // Releases the last frame spaced at 3600, closing a window of 36000 ticks: 900000 / 36000 =
    // 25. The rate stood at 1 before, so this is not just the initial 25.
    run(2800, 1);
    EXPECT_EQ(s.dec().FrameRate(), 25);
    run(2800, 9);
    // Closes a window of 28000 ticks: 900000 / 28000 rounds to 32, above the limit of 31, so the
    // old rate stays.
    run(3000, 1);
    EXPECT_EQ(s.dec().FrameRate(), 25); // 32 is out of range
    // The rejected window still moved its start on, so the next one holds only intervals of 3000
    // ticks and gives 30.
    run(3000, 10);
    EXPECT_EQ(s.dec().FrameRate(), 30);
}

// Tests run in the order they are defined unless shuffled, so a buffer kept by one of the tests
// above would show up here; run alone, this test proves little.
TEST(RtpDepacketiser, PoolIsWholeAfterwards) {
    EXPECT_EQ(FreeLists(), ConstructedFreeLists());
}

} // namespace
