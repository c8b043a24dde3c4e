// Framing and payload reading of the simulator protocol.
#include "DevsimFrameParser.h"
#include "DevsimConnection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

using namespace devsim;

TEST(DevsimFrameParser, SplitsMessagesFedByteByByte) {
    Writer w;
    w.str("admin").str("secret");
    std::vector<uint8_t> stream = encodeMessage(MsgLogin, w.data());
    std::vector<uint8_t> end = encodeMessage(MsgMediaEnd, {0, 0, 0, 0});
    stream.insert(stream.end(), end.begin(), end.end());
    DevsimFrameParser parser;
    std::vector<Message> got;
    // Single-byte feeds split both the heads and the payloads, so the parser has to keep partial
    // messages between calls. next is drained after each byte, since a byte may complete a
    // message.
    for (uint8_t b : stream) {
        parser.feed(&b, 1);
        Message m;
        while (parser.next(m) == DevsimFrameParser::Got)
            got.push_back(m);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, MsgLogin);
    Reader r(got[0].payload);
    EXPECT_EQ(r.str(), "admin");
    EXPECT_EQ(r.str(), "secret");
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(got[1].type, MsgMediaEnd);
    EXPECT_EQ(parser.buffered(), 0u);
}

TEST(DevsimFrameParser, RefusesHeadsThatAreNotOurs) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wrong magic", {'X', 'D', 1, 0, 0, 0, 0, 0}},
        {"type 0", {'V', 'D', 0, 0, 0, 0, 0, 0}},
        {"unknown type", {'V', 'D', MsgTypeLast + 1, 0, 0, 0, 0, 0}},
        {"payload over the limit", {'V', 'D', 1, 0, 0x01, 0x00, 0x40, 0x00}},
        {"huge length", {'V', 'D', 1, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        DevsimFrameParser parser;
        parser.feed(c.bytes.data(), c.bytes.size());
        Message m;
        EXPECT_EQ(parser.next(m), DevsimFrameParser::Bad) << c.what;
        // A well-formed message after a bad head does not revive the parser: with the length
        // unusable, the start of the next message is unknown.
        std::vector<uint8_t> good = encodeMessage(MsgMediaEnd, {0, 0, 0, 0});
        parser.feed(good.data(), good.size());
        EXPECT_EQ(parser.next(m), DevsimFrameParser::Bad) << c.what << ": stays bad";
    }
    DevsimFrameParser parser;
    // The length is little-endian: 00 00 40 00 is 0x400000, while the refused case above has
    // 0x400001. The limit itself is allowed, so the parser asks for the payload instead of turning
    // bad.
    uint8_t limit[] = {'V', 'D', 1, 0, 0x00, 0x00, 0x40, 0x00}; // exactly kMaxPayload: wait for it
    parser.feed(limit, sizeof limit);
    Message m;
    EXPECT_EQ(parser.next(m), DevsimFrameParser::NeedMore);
}

TEST(DevsimReader, TurnsBadInsteadOfReadingPastTheEnd) {
    Writer w;
    w.u32(1000).u8(1); // a byte string that claims 1000 bytes and holds one
    Reader r(w.data());
    EXPECT_TRUE(r.bytes().empty());
    EXPECT_FALSE(r.ok());
    // Once a read has failed, later reads give zero, so a caller can read a whole record and check
    // ok() at the end.
    EXPECT_EQ(r.u32(), 0u);

    Writer s;
    // Strings carry a 16-bit length, byte strings a 32-bit one. Here 5 is claimed and one
    // character follows.
    s.u16(5).u8('a');
    Reader t(s.data());
    EXPECT_EQ(t.str(), "");
    EXPECT_FALSE(t.ok());
}

TEST(DevsimConnection, BadFrameClosesTheConnection) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    DevsimConnection a(fds[0]), b(fds[1]);
    ASSERT_TRUE(a.send(MsgMediaEnd, {1, 0, 0, 0}));
    Message m;
    ASSERT_TRUE(b.read(m, 1000));
    EXPECT_EQ(m.type, MsgMediaEnd);
    // Written to the raw descriptor to get past the framing of send. The text does not start with
    // the magic, so the reader refuses it at the head.
    const char junk[] = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(::send(fds[0], junk, sizeof junk - 1, 0), static_cast<ssize_t>(sizeof junk - 1));
    EXPECT_FALSE(b.read(m, 1000));
    char c;
    EXPECT_EQ(::recv(fds[0], &c, 1, 0), 0) << "the peer sees the connection closed";
}
