/*
 * Builds the Authorization value of each RTSP request from the credentials and the server's last
 * challenge. OnUnauthorized has to record a 401 first; until then MakeAuthorization yields an
 * empty string. After it, MakeAuthorization picks Digest or Basic, and the Digest path reads realm
 * and nonce out of the stored challenge again on each call.
 */
#include "RtspAuth.h"

#include "Base64.h"
#include "Md5.h"
#include "http/src/httpstring.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
std::string Md5Of(const std::string& text) {
    char hex[33];
    return Md5Hex(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), hex);
}
} // namespace

CRtspAuth::CRtspAuth(const char* user, const char* password)
    : m_user(user ? user : ""), m_password(password ? password : "") {}

void CRtspAuth::OnUnauthorized(const char* authenticate) {
    m_required = true;
    m_authenticate = authenticate ? authenticate : "";
    if (!m_authenticate.empty() && m_authenticate.find("Digest") != std::string::npos)
        m_digest = true;
}

int CRtspAuth::MakeBasicAuth(char* out, int size) const {
    const std::string plain = m_user + ":" + m_password;
    // Base64 gives 4 characters for every 3 bytes begun, plus the NUL: 10 bytes need 4 * (12 / 3)
    // + 1 = 17.
    std::vector<char> encoded(4 * ((plain.size() + 2) / 3) + 1);
    Base64Encode(reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()), encoded.data());
    snprintf(out, static_cast<size_t>(size), "Basic %s", encoded.data());
    return 0;
}

bool CRtspAuth::QuotedParam(const std::string& text, const char* name, std::string& value) {
    const size_t at = text.find(name);
    if (at == std::string::npos)
        return false;
    // The name is passed with its equals sign, so "realm=" moves 6 characters on and the quote one
    // more.
    const size_t start = at + strlen(name) + 1; // skip the opening quote
    if (start > text.size())
        return false;
    const size_t end = text.find('"', start);
    if (end == std::string::npos)
        return false;
    value = text.substr(start, end - start);
    return true;
}

int CRtspAuth::MakeDigestAuth(const char* method, const char* uri, char* out, int size) {
    // QuotedParam writes its result only on success, so a challenge without a realm or nonce
    // leaves the earlier one in use.
    QuotedParam(m_authenticate, "realm=", m_realm);
    QuotedParam(m_authenticate, "nonce=", m_nonce);
    const std::string ha1 = Md5Of(m_user + ":" + m_realm + ":" + m_password);
    const std::string ha2 = Md5Of(std::string(method) + ":" + uri);
    const std::string response = Md5Of(ha1 + ":" + m_nonce + ":" + ha2);
    snprintf(out, static_cast<size_t>(size),
             "Digest username=\"%s\", realm=\"%s\", nonce=\"%s\", uri=\"%s\", response=\"%s\"", m_user.c_str(),
             m_realm.c_str(), m_nonce.c_str(), uri, response.c_str());
    return 0;
}

int CRtspAuth::MakeAuthorization(const char* method, const char* uri, char* out, int size) {
    if (size > 0)
        out[0] = '\0';
    if (!m_required)
        return 0;
    return m_digest ? MakeDigestAuth(method, uri, out, size) : MakeBasicAuth(out, size);
}
