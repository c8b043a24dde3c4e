/*
 * Checks how an RTP packet locates its payload in a raw buffer, and how reference counting ends an
 * object's life. Small helpers assemble packets byte by byte, and a table pairs each with the
 * payload offset and size expected from its header. Each packet is attached to a buffer, queried,
 * then copied, and the copy has to give the same answers from memory of its own.
 */
#include "RTPPacket.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 12-byte fixed header with the given first byte, then the rest.
std::vector<unsigned char> Packet(unsigned char first, std::vector<unsigned char> rest) {
    // In the first byte, 0x80 is version 2, 0x20 the padding bit, 0x10 the extension bit, and the
    // low four bits count the CSRC entries.
    std::vector<unsigned char> p{first, 96, 0x12, 0x34, 0, 0, 0x10, 0, 1, 2, 3, 4};
    p.insert(p.end(), rest.begin(), rest.end());
    return p;
}

std::vector<unsigned char> Bytes(size_t n, unsigned char v) {
    return std::vector<unsigned char>(n, v);
}

std::vector<unsigned char> Cat(std::vector<std::vector<unsigned char>> parts) {
    std::vector<unsigned char> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct HeaderCase {
    const char* name;
    std::vector<unsigned char> bytes;
    int payloadOffset; // from the packet start
    int payloadSize;   // negative: the header claims more than the packet holds
};

// The offset is 12, plus 4 per CSRC, plus 4 and 4 per word for an extension. The size is what
// remains after the offset and padding: "padding behind an extension" has 20 bytes, so 20 - 16 - 2
// = 2. A header running past the end gives the negative remainder, such as 24 - 416 = -392, while
// an impossible padding count gives -1.
TEST(RtpPacket, PayloadOfCraftedHeaders) {
    const HeaderCase cases[] = {
        {"fixed header only", Packet(0x80, {}), 12, 0},
        {"plain payload", Packet(0x80, {0x41, 1, 2, 3, 4}), 12, 5},
        {"two CSRC", Packet(0x82, Cat({Bytes(8, 9), {0x41, 7, 7, 7}})), 20, 4},
        {"fifteen CSRC", Packet(0x8F, Cat({Bytes(60, 9), {0x41}})), 72, 1},
        {"extension of one word", Packet(0x90, Cat({{0xBE, 0xDE, 0, 1}, Bytes(4, 5), {0x41, 1, 2}})), 20, 3},
        {"CSRC and extension", Packet(0x91, Cat({Bytes(4, 9), {0, 0, 0, 2}, Bytes(8, 5), {0x41, 1}})), 28, 2},
        {"CSRC list past the end", Packet(0x8F, Bytes(4, 9)), 72, -56},
        {"extension head past the end", Packet(0x90, {0xBE, 0xDE}), 16, -2},
        {"extension words past the end", Packet(0x90, Cat({{0, 0, 0, 100}, Bytes(8, 1)})), 416, -392},
        {"padding of two", Packet(0xA0, {0x41, 1, 2, 3, 0, 2}), 12, 4},
        {"padding of the whole payload", Packet(0xA0, {0, 0, 3}), 12, 0},
        {"padding count zero", Packet(0xA0, {0x41, 1, 0}), 12, -1},
        {"padding one larger than the payload", Packet(0xA0, {0x41, 1, 4}), 12, -1},
        {"padding behind an extension", Packet(0xB0, Cat({{0, 0, 0, 0}, {0x41, 1, 9, 2}})), 16, 2},
        {"padding bit on a bare header", Packet(0xA0, {}), 12, -1},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, and Attach is given this writable copy, which has to outlive the
        // packet's use of it.
        std::vector<unsigned char> bytes = c.bytes;
        CRTPPacket* packet = new CRTPPacket;
        packet->Attach(bytes.data(), static_cast<int>(bytes.size()));
        int size = 0;
        const unsigned char* payload = packet->GetPayload(&size);
        EXPECT_EQ(size, c.payloadSize);
        EXPECT_EQ(packet->GetPayloadSize(), c.payloadSize);
        EXPECT_EQ(payload - bytes.data(), c.payloadOffset);
        EXPECT_EQ(packet->GetBufferLength(), static_cast<int>(bytes.size()));
        if (c.payloadSize >= 0) {
            EXPECT_EQ(packet->GetPacketSize(), static_cast<int>(bytes.size()));
        }

        // A copy owns its bytes and reads the same.
        CRTPPacket* copy = new CRTPPacket(*packet);
        EXPECT_NE(copy->GetData(), packet->GetData());
        int copySize = 0;
        const unsigned char* copyPayload = copy->GetPayload(&copySize);
        EXPECT_EQ(copySize, c.payloadSize);
        EXPECT_EQ(copyPayload - copy->GetData(), c.payloadOffset);
        // No AddRef was made on either packet, yet Release already returns 0.
        EXPECT_EQ(copy->Release(), 0);
        EXPECT_EQ(packet->Release(), 0);
    }
}

// A new object starts without a reference, so the first AddRef returns 1. The Release that returns
// 0 destroys the object, which is why it is created with new and reports through a flag outside
// itself.
TEST(RtpPacket, ReferenceCounts) {
    struct Counted : AddRefAble {
        explicit Counted(bool* gone) : gone(gone) {}
        ~Counted() override { *gone = true; }
        bool* gone;
    };
    bool gone = false;
    Counted* c = new Counted(&gone);
    EXPECT_EQ(c->AddRef(), 1);
    EXPECT_EQ(c->AddRef(), 2);
    EXPECT_EQ(c->Release(), 1);
    EXPECT_FALSE(gone);
    EXPECT_EQ(c->Release(), 0);
    EXPECT_TRUE(gone);
}

} // namespace
