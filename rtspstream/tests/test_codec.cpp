// Message codec: parsing and writing of RTSP, HTTP and SIP requests and replies.
#include "http/src/http.h"
#include "http/src/httpstring.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Deletes through the base pointer, so HTTPCommon needs a virtual destructor for a derived message
// to be destroyed whole.
struct Deleter {
    void operator()(HTTPCommon* m) const { delete m; }
};
using MessagePtr = std::unique_ptr<HTTPCommon, Deleter>;

// Hands CreateMessage the text with its explicit length, so a zero byte inside it reaches the
// parser instead of ending the input. The byte count goes through a local, so a caller that passes
// no consumed pointer still gives CreateMessage somewhere to write.
MessagePtr Create(const std::string& text, int* consumed = nullptr, bool requireBody = false, int* discard = nullptr) {
    int taken = 0;
    // A null result becomes an empty pointer, which the tests read as "no message".
    MessagePtr m(CreateMessage(text.data(), static_cast<int>(text.size()), &taken, requireBody, discard));
    if (consumed)
        *consumed = taken;
    return m;
}

// The cast is unchecked: it is valid only for a message parsed from a status line.
HTTPResponse* AsResponse(const MessagePtr& m) {
    return static_cast<HTTPResponse*>(m.get());
}

} // namespace

TEST(Codec, StatusLines) {
    struct Case {
        const char* line;
        int protocol;
        int status;
        // Just the first word of the reason is kept: "Not Found" is expected as "Not", while
        // "Session-Not-Found" has no blank and stays whole.
        const char* reason;
    } cases[] = {
        {"RTSP/1.0 401 Unauthorized", PROTOCOL_RTSP, 401, "Unauthorized"},
        {"RTSP/1.0 404 Not Found", PROTOCOL_RTSP, 404, "Not"},
        {"SIP/2.0 180 Ringing", PROTOCOL_SIP, 180, "Ringing"},
        {"HTTP/1.1 200 OK", PROTOCOL_HTTP, 200, "OK"},
        {"rtsp/1.0 454 Session-Not-Found", PROTOCOL_RTSP, 454, "Session-Not-Found"},
    };
    for (const Case& c : cases) {
        // The CSeq line and the empty line after it complete the header block; without the empty
        // line the parser would wait for more bytes.
        MessagePtr m = Create(std::string(c.line) + "\r\nCSeq: 3\r\n\r\n");
        ASSERT_TRUE(m) << c.line;
        EXPECT_FALSE(m->IsRequest());
        EXPECT_EQ(m->m_protocol, c.protocol) << c.line;
        EXPECT_EQ(AsResponse(m)->m_statusCode, c.status) << c.line;
        EXPECT_STREQ(AsResponse(m)->m_reason, c.reason) << c.line;
        EXPECT_STREQ(m->m_h.cseq, "3");
    }
}

TEST(Codec, RequestLines) {
    // The rows pin more than spelling. GET_PARAMETER must not be taken for GET, OPTIONS gets its
    // protocol from the rest of the line, and the word "register" in a URI gives METHOD_REGISTER
    // with PROTOCOL_SIP although the line starts with DESCRIBE. A parser that looked at the first
    // word alone would fail that row.
    struct Case {
        const char* line;
        int method;
        int protocol;
        const char* uri;
    } cases[] = {
        {"describe rtsp://h/a RTSP/1.0", METHOD_DESCRIBE, PROTOCOL_RTSP, "rtsp://h/a"},
        {"DESCRIBE rtsp://h/register RTSP/1.0", METHOD_REGISTER, PROTOCOL_SIP, "rtsp://h/register"},
        {"OPTIONS sip:bob@h SIP/2.0", METHOD_OPTIONS, PROTOCOL_SIP, "sip:bob@h"},
        {"OPTIONS rtsp://h/a RTSP/1.0", METHOD_OPTIONS, PROTOCOL_RTSP, "rtsp://h/a"},
        {"GET_PARAMETER rtsp://h/a RTSP/1.0", METHOD_GET_PARAMETER, PROTOCOL_RTSP, "rtsp://h/a"},
        {"GET /index.html HTTP/1.1", METHOD_GET, PROTOCOL_HTTP, "/index.html"},
        {"POST /x HTTP/1.1", METHOD_POST, PROTOCOL_HTTP, "/x"},
        {"INVITE sip:a@b SIP/2.0", METHOD_INVITE, PROTOCOL_SIP, "sip:a@b"},
        {"TEARDOWN rtsp://h/a RTSP/1.0", METHOD_TEARDOWN, PROTOCOL_RTSP, "rtsp://h/a"},
    };
    for (const Case& c : cases) {
        MessagePtr m = Create(std::string(c.line) + "\r\nCSeq: 1\r\n\r\n");
        ASSERT_TRUE(m) << c.line;
        EXPECT_EQ(m->m_method, c.method) << c.line;
        EXPECT_EQ(m->m_protocol, c.protocol) << c.line;
        EXPECT_STREQ(m->m_h.requestUri, c.uri) << c.line;
    }
    EXPECT_FALSE(Create("HELLO rtsp://h/a RTSP/1.0\r\n\r\n")) << "unknown words make no message";
}

TEST(Codec, HeaderRules) {
    const std::string text = "RTSP/1.0 200 OK\r\n"
                             "CSeq\r\n"                  // no colon: ignored
                             "Accept-Encoding: gzip\r\n" // lands in Accept, untrimmed
                             "Content-Type: application/sdp\r\n"
                             "Session:   4711;timeout=60  \r\n"
                             "WWW-Authenticate: Digest realm=\"r\",\r\n"
                             "  nonce=\"n\"\r\n" // folded continuation
                             "X-Unknown: whatever\r\n"
                             "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"
                             "\r\n";
    MessagePtr m = Create(text);
    ASSERT_TRUE(m);
    EXPECT_STREQ(m->m_h.cseq, "");
    EXPECT_STREQ(m->m_h.accept, " gzip");
    EXPECT_EQ(m->m_h.contentTypeCode, CONTENT_TYPE_SDP);
    // Unlike the Accept value above, this one loses the blanks on both sides. The timeout
    // parameter stays part of the stored text.
    EXPECT_STREQ(m->m_h.session, "4711;timeout=60");
    // The line break and the two blanks of indentation collapse into a single blank between the
    // joined parts.
    EXPECT_STREQ(m->m_h.wwwAuthenticate, "Digest realm=\"r\", nonce=\"n\"");
    EXPECT_STREQ(m->m_h.transport, "RTP/AVP/TCP;unicast;interleaved=0-1");
}

// Checks how the declared length, the bytes at hand and requireBody decide between a message,
// waiting for more input and refusing it. When there is no message, a discard of 0 means wait and
// a positive one says how many bytes to skip.
TEST(Codec, ContentLength) {
    const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 2\r\n";
    const std::string body(300, 'b');
    struct Case {
        const char* header;  // Content-Length line, or empty for none
        const char* payload; // "full" body of 300 bytes or "" for none
        // Counts body bytes alone; the header length is added in the comparison below.
        int expectConsumed;  // bytes taken, or -1 for no message
        // The value 1 stands for "the header block alone", 0 for "skip nothing", and a larger
        // value is a body length to skip on top of the header block.
        int expectDiscard;   // bytes to skip when refused
        bool requireBody;
    } cases[] = {
        {"", "", 0, 0, true},
        {"Content-Length: 300\r\n", "full", 300, 0, true},
        {"Content-Length: 500\r\n", "full", 300, 0, false}, // partial body without require
        {"Content-Length: 500\r\n", "full", -1, 0, true},   // partial body with require: wait
        {"Content-Length: 0\r\n", "", 0, 0, true},
        {"Content-Length:  12x\r\n", "", -1, 1, true}, // odd value: refuse the header block
        {"Content-Length: -5\r\n", "", -1, 1, true},
        {"Content-Length: 99999999999\r\n", "", -1, 1, true},
        {"Content-Length: 5000\r\n", "full", -1, 5000, true}, // larger than the body storage
    };
    for (const Case& c : cases) {
        const std::string header = head + c.header + "\r\n";
        const std::string text = header + (std::string(c.payload) == "full" ? body : "");
        int consumed = -7;
        // No case expects -7, so a refused message that leaves discard unwritten shows up as a
        // mismatch.
        int discard = -7;
        MessagePtr m = Create(text, &consumed, c.requireBody, &discard);
        SCOPED_TRACE(c.header);
        if (c.expectConsumed < 0) {
            EXPECT_FALSE(m);
            const int headerLength = static_cast<int>(header.size());
            // For "Content-Length: 5000" the header block is 26 + 22 + 2 = 50 bytes, so discard
            // must be 5050. That is more than the 350 bytes passed in, so a caller has to go on
            // skipping in later input.
            EXPECT_EQ(discard, c.expectDiscard == 1  ? headerLength
                               : c.expectDiscard > 0 ? headerLength + c.expectDiscard
                                                     : 0);
        } else {
            ASSERT_TRUE(m);
            // With a declared length of 300 this is 49 header bytes plus 300. A declared 500
            // without requireBody gives the same 349, because just the bytes present are taken.
            EXPECT_EQ(consumed, static_cast<int>(header.size()) + c.expectConsumed);
            EXPECT_EQ(m->m_bodyLength, c.expectConsumed);
        }
    }
}

TEST(Codec, IncompleteAndOverlongInput) {
    int discard = -1;
    // The text stops after one complete line and lacks the empty line that ends a header block.
    EXPECT_FALSE(Create("RTSP/1.0 200 OK\r\nCSeq: 1\r\n", nullptr, true, &discard));
    EXPECT_EQ(discard, 0) << "an unfinished header block waits for more bytes";

    std::string longBlock = "RTSP/1.0 200 OK\r\nX-Filler: " + std::string(3000, 'x') + "\r\n\r\n";
    EXPECT_FALSE(Create(longBlock, nullptr, true, &discard));
    EXPECT_GT(discard, 0) << "a header block beyond 2047 bytes is refused";

    // Long values are cut to their field, always terminated.
    const std::string longValue(500, 'v');
    // Both values are 500 characters long; 63 of them survive, which leaves room for the
    // terminator in 64 bytes.
    MessagePtr m = Create("RTSP/1.0 200 OK\r\nSession: " + longValue + "\r\nServer: " + longValue + "\r\n\r\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(std::string(m->m_h.session), longValue.substr(0, 63));
    EXPECT_EQ(std::string(m->m_h.server), longValue.substr(0, 63));

    // A NUL inside the header block is refused rather than misread.
    std::string withNul = "RTSP/1.0 200 OK\r\nCSeq: 1";
    // Appended as a character, because a zero byte within the literal would end the std::string
    // built from it.
    withNul += '\0';
    withNul += "\r\n\r\n";
    EXPECT_FALSE(Create(withNul, nullptr, true, &discard));
    // The text is a header block without a body, so refusing the block means skipping the whole
    // text.
    EXPECT_EQ(discard, static_cast<int>(withNul.size()));
}

TEST(Codec, WritesRequests) {
    // The expected text shows the writer's rules: Content-Length is written even for an empty
    // body, fields left empty produce no line, and the version after the URI comes without
    // m_protocol being set here.
    HTTPRequest describe;
    describe.m_method = METHOD_DESCRIBE;
    CopyCut(describe.m_h.requestUri, sizeof(describe.m_h.requestUri), "rtsp://127.0.0.1/s");
    CopyCut(describe.m_h.cseq, sizeof(describe.m_h.cseq), "2");
    CopyCut(describe.m_h.accept, sizeof(describe.m_h.accept), "application/sdp");
    CopyCut(describe.m_h.userAgent, sizeof(describe.m_h.userAgent), "H264 ONVIF Client 1.0");
    EXPECT_STREQ(describe.ToText(), "DESCRIBE rtsp://127.0.0.1/s RTSP/1.0\r\n"
                                    "Content-Length: 0\r\n"
                                    "CSeq: 2\r\n"
                                    "Accept: application/sdp\r\n"
                                    "User-Agent: H264 ONVIF Client 1.0\r\n"
                                    "\r\n");

    HTTPRequest setup;
    setup.m_method = METHOD_SETUP;
    CopyCut(setup.m_h.requestUri, sizeof(setup.m_h.requestUri), "rtsp://h/s/track1");
    CopyCut(setup.m_h.cseq, sizeof(setup.m_h.cseq), "3");
    CopyCut(setup.m_h.session, sizeof(setup.m_h.session), "77");
    CopyCut(setup.m_h.transport, sizeof(setup.m_h.transport), "RTP/AVP/TCP;unicast;interleaved=0-1");
    CopyCut(setup.m_h.authorization, sizeof(setup.m_h.authorization), "Basic dTpw");
    // The DESCRIBE request above leaves this field alone and has no Max-Forwards line; setting it
    // to 70 makes the line appear.
    setup.m_h.maxForwards = 70;
    EXPECT_STREQ(setup.ToText(), "SETUP rtsp://h/s/track1 RTSP/1.0\r\n"
                                 "Content-Length: 0\r\n"
                                 "Max-Forwards: 70\r\n"
                                 "CSeq: 3\r\n"
                                 "Session: 77\r\n"
                                 "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"
                                 "Authorization: Basic dTpw\r\n"
                                 "\r\n");

    HTTPRequest invite;
    invite.m_method = METHOD_INVITE;
    CopyCut(invite.m_h.requestUri, sizeof(invite.m_h.requestUri), "sip:a@b");
    // The first 25 characters are the 22 of the request line, its line break and the first letter
    // of the next header. They show that INVITE brings SIP/2.0 where the requests above got
    // RTSP/1.0.
    EXPECT_EQ(std::string(invite.ToText()).substr(0, 25), "INVITE sip:a@b SIP/2.0\r\nC");
}

TEST(Codec, WritesContentTypeAndBody) {
    // The blanks are part of what is pinned: none after the colon for text/xml, which also loses
    // its charset, and two for image/png.
    struct Case {
        const char* received;
        const char* written;
    } cases[] = {
        {"Content-Type: application/sdp", "Content-Type: application/sdp\r\n"},
        {"Content-Type: text/xml; charset=utf-8", "Content-Type:text/xml\r\n"},
        {"Content-Type: image/png", "Content-Type:  image/png\r\n"},
    };
    for (const Case& c : cases) {
        MessagePtr m = Create(std::string("RTSP/1.0 200 OK\r\n") + c.received + "\r\n\r\n");
        ASSERT_TRUE(m);
        EXPECT_NE(std::string(m->ToText()).find(c.written), std::string::npos) << c.received;
    }

    // Neither status nor body length is set, so the reply shows the default "200 OK" and a length
    // of 5 counted from the body text.
    HTTPResponse reply;
    reply.m_protocol = PROTOCOL_RTSP;
    CopyCut(reply.m_body, sizeof(reply.m_body), "v=0\r\n");
    EXPECT_STREQ(reply.ToText(), "RTSP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nv=0\r\n");

    // The written text never exceeds its storage.
    HTTPResponse big;
    big.m_protocol = PROTOCOL_RTSP;
    std::string body(HTTP_MAX_BODY, 'z');
    CopyCut(big.m_body, sizeof(big.m_body), body.c_str());
    const std::string filler(300, 't');
    // Each of these fields is given 64 bytes, so none of them may be made smaller without changing
    // this loop.
    for (char* field : {big.m_h.from, big.m_h.to, big.m_h.callId, big.m_h.contact, big.m_h.date, big.m_h.server,
                        big.m_h.host, big.m_h.cookie, big.m_h.setCookie, big.m_h.allow, big.m_h.range})
        CopyCut(field, 64, filler.c_str());
    CopyCut(big.m_h.authorization, sizeof(big.m_h.authorization), filler.c_str());
    CopyCut(big.m_h.transport, sizeof(big.m_h.transport), filler.c_str());
    // The text is cut at exactly HTTP_MAX_OUTPUT characters and still terminated, so its storage
    // needs one byte more than that.
    EXPECT_EQ(strlen(big.ToText()), static_cast<size_t>(HTTP_MAX_OUTPUT));
}

TEST(Codec, StringHelpers) {
    EXPECT_EQ(ParseDecimal("0"), 0);
    EXPECT_EQ(ParseDecimal("42"), 42);
    // Blanks around the number are accepted, but a letter after the digits or an empty text gives
    // -1.
    EXPECT_EQ(ParseDecimal(" 17 "), 17);
    EXPECT_EQ(ParseDecimal("4a"), -1);
    EXPECT_EQ(ParseDecimal(""), -1);
    // The last argument turns case-insensitive matching on; the result is the zero-based index,
    // here 8 for the length of "Content-".
    EXPECT_EQ(FindNoCase("Content-LENGTH: 3", "length", true), 8);
    EXPECT_EQ(FindNoCase("Content-LENGTH: 3", "length", false), -1);
    // The count starts at 1: the blanks are at indexes 1 and 3, and the second one is asked for.
    EXPECT_EQ(FindNthChar(2, "a b c", ' ', false), 3);
    EXPECT_EQ(FindChar("xYz", 'y', true), 1);
    std::string line;
    // The line ends at the given delimiter, here the blank, and not at the line break. Without the
    // delimiter in the text the call returns false.
    EXPECT_TRUE(GetLine("abc def\r\n", ' ', line));
    EXPECT_EQ(line, "abc");
    EXPECT_FALSE(GetLine("no end", '#', line));
    std::string trimmed = "\t\b value \f\r\n";
    Trim(trimmed);
    EXPECT_EQ(trimmed, "value");
    // There are three answers: 2 for a beginning that may still grow into a message start, 1 for a
    // recognised start and 0 for none. Leading line breaks are not skipped, so the last text gives
    // 0.
    EXPECT_EQ(LooksLikeMessageStart("RTS", 3), 2);
    EXPECT_EQ(LooksLikeMessageStart("RTSP/1.0", 8), 1);
    EXPECT_EQ(LooksLikeMessageStart("\r\nRTSP", 6), 0);
}
