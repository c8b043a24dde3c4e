// Receiver reports and keep-alives on their schedule, driven through the library's clock.
#include "RtspClientApi.h"
#include "RtspClock.h"
#include "ScriptProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {
std::atomic<int64_t> g_nowMs{1000000};
int64_t FakeClock() {
    return g_nowMs.load();
}

struct Counts {
    int reports = 0;
    int keepAlives = 0;
    std::string lastReport;
};

Counts Count(const std::string& log) {
    Counts c;
    for (const std::string& entry : LoggedRequests(log)) {
        if (entry.rfind("$1 ", 0) == 0) {
            ++c.reports;
            c.lastReport = entry.substr(3, entry.find('\n') - 3);
        } else if (entry.rfind("OPTIONS", 0) == 0 && entry.find("\r\nCSeq: 0\r\n") != std::string::npos) {
            ++c.keepAlives;
        }
    }
    return c;
}

// Sets the clock, waits until the server saw the expected reports and keep-alives (or five
// seconds passed), and lets a little more time pass so that anything unexpected shows too.
Counts At(int64_t seconds, const std::string& log, int expectedReports, int expectedKeepAlives) {
    g_nowMs = seconds * 1000;
    for (int i = 0; i < 500; ++i) {
        const Counts c = Count(log);
        if (c.reports >= expectedReports && c.keepAlives >= expectedKeepAlives)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    return Count(log);
}
} // namespace

TEST(Upkeep, ReportsAndKeepAlivesFollowTheClock) {
    RtspSetClock(FakeClock);
    TempDir dir;
    const std::string log = dir.File("requests.log");
    ScriptProcess server;
    ASSERT_TRUE(server.Start(
        {RTSP_TEST_PYTHON, std::string(RTSP_TEST_DIR) + "/fake_rtsp_server.py", "--scenario", "stream", "--log", log}));
    RtspRealPlayParam param{};
    strcpy(param.url, "rtsp://127.0.0.1/fake");
    int32_t error = 0;
    const RtspHandle handle = RtspClient_StartRealPlay(param, "127.0.0.1", server.Port(), "", "", &error);
    ASSERT_NE(handle, 0) << error;

    // The first report follows the first RTCP packet from the server at once.
    Counts c = At(1000, log, 1, 0);
    ASSERT_EQ(c.reports, 1);
    EXPECT_EQ(c.keepAlives, 0);
    EXPECT_EQ(c.lastReport, "24010038" // $, channel 1, 56 bytes
                            "81c90007"
                            "00000000"
                            "00000000"
                            "00000000" // RR, sender 0, source 0, no loss
                            "00001234"
                            "00000000"
                            "00000000"
                            "00000000" // highest sequence 4660
                            "81ca0005"
                            "00000000"
                            "010a"
                            "6f6e7669665f72747370"
                            "00000000"); // SDES CNAME onvif_rtsp

    EXPECT_EQ(At(1005, log, 1, 0).reports, 1) << "reports come after more than 5 s";
    EXPECT_EQ(At(1006, log, 2, 0).reports, 2);
    c = At(1030, log, 3, 0);
    EXPECT_EQ(c.keepAlives, 0) << "the keep-alive comes after more than 30 s";
    EXPECT_EQ(c.reports, 3);
    c = At(1031, log, 3, 1);
    EXPECT_EQ(c.keepAlives, 1);
    EXPECT_EQ(At(1061, log, 4, 1).keepAlives, 1);
    c = At(1062, log, 4, 2);
    EXPECT_EQ(c.keepAlives, 2);
    EXPECT_EQ(c.reports, 4);
    // A clock that went backwards counts as a period passed.
    c = At(900, log, 5, 3);
    EXPECT_EQ(c.keepAlives, 3);
    EXPECT_EQ(c.reports, 5);

    EXPECT_TRUE(RtspClient_StopRealPlay(handle));
    const int reportsAtStop = Count(log).reports;
    EXPECT_EQ(At(2000, log, reportsAtStop, 0).reports, reportsAtStop) << "no reports after stop";
    RtspSetClock(nullptr);
}
