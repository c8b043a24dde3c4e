/*
 * Builds one output frame in pooled buffers: header first, data behind it, true length last.
 * pushData opens buffers as data arrives and moves full ones from m_current to m_packets; EndFrame
 * closes the last one and corrects the length in the header. Frame type and m_FrameLen must be set
 * before the first push, since they decide the header and the first allocation. Reset has to run
 * before the object takes another frame.
 */
#include "VdFrame.h"

#include "Packet.h"
#include "PacketManager.h"
#include "PrivateFrameHeader.h"

#include <algorithm>
#include <cstdint>

namespace {

std::tm LocalNow() {
    const time_t now = time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

uint32_t PackedTime(const std::tm& t) {
    // Years before 2000 are raised to 2000, and tm_mon counts from 0, hence the + 1.
    const int year = t.tm_year + 1900;
    return PackFrameTime(year >= 2000 ? year : 2000, (t.tm_mon + 1) & 0x0F, t.tm_mday & 0x1F, t.tm_hour & 0x1F,
                         t.tm_min & 0x3F, t.tm_sec & 0x3F);
}

void Put32(unsigned char* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

CVdFrame::CVdFrame() : m_clock(LocalNow) {}

CVdFrame::~CVdFrame() {
    Reset();
}

void CVdFrame::WriteHeader(CPacket* packet, int headerSize) {
    unsigned char h[kKeyFrameHeaderSize];
    // Only the estimate; EndFrame overwrites it with the length really used.
    const uint32_t length = static_cast<uint32_t>(m_FrameLen);
    if (headerSize == static_cast<int>(kKeyFrameHeaderSize)) {
        // A size still at -1 is written as 0. For 4096 by 2160, byte 4 below becomes 0x02 | 2 << 4
        // = 0x22, as 4096 >> 11 is 2 and 2160 >> 13 is 0.
        const int width = std::max(m_width, 0);
        const int height = std::max(m_height, 0);
        WriteKeyFrameHeader(h, m_frameRate, width, height, PackedTime(m_clock()), length);
        // This stream's key frames carry the high bits of the picture size in byte 4 and five
        // bits of frame rate.
        h[4] = static_cast<unsigned char>(0x02 | ((width >> 11) & 3) << 4 | ((height >> 13) & 3) << 6);
        h[5] = static_cast<unsigned char>(m_frameRate & 0x1F);
    } else {
        WriteVideoFrameHeader(h, length);
    }
    packet->Write(h, headerSize);
    packet->SetLength(headerSize);
}

bool CVdFrame::pushData(const unsigned char* data, int len) {
    if (len <= 0)
        return true;
    if (m_failed || !data)
        return false;
    int pos = 0;
    // Write may take only part of the data, so the loop goes on in a new buffer until all of it is
    // placed.
    while (pos < len) {
        if (m_newFrame) {
            m_newFrame = false;
            const int h = m_frameType == kTypeKey ? static_cast<int>(kKeyFrameHeaderSize)
                                                  : static_cast<int>(kVideoFrameHeaderSize);
            CPacket* packet = CPacketManager::Instance()->Allocate(std::min(m_FrameLen + h, int{kMaxBuffer}));
            if (!packet) {
                m_failed = true;
                return false;
            }
            WriteHeader(packet, h);
            packet->ClearInfo();
            m_headerSize = h;
            m_current = packet;
        } else if (!m_current) {
            // The estimate is used up: the frame fails and stays failed until Reset.
            if (m_use_len >= m_FrameLen) {
                m_failed = true;
                return false;
            }
            // Follow-up buffers hold data alone and are sized by what the estimate leaves, at most
            // 524288 bytes.
            CPacket* packet = CPacketManager::Instance()->Allocate(std::min(m_FrameLen - m_use_len, int{kMaxBuffer}));
            if (!packet) {
                m_failed = true;
                return false;
            }
            packet->ClearInfo();
            m_current = packet;
        }
        const int n = m_current->Write(data + pos, len - pos);
        pos += n;
        m_use_len += n;
        if (m_current->GetFree() <= 0) {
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
    if (m_packets.empty() || m_headerSize == 0)
        return true;
    // The length excludes the header and sits at offset 12 of the key frame header, at offset 4 of
    // the short one.
    unsigned char* first = m_packets.front()->GetBuffer();
    if (m_headerSize == static_cast<int>(kKeyFrameHeaderSize)) {
        Put32(first + 12, static_cast<uint32_t>(m_use_len));
    } else {
        Put32(first + 4, static_cast<uint32_t>(m_use_len));
        // A frame that turned into a key frame after its 8-byte header was written goes out
        // with the kind of that header.
        if (m_frameType == kTypeKey)
            m_frameType = kTypeOther;
    }
    return true;
}

void CVdFrame::Reset() {
    m_frameType = kTypeNone;
    m_FrameLen = 0;
    m_use_len = 0;
    if (m_current) {
        m_current->Release();
        m_current = nullptr;
    }
    for (CPacket* p : m_packets)
        p->Release();
    m_packets.clear();
    m_headerSize = 0;
    m_failed = false;
    m_newFrame = true;
}
