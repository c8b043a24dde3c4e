/*
 * Pulls the values a session needs out of a DESCRIBE reply by substring search rather than by
 * parsing it line by line. Parse handles the picture format first, then the video section, the
 * audio section and the H.264 parameter sets. Between does the cutting, and a marker it cannot
 * find leaves the matching member or parameter as it was. VideoIsH264 judges the codec name that
 * Parse stored, so it is meaningful after Parse.
 */
#include "SessionDescription.h"

#include "Base64.h"
#include "http/src/httpstring.h"

#include <string>
#include <strings.h>

namespace {

// Decimal value of the leading digits of text (0 when there are none), bounded.
int Number(const std::string& text) {
    // Stopping after nine digits keeps the result at 999999999 or less, which fits a 32-bit int.
    int value = 0;
    for (size_t i = 0; i < text.size() && i < 9 && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Text between the first `open` at or after `from` and the next `close` after it.
bool Between(const std::string& text, size_t from, const char* open, const char* close, std::string& out,
             size_t* end = nullptr) {
    if (from == std::string::npos)
        return false;
    const size_t a = text.find(open, from);
    if (a == std::string::npos)
        return false;
    const size_t start = a + std::string(open).size();
    const size_t b = text.find(close, start);
    if (b == std::string::npos)
        return false;
    out = text.substr(start, b - start);
    if (end)
        *end = b;
    return true;
}

int DecodeSet(const std::string& text, unsigned char* out) {
    const int n = Base64Decode(text.c_str(), out, CSessionDescription::kMaxParameterSet);
    return n < 0 ? -1 : n;
}

} // namespace

bool CSessionDescription::VideoIsH264() const {
    // A description that names no encoding leaves the codec empty, and that counts as H.264.
    return m_videoCodec[0] == '\0' || strcasecmp(m_videoCodec, "H264") == 0;
}

void CSessionDescription::Parse(const char* rawBody, RtspRealPlayParam& param) {
    const std::string body = rawBody ? rawBody : "";
    std::string value;
    if (param.width == 0 || param.height == 0 || param.frameRate == 0) {
        if (Between(body, 0, "framerate:", ".", value))
            param.frameRate = Number(value);
        // For "Reso=1920:1080;" the first cut gives 1920 and leaves colon on the ':', from which
        // the second cut gives 1080.
        size_t colon = 0;
        if (Between(body, 0, "Reso=", ":", value, &colon)) {
            param.width = Number(value);
            if (Between(body, colon, ":", ";", value))
                param.height = Number(value);
        }
    }
    const size_t video = body.find("m=video");
    if (Between(body, video, "a=control:", "\r\n", value))
        CopyCut(m_videoControl, sizeof(m_videoControl), value.c_str());
    // "a=rtpmap:<payload type> <encoding>/<clock rate>" within the video section.
    const size_t videoEnd = video == std::string::npos ? video : body.find("\nm=", video);
    // Between searches to the end of the body, so the position test rejects an rtpmap of a later
    // section. When no section follows, videoEnd is npos and a found position passes.
    if (Between(body, video, "a=rtpmap:", "\r\n", value) && body.find("a=rtpmap:", video) < videoEnd) {
        const size_t name = value.find(' ');
        // "96 H264/90000" has its space at 2 and its slash at 7, so four characters from 3 are
        // taken: "H264".
        if (name != std::string::npos)
            CopyCut(m_videoCodec, sizeof(m_videoCodec), value.substr(name + 1, value.find('/') - name - 1).c_str());
    }
    const size_t audio = body.find("m=audio");
    if (param.audio == 1 && audio != std::string::npos && Between(body, audio, "a=control:", "\r\n", value)) {
        CopyCut(m_audioControl, sizeof(m_audioControl), value.c_str());
        m_audioState = 1;
    }
    if (m_audioState == 1) {
        if (Between(body, audio, "a=rtpmap:", "\r\n", value)) {
            m_payloadType = Number(value);
            // 0 and 8 are the static RTP payload types of G.711 mu-law and A-law; another number
            // turns audio off again.
            if (m_payloadType != 0 && m_payloadType != 8)
                m_audioState = 0;
        }
    }
    size_t comma = 0;
    if (Between(body, 0, "sprop-parameter-sets=", ",", value, &comma)) {
        m_spsLength = DecodeSet(value, m_sps);
        if (Between(body, comma, ",", "\r\n", value))
            m_ppsLength = DecodeSet(value, m_pps);
    }
}
