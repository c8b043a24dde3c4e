/*
 * Turns received text into request or response objects and writes such objects back as text.
 * CreateMessage picks the class by the first word and calls Parse, which finds the end of the
 * header block, has the subclass read the start line and, through ParseHeaders, the header lines,
 * and then copies the body. ToText goes the other way: start line, headers in rank order, empty
 * line, body. Both directions share the kFields table, which ties a header name to its place in
 * HTTPHeaders. Parsing relies on the fresh state set by the constructor, so each message gets a
 * new object.
 */
#include "http.h"

#include "RtspLog.h"
#include "httpstring.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Ties a header name to a member of HTTPHeaders, so StoreHeader and WriteHeaders can reach the
// member by offset without code for each field.
struct HeaderField {
    const char* name;
    size_t offset;
    int size;      // storage in bytes; 0 for an int field
    bool readable; // recognised in received header lines
    // Ranks in use are unique and run from 3 to 44. WriteHeaders has 44 as its fixed upper bound,
    // so a field with a higher rank is not written until that bound is raised.
    int writeRank; // position in the written header list
};

// The capacity comes from the struct itself, so resizing an array in HTTPHeaders needs no change
// in the table.
#define TEXT_FIELD(name, member, readable, rank)                                                                       \
    { name, offsetof(HTTPHeaders, member), static_cast<int>(sizeof(HTTPHeaders::member)), readable, rank }
#define INT_FIELD(name, member, readable, rank)                                                                        \
    { name, offsetof(HTTPHeaders, member), 0, readable, rank }

// The headers beyond Content-Length and Content-Type. Received lines are recognised by the
// first readable entry they start with, in this order (after the two "contains" rules for
// Accept and Content-Type); they are written in the order of their rank.
const HeaderField kFields[] = {
    TEXT_FIELD("Via", via, true, 11),
    TEXT_FIELD("From", from, true, 3),
    TEXT_FIELD("To", to, true, 4),
    TEXT_FIELD("Call-ID", callId, true, 5),
    TEXT_FIELD("CSeq", cseq, true, 13),
    INT_FIELD("Max-Forwards", maxForwards, true, 7),
    TEXT_FIELD("User-Agent", userAgent, true, 18),
    TEXT_FIELD("Host", host, true, 16),
    TEXT_FIELD("X-Client-Address", xClientAddress, true, 9),
    TEXT_FIELD("X-Transaction-ID", xTransactionId, true, 10),
    TEXT_FIELD("Set-Cookie", setCookie, true, 14),
    TEXT_FIELD("Cookie", cookie, true, 15),
    TEXT_FIELD("Date", date, true, 8),
    TEXT_FIELD("Server", server, true, 12),
    TEXT_FIELD("Accept-Encoding", acceptEncoding, true, 19),
    TEXT_FIELD("Accept-Language", acceptLanguage, true, 20),
    TEXT_FIELD("Allow", allow, true, 21),
    TEXT_FIELD("Conference", conference, true, 22),
    TEXT_FIELD("Connection", connection, true, 23),
    TEXT_FIELD("Cache-Control", cacheControl, true, 41),
    TEXT_FIELD("x-Accept-Retransmit", xAcceptRetransmit, true, 42),
    TEXT_FIELD("x-Accept-Dynamic-Rate", xAcceptDynamicRate, true, 43),
    TEXT_FIELD("x-Dynamic-Rate", xDynamicRate, true, 44),
    TEXT_FIELD("Content-Base", contentBase, true, 24),
    TEXT_FIELD("Content-Encoding", contentEncoding, true, 25),
    TEXT_FIELD("Content-Language", contentLanguage, true, 26),
    TEXT_FIELD("Range", range, true, 27),
    TEXT_FIELD("RTP-Info", rtpInfo, true, 28),
    TEXT_FIELD("Session", session, true, 29),
    TEXT_FIELD("Timestamp", timestamp, true, 30),
    TEXT_FIELD("Transport", transport, true, 31),
    TEXT_FIELD("WWW-Authenticate", wwwAuthenticate, true, 0), // never written
    TEXT_FIELD("Scale", scale, true, 33),
    TEXT_FIELD("Speed", speed, true, 34),
    TEXT_FIELD("Unsupported", unsupported, true, 35),
    TEXT_FIELD("Vary", vary, true, 37),
    TEXT_FIELD("Last-Modified", lastModified, true, 36),
    TEXT_FIELD("Expires", expires, true, 38),
    INT_FIELD("Bandwidth", bandwidth, true, 39),
    INT_FIELD("Blocksize", blocksize, true, 40),
    TEXT_FIELD("Contact", contact, false, 6),
    TEXT_FIELD("Accept", accept, false, 17),
    TEXT_FIELD("Authorization", authorization, false, 32),
};
// Content-Length and Content-Type take the first two places and are written by hand, so the
// table's ranks start at 1 + 2 = 3.
const int kContentLengthRank = 1;

// Indexed by HttpContentType, so the order must follow that enum. No content type has code 0,
// which is why the first entry is null.
const char* const kContentTypeTexts[] = {
    nullptr, "text/xml", "application/sdp", "application/http", "text/html", "application/octet-stream"};

// Several names may share one code. Apart from REGISTER, a rule matches as a prefix, so GET must
// stay behind GET_PARAMETER in the table or it would claim those requests.
struct MethodRule {
    const char* name;
    int method;
};

// Request-line tests in the order they decide; REGISTER is found anywhere in the line.
const MethodRule kMethodRules[] = {
    {"POST", METHOD_POST},
    {"PUT", METHOD_PUT},
    {"DELETE", METHOD_DELETE},
    {"CONNECT", METHOD_DELETE},
    {"TRACE", METHOD_DELETE},
    {"INVITE", METHOD_INVITE},
    {"ACK", METHOD_ACK},
    {"BYE", METHOD_BYE},
    {"INFO", METHOD_INFO},
    {"REGISTER", METHOD_REGISTER},
    {"OPTIONS", METHOD_OPTIONS},
    {"DESCRIBE", METHOD_DESCRIBE},
    {"ANNOUNCE", METHOD_ANNOUNCE},
    {"SETUP", METHOD_SETUP},
    {"PLAY", METHOD_PLAY},
    {"PAUSE", METHOD_PAUSE},
    {"TEARDOWN", METHOD_TEARDOWN},
    {"GET_PARAMETER", METHOD_GET_PARAMETER},
    {"SET_PARAMETER", METHOD_SET_PARAMETER},
    {"REDIRECT", METHOD_REDIRECT},
    {"RECORD", METHOD_RECORD},
    {"GET", METHOD_GET},
};

// Words that start a message CreateMessage accepts.
const char* const kRequestWords[] = {"POST",     "GET",           "PUT",           "INVITE",   "ACK",   "BYE",  "INFO",
                                     "REGISTER", "OPTIONS",       "DESCRIBE",      "ANNOUNCE", "SETUP", "PLAY", "PAUSE",
                                     "TEARDOWN", "GET_PARAMETER", "SET_PARAMETER", "REDIRECT", "RECORD"};
// Entries in both word lists must be upper case, because LooksLikeMessageStart converts only the
// received text before comparing.
const char* const kResponseWords[] = {"HTTP", "SIP", "RTSP"};

} // namespace

// Codes without a case, such as METHOD_DELETE and METHOD_UNKNOWN, give null, and
// HTTPRequest::WriteStartLine then writes no start line.
const char* MethodName(int method) {
    switch (method) {
    case METHOD_GET:
        return "GET";
    case METHOD_PUT:
        return "PUT";
    case METHOD_POST:
        return "POST";
    case METHOD_OPTIONS:
        return "OPTIONS";
    case METHOD_INVITE:
        return "INVITE";
    case METHOD_ACK:
        return "ACK";
    case METHOD_BYE:
        return "BYE";
    case METHOD_INFO:
        return "INFO";
    case METHOD_REGISTER:
        return "REGISTER";
    case METHOD_DESCRIBE:
        return "DESCRIBE";
    case METHOD_ANNOUNCE:
        return "ANNOUNCE";
    case METHOD_SETUP:
        return "SETUP";
    case METHOD_PLAY:
        return "PLAY";
    case METHOD_PAUSE:
        return "PAUSE";
    case METHOD_TEARDOWN:
        return "TEARDOWN";
    case METHOD_GET_PARAMETER:
        return "GET_PARAMETER";
    case METHOD_SET_PARAMETER:
        return "SET_PARAMETER";
    case METHOD_REDIRECT:
        return "REDIRECT";
    case METHOD_RECORD:
        return "RECORD";
    default:
        return nullptr;
    }
}

namespace {

const char* VersionFor(int method) {
    if (method == METHOD_PUT || method == METHOD_POST)
        return "HTTP/1.1";
    // The range test depends on the SIP methods keeping adjacent values in HttpMethod, from INVITE
    // (11) to REGISTER (15).
    if (method >= METHOD_INVITE && method <= METHOD_REGISTER)
        return "SIP/2.0";
    return "RTSP/1.0";
}

// Position of the first "\r\n\r\n" within the first length bytes, or -1.
int FindBlankLine(const char* text, int length) {
    for (int i = 0; i + 3 < length; ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n' && text[i + 2] == '\r' && text[i + 3] == '\n')
            return i;
    }
    return -1;
}

// Joins folded header lines (CR LF followed by a space or tab) into one line.
void Unfold(std::string& block) {
    std::string out;
    out.reserve(block.size());
    for (size_t i = 0; i < block.size(); ++i) {
        // For "A: b", CR LF, two spaces and "c", the result is "A: b c": one space replaces the
        // line break and all the blanks after it. A break right after a line end is an empty line,
        // not a fold, which the test on out.back() keeps apart.
        if (block[i] == '\r' && i + 2 < block.size() && block[i + 1] == '\n' &&
            (block[i + 2] == ' ' || block[i + 2] == '\t') && !out.empty() && out.back() != '\n') {
            out += ' ';
            i += 2;
            while (i + 1 < block.size() && (block[i + 1] == ' ' || block[i + 1] == '\t'))
                ++i;
            continue;
        }
        out += block[i];
    }
    block.swap(out);
}

} // namespace

// Zeroing m_h makes all text fields empty, which counts as absent when writing. The int fields
// need explicit values, since 0 in contentTypeCode would make WriteHeaders write a Content-Type
// line.
HTTPCommon::HTTPCommon()
    : m_method(METHOD_RESPONSE), m_h(), m_body(), m_bodyLength(0), m_protocol(PROTOCOL_HTTP), m_output(),
      m_outputLength(0), m_refCount(0), m_badContentLength(false) {
    m_h.maxForwards = -1;
    m_h.contentTypeCode = -1;
    m_h.contentLength = 0;
    m_h.bandwidth = -1;
    m_h.blocksize = -1;
}

// fetch_sub returns the count before the decrement. A new message starts at 0, so Release deletes
// it even if AddRef was never called; with two references the first Release returns 1.
int HTTPCommon::Release() {
    const int before = m_refCount.fetch_sub(1);
    if (before < 2) {
        delete this;
        return 0;
    }
    return before - 1;
}

int HTTPCommon::Parse(const char* text, int available, int* discard) {
    if (discard)
        *discard = 0;
    if (!text || available <= 0)
        return HTTP_PARSE_INCOMPLETE;
    // The limit includes the empty line itself, so a header block has at most 2047 bytes.
    const int searchLength = available < HTTP_MAX_HEADER_BLOCK ? available : HTTP_MAX_HEADER_BLOCK;
    const int blank = FindBlankLine(text, searchLength);
    if (blank < 0) {
        // With fewer bytes than the limit, the empty line may still arrive; at the limit, waiting
        // cannot help.
        if (available < HTTP_MAX_HEADER_BLOCK)
            return HTTP_PARSE_INCOMPLETE;
        return HTTP_PARSE_REFUSED; // a header block this long is never taken; its end is unknown
    }
    const int headerLength = blank + 4;
    std::string block(text, static_cast<size_t>(headerLength));
    // The helpers below work on C strings, so a NUL inside the block would hide the headers after
    // it. ParseStartLine also reads the headers, so m_badContentLength is meaningful only after it
    // has run and must be tested last.
    if (memchr(block.data(), '\0', block.size()) != nullptr || ParseStartLine(block.c_str()) != 0 ||
        m_badContentLength) {
        if (discard)
            *discard = headerLength;
        return HTTP_PARSE_REFUSED;
    }
    if (m_h.contentLength <= 0)
        return headerLength;
    if (m_h.contentLength > HTTP_MAX_BODY) {
        // The end is known here, so the body can be skipped too. A 100-byte header block with
        // Content-Length 5000 gives 5100, even if only part of that has arrived.
        if (discard)
            *discard = headerLength + m_h.contentLength;
        return HTTP_PARSE_REFUSED;
    }
    // A partial body is taken as it is. With a 100-byte header block, 130 bytes available and
    // Content-Length 50, 30 body bytes are copied and 130 is returned; BodyComplete then reports
    // false.
    int bodyLength = available - headerLength;
    if (bodyLength > m_h.contentLength)
        bodyLength = m_h.contentLength;
    memcpy(m_body, text + headerLength, static_cast<size_t>(bodyLength));
    // The terminator fits even after a body of HTTP_MAX_BODY bytes, because m_body is one byte
    // larger.
    m_body[bodyLength] = '\0';
    m_bodyLength = bodyLength;
    return headerLength + bodyLength;
}

// Expects the whole block including the start line, which is passed over by beginning after the
// first CR LF. The loop ends at the CR LF that closes the last header, so no empty line is stored.
int HTTPCommon::ParseHeaders(const char* text) {
    const int blank = text ? FindBlankLine(text, static_cast<int>(strlen(text))) : -1;
    if (blank < 0) {
        RtspLog::Write(nullptr, "file: %s, line: %d\n", __FILE__, __LINE__);
        return -1;
    }
    std::string block(text, static_cast<size_t>(blank + 2)); // keep the CR LF of the last header line
    // Folds are joined before splitting; otherwise a continuation would be taken for a header of
    // its own.
    Unfold(block);
    size_t pos = block.find("\r\n");
    while (pos != std::string::npos && pos + 2 < block.size()) {
        const size_t start = pos + 2;
        pos = block.find("\r\n", start);
        if (pos == std::string::npos)
            break;
        StoreHeader(block.substr(start, pos - start).c_str());
    }
    return 0;
}

// Stores one unfolded line in its field. The order of the tests matters, as a line is used by the
// first rule that accepts it. A known header without a value is dropped and leaves its field
// unchanged.
void HTTPCommon::StoreHeader(const char* rawLine) {
    std::string line(rawLine);
    Trim(line);
    std::string value;
    const char* l = line.c_str();
    if (FindNoCase(l, "Accept", true) >= 0) {
        if (GetValue(l, value))
            CopyCut(m_h.accept, sizeof(m_h.accept), value.c_str());
        return;
    }
    if (FindNoCase(l, "Content-Type", true) >= 0) {
        if (!GetValue(l, value))
            return;
        // An unlisted type keeps the code at -1, and WriteHeaders then uses the stored text. A
        // value such as "text/html; charset=utf-8" gets code 4 and is written back as plain
        // "text/html".
        m_h.contentTypeCode = CONTENT_TYPE_NONE;
        for (int code = CONTENT_TYPE_TEXT_XML; code <= CONTENT_TYPE_OCTET_STREAM; ++code) {
            if (FindNoCase(value.c_str(), kContentTypeTexts[code], true) >= 0) {
                m_h.contentTypeCode = code;
                break;
            }
        }
        CopyCut(m_h.contentType, sizeof(m_h.contentType), value.c_str());
        return;
    }
    if (StartsWithNoCase(l, "Content-Length")) {
        if (GetValue(l, value)) {
            m_h.contentLength = ParseDecimal(value.c_str());
            // StoreHeader cannot report an error, so the flag carries it to Parse, which refuses
            // the message once the headers are read.
            m_badContentLength = m_h.contentLength < 0;
        }
        return;
    }
    for (const HeaderField& field : kFields) {
        if (!field.readable || !StartsWithNoCase(l, field.name))
            continue;
        if (!GetValue(l, value))
            return;
        Trim(value);
        // The offset counts bytes, so the struct's address is converted to char* before adding it.
        // The size then tells whether an int or a text array lies there.
        char* target = reinterpret_cast<char*>(&m_h) + field.offset;
        if (field.size == 0) {
            *reinterpret_cast<int*>(target) = ParseDecimal(value.c_str());
        } else {
            CopyCut(target, field.size, value.c_str());
        }
        return;
    }
    // Lines for entries marked unreadable in the table, such as Contact, also end up here. The
    // base class ignores them; a subclass can override the hook.
    OnUnknownHeader(l);
}

void HTTPCommon::Append(const char* format, ...) {
    // The room includes the byte for the terminator, so at 1 only that byte is left and nothing
    // more can be added.
    const int room = HTTP_MAX_OUTPUT + 1 - m_outputLength;
    if (room <= 1)
        return;
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(m_output + m_outputLength, static_cast<size_t>(room), format, args);
    va_end(args);
    // vsnprintf returns the length the full text would need, not what it wrote. With 4090 bytes
    // used the room is 6; a 10-byte text is cut to 5 and the length must grow by 5, to 4095, not
    // by 10.
    if (n > 0)
        m_outputLength += n < room ? n : room - 1;
}

// The returned pointer refers to the message's own buffer, so the text lasts only until the next
// ToText call or the deletion of the message.
const char* HTTPCommon::ToText() {
    m_output[0] = '\0';
    m_outputLength = 0;
    // Zero means the length was not set, so it is taken from the body, which must be
    // NUL-terminated. The result stays in m_h: after changing the body, set contentLength to 0
    // again or the old number is written.
    if (m_h.contentLength == 0)
        m_h.contentLength = static_cast<int>(strlen(m_body));
    WriteStartLine();
    WriteHeaders();
    Append("\r\n");
    if (m_body[0])
        Append("%s", m_body);
    return m_output;
}

void HTTPCommon::WriteHeaders() {
    Append("%s: %d\r\n", "Content-Length", m_h.contentLength);
    const int code = m_h.contentTypeCode;
    // The listed codes write the fixed text from the table, with a space after the colon only for
    // SDP. Code -1 writes the stored text only if there is one.
    if (code >= 1 && code <= 5)
        Append(code == CONTENT_TYPE_SDP ? "%s: %s\r\n" : "%s:%s\r\n", "Content-Type", kContentTypeTexts[code]);
    else if (code == 0 || code > 5)
        Append("%s:%s\r\n", "Content-Type", m_h.contentType);
    else if (m_h.contentType[0])
        Append("%s: %s\r\n", "Content-Type", m_h.contentType);
    // Searches the table once per rank, which lets kFields keep the order needed for matching
    // while the output follows the ranks.
    for (int rank = kContentLengthRank + 2; rank <= 44; ++rank) {
        const HeaderField* found = nullptr;
        for (const HeaderField& candidate : kFields)
            if (candidate.writeRank == rank)
                found = &candidate;
        if (!found)
            continue;
        const HeaderField& field = *found;
        const char* source = reinterpret_cast<const char*>(&m_h) + field.offset;
        if (field.size == 0) {
            const int number = *reinterpret_cast<const int*>(source);
            // Zero is left out just like the -1 that marks an absent field, so a Max-Forwards of 0
            // is not written.
            if (number > 0)
                Append("%s: %d\r\n", field.name, number);
        } else if (source[0]) {
            Append("%s: %s\r\n", field.name, source);
        }
    }
    // Runs before ToText adds the empty line, so a subclass can still append headers of its own
    // here.
    OnHeadersWritten();
}

// Returns 0 on success, -1 when the line or its URI cannot be read or the headers fail, and -101
// for an unknown method. Parse treats any nonzero result as a refusal.
int HTTPRequest::ParseStartLine(const char* text) {
    std::string line;
    if (!GetLine(text, '\r', line))
        return -1;
    const char* l = line.c_str();
    m_method = METHOD_UNKNOWN;
    for (const MethodRule& rule : kMethodRules) {
        const bool match =
            rule.method == METHOD_REGISTER ? FindNoCase(l, rule.name, true) >= 0 : StartsWithNoCase(l, rule.name);
        if (match) {
            m_method = rule.method;
            break;
        }
    }
    if (m_method == METHOD_UNKNOWN)
        return -101;
    // These ranges rely on the numbering in HttpMethod. OPTIONS lies outside both and belongs to
    // two protocols, so the line itself is searched for SIP. Methods such as GET and POST keep the
    // constructor's PROTOCOL_HTTP.
    if (m_method >= METHOD_INVITE && m_method <= METHOD_REGISTER)
        m_protocol = PROTOCOL_SIP;
    else if (m_method >= METHOD_DESCRIBE && m_method <= METHOD_RECORD)
        m_protocol = PROTOCOL_RTSP;
    else if (m_method == METHOD_OPTIONS)
        m_protocol = FindNoCase(l, "SIP", true) >= 0 ? PROTOCOL_SIP : PROTOCOL_RTSP;
    std::string uri;
    if (!GetField((line + "\r\n").c_str(), ' ', 1, uri))
        return -1;
    CopyCut(m_h.requestUri, sizeof(m_h.requestUri), uri.c_str());
    return ParseHeaders(text);
}

void HTTPRequest::WriteStartLine() {
    const char* name = MethodName(m_method);
    if (name)
        Append("%s %s %s\r\n", name, m_h.requestUri, VersionFor(m_method));
}

// These defaults also remain when a received status line lacks the field: "RTSP/1.0 404" sets the
// code but leaves the reason "OK".
HTTPResponse::HTTPResponse() : m_statusCode(200), m_reason("OK") {}

int HTTPResponse::ParseStartLine(const char* text) {
    std::string line;
    if (!GetLine(text, '\r', line))
        return -1;
    const char* l = line.c_str();
    if (StartsWithNoCase(l, "HTTP"))
        m_protocol = PROTOCOL_HTTP;
    else if (StartsWithNoCase(l, "SIP"))
        m_protocol = PROTOCOL_SIP;
    else if (StartsWithNoCase(l, "RTSP"))
        m_protocol = PROTOCOL_RTSP;
    const std::string first = line + "\r\n";
    std::string field;
    if (FindChar(first.c_str(), ' ', false) >= 0 && GetField(first.c_str(), ' ', 1, field)) {
        int status = 0;
        // Nine digits at most keep the value within an int. Reading stops at the first other
        // character, so "404x" gives 404 and "abc" gives 0.
        for (size_t i = 0; i < field.size() && i < 9 && field[i] >= '0' && field[i] <= '9'; ++i)
            status = status * 10 + (field[i] - '0');
        m_statusCode = status;
    }
    if (FindNthChar(2, first.c_str(), ' ', false) >= 0 && GetField(first.c_str(), ' ', 2, field))
        CopyCut(m_reason, sizeof(m_reason), field.c_str());
    return ParseHeaders(text);
}

void HTTPResponse::WriteStartLine() {
    // Indexed by HttpProtocol, whose values start at 1. Unlike a request, which derives its
    // version from the method, a response uses m_protocol, so set that before writing a reply.
    static const char* const kVersions[] = {nullptr, "HTTP/1.1", "SIP/2.0", "RTSP/1.0"};
    if (m_protocol >= PROTOCOL_HTTP && m_protocol <= PROTOCOL_RTSP)
        Append("%s %d %s\r\n", kVersions[m_protocol], m_statusCode, m_reason);
}

// Compares as many bytes as both the text and the word have. "GE" gives 2 because GET may still
// follow; "XY" gives 0. An empty text matches all words partially and gives 2.
int LooksLikeMessageStart(const char* text, int length) {
    int result = 0;
    auto check = [&](const char* word) {
        const int wordLength = static_cast<int>(strlen(word));
        const int n = length < wordLength ? length : wordLength;
        for (int i = 0; i < n; ++i) {
            if (toupper(static_cast<unsigned char>(text[i])) != word[i])
                return;
        }
        // A full match is never downgraded: "GET_P" matches GET completely, and the partial match
        // with GET_PARAMETER leaves the result at 1.
        result = n == wordLength ? 1 : (result == 1 ? 1 : 2);
    };
    for (const char* word : kRequestWords)
        check(word);
    for (const char* word : kResponseWords)
        check(word);
    return result;
}

// The caller owns the returned message, whose reference count is still 0, and must delete or
// Release it.
HTTPCommon* CreateMessage(const char* text, int length, int* consumed, bool requireBody, int* discard) {
    if (consumed)
        *consumed = 0;
    if (discard)
        *discard = 0;
    if (!text || length <= 0)
        return nullptr;
    HTTPCommon* message = nullptr;
    for (const char* word : kRequestWords) {
        // The length is tested first so that the comparison covers only received bytes. DELETE,
        // CONNECT and TRACE are not in the list, so they give null although HTTPRequest knows
        // them.
        if (length >= static_cast<int>(strlen(word)) && StartsWithNoCase(text, word)) {
            message = new HTTPRequest;
            break;
        }
    }
    if (!message) {
        for (const char* word : kResponseWords) {
            if (length >= static_cast<int>(strlen(word)) && StartsWithNoCase(text, word)) {
                message = new HTTPResponse;
                break;
            }
        }
    }
    if (!message)
        return nullptr;
    int skip = 0;
    const int taken = message->Parse(text, length, &skip);
    // When the end of a refused message is unknown, 1 is reported instead of 0, so the caller can
    // tell a refusal from waiting and still moves forward.
    if (taken == HTTP_PARSE_REFUSED && discard)
        *discard = skip > 0 ? skip : 1;
    // For an incomplete message both *consumed and *discard stay 0, so the caller can keep its
    // bytes and try again from the same start when more arrive.
    if (taken < 0 || (requireBody && !message->BodyComplete())) {
        delete message;
        return nullptr;
    }
    if (consumed)
        *consumed = taken;
    return message;
}
