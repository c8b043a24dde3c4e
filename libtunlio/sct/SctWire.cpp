// Wire format of SCT packets: 32-bit big-endian words, a 16-byte header, then a payload (data)
// or body words (control). Every datagram is checked here before anything reads it.
#include "SctCore.h"

#include <string.h>
#include <sys/socket.h>

namespace {
// Smallest length of each known control type; types 4 and 7 to 10 carry nothing we read.
int minimumControlLength(uint32_t type) {
    switch (type) {
    case kCtrlHandshake:
        return 64;
    case kCtrlAck:
        return 40;
    case kCtrlKeepAlive:
    case kCtrlLossReport:
    case kCtrlShutdown:
    case kCtrlAck2:
        return 20;
    default:
        return kSctHeaderSize;
    }
}
} // namespace

uint32_t sct_get32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void sct_put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

bool sct_parse(SctPacket* p, int length) {
    if (length < kSctHeaderSize || length > kSctMaxDatagram)
        return false;
    p->data = p->area;
    p->length = length;
    p->readOffset = 0;
    uint32_t w0 = sct_get32(p->data);
    uint32_t w1 = sct_get32(p->data + 4);
    p->dstId = int32_t(sct_get32(p->data + 12));
    if (w0 & 0x80000000u) {
        p->ctrl = 1;
        p->ctrlType = (w0 >> 16) & 0x7fff;
        if (p->ctrlType > kCtrlMaxKnown || length < minimumControlLength(p->ctrlType))
            return false;
        p->seq = 0;
        p->msgNo = int32_t(w1); // ACK serial in ACK and ACK2
        p->first = p->last = 0;
        return true;
    }
    p->ctrl = 0;
    p->ctrlType = 0;
    p->seq = int32_t(w0 & 0x7fffffffu);
    p->first = (w1 >> 31) & 1;
    p->last = (w1 >> 30) & 1;
    p->msgNo = int32_t(w1 & 0x1fffffffu);
    // A message number of 0 and destination 0 are never sent. Sequence number 0 is legal only
    // after the 31-bit wrap; the dispatcher accepts it solely from a connected peer.
    return (w1 & 0x1ffffffu) != 0 && p->dstId != 0;
}

int32_t sct_word(const SctPacket* p, int index) {
    return int32_t(sct_get32(p->data + 4 * index));
}

void sct_build_ctrl(uint8_t* out, uint32_t type, int32_t serial, int32_t dst) {
    sct_put32(out, 0x80000000u | (type << 16));
    sct_put32(out + 4, uint32_t(serial));
    sct_put32(out + 8, 0);
    sct_put32(out + 12, uint32_t(dst));
}

bool sct_same_peer(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

int sct_sendto(int udp, const sockaddr_in& to, const uint8_t* data, int length) {
    if (length >= 1 && (data[0] & 0x80) && length < 20)
        return 0; // a control packet this short is never sent
    if (length < kSctHeaderSize)
        return -1;
    ssize_t n = sendto(udp, data, size_t(length), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to);
    return n == length ? length : -1;
}
