// Sessions against the GStreamer RTSP server: no authorisation, Basic and Digest.
#include "GstServer.h"
#include "RtspClientApi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// The structure starts zeroed and the copy stops one byte short, so the URL stays terminated even
// when it is cut.
RtspRealPlayParam ParamFor(const GstServer& server) {
    RtspRealPlayParam param{};
    strncpy(param.url, server.Url().c_str(), sizeof(param.url) - 1);
    return param;
}
} // namespace

TEST(GstServer, StartsWithEachAuthorisationAndStopsCleanly) {
    struct Case {
        const char* auth;
        const char* password;
        int expected;
    } cases[] = {
        {"none", "", RTSP_START_OK},
        {"basic", "pa55word", RTSP_START_OK},
        {"digest", "pa55word", RTSP_START_OK},
        {"digest", "wrong", RTSP_START_BAD_REPLY},
    };
    // A new server for each row keeps one authorisation mode from affecting the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.auth) + "/" + c.password);
        GstServer server;
        ASSERT_TRUE(server.Start({"--auth", c.auth, "--user", "viewer", "--password", "pa55word"}));
        int32_t error = 0;
        const RtspHandle handle =
            RtspClient_StartRealPlay(ParamFor(server), "127.0.0.1", server.Port(), "viewer", c.password, &error);
        // The error code counts only when no handle came back; a handle stands for RTSP_START_OK.
        EXPECT_EQ(handle ? RTSP_START_OK : error, c.expected);
        if (!handle)
            continue;
        // A live session accepts a null callback.
        EXPECT_TRUE(RtspClient_SetRealDataCallback(handle, nullptr, 0));
        EXPECT_TRUE(RtspClient_StopRealPlay(handle));
        // The first stop ends the handle, so a second stop with it must report false.
        EXPECT_FALSE(RtspClient_StopRealPlay(handle));
        // The server still serves a new session afterwards.
        const RtspHandle again =
            RtspClient_StartRealPlay(ParamFor(server), "127.0.0.1", server.Port(), "viewer", c.password, &error);
        EXPECT_NE(again, 0);
        EXPECT_TRUE(RtspClient_StopRealPlay(again));
    }
}

TEST(GstServer, VideoThatIsNotH264IsRefusedAtStart) {
    GstServer server;
    ASSERT_TRUE(server.Start({"--codec", "h265"}));
    int32_t error = 0;
    // The server runs and answers, so the refusal must come from the offered codec: the start
    // fails at setup instead of giving a session without frames.
    const RtspHandle handle = RtspClient_StartRealPlay(ParamFor(server), "127.0.0.1", server.Port(), "", "", &error);
    EXPECT_EQ(handle, 0) << "a start that could deliver nothing";
    EXPECT_EQ(error, RTSP_START_SETUP_FAILED);
    // Ends the session should one have started after all, so that a failed expectation leaves
    // nothing running.
    if (handle)
        RtspClient_StopRealPlay(handle);
}
