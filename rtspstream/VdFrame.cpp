/*
 * Builds one frame as a header plus payload spread over pooled packets. The setters supply the
 * header fields, BeginFrame marks a header as due, and the first pushData allocates a packet and
 * writes it with a provisional length. Further data fills packet after packet, and EndFrame queues
 * the last one and puts the real length into the header. The consumer then takes packets with
 * FrontPacket and PopFront, and Clear prepares the object for the next frame.
 */
#include "VdFrame.h"

#include "Packet.h"
#include "PacketManager.h"
#include "RtspLog.h"

#include <ctime>

namespace {
void Put32Le(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Packs local time into 32 bits from the lowest up: 6 bits seconds, 6 minutes, 5 hours, 5 day, 4
// month, 6 years since 2000. The year 2024 is stored as 24, and the field reaches 63.
unsigned PackedLocalTime() {
    const time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    const unsigned year = t.tm_year >= 100 ? static_cast<unsigned>(t.tm_year - 100) : 0;
    return (static_cast<unsigned>(t.tm_sec) & 0x3F) | (static_cast<unsigned>(t.tm_min) & 0x3F) << 6 |
           (static_cast<unsigned>(t.tm_hour) & 0x1F) << 12 | (static_cast<unsigned>(t.tm_mday) & 0x1F) << 17 |
           (static_cast<unsigned>(t.tm_mon + 1) & 0x0F) << 22 | (year & 0x3F) << 26;
}
} // namespace

CVdFrame::~CVdFrame() {
    Clear();
    RtspLog::Release(this);
}

bool CVdFrame::SetFrameType(int type) {
    // Once a part marks the frame as I, later parts of other types do not change it; only Clear
    // does.
    if (m_type != kTypeI)
        m_type = type;
    return true;
}

bool CVdFrame::SetSize(int width, int height) {
    m_width = width;
    m_height = height;
    return true;
}

bool CVdFrame::SetRate(int rate) {
    m_rate = rate;
    return true;
}

bool CVdFrame::SetAudioCodec(int codec, int parameter) {
    m_audioCodec = codec;
    m_audioParameter = parameter;
    return true;
}

// The expected payload size, used to size the first packet and as the length in the header until
// EndFrame replaces it.
bool CVdFrame::SetSizeHint(int bytes) {
    m_sizeHint = bytes;
    return true;
}

bool CVdFrame::BeginFrame() {
    m_headerPending = true;
    m_total = 0;
    return true;
}

void CVdFrame::WriteHeader(CPacket* packet) {
    unsigned char h[16] = {0, 0, 1};
    // The layout is remembered apart from the type, because SetFrameType may still change the type
    // after the header is written and EndFrame must patch the fields of this layout.
    m_headerType = m_type == kTypeI ? kTypeI : (m_type == kTypeAudio ? kTypeAudio : kTypeP);
    int size = 8;
    if (m_headerType == kTypeI) {
        size = 16;
        h[3] = 0xFD;
        h[4] = 0x02;
        // The rate keeps its low five bits: 25 gives 0x40 | 0x19 = 0x59.
        h[5] = static_cast<unsigned char>(0x40 | (m_rate & 0x1F));
        // Sizes are stored in units of 8 pixels to fit a byte: 1920 becomes 240 and 1080 becomes
        // 135.
        h[6] = static_cast<unsigned char>(m_width / 8);
        h[7] = static_cast<unsigned char>(m_height / 8);
        Put32Le(h + 8, PackedLocalTime());
        Put32Le(h + 12, static_cast<unsigned>(m_sizeHint));
    } else if (m_headerType == kTypeAudio) {
        h[3] = 0xF0;
        h[4] = static_cast<unsigned char>(m_audioCodec);
        h[5] = static_cast<unsigned char>(m_audioParameter);
        h[6] = static_cast<unsigned char>(m_sizeHint);
        h[7] = static_cast<unsigned char>(m_sizeHint >> 8);
    } else {
        h[3] = 0xFC;
        Put32Le(h + 4, static_cast<unsigned>(m_sizeHint));
    }
    packet->Write(h, size);
}

bool CVdFrame::pushData(const unsigned char* bytes, int length) {
    if (length <= 0)
        return true;
    while (length > 0) {
        if (m_headerPending) {
            m_headerPending = false;
            const int headerSize = m_type == kTypeI ? 16 : 8;
            // Computed in 64 bits so that a huge hint cannot overflow before it is capped.
            long long want = static_cast<long long>(m_sizeHint) + headerSize;
            if (want > kMaxBuffer)
                want = kMaxBuffer;
            // A hint that is too small is raised to hold this piece: for a P frame with hint 1000
            // and 1500 bytes, 1008 becomes 1508.
            if (want < headerSize + length && want < kMaxBuffer)
                want = headerSize + length < kMaxBuffer ? headerSize + length : kMaxBuffer;
            m_current = CPacketManager::Instance()->Allocate(static_cast<int>(want));
            if (!m_current)
                return false;
            WriteHeader(m_current);
        }
        if (!m_current) {
            m_current = CPacketManager::Instance()->Allocate(length < kMaxBuffer ? length : kMaxBuffer);
            if (!m_current)
                return false;
        }
        const int copied = m_current->Write(bytes, length);
        // Copying nothing is an error only if there was room; a packet already full is queued
        // below and the loop goes on with a new one.
        if (copied <= 0 && m_current->GetFreeSpace() > 0) {
            RtspLog::Write(this, "CVdFrame::pushData Error!");
            return false;
        }
        bytes += copied;
        length -= copied;
        // Counts payload only, without the header, and is the length EndFrame stores.
        m_total += copied;
        if (m_current->GetFreeSpace() == 0) {
            m_packets.push_back(m_current);
            m_current = nullptr;
        }
    }
    return true;
}

bool CVdFrame::EndFrame() {
    if (m_current) {
        m_packets.push_back(m_current);
        m_current = nullptr;
    }
    if (m_packets.empty())
        return true;
    // The header was the first thing written to the first packet, so its length field can be
    // patched in place. EndFrame therefore has to come before that packet is popped.
    unsigned char* h = m_packets.front()->GetData();
    if (m_headerType == kTypeI) {
        Put32Le(h + 12, static_cast<unsigned>(m_total));
    } else if (m_headerType == kTypeAudio) {
        // The audio length has 16 bits, low byte first: 320 is stored as 0x40, 0x01.
        h[6] = static_cast<unsigned char>(m_total);
        h[7] = static_cast<unsigned char>(m_total >> 8);
    } else {
        Put32Le(h + 4, static_cast<unsigned>(m_total));
    }
    return true;
}

// Removes the packet without releasing it, so the caller must have fetched it with FrontPacket and
// now holds it.
bool CVdFrame::PopFront() {
    if (!m_packets.empty())
        m_packets.pop_front();
    return true;
}

// Releases only packets still held here. Picture size, rate and audio codec stay set for the next
// frame.
bool CVdFrame::Clear() {
    m_type = kTypeEmpty;
    m_headerType = kTypeEmpty;
    m_sizeHint = 0;
    m_total = 0;
    m_headerPending = true;
    if (m_current) {
        m_current->Release();
        m_current = nullptr;
    }
    for (CPacket* p : m_packets)
        p->Release();
    m_packets.clear();
    return true;
}
