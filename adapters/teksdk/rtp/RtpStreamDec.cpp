/*
 * Turns packets into frames in two stages. inputData widens the sequence number and timestamp,
 * forces the marker bit where the payload suggests an end, and files the packet under its
 * timestamp in _frames. GetVideoVdFrame looks at the oldest frame there and releases it once
 * nothing is missing before or inside it. _lastSubmitSeq joins the stages: a release moves it
 * forward, and input refuses what lies behind it. FillVdFrame writes the payloads out as a byte
 * stream, while parameter sets go to stores that outlive the frame and are put in front of an IDR
 * picture.
 */
#include "RtpStreamDec.h"

#include "EventLines.h"
#include "RTPPacket.h"
#include "RtpTrace.h"
#include "SpsReader.h"
#include "VdFrame.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

const unsigned char kStartCode[4] = {0, 0, 0, 1};
// The SPS reader's area: start code, up to 128 bytes of NAL unit, zeros behind it.
constexpr int kSpsBody = CRtpStreamDec::kSpsArea - 4;

uint16_t ReadSeq(const unsigned char* d) {
    uint16_t v;
    std::memcpy(&v, d + 2, 2);
    return ntohs(v);
}

uint32_t ReadStamp(const unsigned char* d) {
    uint32_t v;
    std::memcpy(&v, d + 4, 4);
    return ntohl(v);
}

bool HasMarker(const CRTPPacket* p) {
    return p->GetBufferLength() >= 2 && (p->GetData()[1] & 0x80);
}

} // namespace

CRtpStreamDec::CRtpStreamDec() = default;

CRtpStreamDec::~CRtpStreamDec() {
    // The address is this stream's key for its log lines; a later object can get the same address,
    // so the key is given up here.
    EventLines::OfLibrary().Release(reinterpret_cast<uintptr_t>(this));
    delete[] m_sei;
    while (!_frames.empty())
        DestroyFrame(_frames.begin());
}

void CRtpStreamDec::DestroyFrame(std::map<uint64_t, pkgMap>::iterator it) {
    for (auto& entry : it->second)
        entry.second->Release();
    _frames.erase(it);
}

// A number above 55535 arms the wrap. While it is armed, inputData counts numbers up to 10000 as
// past the wrap, yet a late 65530 still counts as before it. The first number from 10001 to 19999
// moves the base and disarms. So 65535, 0, 10001 become 65535, 65536, 75537.
void CRtpStreamDec::checkSeqOverTurn(uint16_t seq) {
    if (seq > 10000 && seq < 20000 && m_seqWrapPending) {
        m_seqBase += 65536;
        m_seqWrapPending = false;
        RtpTrace("CRtpStreamDec::checkSeqOverTurn(): seq overturn, seq=%u\n", seq);
    }
    if (seq > 55535 && !m_seqWrapPending)
        m_seqWrapPending = true;
}

// The same scheme for 32-bit timestamps, with margins of 1000000 ticks. After 4294960000 has armed
// it, 500 gives 4294967296 + 500; once 1000001 has moved the base, 500 gives the same value
// through m_tmBase.
uint64_t CRtpStreamDec::checkTmOverTurn(uint32_t stamp) {
    if (stamp > 1000000 && stamp < 2000000 && m_tmWrapPending) {
        m_tmBase += uint64_t{1} << 32;
        m_tmWrapPending = false;
        RtpTrace("CRtpStreamDec::checkTmOverTurn(): tm overTurn, curTm=%u\n", stamp);
    }
    if (stamp > 4293967295u && !m_tmWrapPending)
        m_tmWrapPending = true;
    return m_tmBase + stamp + ((m_tmWrapPending && stamp <= 1000000) ? uint64_t{1} << 32 : 0);
}

int CRtpStreamDec::inputData(int packetSize, CRTPPacket* packet, bool* discard) {
    if (!packet) {
        RtpTrace("CRtpStreamDec::inputData(): failed rtpPacket is NULL\n");
        return -1;
    }
    if (packetSize < 12 || packet->GetBufferLength() < 12) {
        RtpTrace("CRtpStreamDec::inputData(): too small buf_len=%d\n", packetSize);
        return -2;
    }
    unsigned char* data = packet->GetData();
    const uint16_t s = ReadSeq(data);
    // Has to run before the sum below, which reads the base and the pending flag that this call
    // may change.
    checkSeqOverTurn(s);
    const uint64_t seq = m_seqBase + s + ((m_seqWrapPending && s <= 10000) ? 65536 : 0);
    const uint64_t stamp = checkTmOverTurn(ReadStamp(data));

    // The packet is taken as the end of its frame if it is a type 1 slice, an FU-A fragment with
    // the end bit (0x40 in the second byte), or of type 1 to 5 or 9 to 22 with 0x40 set in its
    // header. The bit is written before addRtpPacket copies the packet, because HasMarker later
    // reads the stored one.
    if (!(data[1] & 0x80)) {
        int n = 0;
        const unsigned char* p = packet->GetPayload(&n);
        if (p && n >= 1) {
            const int type = p[0] & 0x1F;
            bool mark = type == 1;
            if (type == 28 && n >= 2 && (p[1] & 0x40))
                mark = true;
            if (((type >= 1 && type <= 5) || (type >= 9 && type <= 22)) && (p[0] & 0x40))
                mark = true;
            if (mark)
                data[1] |= 0x80;
        }
    }
    return addRtpPacket(seq, stamp, packet, discard);
}

int CRtpStreamDec::addRtpPacket(uint64_t seq, uint64_t stamp, CRTPPacket* packet, bool* discard) {
    // Nothing at or below the last released packet is taken again: a repeat of it would start a
    // frame that can never follow.
    if (seq < _lastSubmitSeq || (_lastSubmitSeq != 0 && seq == _lastSubmitSeq)) {
        RtpTrace("---addRtpPacket ---seq: %d less than _lasetSubMitSet: %d ---rtpcurtime:%d\n", static_cast<int>(seq),
                 static_cast<int>(_lastSubmitSeq), static_cast<int>(stamp));
        return -1;
    }
    auto it = _frames.find(stamp);
    if (it != _frames.end()) {
        // A repeated sequence number is ignored but still reported as accepted.
        if (it->second.find(seq) == it->second.end())
            it->second[seq] = new CRTPPacket(*packet);
        return 0;
    }
    _frames[stamp][seq] = new CRTPPacket(*packet);
    if (static_cast<int>(_frames.size()) > _maxBufferFrame) {
        RtpTrace("----------->>>>>>>>>>: _frame.size()=[%d] _maxBufferFrame=[%d] g_uiFrameEraseTime=[%d]\n",
                 static_cast<int>(_frames.size()), _maxBufferFrame, 0);
        // The oldest frame is given up to make room. Its last number counts as submitted, so the
        // frame behind it can follow: with 5 lost and 6 the oldest, dropping 6 makes 7 the next
        // number expected.
        auto oldest = _frames.begin();
        if (!oldest->second.empty())
            _lastSubmitSeq = oldest->second.rbegin()->first;
        DestroyFrame(oldest);
        if (discard)
            *discard = true;
        // The dropped frame would stretch the measured span, so the rate window starts over.
        m_rateSamples = 0;
    }
    return 0;
}

// Averages over ten intervals: the eleventh release closes the window and is also the first sample
// of the next. Timestamps run at 90 kHz, so ten intervals of 3600 ticks give 900000 / 36000 = 25
// frames per second.
void CRtpStreamDec::UpdateFrameRate(uint64_t stamp) {
    if (m_rateSamples <= 0) {
        m_rateSamples = 0;
        m_rateWindowStart = stamp;
    }
    if (++m_rateSamples < 11)
        return;
    const uint64_t d = stamp - m_rateWindowStart;
    if (d > 0) {
        uint64_t r = 900000 / d;
        if (900000 % d >= d / 2)
            ++r;
        // A result outside 1 to 31 leaves the old rate standing; 31 is the most that the five bits
        // in the key frame header can hold.
        if (r >= 1 && r <= 31)
            m_frameRate = static_cast<int>(r);
        else
            RtpTrace("CRtpStreamDec::GetVideoVdFrame(): line(%d) error iRate=%d\r\n", __LINE__, static_cast<int>(r));
    }
    m_rateWindowStart = stamp;
    m_rateSamples = 1;
}

int CRtpStreamDec::GetVideoVdFrame(CVdFrame* frame) {
    if (_frames.empty()) {
        RtpTrace("CRtpStreamDec::GetVideoVdFrame(): line(%d) _frames is empty\n", __LINE__);
        return 1;
    }
    auto f = _frames.begin();
    if (f->second.empty())
        return 2;
    const uint64_t first = f->second.begin()->first;
    const uint64_t last = f->second.rbegin()->first;
    // 0 stands for nothing released yet, so the first frame may start at any number.
    if (_lastSubmitSeq != 0 && first != _lastSubmitSeq + 1) {
        RtpTrace("CRtpStreamDec::GetVideoVdFrame(): line(%d) pkg lost, curTm[%llu], seqDelta:%llu:%llu\n", __LINE__,
                 static_cast<unsigned long long>(f->first), static_cast<unsigned long long>(first),
                 static_cast<unsigned long long>(_lastSubmitSeq));
        return 3;
    }
    auto next = std::next(f);
    // Without a marker, only a next frame that starts at last + 1 shows that this one is complete
    // at its end.
    if (!HasMarker(f->second.rbegin()->second)) {
        if (next == _frames.end())
            return 9;
        if (next->second.empty())
            return 10;
        if (next->second.begin()->first != last + 1)
            return 4;
    }
    // inputData forces the marker on each type 1 slice, so a marker alone does not prove that the
    // last packet has come; a later timestamp is required as well.
    if (next == _frames.end())
        return 8;
    // The keys are unique, so a count below the span means a hole: 1 and 3 are two packets in a
    // span of three.
    if (f->second.size() < last - first + 1)
        return 5;
    // Moved before filling, so a frame that fails to fill still counts as released and the next
    // one can follow it.
    _lastSubmitSeq = last;
    UpdateFrameRate(f->first);
    const int fill = FillVdFrame(frame, f->second);
    DestroyFrame(f);
    if (fill != 0) {
        // Nothing of a frame that failed half-way is handed on.
        frame->Reset();
        return 60 + fill;
    }
    return 0;
}

bool CRtpStreamDec::PushNal(CVdFrame* frame, const unsigned char* nal, int len) {
    return frame->pushData(kStartCode, 4) && frame->pushData(nal, len);
}

bool CRtpStreamDec::PushNal(CVdFrame* frame, unsigned char header, const unsigned char* rest, int len) {
    return frame->pushData(kStartCode, 4) && frame->pushData(&header, 1) && frame->pushData(rest, len);
}

// The order is SPS, PPS, the SEI of this frame, then the SEI stored from an FU-A packet. That
// stored SEI is freed even when the frame refuses it, so it goes out at most once.
bool CRtpStreamDec::InsertParameterSets(CVdFrame* frame, const unsigned char* frameSei, int frameSeiLength) {
    // A store that never received its set adds nothing.
    if (m_spsLength > 0 && !PushNal(frame, m_sps, m_spsLength))
        return false;
    if (m_ppsLength > 0 && !PushNal(frame, m_pps, m_ppsLength))
        return false;
    if (frameSei && !PushNal(frame, frameSei, frameSeiLength))
        return false;
    if (m_sei) {
        const bool ok = PushNal(frame, m_sei, m_seiLength);
        delete[] m_sei;
        m_sei = nullptr;
        m_seiLength = 0;
        if (!ok)
            return false;
    }
    return true;
}

// Parses a copy in a zero-filled area and touches the store only after success, so an unreadable
// SPS or one above 128 bytes leaves the previous one in use.
bool CRtpStreamDec::AcceptSps(const unsigned char* sps, int len, int* width, int* height) {
    if (len <= 0 || len > kSpsBody)
        return false;
    unsigned char area[kSpsArea] = {};
    std::memcpy(area, kStartCode, 4);
    std::memcpy(area + 4, sps, len);
    if (ParseSpsSize(area, kSpsArea, width, height) <= 0)
        return false;
    std::memcpy(m_sps, sps, len);
    m_spsLength = len;
    return true;
}

int CRtpStreamDec::FillVdFrame(CVdFrame* frame, pkgMap& packets) {
    frame->m_frameRate = m_frameRate;
    frame->m_width = m_width;
    frame->m_height = m_height;
    // Summed up front because pushData allocates by m_FrameLen. Each payload counts with 4 bytes
    // for a start code, and 128 spare bytes go on top: payloads of 100 and 50 give 158 + 128 =
    // 286.
    int sum = 0;
    for (auto& entry : packets) {
        const int size = entry.second->GetPayloadSize();
        // Checked before any data is pushed, so no buffer has been taken yet; GetVideoVdFrame
        // reports this failure as 65.
        if (size < 0) {
            // A device may send such packets as fast as it likes: like lines of a stream wait a minute.
            EventLines::OfLibrary().Write(reinterpret_cast<uintptr_t>(this), "invalid payload length",
                                          "CRtpStreamDec::FillVdFrame(): fillFrame failed, invalid payLoadLen found, "
                                          "payLoadLen=" +
                                              std::to_string(size));
            return 5;
        }
        sum += size + 4;
    }
    frame->m_frameType = frame->m_frameType == CVdFrame::kTypeKey ? CVdFrame::kTypeKey : CVdFrame::kTypeOther;
    frame->m_newFrame = true;
    frame->m_FrameLen = sum + 128;
    frame->m_use_len = 0;
    bool setsPending = true;
    // Points into a packet of this frame, so it is valid only until DestroyFrame releases the
    // packets.
    const unsigned char* frameSei = nullptr;
    int frameSeiLength = 0;
    int written = 0;

    // Must run before the first byte is pushed, because the frame picks its header by m_frameType
    // at that moment. setsPending keeps further IDR slices of the picture from inserting the sets
    // again.
    auto startKeyFrame = [&]() {
        frame->m_frameType = CVdFrame::kTypeKey;
        if (!setsPending)
            return true;
        setsPending = false;
        return InsertParameterSets(frame, frameSei, frameSeiLength);
    };

    for (auto& entry : packets) {
        CRTPPacket* packet = entry.second;
        int n = 0;
        const unsigned char* p = packet->GetPayload(&n);
        const int payloadType = packet->GetData()[1] & 0x7F;
        if (n <= 0)
            continue;
        // Payload types below 96 pass through unchanged, without start code or NAL handling.
        if (payloadType < 96) {
            if (!frame->pushData(p, n))
                return 4;
            written += n;
            continue;
        }
        const int type = p[0] & 0x1F;
        if (type == 7) {
            if (n <= m_spsLength && std::memcmp(p, m_sps, n) == 0)
                continue;
            int w = 0, h = 0;
            if (!AcceptSps(p, n, &w, &h))
                continue;
            if (w > 0) {
                // The frame was given the old size above; an SPS in front of the IDR must correct
                // it before the header is written.
                if (w != m_width || h != m_height) {
                    frame->m_width = w;
                    frame->m_height = h;
                }
                m_width = w;
                m_height = h;
            }
        } else if (type == 8) {
            if (n <= kStoreSize) {
                std::memcpy(m_pps, p, n);
                m_ppsLength = n;
            }
        } else if (type == 6) {
            // Held back until an IDR of this frame asks for it; a second SEI replaces the first.
            frameSei = p;
            frameSeiLength = n;
        } else if (type <= 5) {
            if (type == 5 && !startKeyFrame())
                return 4;
            if (!PushNal(frame, p, n))
                return 4;
            written += n;
        } else if (type == 24) {
            if (n >= 4 && ((p[3] & 0x1F) == 7 || (p[3] & 0x1F) == 8))
                continue;
            int offset = 1;
            // Each unit sits behind a two-byte big-endian size. For 18 00 03 41 01 02 00 02 41 03
            // the offset runs 1, 6, 10 and yields units of 3 and 2 bytes. A size past the end
            // stops the loop, and the units before it stay.
            while (offset < n - 2) {
                const int size = (p[offset] << 8) | p[offset + 1];
                offset += 2;
                if (size > n - offset)
                    break;
                if (!PushNal(frame, p + offset, size))
                    return 4;
                written += size;
                offset += size;
            }
        } else if (type == 28) {
            if (n < 2)
                continue;
            const int fuType = p[1] & 0x1F;
            // A fragment without the start bit continues the unit already opened, so it gets
            // neither start code nor header.
            if (!(p[1] & 0x80)) {
                if (!frame->pushData(p + 2, n - 2))
                    return 4;
                written += n - 2;
                continue;
            }
            if (fuType == 7) {
                if (m_spsLength == n - 1 && std::memcmp(p + 2, m_sps + 1, n - 2) == 0)
                    continue;
                if (n - 1 > kSpsBody)
                    continue;
                unsigned char sps[kSpsBody];
                sps[0] = 0x67;
                std::memcpy(sps + 1, p + 2, n - 2);
                int w = 0, h = 0;
                if (!AcceptSps(sps, n - 1, &w, &h)) {
                    EventLines::OfLibrary().Write(reinterpret_cast<uintptr_t>(this), "unreadable SPS",
                                                  "CRtpStreamDec::FillVdFrame(): desps width, height failed!");
                    continue;
                }
                if (w > 0) {
                    m_width = w;
                    m_height = h;
                }
            } else if (fuType == 8) {
                continue;
            } else if (fuType == 6) {
                delete[] m_sei;
                m_seiLength = n - 1;
                m_sei = new unsigned char[m_seiLength];
                m_sei[0] = 0x06;
                std::memcpy(m_sei + 1, p + 2, n - 2);
            } else {
                if (fuType == 5 && !startKeyFrame())
                    return 4;
                // The NAL header is rebuilt from the fragment type and the 0x60 bits of the first
                // byte: 5C 81 gives 0x41, 7C 85 gives 0x65.
                if (!PushNal(frame, static_cast<unsigned char>(fuType | (p[0] & 0x60)), p + 2, n - 2))
                    return 4;
                written += n - 2;
            }
        }
    }
    frame->EndFrame();
    // A frame that brought only parameter sets ends as kTypeNone, which makes the receiver drop
    // it.
    if (written == 0 && frame->m_frameType != CVdFrame::kTypeKey)
        frame->m_frameType = CVdFrame::kTypeNone;
    return 0;
}
