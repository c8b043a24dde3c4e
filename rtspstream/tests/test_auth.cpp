// Authorisation values, their base64 and MD5 helpers, and the session description reader.
#include "Base64.h"
#include "Md5.h"
#include "RtspAuth.h"
#include "SessionDescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
std::string Md5Of(const std::string& text) {
    // An MD5 digest is 16 bytes, so its hex form takes 32 characters plus the terminator.
    char out[33];
    return Md5Hex(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), out);
}
std::string Encode(const std::string& text) {
    // Base64Encode is given no output size, so the input must be short: every 3 bytes begun take 4
    // characters, and 189 bytes (252 characters and a terminator) are the most that fit.
    char out[256];
    Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), out);
    return out;
}
} // namespace

// The lengths matter as well as the letters: the 62-character text leaves no room for the padding
// and length in its first 64-byte block, and the 80-character one is itself longer than a block.
TEST(Auth, Md5Rfc1321Suite) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(Md5Of(v.first), v.second) << '"' << v.first << '"';
}

// One, two and three input bytes cover both forms of padding and the case without any; the decoder
// is then tried on its return value, its stopping point and its output limit.
TEST(Auth, Base64) {
    EXPECT_EQ(Encode(""), "");
    EXPECT_EQ(Encode("f"), "Zg==");
    EXPECT_EQ(Encode("fo"), "Zm8=");
    EXPECT_EQ(Encode("foo"), "Zm9v");
    EXPECT_EQ(Encode("foobar"), "Zm9vYmFy");

    unsigned char out[64];
    EXPECT_EQ(Base64Decode("Zm9vYmFy", out, sizeof(out)), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "foobar");
    // 30 alphabet characters and "==": 22 bytes.
    EXPECT_EQ(Base64Decode("QUJDREVGR0hJSktMTU5PUFFSU1RVVl==", out, sizeof(out)), 22);
    // Decoding stops at the first character outside the alphabet.
    EXPECT_EQ(Base64Decode("aMuMsg==;profile-level-id=42", out, sizeof(out)), 4);
    // Three bytes, not six: the valid group after the semicolon must not be picked up again.
    EXPECT_EQ(Base64Decode("Zm9v;Zm9v", out, sizeof(out)), 3);
    // Output that would not fit is refused before anything is written.
    memset(out, 0xAA, sizeof(out));
    // The text decodes to six bytes, one more than the limit given here, although the real array
    // is larger; the 0xAA filler would reveal a write to the first byte.
    EXPECT_EQ(Base64Decode("Zm9vYmFy", out, 5), -1);
    EXPECT_EQ(out[0], 0xAA);
}

// The Basic value is the base64 form of user, colon and password. An empty password must still
// leave the colon in place, hence "admin:" in the second half.
TEST(Auth, BasicValues) {
    char value[256];
    CRtspAuth withPassword("Aladdin", "open sesame");
    withPassword.MakeBasicAuth(value, sizeof(value));
    EXPECT_STREQ(value, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    CRtspAuth emptyPassword("admin", "");
    emptyPassword.MakeBasicAuth(value, sizeof(value));
    EXPECT_EQ(std::string(value), "Basic " + Encode("admin:"));
}

TEST(Auth, DigestAgainstIndependentVectors) {
    // The RFC 2617 example credentials, computed without quality of protection; the
    // expected responses were computed independently (Python hashlib).
    CRtspAuth auth("Mufasa", "Circle Of Life");
    // The challenge offers qop, yet the expected response is the older form without it: the MD5 of
    // the credentials hash, the nonce and the hash of method and URI, joined by colons. A client
    // that took up the qop offer would produce a different value and further fields.
    auth.OnUnauthorized("Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    ASSERT_TRUE(auth.UseDigest());
    // This is the credentials hash, made from user, realm and password. Checking it separately
    // helps to tell an MD5 error from one in how the response is put together.
    EXPECT_EQ(Md5Of("Mufasa:testrealm@host.com:Circle Of Life"), "939e7578ed9e3c518a452acee763bce9");

    char value[256];
    auth.MakeDigestAuth("GET", "/dir/index.html", value, sizeof(value));
    EXPECT_EQ(auth.Realm(), "testrealm@host.com");
    EXPECT_EQ(auth.Nonce(), "dcd98b7102dd2f0e8b11d0f600bfb0c093");
    EXPECT_STREQ(value, "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
                        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
                        "response=\"670fd8c2df070c60b045671b8b24ff02\"");
    // Each request is answered for its own Request-URI.
    auth.MakeAuthorization("SETUP", "rtsp://10.0.0.1/s/track1", value, sizeof(value));
    EXPECT_NE(
        std::string(value).find("uri=\"rtsp://10.0.0.1/s/track1\", response=\"8d28c205b14b37fce0cfd52eb98c74dc\""),
        std::string::npos)
        << value;
}

// The steps share one object and depend on their order: no challenge, then Basic, then Digest,
// then a Digest challenge whose parameters are not picked up.
TEST(Auth, ChallengeHandling) {
    CRtspAuth auth("u", "p");
    // Starting from "x" proves that the call itself empties the buffer when there is nothing to
    // send.
    char value[256] = "x";
    auth.MakeAuthorization("OPTIONS", "rtsp://h/s", value, sizeof(value));
    EXPECT_STREQ(value, "") << "no Authorization before the first 401";

    auth.OnUnauthorized("Basic realm=\"cam\"");
    EXPECT_TRUE(auth.Required());
    EXPECT_FALSE(auth.UseDigest());
    auth.MakeAuthorization("OPTIONS", "rtsp://h/s", value, sizeof(value));
    // "dTpw" is the base64 form of "u:p".
    EXPECT_STREQ(value, "Basic dTpw");

    auth.OnUnauthorized("Digest realm=\"first\", nonce=\"n1\"");
    auth.MakeAuthorization("OPTIONS", "rtsp://h/s", value, sizeof(value));
    // A challenge that writes the parameter names in capitals keeps the last values.
    auth.OnUnauthorized("Digest Realm=\"second\", Nonce=\"n2\"");
    auth.MakeAuthorization("OPTIONS", "rtsp://h/s", value, sizeof(value));
    EXPECT_EQ(auth.Realm(), "first");
    EXPECT_EQ(auth.Nonce(), "n1");
    // The same object answered with Basic earlier, so this also shows that a later Digest
    // challenge replaces it.
    EXPECT_TRUE(auth.UseDigest()) << "Digest, once asked for, stays";

    // A value longer than the field is cut and terminated.
    CRtspAuth longUser(std::string(200, 'u').c_str(), "p");
    longUser.OnUnauthorized("Digest realm=\"r\", nonce=\"n\"");
    char small[64];
    // The user name alone has 200 characters, so the value cannot fit into 64 bytes; 63 characters
    // and the terminator are expected.
    longUser.MakeAuthorization("PLAY", "rtsp://h/s", small, sizeof(small));
    EXPECT_EQ(strlen(small), sizeof(small) - 1);
}

TEST(SessionDescription, ReadsControlsFormatAndParameterSets) {
    const char* sdp = "v=0\r\n"
                      "a=framerate:30.0\r\n"
                      "a=x-dimensions:Reso=1280:720;\r\n"
                      "m=video 0 RTP/AVP 96\r\n"
                      "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LAHtkDxWhAAAADAEAAAAwDxYuS,aMuMsg==\r\n"
                      "a=control:rtsp://192.0.2.10/stream1/track1\r\n"
                      "m=audio 0 RTP/AVP 0\r\n"
                      "a=rtpmap:0 PCMU/8000\r\n"
                      "a=control:track2\r\n";
    // The first four numbers are what the caller asks for, the last four what must stand after
    // parsing. Parse both reads and changes the parameters, so each case starts with a fresh set
    // and a fresh description.
    struct Case {
        int width, height, rate, audio;
        int expectWidth, expectHeight, expectRate, expectAudioState;
    } cases[] = {
        {0, 0, 0, 1, 1280, 720, 30, 1},
        {640, 480, 0, 0, 1280, 720, 30, 0}, // one value 0: every value found replaces the given one
        {640, 480, 15, 1, 640, 480, 15, 1}, // all given: the description's format is ignored
    };
    for (const Case& c : cases) {
        RtspRealPlayParam param{};
        param.width = c.width;
        param.height = c.height;
        param.frameRate = c.rate;
        param.audio = c.audio;
        CSessionDescription d;
        d.Parse(sdp, param);
        EXPECT_EQ(param.width, c.expectWidth);
        EXPECT_EQ(param.height, c.expectHeight);
        EXPECT_EQ(param.frameRate, c.expectRate);
        // The audio section is the same in each case, so the state here follows the caller's wish:
        // 0 when audio was not asked for, 1 when it was and the payload is PCMU.
        EXPECT_EQ(d.m_audioState, c.expectAudioState);
        // The audio section has a control line of its own, which must not overwrite the video's.
        EXPECT_STREQ(d.m_videoControl, "rtsp://192.0.2.10/stream1/track1");
        EXPECT_TRUE(d.VideoIsH264()) << "no a=rtpmap in the video section: taken as H.264";
        // The first set has 28 base64 characters without padding, 7 groups of 3 bytes, hence 21.
        // The second, "aMuMsg==", gives 3 + 1 = 4. The low five bits of the first bytes, 7 and 8,
        // mark them as SPS and PPS.
        EXPECT_EQ(d.m_spsLength, 21);
        EXPECT_EQ(d.m_sps[0], 0x67);
        EXPECT_EQ(d.m_ppsLength, 4);
        EXPECT_EQ(d.m_pps[0], 0x68);
    }

    // A dynamic audio payload is not set up; an oversized parameter set is unusable.
    RtspRealPlayParam param{};
    // Audio is asked for, so the state of 0 expected below must come from payload type 97 and not
    // from the caller.
    param.audio = 1;
    // The 2000 characters would decode to 1500 bytes. The refusal is reported as a length of -1
    // and must not stop the parsing: the PPS after the comma and the control line after it are
    // still read.
    const std::string huge = "m=video 0 RTP/AVP 96\r\na=fmtp:96 sprop-parameter-sets=" + std::string(2000, 'A') +
                             ",aMuMsg==\r\na=control:track1\r\nm=audio 0 RTP/AVP 97\r\na=rtpmap:97 AAC/8000\r\n"
                             "a=control:track2\r\n";
    CSessionDescription d;
    d.Parse(huge.c_str(), param);
    EXPECT_EQ(d.m_audioState, 0);
    EXPECT_EQ(d.m_spsLength, -1);
    EXPECT_EQ(d.m_ppsLength, 4);
    EXPECT_STREQ(d.m_videoControl, "track1");

    // The video's encoding comes from its own a=rtpmap line, not from the audio's.
    struct Codec {
        const char* sdp;
        // The codec name is expected in the spelling of the description, while the H.264 test
        // ignores case, as the "h264" entry shows.
        const char* codec;
        bool h264;
    } codecs[] = {
        {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n", "H264", true},
        {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 h264/90000\r\n", "h264", true},
        {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n", "H265", false},
        {"m=video 0 RTP/AVP 26\r\na=control:v\r\nm=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n", "", true},
    };
    // The last entry has an a=rtpmap line under audio only, so the video codec must stay empty
    // rather than become PCMU; without a name the video counts as H.264, even with payload type
    // 26.
    for (const Codec& c : codecs) {
        RtspRealPlayParam p{};
        CSessionDescription codec;
        codec.Parse(c.sdp, p);
        EXPECT_STREQ(codec.m_videoCodec, c.codec) << c.sdp;
        EXPECT_EQ(codec.VideoIsH264(), c.h264) << c.sdp;
    }
}
