#pragma once

#include <atomic>

// Codec for the messages of HTTP/1.1, RTSP/1.0 and SIP/2.0, which share one syntax:
// a message is a fixed-layout record with one text field per known header.

enum HttpProtocol { PROTOCOL_HTTP = 1, PROTOCOL_SIP = 2, PROTOCOL_RTSP = 3 };

enum HttpContentType {
    CONTENT_TYPE_NONE = -1,
    CONTENT_TYPE_TEXT_XML = 1,
    CONTENT_TYPE_SDP = 2,
    CONTENT_TYPE_HTTP = 3,
    CONTENT_TYPE_HTML = 4,
    CONTENT_TYPE_OCTET_STREAM = 5
};

enum HttpMethod {
    METHOD_RESPONSE = -1,
    METHOD_GET = 0,
    METHOD_PUT = 1,
    METHOD_POST = 2,
    METHOD_OPTIONS = 5,
    METHOD_UNKNOWN = 7,
    METHOD_DELETE = 9, // also CONNECT and TRACE
    METHOD_INVITE = 11,
    METHOD_ACK = 12,
    METHOD_BYE = 13,
    METHOD_INFO = 14,
    METHOD_REGISTER = 15,
    METHOD_DESCRIBE = 22,
    METHOD_ANNOUNCE = 23,
    METHOD_SETUP = 24,
    METHOD_PLAY = 25,
    METHOD_PAUSE = 26,
    METHOD_TEARDOWN = 27,
    METHOD_GET_PARAMETER = 28,
    METHOD_SET_PARAMETER = 29,
    METHOD_REDIRECT = 30,
    METHOD_RECORD = 31
};

enum {
    HTTP_MAX_HEADER_BLOCK = 2047, // start line to the empty line
    HTTP_MAX_BODY = 3072,
    HTTP_MAX_OUTPUT = 4095,
    HTTP_PARSE_INCOMPLETE = -1, // wait for more bytes
    HTTP_PARSE_REFUSED = -2     // the message can never be taken; skip it
};

// The known header fields; int fields hold -1 when absent (Content-Length: 0).
struct HTTPHeaders {
    char from[64];
    char to[64];
    char cseq[64];
    char callId[64];
    int maxForwards;
    char contact[64];
    int contentTypeCode;
    int contentLength;
    char requestUri[256];
    char via[128];
    char contentType[64];
    char accept[128];
    char userAgent[64];
    char host[64];
    char xClientAddress[64];
    char xTransactionId[64];
    char setCookie[64];
    char date[64];
    char server[64];
    char cookie[64];
    char acceptEncoding[64];
    char acceptLanguage[64];
    char allow[64];
    int bandwidth;
    int blocksize;
    char scale[64];
    char speed[64];
    char conference[64];
    char connection[64];
    char contentBase[128];
    char contentEncoding[64];
    char contentLanguage[64];
    char range[64];
    char rtpInfo[64];
    char session[64];
    char timestamp[64];
    char transport[128];
    char authorization[256];
    char wwwAuthenticate[128];
    char unsupported[64];
    char vary[64];
    char expires[64];
    char lastModified[64];
    char cacheControl[32];
    char xAcceptRetransmit[32];
    char xAcceptDynamicRate[4];
    char xDynamicRate[16];
};

class HTTPCommon {
public:
    HTTPCommon();
    virtual ~HTTPCommon() = default;
    HTTPCommon(const HTTPCommon&) = delete;
    HTTPCommon& operator=(const HTTPCommon&) = delete;

    int AddRef() { return ++m_refCount; }
    // Deletes the message when the count is below 2 and returns 0.
    int Release();

    // Bytes taken by the message (header block and body), HTTP_PARSE_INCOMPLETE, or
    // HTTP_PARSE_REFUSED with *discard set to the bytes the refused message occupies
    // (which may be more than are available yet; 0 when its end cannot be known).
    int Parse(const char* text, int available, int* discard = nullptr);
    virtual int ParseStartLine(const char* block) = 0;
    int ParseHeaders(const char* block);
    // Writes the message out and returns the text (NUL-terminated, at most 4095 bytes).
    const char* ToText();
    int TextLength() const { return m_outputLength; }

    bool IsRequest() const { return m_method != METHOD_RESPONSE; }
    bool BodyComplete() const { return m_bodyLength >= m_h.contentLength; }

    int m_method;
    HTTPHeaders m_h;
    char m_body[HTTP_MAX_BODY + 1]; // one byte more for the terminator
    int m_bodyLength;
    int m_protocol;

protected:
    virtual void WriteStartLine() = 0;
    void WriteHeaders();
    virtual int OnUnknownHeader(const char* /*line*/) { return 0; }
    virtual int OnHeadersWritten() { return 0; }
    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    void StoreHeader(const char* line);

    char m_output[HTTP_MAX_OUTPUT + 1];
    int m_outputLength;
    std::atomic<int> m_refCount;
    bool m_badContentLength;
};

class HTTPRequest : public HTTPCommon {
public:
    int ParseStartLine(const char* block) override;

protected:
    void WriteStartLine() override;
};

class HTTPResponse : public HTTPCommon {
public:
    HTTPResponse();
    int ParseStartLine(const char* block) override;

    int m_statusCode;
    char m_reason[64];

protected:
    void WriteStartLine() override;
};

// Creates a request or a response from received text, or null. With requireBody a message
// whose body has not fully arrived is not taken. *consumed gets the bytes taken; when the
// text holds a message that can never be taken, null is returned and *discard (when given)
// gets the bytes to skip (0 when its end is unknown).
HTTPCommon* CreateMessage(const char* text, int length, int* consumed, bool requireBody, int* discard = nullptr);

// The name of a request method code ("OPTIONS", "DESCRIBE", ...), or null.
const char* MethodName(int method);

// 1 when text begins with a request or response word, 2 when it is still too short to
// tell, 0 otherwise.
int LooksLikeMessageStart(const char* text, int length);
