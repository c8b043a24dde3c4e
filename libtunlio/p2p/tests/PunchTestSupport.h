// Wire helpers of the punching tests: little-endian fields, the server reply and the punch packet,
// and UDP hosts on loopback addresses of their own that stand for the device's side.
#pragma once

#include "DiscoveryTestSupport.h"

#include "vantor/PunchHelper.h"
#include "vantor/Sct.h"

#include <string.h>

#include <chrono>
#include <string>

namespace discovery_test {

inline void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline uint16_t get16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

inline void putText(Bytes& b, size_t at, const char* text) {
    memcpy(b.data() + at, text, strlen(text));
}

inline std::string textAt(const Bytes& b, size_t at, size_t size) {
    return std::string(reinterpret_cast<const char*>(b.data() + at),
                       strnlen(reinterpret_cast<const char*>(b.data() + at), size));
}

inline sockaddr_in address(const char* text, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, text, &a.sin_addr);
    return a;
}

// A UDP socket on a loopback address of its own, standing for another host.
struct Host : UdpPeer {
    explicit Host(const char* text) {
        close(fd);
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = address(text, 0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        port = boundPort(fd);
    }
    // The first datagram within ms that satisfies want (others are read and dropped); empty when
    // none came.
    template <typename Want> Bytes next(Want want, int ms = 5000, sockaddr_in* from = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            Bytes b = receive(left.count() > 0 ? int(left.count()) : 0, from);
            if (!b.empty() && want(b))
                return b;
            if (b.empty())
                return {};
        }
    }
};

// Waits (bounded) until the reliable-UDP layer has let go of a local UDP port, so that the socket
// can be closed without its number being reused under a record the layer still keeps.
inline bool sctReleased(uint16_t port) {
    for (int i = 0; i < 500; ++i) {
        char buffer[256];
        if (SCTRecvMsgByPort(port, buffer, sizeof(buffer), nullptr) == 0)
            return true;
        usleep(10000);
    }
    return false;
}

// What the relay server tells about both sides.
struct Rendezvous {
    const char* clientExt;
    uint16_t clientPort;
    const char* deviceExt;
    uint16_t devicePort;
    const char* deviceLocal;
    uint16_t localPort;
};

inline Bytes serverReply(const char* gid, const Rendezvous& r) {
    Bytes b(92, 0);
    put16(b, 0, vantor::PunchHelper::kServerReply);
    put16(b, 2, 88);
    putText(b, 4, gid);
    putText(b, 36, r.clientExt);
    putText(b, 52, r.deviceExt);
    putText(b, 68, r.deviceLocal);
    put16(b, 84, r.clientPort);
    put16(b, 86, r.devicePort);
    put16(b, 88, r.localPort);
    return b;
}

inline Bytes punchPacket() {
    Bytes b(76, 0);
    put16(b, 0, vantor::PunchHelper::kPunchPacket);
    put16(b, 2, 72);
    return b;
}

// Whether a datagram is of the given punching message type.
inline auto ofType(uint16_t type) {
    return [type](const Bytes& b) { return b.size() >= 4 && get16(b, 0) == type; };
}

} // namespace discovery_test
