// What the wire-parser fuzz targets share: the input cut into pieces (a length byte, then up to that
// many bytes), a stream fed to a receive buffer piece by piece as its owner feeds socket reads, and
// a loopback UDP socket that takes whatever the code under test sends.
#pragma once

#include "vantor/IParser.h"

#include "GroupsockHelper.h"

#include <arpa/inet.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stddef.h>
#include <stdint.h>

namespace tunl_fuzz {

class Pieces {
public:
    Pieces(const uint8_t* data, size_t size) : mData(data), mLeft(size) {}
    // The next piece; false at the end of the input.
    bool next(const uint8_t*& piece, size_t& length) {
        if (mLeft == 0)
            return false;
        length = std::min<size_t>(mData[0], mLeft - 1);
        piece = mData + 1;
        mData += 1 + length;
        mLeft -= 1 + length;
        return true;
    }
    // One control byte; 0 at the end of the input.
    uint8_t byte() {
        if (mLeft == 0)
            return 0;
        --mLeft;
        return *mData++;
    }

private:
    const uint8_t* mData;
    size_t mLeft;
};

// The pieces as the reads of a stream socket, handed to the parser as its owner does.
inline void feedStream(vantor::IParser& parser, const uint8_t* data, size_t size) {
    Pieces pieces(data, size);
    const uint8_t* piece;
    size_t length;
    while (pieces.next(piece, length)) {
        if (parser.freeBytes() == 0)
            parser.resetDataBuffer();
        const size_t take = std::min<size_t>(length, parser.freeBytes());
        memcpy(parser.getDataBuffer() + parser.usedBytes(), piece, take);
        parser.handleDataBytes(int(take));
    }
}

// A UDP socket on 127.0.0.1 standing for the servers the code under test sends to; what arrives is
// read and dropped.
class LoopbackSink {
public:
    LoopbackSink() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mFd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t length = sizeof(a);
        getsockname(mFd, reinterpret_cast<sockaddr*>(&a), &length);
        mAddress = a;
    }
    ~LoopbackSink() { close(mFd); }
    uint16_t port() const { return ntohs(mAddress.sin_port); }
    const sockaddr_in& address() const { return mAddress; }
    void drain() {
        uint8_t buffer[2048];
        while (recv(mFd, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0) {
        }
    }

private:
    int mFd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in mAddress{};
};

// The server the code under test sends to. Sockets opened from the first call on are bound to
// 127.0.0.1: whatever address the input names, a datagram from them never leaves the host.
inline LoopbackSink& loopbackServer() {
    static LoopbackSink* sink = [] {
        ReceivingInterfaceAddr = htonl(INADDR_LOOPBACK);
        return new LoopbackSink;
    }();
    return *sink;
}

// The pieces as datagrams, each behind a control byte that the target reads as it likes.
template <typename Fn> void forEachDatagram(const uint8_t* data, size_t size, Fn fn) {
    Pieces pieces(data, size);
    for (;;) {
        const uint8_t control = pieces.byte();
        const uint8_t* piece;
        size_t length;
        if (!pieces.next(piece, length))
            return;
        fn(control, piece, length);
    }
}

inline sockaddr_in loopbackAddress(const char* text, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, text, &a.sin_addr);
    return a;
}

} // namespace tunl_fuzz
