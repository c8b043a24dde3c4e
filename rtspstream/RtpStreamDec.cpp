/*
 * Turns RTP packets into complete frames. inputData copies each accepted packet into a group per
 * timestamp, ordered by extended sequence number, and GetFrame hands on the oldest group once a
 * newer one exists, which leaves late packets time to arrive. FillVdFrame then unpacks the
 * payloads into the caller's frame: H.264 units get start codes, and the stored SPS and PPS go in
 * front of the first IDR slice. Buffering and release share the groups and the last released
 * sequence number under m_lock; the private helpers take no lock themselves and rely on their
 * callers for it.
 */
#include "RtpStreamDec.h"

#include "RTPPacket.h"
#include "RtspClock.h"
#include "RtspLog.h"
#include "VdFrame.h"
#include "VideoHeaderParser.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace {
const unsigned char kStartCode[4] = {0, 0, 0, 1};

// Position of the next 00 00 01 at or after from, or -1.
int FindStartCode(const unsigned char* data, int length, int from) {
    // The bound keeps all three bytes inside the data, so a start code cut off at the end is not
    // found.
    for (int i = from; i + 2 < length; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            return i;
    return -1;
}

// End of the unit that precedes a start code found at position at (a four-byte start
// code's leading zero belongs to the start code).
int UnitEnd(const unsigned char* data, int begin, int at) {
    // With 00 00 00 01 at position 10 the search reports 11, and the unit before it ends at 10.
    // The check against begin keeps the look back inside the unit.
    return (at > begin && data[at - 1] == 0) ? at - 1 : at;
}
} // namespace

// A frame limit below 1 becomes 1, and a clock rate of 0 becomes 90000, the usual RTP clock for
// video.
CRtpStreamDec::CRtpStreamDec(int frameLimit, unsigned clockRate)
    : m_frameLimit(frameLimit > 0 ? frameLimit : 1), m_clockRate(clockRate ? clockRate : 90000) {}

// The groups own their packet copies through raw pointers, so those still buffered have to be
// deleted here.
CRtpStreamDec::~CRtpStreamDec() {
    CCritSecGuard guard(m_lock);
    while (!m_groups.empty())
        DropGroup(m_groups.begin());
    RtspLog::Release(this);
}

// A width or height of 0 makes FillVdFrame take the size from a stored SPS instead.
void CRtpStreamDec::SetVideoInfo(int width, int height, int frameRate) {
    m_width = width;
    m_height = height;
    m_frameRate = frameRate;
}

namespace {
// Start code and NAL unit, as the stored sets are pushed.
void StoreSet(std::vector<unsigned char>& entry, unsigned char header, const unsigned char* body, int length) {
    entry.assign(kStartCode, kStartCode + 4);
    entry.push_back(header);
    entry.insert(entry.end(), body, body + length);
}
} // namespace

// Expects each set with its NAL header but without a start code. Both go to entry 0 whatever id
// they carry, so a set with id 0 received later in the stream replaces them. A null, empty or
// oversized set leaves its entry unchanged.
void CRtpStreamDec::SetParameterSets(const unsigned char* sps, int spsLength, const unsigned char* pps, int ppsLength) {
    if (sps && spsLength > 0 && spsLength <= kMaxSetSize)
        StoreSet(m_sps[0], sps[0], sps + 1, spsLength - 1);
    if (pps && ppsLength > 0 && ppsLength <= kMaxSetSize)
        StoreSet(m_pps[0], pps[0], pps + 1, ppsLength - 1);
}

// Widens the 16-bit sequence number so that it keeps rising across the wrap. After a value above
// 55535, values up to 10000 count as the next cycle while high ones still belong to the current
// one: from a base of 0, 65535 stays 65535 and 3 becomes 65539.
uint64_t CRtpStreamDec::ExtendSequence(uint16_t value) {
    if (value > 55535)
        m_seqNearWrap = true;
    // The base moves only when the stream is well past the wrap, so packets reordered around it
    // are still placed correctly. The first value from 10001 to 19999 ends the transition.
    if (m_seqNearWrap && value >= 10001 && value <= 19999) {
        m_seqBase += 65536;
        m_seqNearWrap = false;
    }
    return (m_seqNearWrap && value <= 10000) ? m_seqBase + 65536 + value : m_seqBase + value;
}

// Same scheme as ExtendSequence for the 32-bit timestamp, with a margin of 1000000 ticks on either
// side of the wrap and the base moved between 1000001 and 1999999.
uint64_t CRtpStreamDec::ExtendTimestamp(uint32_t value) {
    if (value > 4293967295u)
        m_tsNearWrap = true;
    if (m_tsNearWrap && value >= 1000001u && value <= 1999999u) {
        m_tsBase += 4294967296ull;
        m_tsNearWrap = false;
    }
    return (m_tsNearWrap && value <= 1000000u) ? m_tsBase + 4294967296ull + value : m_tsBase + value;
}

// Deletes the packet copies before the group goes; the iterator and references into the group are
// invalid afterwards.
void CRtpStreamDec::DropGroup(std::map<uint64_t, Group>::iterator it) {
    for (auto& entry : it->second.packets)
        delete entry.second;
    m_groups.erase(it);
}

void CRtpStreamDec::DropOversizeGroup(std::map<uint64_t, Group>::iterator it, bool* needIFrame) {
    RtspLog::Write(this, "CRtpStreamDec::inputData(): a frame of more than %d bytes dropped\n", int(kMaxFrameBytes));
    m_droppingFrame = true;
    m_droppedTs = it->second.timestamp;
    DropGroup(it);
    if (needIFrame)
        *needIFrame = true;
}

// Counts the newest frame too, which may still be receiving packets.
int CRtpStreamDec::BufferedFrames() {
    CCritSecGuard guard(m_lock);
    return static_cast<int>(m_groups.size());
}

// Returns -1 for a null packet and -2 for a short or invalid one. Everything else gives 0, also
// when the packet is dropped; a lost frame shows only in needIFrame, which is set to true but
// never reset here.
int CRtpStreamDec::inputData(const CRTPPacket* packet, int length, bool* needIFrame) {
    if (!packet) {
        RtspLog::Write(this, "CRtpStreamDec::inputData(): failed rtpPacket is NULL\n");
        return -1;
    }
    if (length < CRTPPacket::kFixedHeader || !packet->IsValid()) {
        RtspLog::Write(this, "CRtpStreamDec::inputData(): too small buf_len=%d\n", length);
        return -2;
    }
    CCritSecGuard guard(m_lock);
    // Both values are extended before the checks below, so packets that are then dropped still
    // move the wrap state.
    const uint64_t seq = ExtendSequence(packet->GetSequence());
    const uint64_t ts = ExtendTimestamp(packet->GetTimestamp());
    // Late packets and duplicates of packets already handed on are dropped.
    if (m_lastReleasedSeq != 0 && seq <= m_lastReleasedSeq)
        return 0;
    // So are the rest of a frame dropped for its size.
    if (m_droppingFrame && ts == m_droppedTs)
        return 0;
    // The first packet with another timestamp ends the skipping of an oversized frame.
    m_droppingFrame = false;

    // A packet of a frame still buffered joins it, in sequence order.
    for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it) {
        if (it->second.timestamp != ts)
            continue;
        // A duplicate is ignored. A copy that cannot be allocated is treated like a lost packet,
        // and 0 is returned all the same.
        if (it->second.packets.count(seq) == 0) {
            CRTPPacket* copy = new (std::nothrow) CRTPPacket(*packet);
            if (copy) {
                it->second.packets[seq] = copy;
                it->second.bytes += length;
                // The base of a reverse iterator points one element further on, so std::prev gives
                // the group itself. The group is gone after this call, which is why the loop is
                // left at once.
                if (it->second.bytes > kMaxFrameBytes)
                    DropOversizeGroup(std::prev(it.base()), needIFrame);
            }
        }
        return 0;
    }

    // Otherwise it opens a new frame, after every buffered one even when its timestamp
    // went backwards.
    uint64_t key = ts;
    // With a newest key of 9000, a packet with timestamp 6000 gets key 9001. The group keeps 6000
    // as its timestamp, so the frame's other packets still find it.
    if (!m_groups.empty() && m_groups.rbegin()->first >= key)
        key = m_groups.rbegin()->first + 1;
    // Copied before the group is created, so a failed allocation leaves no empty group behind.
    CRTPPacket* copy = new (std::nothrow) CRTPPacket(*packet);
    if (!copy)
        return 0;
    Group& group = m_groups[key];
    group.timestamp = ts;
    group.packets[seq] = copy;
    group.bytes = length;
    if (static_cast<int>(m_groups.size()) > m_frameLimit) {
        auto oldest = m_groups.begin();
        m_lastReleasedSeq = oldest->second.packets.rbegin()->first;
        m_lastReleasedTs = oldest->first;
        DropGroup(oldest);
        if (needIFrame)
            *needIFrame = true;
    }
    return 0;
}

namespace {
// True when the packet closes its frame: the marker bit, or the end bit of an FU-A.
bool EndsFrame(const CRTPPacket* packet) {
    if (packet->GetMarker())
        return true;
    int length = 0;
    const unsigned char* payload = packet->GetPayload(&length);
    return length >= 2 && (payload[0] & 0x1F) == 28 && (payload[1] & 0x40);
}
} // namespace

// Returns 0 when the oldest frame has been released and 1 when nothing is buffered. With a single
// frame buffered it returns 8 if the last packet closes that frame and 9 if not, and the frame
// stays. 60 plus an inner result means the frame was dropped: 65 for a gap inside it, 59 when the
// SPS could not be parsed. A null frame discards the oldest frame without unpacking it.
int CRtpStreamDec::GetFrame(CVdFrame* frame, bool* needIFrame) {
    CCritSecGuard guard(m_lock);
    if (m_groups.empty())
        return 1;
    auto oldest = m_groups.begin();
    const std::map<uint64_t, CRTPPacket*>& packets = oldest->second.packets;
    if (packets.empty())
        return 2;
    if (m_groups.size() == 1)
        return EndsFrame(packets.rbegin()->second) ? 8 : 9;
    const uint64_t first = packets.begin()->first;
    const uint64_t last = packets.rbegin()->first;
    // Packets lost before this frame (a frame, or this one's head): what follows lacks a
    // reference until the next I frame. Packets lost inside it: it is dropped too.
    const bool lostBefore = m_lastReleasedSeq != 0 && first != m_lastReleasedSeq + 1;
    // Packets 10, 11 and 13 span four numbers but are only three, so one is missing. Duplicates
    // cannot hide a gap, since the map holds each number once.
    const bool lostInside = last - first + 1 != packets.size();
    // Set before the frame is unpacked, so a frame that fails also counts as released and its late
    // packets are refused.
    m_lastReleasedSeq = last;
    m_lastReleasedTs = oldest->first;
    int result = 0;
    if (lostInside)
        result = 5;
    else if (frame)
        result = FillVdFrame(oldest->second, frame);
    // Only now may the packets go, as FillVdFrame reads their payloads in place.
    DropGroup(oldest);
    if (needIFrame && (lostBefore || result != 0))
        *needIFrame = true;
    if (result != 0) {
        if (frame)
            frame->Clear();
        return 60 + result;
    }
    return 0;
}

// Returns 0 on success, -1 when a needed size cannot be read from the SPS, 3 for a missing
// payload, 4 when unpacking or pushing fails and 5 for a negative payload length. GetFrame adds 60
// to a failure.
int CRtpStreamDec::FillVdFrame(Group& group, CVdFrame* frame) {
    const std::vector<unsigned char>* stored = nullptr;
    for (const std::vector<unsigned char>& sps : m_sps)
        if (!stored && !sps.empty())
            stored = &sps;
    if ((m_width == 0 || m_height == 0) && stored) {
        const int length = static_cast<int>(stored->size());
        int width = 0, height = 0;
        if (ParseVideoHeader(stored->data(), length, &width, &height) < 0) {
            RtspLog::Write(this,
                           "CRtpStreamDec::FillVdFrame(): line(%d) desps widht, height failed! len=%d m_sps_len=%d\n",
                           1101, length, length);
            return -1;
        }
        m_width = width;
        m_height = height;
        RtspLog::Write(this,
                       "CRtpStreamDec::FillVdFrame(): line(%d) m_width=%d m_height=%d m_iRate=%d len=%d m_sps_len=%d\n",
                       1104, m_width, m_height, m_frameRate, length, length);
    }
    frame->SetRate(m_frameRate);
    frame->SetSize(m_width, m_height);
    // Each packet adds its payload and 4 bytes for a start code: two payloads of 1000 bytes give
    // 128 + 2008 = 2136. The sum is 64 bits wide and is capped before it becomes an int.
    long long hint = 128;
    for (auto& entry : group.packets) {
        const int payloadLength = entry.second->GetPayloadLength();
        if (payloadLength < 0) {
            RtspLog::Write(
                this,
                "CRtpStreamDec::FillVdFrame(): line(%d) fillFrame failed, invalid payLoadLen found, payLoadLen=%d\n",
                1121, payloadLength);
            return 5;
        }
        hint += payloadLength + 4;
    }
    frame->SetFrameType(CVdFrame::kTypeP);
    frame->SetSizeHint(hint > 0x7fffffff ? 0x7fffffff : static_cast<int>(hint));
    frame->BeginFrame();
    // Armed once per frame, so the stored sets precede its first IDR slice and are not repeated
    // for the other slices.
    m_parameterSetsPending = 1;
    bool content = false;
    for (auto& entry : group.packets) {
        const CRTPPacket* packet = entry.second;
        int length = 0;
        const unsigned char* payload = packet->GetPayload(&length);
        if (!payload) {
            RtspLog::Write(
                this,
                "CRtpStreamDec::FillVdFrame(): line(%d) fillFrame failed, read rtp packet payload is NULL, len=%d\n",
                1143, length);
            return 3;
        }
        const int payloadType = packet->GetPayloadType();
        // Payload types up to 32 are pushed as they are, without start codes; 8 and 0 are the
        // static types for A-law and u-law audio. Higher types are unpacked as H.264.
        if (payloadType <= 32) {
            if (payloadType == 8 || payloadType == 0) {
                frame->SetFrameType(CVdFrame::kTypeAudio);
                frame->SetAudioCodec(payloadType == 8 ? CVdFrame::kCodecAlaw : CVdFrame::kCodecUlaw, 2);
            }
            if (!frame->pushData(payload, length)) {
                RtspLog::Write(
                    this,
                    "CRtpStreamDec::FillVdFrame(): line(%d) fillFrame failed, push data failed, len=%d, paytype=%d\n",
                    1172, length, payloadType);
                return 4;
            }
            content = content || length > 0;
            continue;
        }
        if (length < 1)
            continue;
        const int nalType = payload[0] & 0x1F;
        int result;
        // Types up to 23 are single NAL units, 24 is an aggregation packet (STAP-A) and 28 a
        // fragment (FU-A). Other types are skipped without failing the frame.
        if (nalType <= 23) {
            result = dealSinglVideoPacket(frame, payload, length);
        } else if (nalType == 24) {
            result = dealJointVideoPacket(frame, payload, length);
        } else if (nalType == 28) {
            result = dealFragVideoPacket(frame, payload, length);
        } else {
            RtspLog::Write(this, "CRtpStreamDec::FillVdFrame(): line(%d) ignore unsupport type %d\n", 1206, nalType);
            continue;
        }
        // A negative result fails the whole frame, while a positive one means that the packet was
        // left out.
        if (result < 0)
            return 4;
        content = content || result == 0;
    }
    frame->EndFrame();
    UpdateFrameRate(frame->GetFrameType());
    if (!content)
        frame->Clear(); // nothing to hand on: type 255
    return 0;
}

// Marks the frame by slice type and, before the first IDR slice, pushes the stored sets.
int CRtpStreamDec::StartSlice(CVdFrame* frame, int nalType) {
    if (nalType == 1) {
        frame->SetFrameType(CVdFrame::kTypeP);
    } else if (nalType == 5) {
        frame->SetFrameType(CVdFrame::kTypeI);
        // The sets stay pending if pushing them fails, and the error goes up to fail the frame.
        if (m_parameterSetsPending) {
            const int result = PushSPSPPS(frame);
            if (result < 0)
                return -1;
            m_parameterSetsPending = 0;
        }
    }
    return 0;
}

// Returns 0 when the unit was used, 1 when it was skipped and -1 when a push failed. Parameter
// sets are only stored here; as packets come in sequence order, sets sent ahead of an IDR slice in
// the same frame are ready when StartSlice pushes them.
int CRtpStreamDec::dealSinglVideoPacket(CVdFrame* frame, const unsigned char* nal, int length) {
    const int type = nal[0] & 0x1F;
    if (type == 7 || type == 8) {
        // A set that is refused is left out; the frame goes on without it.
        (type == 7 ? SaveSPS(frame, nal + 1, length - 1) : SavePPS(nal + 1, length - 1));
        return 0;
    }
    // SEI units are not passed on.
    if (type == 6)
        return 1;
    if (type > 8) {
        RtspLog::Write(this, "CRtpStreamDec::dealSinglVideoPacket: line(%d) Unkown NALU NALU =%0x \n", 700, type);
        return 1;
    }
    if (StartSlice(frame, type) < 0)
        return -1;
    if (!frame->pushData(kStartCode, 4)) {
        RtspLog::Write(this,
                       "CRtpStreamDec::dealSinglVideoPacket(): line(%d) fillFrame failed, push data failed, len=%d\n",
                       723, 4);
        return -1;
    }
    if (!frame->pushData(nal, length)) {
        RtspLog::Write(this,
                       "CRtpStreamDec::dealSinglVideoPacket(): line(%d) fillFrame failed, push data failed, len=%d\n",
                       728, length);
        return -1;
    }
    return 0;
}

// Walks the units of an aggregation packet: one header byte, then for each unit a 16-bit
// big-endian size and its bytes. A 5-byte unit at the start has its size at 1, its data at 3 and
// the next size at 8.
int CRtpStreamDec::dealJointVideoPacket(CVdFrame* frame, const unsigned char* payload, int length) {
    if (length < 5)
        return 4;
    int result = 0;
    bool pushing = false;
    int pos = 1;
    while (pos + 2 <= length) {
        const int size = (payload[pos] << 8) | payload[pos + 1];
        pos += 2;
        // A size that is zero or runs past the payload ends the walk; units already pushed stay in
        // the frame.
        if (size <= 0 || pos + size > length)
            break;
        const unsigned char* unit = payload + pos;
        const int type = unit[0] & 0x1F;
        // A refused parameter set is left out and never costs the frame its slices.
        if (type == 7) {
            SaveSPS(frame, unit + 1, size - 1);
        } else if (type == 8) {
            SavePPS(unit + 1, size - 1);
        } else if (type == 1 || type == 5) {
            if (StartSlice(frame, type) < 0)
                return -1;
            pushing = true;
        }
        // Units ahead of the packet's first slice, such as SEI, are left out; those after it go
        // along, except parameter sets, which were stored above.
        if (pushing && type != 7 && type != 8) {
            if (!frame->pushData(kStartCode, 4)) {
                RtspLog::Write(
                    this,
                    "CRtpStreamDec::dealJointVideoPacket(): line(%d) fillFrame failed, push data failed, len=%d\n", 788,
                    4);
                return -1;
            }
            if (!frame->pushData(unit, size)) {
                RtspLog::Write(
                    this,
                    "CRtpStreamDec::dealJointVideoPacket(): line(%d) fillFrame failed, push data failed, len=%d\n", 793,
                    size);
                return -1;
            }
        }
        pos += size;
        if (length - pos < 4)
            break;
    }
    return result;
}

// Puts a fragmented unit back together. The first fragment, marked by 0x80 in the second byte,
// writes the start code and a rebuilt NAL header; later ones just append their bytes. This relies
// on ordered packets without gaps, which GetFrame checks before unpacking.
int CRtpStreamDec::dealFragVideoPacket(CVdFrame* frame, const unsigned char* payload, int length) {
    if (length < 2)
        return 1;
    const unsigned char indicator = payload[0];
    const unsigned char header = payload[1];
    const int type = header & 0x1F;
    if (header & 0x80) {
        if (type == 7 || type == 8)
            return dealParameterSetFragment(frame, payload, length);
        if (type == 5) {
            frame->SetFrameType(CVdFrame::kTypeI);
            if (m_parameterSetsPending) {
                const int result = PushSPSPPS(frame);
                RtspLog::Write(this, "CRtpStreamDec::dealFragVideoPacket(): line(%d) PushSPSPPS nret = %d!\n", 891,
                               result);
                m_parameterSetsPending = 0;
            }
        } else if (type == 1) {
            frame->SetFrameType(CVdFrame::kTypeP);
        }
        // The importance bits come from the first byte and the type from the second: 0x7C and 0x85
        // give 0x65, an IDR slice.
        const unsigned char nalHeader = static_cast<unsigned char>((indicator & 0x60) | type);
        if (!frame->pushData(kStartCode, 4)) {
            RtspLog::Write(
                this, "CRtpStreamDec::dealFragVideoPacket(): line(%d) fillFrame failed, push data failed, len=%d\n",
                1053, 4);
            return -1;
        }
        if (!frame->pushData(&nalHeader, 1)) {
            RtspLog::Write(
                this, "CRtpStreamDec::dealFragVideoPacket(): line(%d) fillFrame failed, push data failed, len=%d\n",
                1060, 1);
            return -1;
        }
    }
    if (!frame->pushData(payload + 2, length - 2)) {
        RtspLog::Write(this,
                       "CRtpStreamDec::dealFragVideoPacket(): line(%d) fillFrame failed, push data failed, len=%d\n",
                       1069, length - 2);
        return -1;
    }
    return 0;
}

// A first fragment that names an SPS carries, start-code separated, the SPS body, the
// PPS, optional SEI units and the beginning of the IDR slice.
int CRtpStreamDec::dealParameterSetFragment(CVdFrame* frame, const unsigned char* payload, int length) {
    // Returns 1 whenever the expected layout is not met, which leaves out this fragment but not
    // the frame; sets stored up to that point are kept.
    if ((payload[1] & 0x1F) == 8) {
        RtspLog::Write(this, "@@@@@@CRtpStreamDec::dealFragVideoPacket(): line(%d) not support Get PPS fragment!\n",
                       1040);
        return 1;
    }
    const unsigned char* data = payload + 2;
    const int n = length - 2;
    int at = FindStartCode(data, n, 0);
    if (at < 0) {
        RtspLog::Write(this, "@@@@@@CRtpStreamDec::dealFragVideoPacket(): line(%d) Should not Get the packet\n", 1045);
        return 1;
    }
    SaveSPS(frame, data, UnitEnd(data, 0, at)); // when refused, the IDR slice still goes on
    // Skips 00 00 01, so unit is the position of the next NAL header byte.
    int unit = at + 3;
    if (unit >= n || (data[unit] & 0x1F) != 8) {
        RtspLog::Write(this, "@@@@@@CRtpStreamDec::dealFragVideoPacket(): line(%d) PPS Should be Gotten, but not!\n",
                       951);
        return 1;
    }
    at = FindStartCode(data, n, unit);
    if (at < 0) {
        RtspLog::Write(this, "@@@@@@CRtpStreamDec::dealFragVideoPacket(): line(%d) SPS should not be in this packet!\n",
                       1034);
        return 1;
    }
    // Passes the body without its header byte. With the PPS at 20 and 00 00 00 01 at 24, the
    // search gives 25, the unit ends at 24 and the body is the 3 bytes from 21.
    SavePPS(data + unit + 1, UnitEnd(data, unit, at) - unit - 1);
    unit = at + 3;
    bool afterSei = false;
    // Steps over SEI units to reach the slice. If no start code follows one, unit still points at
    // the SEI and the check below refuses the fragment.
    while (unit < n && (data[unit] & 0x1F) == 6) {
        at = FindStartCode(data, n, unit);
        if (at < 0)
            break;
        unit = at + 3;
        afterSei = true;
    }
    if (unit >= n || (data[unit] & 0x1F) != 5) {
        RtspLog::Write(this, "@@@@@@CRtpStreamDec::dealFragVideoPacket(): line(%d) IDR Should be Gotten, but not!\n",
                       afterSei ? 1008 : 985);
        return 1;
    }
    frame->SetFrameType(CVdFrame::kTypeI);
    if (m_parameterSetsPending) {
        if (PushSPSPPS(frame) < 0)
            return -1;
        m_parameterSetsPending = 0;
    }
    if (!frame->pushData(kStartCode, 4)) {
        RtspLog::Write(
            this, "@@@@@@CRtpStreamDec::dealFragVideoPacket(): line(%d) fillFrame failed, push data failed, len=%d\n",
            1020, 4);
        return -1;
    }
    // The slice brings its own NAL header here, so none is rebuilt; the following fragments
    // continue it through dealFragVideoPacket.
    if (!frame->pushData(data + unit, n - unit)) {
        RtspLog::Write(
            this, "@@@@@@CRtpStreamDec::dealFragVideoPacket(): line(%d) fillFrame failed, push data failed, len=%d\n",
            1025, n - unit);
        return -1;
    }
    return 0;
}

// Stores an SPS under the id read from it, replacing an earlier one with that id. The body comes
// without its NAL header, and 0x67 is written in its place. Returns -1 when the set is refused,
// with the stored entries untouched.
int CRtpStreamDec::SaveSPS(CVdFrame* frame, const unsigned char* body, int length) {
    // Sizes are checked before anything is stored.
    if (length < 0 || length + 1 > kMaxSetSize) {
        RtspLog::Write(this, "CRtpStreamDec::SaveSPS(): line(%d) decsps widht, height failed!\n", 826);
        return -1;
    }
    std::vector<unsigned char> set;
    StoreSet(set, 0x67, body, length);
    int width = 0, height = 0;
    const int id = ParseVideoHeader(set.data(), static_cast<int>(set.size()), &width, &height);
    // The id becomes an array index, so it has to be within the table.
    if (id < 0 || id >= kSpsEntries) {
        RtspLog::Write(this, "CRtpStreamDec::SaveSPS(): line(%d) decsps widht, height failed!\n", 826);
        return -1;
    }
    // The frame is updated too, because FillVdFrame gave it the earlier size before reading the
    // packets.
    if (width > 0 && height > 0) {
        m_width = width;
        m_height = height;
        if (frame)
            frame->SetSize(width, height);
    }
    m_sps[id] = std::move(set);
    return 0;
}

// Counterpart of SaveSPS for a PPS, with 0x68 as the header byte. A refused set gives 1 and
// changes nothing.
int CRtpStreamDec::SavePPS(const unsigned char* body, int length) {
    if (length < 0 || length + 1 > kMaxSetSize) {
        RtspLog::Write(this, "CRtpStreamDec::SavePPS(): line(%d) PPS INFO Error!\n", 846);
        return 1;
    }
    std::vector<unsigned char> set;
    StoreSet(set, 0x68, body, length);
    const int id = ParsePpsId(set.data(), static_cast<int>(set.size()));
    if (id < 0 || id >= kPpsEntries) {
        RtspLog::Write(this, "CRtpStreamDec::SavePPS(): line(%d) PPS INFO Error!\n", 846);
        return 1;
    }
    m_pps[id] = std::move(set);
    return 0;
}

// Pushes every stored SPS before the PPS entries, since a PPS refers to an SPS. The entries
// already begin with a start code, so none is added.
int CRtpStreamDec::PushSPSPPS(CVdFrame* frame) {
    for (const std::vector<unsigned char>& sps : m_sps) {
        if (!sps.empty() && !frame->pushData(sps.data(), static_cast<int>(sps.size()))) {
            RtspLog::Write(this, "CRtpStreamDec::PushSPSPPS(): line(%d) fillFrame failed, push SPS failed, len=%d\n",
                           620, static_cast<int>(sps.size()));
            return -1;
        }
    }
    for (const std::vector<unsigned char>& pps : m_pps) {
        if (!pps.empty() && !frame->pushData(pps.data(), static_cast<int>(pps.size()))) {
            RtspLog::Write(this, "CRtpStreamDec::PushSPSPPS(): line(%d) fillFrame failed, push PPS failed, len=%d\n",
                           631, static_cast<int>(pps.size()));
            return -1;
        }
    }
    return 0;
}

void CRtpStreamDec::UpdateFrameRate(int frameType) {
    const int64_t now = RtspNowMs();
    if (m_rateWindowStart == 0)
        m_rateWindowStart = now;
    if (frameType == CVdFrame::kTypeP || frameType == CVdFrame::kTypeI)
        m_rateFrames += 1;
    if (now - m_rateWindowStart < 4000)
        return;
    // Adding 2 rounds to the nearest whole rate: 100 frames give 102 / 4, so 25. Older windows
    // lose half their weight each time: from zero, windows of 25 and 30 give 42.5 / 1.5, about
    // 28.3.
    const float frames = std::floor((m_rateFrames + 2) / 4);
    m_rateSum = m_rateSum * 0.5f + frames;
    m_rateWeight = m_rateWeight * 0.5f + 1;
    const float average = m_rateSum / m_rateWeight;
    // m_AverFPS still holds the previous average here. The reported rate changes only if it is at
    // least 3 away from that average and the new average has moved by less than 1: with 25
    // reported and averages of 15.2 and then 15.4, it becomes 15.
    if (std::abs(static_cast<int>(m_frameRate - m_AverFPS)) >= 3 &&
        static_cast<int>(std::fabs(average - m_AverFPS)) == 0)
        m_frameRate = static_cast<int>(m_AverFPS + 0.5f);
    m_AverFPS = average;
    m_rateWindowStart = now;
    m_rateFrames = 0;
}
