#include "StreamParser.h"

#include <algorithm>
#include <cstring>

namespace velmoplay {

namespace {

constexpr size_t npos = size_t(-1);
// What was handed out is dropped from the buffer once it is at least this much and at least what still
// waits, so that the buffer stays near twice the largest input that had to wait.
constexpr size_t kCompactFrom = 64 * 1024;
// Room beyond this much is given back once the input that needed it has gone.
constexpr size_t kKeepAtMost = 1024 * 1024;

enum NalType : uint8_t {
    kNalSlice = 1,
    kNalIdr = 5,
    kNalSei = 6,
    kNalSps = 7,
    kNalPps = 8,
    kNalAud = 9,
};

bool IsNalHeader(uint8_t byte) {
    const uint8_t type = byte & 0x1F;
    return (byte & 0x80) == 0 && type >= 1 && type <= 23;
}

// A NAL unit of this type opens a new access unit once the current one holds a slice.
bool OpensAccessUnit(uint8_t type, uint8_t firstPayloadByte) {
    switch (type) {
    case kNalSei:
    case kNalSps:
    case kNalPps:
    case kNalAud:
        return true;
    case kNalSlice:
    case kNalIdr:
        return (firstPayloadByte & 0x80) != 0; // first_mb_in_slice == 0
    default:
        return type >= 14 && type <= 18;
    }
}

} // namespace

StreamParser::StreamParser(size_t frameLimit) : m_frameLimit(frameLimit) {}

void StreamParser::Reset() {
    std::vector<uint8_t>().swap(m_buffer); // a stream that ended keeps nothing
    m_pos = 0;
    m_origin = 0;
    m_format = Format::Unknown;
    m_finished = false;
    m_scan = 0;
    m_auHasSlice = false;
    m_auIsKey = false;
}

void StreamParser::Feed(const uint8_t* data, size_t length) {
    if (!data || length == 0)
        return;
    Compact();
    m_buffer.insert(m_buffer.end(), data, data + length);
    m_finished = false;
}

void StreamParser::Finish() {
    m_finished = true;
}

void StreamParser::Compact() {
    if (m_pos < kCompactFrom || m_pos * 2 < m_buffer.size())
        return;
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_pos));
    if (m_buffer.capacity() > kKeepAtMost && m_buffer.size() * 4 < m_buffer.capacity())
        m_buffer.shrink_to_fit();
    m_origin += m_pos;
    m_scan = m_scan > m_pos ? m_scan - m_pos : 0;
    m_pos = 0;
}

void StreamParser::Skip(size_t count) {
    m_pos += count;
    if (m_scan < m_pos)
        m_scan = m_pos;
}

size_t StreamParser::FindStartCode(size_t from) const {
    const size_t size = m_buffer.size();
    const uint8_t* buf = m_buffer.data();
    size_t i = from;
    while (i + 3 <= size) {
        const void* hit = std::memchr(buf + i + 2, 1, size - i - 2);
        if (!hit)
            return npos;
        const size_t one = static_cast<size_t>(static_cast<const uint8_t*>(hit) - buf);
        if (buf[one - 1] == 0 && buf[one - 2] == 0)
            return one - 2;
        i = one - 1;
    }
    return npos;
}

size_t StreamParser::FindHeaderStart(size_t from, size_t end, bool acceptCut) const {
    for (size_t s = from;; ++s) {
        s = FindStartCode(s);
        if (s == npos || s + 3 >= end)
            return acceptCut && s != npos && s < end && s + 3 >= m_buffer.size() ? s : npos;
        if (FrameHeaderCodec::Announced(&m_buffer[s], 4) != FrameKind::None)
            return s;
    }
}

void StreamParser::TakeUnit(size_t end, MediaUnit& unit) {
    unit.bytes.assign(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_pos),
                      m_buffer.begin() + static_cast<std::ptrdiff_t>(end));
    unit.streamOffset = m_origin + m_pos;
    m_pos = end;
    if (m_scan < m_pos)
        m_scan = m_pos;
}

void StreamParser::DetectFormat() {
    size_t from = m_pos;
    for (;;) {
        const size_t s = FindStartCode(from);
        if (s == npos || s + 3 >= m_buffer.size()) {
            // Keep a possible start code cut at the end of the input.
            const size_t keep = 3;
            const size_t limit = s == npos ? m_buffer.size() : s;
            if (limit > m_pos + keep)
                Skip(limit - m_pos - (s == npos ? keep : 0));
            return;
        }
        const uint8_t marker = m_buffer[s + 3];
        if (FrameHeaderCodec::Announced(&m_buffer[s], 4) != FrameKind::None) {
            Skip(s - m_pos);
            m_format = Format::Private;
            return;
        }
        if (IsNalHeader(marker)) {
            const size_t start = (s > m_pos && m_buffer[s - 1] == 0) ? s - 1 : s;
            Skip(start - m_pos);
            m_format = Format::AnnexB;
            m_scan = m_pos;
            m_auHasSlice = m_auIsKey = false;
            return;
        }
        from = s + 1;
    }
}

bool StreamParser::Next(MediaUnit& unit) {
    if (m_format == Format::Unknown)
        DetectFormat();
    switch (m_format) {
    case Format::Private:
        return NextPrivate(unit);
    case Format::AnnexB:
        return NextAnnexB(unit);
    case Format::Unknown:
        break;
    }
    return false;
}

bool StreamParser::NextPrivate(MediaUnit& unit) {
    for (;;) {
        const size_t avail = m_buffer.size() - m_pos;
        const uint8_t* at = m_buffer.data() + m_pos;
        if (avail < 4)
            return false;
        const FrameKind kind = FrameHeaderCodec::Announced(at, avail);
        if (kind == FrameKind::None) {
            // Damaged input: go to the next header start.
            size_t s = FindHeaderStart(m_pos + 1, m_buffer.size(), true);
            if (s == npos)
                s = m_buffer.size() - 3;
            Skip(s - m_pos);
            continue;
        }
        const size_t headerSize =
            kind == FrameKind::KeyVideo ? FrameHeaderCodec::kKeyHeaderSize : FrameHeaderCodec::kShortHeaderSize;
        if (avail < headerSize)
            return false;
        FrameHeader header;
        if (!FrameHeaderCodec::Read(at, avail, header) || header.payloadSize > m_frameLimit) {
            Skip(1);
            continue;
        }
        const size_t total = headerSize + header.payloadSize;
        if (kind != FrameKind::Audio) {
            // H.264 data never holds a frame header's start: one found inside a video frame means that
            // frame was cut short. Drop it and go on at the header.
            const size_t cut =
                FindHeaderStart(std::max(m_scan, m_pos + headerSize), m_pos + std::min(avail, total), false);
            if (cut != npos) {
                Skip(cut - m_pos);
                continue;
            }
            m_scan = m_pos + std::min(avail, total);
            if (m_scan >= m_pos + 3)
                m_scan -= 3; // a start code may straddle the end of what has arrived
        }
        if (avail < total)
            return false;
        TakeUnit(m_pos + total, unit);
        unit.header = header;
        unit.payloadOffset = headerSize;
        unit.raw = false;
        return true;
    }
}

bool StreamParser::NextAnnexB(MediaUnit& unit) {
    for (;;) {
        const size_t size = m_buffer.size();
        const size_t s = FindStartCode(m_scan);
        const bool complete = s != npos && s + 4 < size;
        if (!complete) {
            if (m_finished && m_auHasSlice && size > m_pos) {
                TakeUnit(size, unit);
            } else {
                if (Pending() > m_frameLimit) {
                    // No end in sight: drop what was collected and look for the next start code.
                    Skip(size - 3 - m_pos);
                    m_auHasSlice = m_auIsKey = false;
                    m_format = Format::Unknown;
                }
                return false;
            }
        } else {
            const uint8_t nal = m_buffer[s + 3];
            if (FrameHeaderCodec::Announced(&m_buffer[s], 4) != FrameKind::None) {
                // Frame headers never occur in H.264: what looked like Annex B was noise before a
                // private stream. Drop it and read the stream as what it is.
                Skip(s - m_pos);
                m_auHasSlice = m_auIsKey = false;
                m_format = Format::Private;
                return NextPrivate(unit);
            }
            if (!IsNalHeader(nal)) {
                m_scan = s + 1;
                continue;
            }
            const uint8_t type = nal & 0x1F;
            if (!(m_auHasSlice && OpensAccessUnit(type, m_buffer[s + 4]))) {
                m_auHasSlice = m_auHasSlice || type == kNalSlice || type == kNalIdr;
                m_auIsKey = m_auIsKey || type == kNalIdr || type == kNalSps;
                m_scan = s + 3;
                continue;
            }
            const size_t end = (s > m_pos && m_buffer[s - 1] == 0) ? s - 1 : s;
            TakeUnit(end, unit);
        }
        unit.header = FrameHeader();
        unit.header.kind = m_auIsKey ? FrameKind::KeyVideo : FrameKind::Video;
        unit.header.payloadSize = static_cast<uint32_t>(unit.bytes.size());
        unit.payloadOffset = 0;
        unit.raw = true;
        m_auHasSlice = m_auIsKey = false;
        m_scan = m_pos;
        return true;
    }
}

} // namespace velmoplay
