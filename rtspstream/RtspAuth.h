#pragma once

#include <string>

// Authorization header values for an RTSP session: Basic, or Digest without quality of
// protection (MD5). Keeps the last realm and nonce the server gave.
class CRtspAuth {
public:
    CRtspAuth(const char* user, const char* password);

    // Notes a 401 reply: stores its WWW-Authenticate value and switches to Digest when the
    // value asks for it. Both flags stay set once set.
    void OnUnauthorized(const char* authenticate);
    bool Required() const { return m_required; }
    bool UseDigest() const { return m_digest; }

    // "Basic " and base64 of user, ':' and password, cut to size; returns 0.
    int MakeBasicAuth(char* out, int size) const;
    // The Digest value for one request: method name and the request's own Request-URI.
    int MakeDigestAuth(const char* method, const char* uri, char* out, int size);
    // The value a request carries: empty before any 401, then Digest or Basic.
    int MakeAuthorization(const char* method, const char* uri, char* out, int size);

    const std::string& Realm() const { return m_realm; }
    const std::string& Nonce() const { return m_nonce; }

private:
    static bool QuotedParam(const std::string& text, const char* name, std::string& value);

    std::string m_user;
    std::string m_password;
    std::string m_authenticate;
    std::string m_realm;
    std::string m_nonce;
    bool m_required = false;
    bool m_digest = false;
};
