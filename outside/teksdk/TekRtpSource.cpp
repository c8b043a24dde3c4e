/*
 * Turns device frames into the blocks of a live stream: a head block first, then RTP packets for
 * video and separate blocks for everything else. Frame strips the private head, rebuilds the
 * access unit without SEI, packetises it, adds an extra STAP-A of the parameter sets and numbers
 * the result. Packets then wait in m_pending until Send can pass whole reorder windows through the
 * feeder. Numbering comes before the feeder, so drops show as gaps and repeats share a number.
 */
#include "TekRtpSource.h"

#include "PrivateFrame.h"

#include <algorithm>

namespace {

constexpr uint32_t kClockRate = 90000;
constexpr int kSei = 6;
constexpr int kDefaultPayload = 1400;
// Below the wrap: sequence numbers 40 and timestamps two seconds of a 25 fps stream before it.
constexpr uint16_t kSequenceNearWrap = 65536 - 40;
// This equals 2^32 - 180000. At 25 fps a picture takes 3600 ticks, so the timestamp reaches 0
// after 50 pictures.
constexpr uint32_t kTimestampNearWrap = 0xFFFFFFFFu - 2 * kClockRate + 1;

H264RtpPacketiser::Options PacketiserOptions(const TekTestStream& test) {
    H264RtpPacketiser::Options options;
    options.maxPayload = test.maxPayload > 0 ? test.maxPayload : kDefaultPayload;
    // Parameter sets as single NAL units (a receiver takes them only so; the STAP-A copy in front
    // of them is extra), IDR slices always fragmented.
    options.parameterSetsAsStapA = false;
    options.idrAsFuA = true;
    // The cast keeps the low 16 bits: seed 1 gives 7919, seed 10 gives 79190 - 65536 = 13654.
    options.firstSequence = test.nearWrap ? kSequenceNearWrap : static_cast<uint16_t>(test.seed * 7919u);
    options.firstTimestamp = test.nearWrap ? kTimestampNearWrap : test.seed * 104729u;
    return options;
}

std::vector<uint8_t> Tagged(const char (&tag)[5], size_t size) {
    std::vector<uint8_t> block(size, 0);
    std::copy(tag, tag + 4, block.begin());
    return block;
}

} // namespace

// The tick step is a whole number of 90 kHz ticks: 3600 at 25 fps, 3000 at 30, and 25 fps is
// assumed when the rate is not positive. Chances per thousand are clamped before scaling, so 50
// becomes 0.05.
TekRtpSource::TekRtpSource(const TekTestStream& test, int frameRate)
    : m_packetiser(PacketiserOptions(test)), m_feeder(test.seed), m_sequence(PacketiserOptions(test).firstSequence),
      m_window(std::max(1, test.reorderWindow)),
      m_tickStep(kClockRate / static_cast<uint32_t>(frameRate > 0 ? frameRate : 25)) {
    m_feeder.SetReorderWindow(m_window);
    m_feeder.SetDropChance(std::clamp(test.dropPerMille, 0, 1000) / 1000.0);
    m_feeder.SetRepeatChance(std::clamp(test.repeatPerMille, 0, 1000) / 1000.0);
}

void TekRtpSource::Frame(const uint8_t* frame, size_t size, std::vector<Block>* out) {
    if (!m_headSent) {
        out->push_back({TEK_DATA_SYSHEAD, Tagged("TEKH", 40)});
        m_headSent = true;
    }
    if (size < 4 || frame[0] != 0 || frame[1] != 0 || frame[2] != 1)
        return;
    size_t head;
    switch (frame[3]) {
    case 0xFD:
        head = devsim::kKeyHeadSize;
        break;
    case 0xFC:
        head = devsim::kFrameHeadSize;
        break;
    default: // audio and anything else: not part of the video
        out->push_back({TEK_DATA_OTHER, std::vector<uint8_t>(frame, frame + size)});
        return;
    }
    if (size <= head)
        return;
    // The encoder's SEI stays behind, as a camera's stream carries none.
    std::vector<uint8_t> unit;
    for (const auto& nal : H264RtpPacketiser::SplitAnnexB(frame + head, size - head)) {
        if (nal.empty() || (nal[0] & 0x1F) == kSei)
            continue;
        // Start codes are put back because Packetise expects Annex B and splits the buffer again.
        unit.insert(unit.end(), {0, 0, 0, 1});
        unit.insert(unit.end(), nal.begin(), nal.end());
    }
    auto packets = m_packetiser.Packetise(unit.data(), unit.size(), m_ticks);
    // Time advances even when the frame held nothing to send, so later pictures keep their place
    // on the clock.
    m_ticks += m_tickStep;
    if (packets.empty())
        return;
    AddParameterSetCopy(&packets);
    // Overwrites the packetiser's numbers, which do not count the inserted STAP-A: five packets
    // plus the copy take six numbers here.
    for (H264RtpPacketiser::Packet& p : packets) {
        p[2] = static_cast<uint8_t>(m_sequence >> 8);
        p[3] = static_cast<uint8_t>(m_sequence);
        ++m_sequence;
    }
    // Without the marker, only the changed timestamp of the next packets shows that this picture
    // has ended.
    if (++m_pictures % kMarkerLeftOffEvery == 0)
        packets.back()[1] &= 0x7F;
    m_pending.insert(m_pending.end(), std::make_move_iterator(packets.begin()), std::make_move_iterator(packets.end()));
    Send(out);
    if (m_pictures % kOtherBlockEvery == 0)
        out->push_back({TEK_DATA_OTHER, Tagged("TEKX", 16)});
}

void TekRtpSource::AddParameterSetCopy(std::vector<H264RtpPacketiser::Packet>* packets) {
    constexpr size_t kHeader = 12;
    std::vector<const H264RtpPacketiser::Packet*> sets;
    for (const auto& p : *packets) {
        const int type = p.size() > kHeader ? p[kHeader] & 0x1F : 0;
        if (type != 7 && type != 8)
            break;
        sets.push_back(&p);
    }
    // A single parameter set gets no copy, just as none is made when the picture does not begin
    // with parameter sets.
    if (sets.size() < 2)
        return;
    H264RtpPacketiser::Packet stap(sets.front()->begin(), sets.front()->begin() + kHeader);
    stap[1] &= 0x7F;
    stap.push_back(static_cast<uint8_t>(((*sets.front())[kHeader] & 0x60) | 24));
    for (const auto* p : sets) {
        const size_t n = p->size() - kHeader;
        stap.push_back(static_cast<uint8_t>(n >> 8));
        stap.push_back(static_cast<uint8_t>(n));
        stap.insert(stap.end(), p->begin() + kHeader, p->end());
    }
    // Must come last: sets points into this vector, and inserting invalidates those pointers.
    packets->insert(packets->begin(), std::move(stap));
}

void TekRtpSource::Send(std::vector<Block>* out) {
    // Whole windows go out shuffled; the rest waits for the next picture's packets.
    std::vector<H264RtpPacketiser::Packet>& packets = m_pending;
    // With a window of 4 and 10 packets pending, 8 go out and 2 wait. Sending only multiples of
    // the window keeps every group the feeder shuffles full.
    const size_t n = packets.size() - packets.size() % static_cast<size_t>(m_window);
    if (n == 0)
        return;
    std::vector<H264RtpPacketiser::Packet> batch(std::make_move_iterator(packets.begin()),
                                                 std::make_move_iterator(packets.begin() + static_cast<long>(n)));
    packets.erase(packets.begin(), packets.begin() + static_cast<long>(n));
    m_feeder.Feed(std::move(batch), [out](RtpTestFeeder::Packet& p) { out->push_back({TEK_DATA_RTP, p}); });
}
