/*
 * Tests the stream parser, which cuts received bytes into length-prefixed frames, and the
 * functions that build such frames. Bytes are copied behind those already held and announced with
 * handleDataBytes, which passes complete frames to onParse and moves an unfinished tail to the
 * front of the buffer. The last part of the builder test feeds a built frame back through the
 * parser, so both sides must agree on the layout.
 */
#include "vantor/VIZOParser.h"
#include "vantor/VizoFrame.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

using namespace vantor;

namespace {

using Bytes = std::vector<uint8_t>;

// Records every frame handed to onParse.
class RecordingParser : public VIZOParser {
public:
    explicit RecordingParser(uint32_t size) : VIZOParser(size) {}
    // The bytes are copied because the parser reuses its buffer once the callback returns.
    int onParse(const uint8_t* frame, uint32_t length) override {
        frames.emplace_back(frame, frame + length);
        return 0;
    }
    // Follows the order a reader must keep: write at the first free byte, then report the count.
    // The copy is skipped for empty input, where data() may be null.
    void feed(const Bytes& bytes) {
        ASSERT_LE(bytes.size(), freeBytes());
        if (!bytes.empty())
            memcpy(getDataBuffer() + usedBytes(), bytes.data(), bytes.size());
        handleDataBytes(int(bytes.size()));
    }
    std::vector<Bytes> frames;
};

// One frame of body bytes after the length word (sequence word plus TLVs).
Bytes frame(uint32_t bodyFill) {
    // The length word is big-endian and does not count itself, so frame(12) is 16 bytes long.
    Bytes f = {uint8_t(bodyFill >> 24), uint8_t(bodyFill >> 16), uint8_t(bodyFill >> 8), uint8_t(bodyFill)};
    for (uint32_t i = 0; i < bodyFill; ++i)
        f.push_back(uint8_t(i + 1));
    return f;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(VizoParserTest, FrameCuttingTable) {
    // The frames take 16, 10 and 24 bytes; ten bytes of the third contain its length word but not
    // its whole body.
    const Bytes f1 = frame(12), f2 = frame(6), f3 = frame(20);
    const Bytes half3(f3.begin(), f3.begin() + 10);
    struct Case {
        const char* name;
        Bytes input;
        size_t frames;
        uint32_t leftOver;
    } cases[] = {
        {"two frames and half a third", concat({f1, f2, half3}), 2, 10},
        {"zero filler before a frame", concat({Bytes(4, 0), f1}), 1, 0},
        {"a lone 8-byte frame waits", frame(4), 0, 8},
        {"exactly one frame", f3, 1, 0},
        {"nothing", Bytes(), 0, 0},
    };
    for (const Case& c : cases) {
        RecordingParser p(256);
        p.feed(c.input);
        EXPECT_EQ(p.frames.size(), c.frames) << c.name;
        EXPECT_EQ(p.usedBytes(), c.leftOver) << c.name;
        // Used and free bytes must add up to the capacity after each case, whatever was consumed.
        EXPECT_EQ(p.usedBytes() + p.freeBytes(), 256u) << c.name;
    }
}

TEST(VizoParserTest, TailMovesToTheFrontAndCompletesLater) {
    const Bytes f1 = frame(12), f3 = frame(20);
    RecordingParser p(256);
    p.feed(concat({f1, Bytes(f3.begin(), f3.begin() + 10)}));
    ASSERT_EQ(p.frames.size(), 1u);
    // The first 16 bytes are gone and the tail now starts the buffer, so the next feed continues
    // it at offset 10.
    EXPECT_EQ(memcmp(p.getDataBuffer(), f3.data(), 10), 0);
    p.feed(Bytes(f3.begin() + 10, f3.end()));
    ASSERT_EQ(p.frames.size(), 2u);
    EXPECT_EQ(p.frames[1], f3);
    EXPECT_EQ(p.usedBytes(), 0u);
}

TEST(VizoParserTest, BadCountsAndLengthsEmptyTheBuffer) {
    RecordingParser p(64);
    const Bytes whole = frame(20);
    const Bytes half(whole.begin(), whole.begin() + 10);
    p.feed(half);
    // Ten bytes are held, so 54 are free and 55 are reported; the parser must refuse the count
    // without reading that far.
    p.handleDataBytes(int(p.freeBytes()) + 1);
    EXPECT_EQ(p.usedBytes(), 0u) << "more than free";
    p.feed(half);
    p.handleDataBytes(-1);
    EXPECT_EQ(p.usedBytes(), 0u) << "negative";
    p.feed(half);
    p.handleDataBytes(0);
    EXPECT_EQ(p.usedBytes(), 10u) << "zero re-parses what is held";

    // Word 64 needs 68 bytes and 61 needs 65, one more than the buffer holds, so neither frame
    // could ever complete. Word 3 is too short even for the 4-byte sequence word.
    const uint32_t bad[] = {64, 61, 1000, 3};
    for (uint32_t word : bad) {
        RecordingParser q(64);
        // Nine bytes, because the table above shows that a lone 8-byte frame is merely held.
        Bytes f = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), 0, 0, 0, 0, 0};
        q.feed(f);
        EXPECT_EQ(q.usedBytes(), 0u) << word;
        EXPECT_TRUE(q.frames.empty()) << word;
    }
    // The largest frame that fits the buffer whole is accepted.
    RecordingParser r(64);
    r.feed(frame(60));
    EXPECT_EQ(r.frames.size(), 1u);
}

TEST(VizoFrameTest, GoldenHeadersTlvsAndFrames) {
    uint8_t head[8];
    // The length word is 84 (0x54): 80 bytes of TLVs plus the 4-byte sequence word.
    EXPECT_EQ(vizo_head(head, sizeof(head), 0, nullptr, 80), 8);
    EXPECT_EQ(Bytes(head, head + 4), (Bytes{0x00, 0x00, 0x00, 0x54}));
    EXPECT_EQ(vizo_head(head, 7, 0, nullptr, 80), -1);

    uint8_t tlv[8];
    EXPECT_EQ(packetTLV(tlv, sizeof(tlv), 0x01B5, "abcd", 4), 8);
    EXPECT_EQ(Bytes(tlv, tlv + 8), (Bytes{0xB5, 0x01, 0x04, 0x00, 'a', 'b', 'c', 'd'}));
    // Five value bytes need nine with the TLV header, one more than the buffer has.
    EXPECT_EQ(packetTLV(tlv, sizeof(tlv), 1, "abcde", 5), -1) << "does not fit";
    std::vector<uint8_t> big(0x10010);
    EXPECT_EQ(packetTLV(big.data(), uint32_t(big.size()), 1, big.data(), 0x10000), -1) << "16-bit length";

    sp<VBuffer> out;
    const uint8_t value[24] = {1, 2, 3};
    // 36 is 4 for the length word, 4 for the sequence word, 4 for the TLV header and 24 for the
    // value; the length word therefore says 32 (0x20).
    ASSERT_EQ(packetVIZO(out, 0x11223344, 0x0102, value, sizeof(value)), 36);
    const uint8_t* d = out->data();
    EXPECT_EQ(Bytes(d, d + 4), (Bytes{0x00, 0x00, 0x00, 0x20}));
    // The sequence word is compared through memcpy because it is stored in host byte order, unlike
    // the length word.
    uint32_t seq;
    memcpy(&seq, d + 4, 4);
    EXPECT_EQ(seq, 0x11223344u);
    EXPECT_EQ(Bytes(d + 8, d + 15), (Bytes{0x02, 0x01, 24, 0, 1, 2, 3}));
    EXPECT_EQ(packetVIZO(out, 0, 1, big.data(), 0x10000), -1);
    EXPECT_EQ(out->size(), 36u) << "a refused frame leaves the old buffer";

    // A built frame goes through the parser unchanged.
    RecordingParser p(128);
    // The four zero bytes behind the frame are filler and must not turn into a second frame.
    p.feed(concat({Bytes(d, d + 36), Bytes(4, 0)}));
    ASSERT_EQ(p.frames.size(), 1u);
    EXPECT_EQ(p.frames[0], Bytes(d, d + 36));
}

TEST(VizoFrameTest, HexdumpLayout) {
    testing::internal::CaptureStdout();
    // Seventeen characters and the terminator, so the second row holds two bytes. Both are
    // unprintable and show as dots, and padding keeps the text column aligned.
    const char text[18] = "0123456789abcdef\n";
    hexdump(text, 18);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "0x0000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef\n"
                   "0x0010  0a 00                                             ..\n");
}

} // namespace
