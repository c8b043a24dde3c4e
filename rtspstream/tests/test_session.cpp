// Sessions through the library's exports against the scripted fake server of the test tree.
#include "GstServer.h"
#include "RtspClientApi.h"
#include "ScriptProcess.h"
#include "TestTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The URL names no port, as the starts pass the port as an argument of its own, so one constant
// serves servers on different ports. ExchangeAndTeardownOnStop spells out whole request lines
// built from this text, so a change here has to be made in its literals too.
const char kUrl[] = "rtsp://127.0.0.1/fake";

// Runs the Python server as a process of its own and learns what the library sent from the request
// log that process writes. The log lies in this object's own temporary directory, so two servers
// alive in one test do not mix their requests.
class FakeServer {
public:
    bool Start(const std::string& scenario, const std::string& auth = "none", const std::string& user = "",
               const std::string& password = "") {
        return m_process.Start({RTSP_TEST_PYTHON, std::string(RTSP_TEST_DIR) + "/fake_rtsp_server.py", "--scenario",
                                scenario, "--auth", auth, "--user", user, "--password", password, "--log",
                                m_dir.File("requests.log")});
    }
    int Port() const { return m_process.Port(); }
    std::vector<std::string> Requests() const { return LoggedRequests(m_dir.File("requests.log")); }
    // Waits up to two seconds for a request that begins with method.
    bool WaitFor(const std::string& method) const {
        // The log is polled because another process writes it: a request may already have left the
        // library and not yet be in the file. 200 rounds of 10 ms make the two seconds, plus the
        // time taken to read the log.
        for (int i = 0; i < 200; ++i) {
            // rfind with position 0 can match only at index 0, so this tests a prefix: "PLAY" does
            // not match a request that has the word further on.
            for (const std::string& r : Requests())
                if (r.rfind(method, 0) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    // Declared before m_process and therefore destroyed after it, so the directory object outlives
    // the process object whose log is in it.
    TempDir m_dir;
    ScriptProcess m_process;
};

// The braces zero the fields not set here. With audio at 1 the exchange gains a second SETUP, for
// the audio track; with 0 the tests ask for video alone.
RtspRealPlayParam Param(int audio = 0) {
    RtspRealPlayParam param{};
    param.audio = audio;
    strcpy(param.url, kUrl);
    return param;
}

std::vector<std::string> Methods(const std::vector<std::string>& requests) {
    std::vector<std::string> methods;
    for (const std::string& r : requests)
        methods.push_back(r.substr(0, r.find(' ')));
    return methods;
}

// Gives the value of a header, or an empty string when the request lacks it; an empty value looks
// the same. The search includes the line break before the name, so neither the request line nor a
// longer header name ending in the same letters can match. Upper and lower case must agree.
std::string Header(const std::string& request, const std::string& name) {
    const size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return "";
    // The 4 counts the line break before the name and the colon and space after it: for "CSeq" the
    // value starts 4 + 4 = 8 characters past the match.
    const size_t start = at + name.size() + 4;
    return request.substr(start, request.find("\r\n", start) - start);
}

int UnusedPort() {
    // A port of a finished fake server: nothing listens there any more.
    FakeServer server;
    // Port 1 is the fallback when the helper server does not start, so the caller still gets a
    // number to try.
    if (!server.Start("ok"))
        return 1;
    return server.Port();
}

// Filled by OnBroken while the test thread polls it, hence the atomics. The library holds only its
// address, passed as the user value, so the record has to live as long as a report can still come.
struct BrokenRecord {
    std::atomic<int> count{0};
    std::atomic<int> reason{0};
    std::atomic<intptr_t> user{0};
};

void OnBroken(RtspHandle, int32_t reason, intptr_t user) {
    BrokenRecord* record = reinterpret_cast<BrokenRecord*>(user);
    record->reason = reason;
    record->user = user;
    // The count goes up last: a test that sees it at 1 also sees the reason and user value stored
    // before it.
    ++record->count;
}

// The lines of the library's log callback.
struct LogRecord {
    std::mutex lock;
    std::vector<std::string> lines;

    // Returns copies in order of arrival, taken under the lock, so a test can look at the first
    // and second line of a kind while the callback may still be adding others.
    std::vector<std::string> With(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }
};

void OnLog(const char* line, intptr_t user) {
    LogRecord* record = reinterpret_cast<LogRecord*>(user);
    std::lock_guard<std::mutex> guard(record->lock);
    // The text is copied into a string here, so the record does not depend on the library's buffer
    // after the callback returns.
    record->lines.push_back(line);
}

// What the process writes to its standard output while this lives, caught in a file.
class StdoutCatch {
public:
    // Works on the file descriptor rather than on the stream, so it also catches output that does
    // not go through stdio's buffer.
    StdoutCatch() : m_file(tmpfile()) {
        // Text buffered before the switch has to leave now, or it would be written into the file
        // later and count as caught.
        fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        dup2(fileno(m_file), STDOUT_FILENO);
    }
    // Covers a test that returns early from a failed ASSERT: the output is put back there too.
    ~StdoutCatch() { Stop(); }
    // Puts the output back and returns what was caught.
    std::string Stop() {
        // A saved descriptor of -1 marks a catch already ended. The destructor's call after an
        // explicit Stop ends here, without closing the file a second time.
        if (m_saved < 0)
            return m_caught;
        // Done while the descriptor still leads to the file; after the switch back, the buffered
        // rest would go to the real output and be missing from the result.
        fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        m_saved = -1;
        // The duplicated descriptor shares its file offset with m_file, so after the writes the
        // offset stands behind the caught text and reading has to go back to the start.
        rewind(m_file);
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            m_caught.append(buffer, n);
        fclose(m_file);
        return m_caught;
    }

private:
    FILE* m_file;
    int m_saved = -1;
    std::string m_caught;
};

} // namespace

TEST(Session, StartResultCodes) {
    struct Case {
        const char* scenario;
        int expected;
    } cases[] = {
        {"options-404", RTSP_START_REFUSED},    {"describe-404", RTSP_START_REFUSED},
        {"setup-454", RTSP_START_SETUP_FAILED}, {"play-500", RTSP_START_PLAY_FAILED},
        {"bad-cseq", RTSP_START_BAD_REPLY},
    };
    for (const Case& c : cases) {
        FakeServer server;
        ASSERT_TRUE(server.Start(c.scenario));
        // A value that none of the expected codes should equal, so a failed start that leaves the
        // error unwritten shows up.
        int32_t error = 12345;
        const RtspHandle handle = RtspClient_StartRealPlay(Param(), "127.0.0.1", server.Port(), "", "", &error);
        EXPECT_EQ(handle, 0) << c.scenario;
        // A fast failure is reported as itself, not as the start's time-out.
        EXPECT_EQ(error, c.expected) << c.scenario;
    }

    int32_t error = 12345;
    EXPECT_EQ(RtspClient_StartRealPlay(Param(), "127.0.0.1", UnusedPort(), "", "", &error), 0);
    EXPECT_EQ(error, RTSP_START_CONNECT_FAILED);
    error = 12345;
    EXPECT_EQ(RtspClient_StartRealPlay(Param(), "not-an-address", 554, "", "", &error), 0);
    EXPECT_EQ(error, RTSP_START_CONNECT_FAILED);
}

// Checks the code and the time together, since a loss noticed only when the start's limit runs out
// would also end in a failure. The scenarios lose the connection at different stages, and the
// expected code depends on the stage.
TEST(Session, ALostConnectionEndsTheStartAtOnce) {
    struct Case {
        const char* scenario;
        int expected;
    } cases[] = {
        {"accept-close", RTSP_START_CONNECT_FAILED}, // no RTSP answer at all
        {"http-close", RTSP_START_REFUSED},          // OPTIONS answered in HTTP
        {"close-after-describe", RTSP_START_REFUSED} // DESCRIBE never answered
    };
    for (const Case& c : cases) {
        FakeServer server;
        ASSERT_TRUE(server.Start(c.scenario));
        int32_t error = 12345;
        const auto began = std::chrono::steady_clock::now();
        const RtspHandle handle = RtspClient_StartRealPlay(Param(), "127.0.0.1", server.Port(), "", "", &error);
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
        EXPECT_EQ(handle, 0) << c.scenario;
        EXPECT_EQ(error, c.expected) << c.scenario;
        EXPECT_LT(tookMs, 1000) << c.scenario << ": not the start's 5 s time-out";
    }
}

TEST(Session, ExchangeAndTeardownOnStop) {
    FakeServer server;
    ASSERT_TRUE(server.Start("ok"));
    // Set to a number of the test's own so that a write by a successful start would be seen.
    int32_t error = 777;
    const RtspHandle handle = RtspClient_StartRealPlay(Param(1), "127.0.0.1", server.Port(), "", "", &error);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(error, 777) << "a successful start leaves *error alone";
    EXPECT_TRUE(RtspClient_StopRealPlay(handle));
    EXPECT_FALSE(RtspClient_StopRealPlay(handle)) << "the handle is gone after stop";
    EXPECT_FALSE(RtspClient_SetRealDataCallback(handle, nullptr, 0));
    EXPECT_FALSE(RtspClient_SetRealBroken(handle, nullptr, 0));
    // Stop may return before the server process has logged the last request; reading the log
    // without this wait could find the list one entry short.
    ASSERT_TRUE(server.WaitFor("TEARDOWN"));

    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(Methods(requests),
              (std::vector<std::string>{"OPTIONS", "DESCRIBE", "SETUP", "SETUP", "PLAY", "TEARDOWN"}));
    // Numbering starts at 1 and rises by one across methods, so the OPTIONS carries 1 and the
    // TEARDOWN, sixth in the list, carries 6.
    for (size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(Header(requests[i], "CSeq"), std::to_string(i + 1));
    // Compared byte for byte, so the order of the headers counts as well as their text. The
    // User-Agent here differs from the one OPTIONS sends, and both are pinned.
    EXPECT_EQ(requests[1], "DESCRIBE rtsp://127.0.0.1/fake RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 2\r\n"
                           "Accept: application/sdp\r\nUser-Agent: H264 ONVIF Client 1.0\r\n\r\n");
    EXPECT_EQ(Header(requests[0], "User-Agent"), "H264 ONVIF RTSP Client 1.0");
    // Relative video control, absolute audio control; the second SETUP joins the session.
    EXPECT_EQ(requests[2].substr(0, requests[2].find("\r\n")), "SETUP rtsp://127.0.0.1/fake/track1 RTSP/1.0");
    EXPECT_EQ(Header(requests[2], "Transport"), "RTP/AVP/TCP;unicast;interleaved=0-1");
    // The first SETUP has no session to name yet, as the server gives the identifier in its reply;
    // the requests after it must repeat that identifier.
    EXPECT_EQ(Header(requests[2], "Session"), "");
    EXPECT_EQ(requests[3].substr(0, requests[3].find("\r\n")), "SETUP rtsp://127.0.0.1/fake/track2 RTSP/1.0");
    // Both tracks share one TCP connection, so the second takes the next pair of channels, 2-3
    // after 0-1.
    EXPECT_EQ(Header(requests[3], "Transport"), "RTP/AVP/TCP;unicast;interleaved=2-3");
    EXPECT_EQ(Header(requests[3], "Session"), "12345678");
    EXPECT_EQ(Header(requests[4], "Range"), "npt=0.000000-");
    EXPECT_EQ(Header(requests[4], "Session"), "12345678");
    EXPECT_EQ(Header(requests[5], "Session"), "12345678");
}

// Audio is asked for in both scenarios. A refused SETUP for video ends the start, as "setup-454"
// shows above; here a handle is expected although the audio track's SETUP fails.
TEST(Session, AudioSetupFailureStillPlaysAndJunkIsSkipped) {
    for (const char* scenario : {"audio-fail", "junk"}) {
        FakeServer server;
        ASSERT_TRUE(server.Start(scenario));
        int32_t error = 0;
        const RtspHandle handle = RtspClient_StartRealPlay(Param(1), "127.0.0.1", server.Port(), "", "", &error);
        ASSERT_NE(handle, 0) << scenario << " error " << error;
        EXPECT_TRUE(RtspClient_StopRealPlay(handle));
        EXPECT_TRUE(server.WaitFor("TEARDOWN")) << scenario;
    }
}

// With the right password OPTIONS goes out twice: once bare, answered by 401, and once with
// credentials. Where the server keeps answering 401, the start gives up after four.
TEST(Session, Authorisation) {
    struct Case {
        const char* auth;
        const char* password;
        int expected;
        size_t optionsSent;
    } cases[] = {
        {"basic", "secret", RTSP_START_OK, 2},
        {"digest", "secret", RTSP_START_OK, 2},
        {"digest", "wrong", RTSP_START_BAD_REPLY, 4}, // the fourth 401 in a row ends the start
        {"digest-always", "secret", RTSP_START_BAD_REPLY, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.auth) + "/" + c.password);
        FakeServer server;
        ASSERT_TRUE(server.Start("ok", c.auth, "viewer", "secret"));
        int32_t error = 0;
        const RtspHandle handle =
            RtspClient_StartRealPlay(Param(), "127.0.0.1", server.Port(), "viewer", c.password, &error);
        // A successful start does not write the error, so the handle decides whether the result is
        // OK or the code in error.
        EXPECT_EQ(handle != 0 ? RTSP_START_OK : error, c.expected);
        if (handle) {
            EXPECT_TRUE(RtspClient_StopRealPlay(handle));
            EXPECT_TRUE(server.WaitFor("TEARDOWN"));
        }
        const std::vector<std::string> requests = server.Requests();
        size_t options = 0;
        for (const std::string& r : requests)
            options += r.rfind("OPTIONS", 0) == 0;
        EXPECT_EQ(options, c.optionsSent);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(Header(requests[0], "Authorization"), "") << "none before the first 401";
        for (size_t i = 1; i < requests.size(); ++i) {
            const std::string value = Header(requests[i], "Authorization");
            // Only "basic" expects the Basic scheme; "digest" and "digest-always" both fall to
            // Digest.
            EXPECT_EQ(value.rfind(std::string(c.auth) == "basic" ? "Basic " : "Digest ", 0), 0u) << requests[i];
            if (value.rfind("Digest ", 0) == 0) {
                const std::string uri = requests[i].substr(requests[i].find(' ') + 1);
                EXPECT_NE(value.find("uri=\"" + uri.substr(0, uri.find(' ')) + "\""), std::string::npos)
                    << "Digest answers for the request's own URI: " << requests[i];
            }
        }
    }
}

// Fills the registry with 48 live sessions on one server, checks that the 49th is refused, then
// empties it and starts once more.
TEST(Session, RegistryLimit) {
    FakeServer server;
    ASSERT_TRUE(server.Start("ok"));
    std::vector<RtspHandle> handles;
    for (int i = 0; i < 48; ++i) {
        int32_t error = 0;
        const RtspHandle handle = RtspClient_StartRealPlay(Param(), "127.0.0.1", server.Port(), "", "", &error);
        ASSERT_NE(handle, 0) << "session " << i + 1 << " error " << error;
        handles.push_back(handle);
    }
    int32_t error = 0;
    EXPECT_EQ(RtspClient_StartRealPlay(Param(), "127.0.0.1", server.Port(), "", "", &error), 0);
    EXPECT_EQ(error, RTSP_START_REGISTRY_FULL);
    // The refused session was torn down at once, not left running unsupervised.
    ASSERT_TRUE(server.WaitFor("TEARDOWN"));
    // Exactly one TEARDOWN shows that the refused session was ended and that none of the 48 was
    // dropped to make room.
    size_t teardowns = 0;
    for (const std::string& r : server.Requests())
        teardowns += r.rfind("TEARDOWN", 0) == 0;
    EXPECT_EQ(teardowns, 1u);

    // The stops run at the same time on 48 threads, each with a handle of its own. The joins come
    // before stopped is read, so the count is final.
    std::vector<std::thread> stoppers;
    std::atomic<int> stopped{0};
    for (RtspHandle handle : handles)
        stoppers.emplace_back([handle, &stopped] { stopped += RtspClient_StopRealPlay(handle) ? 1 : 0; });
    for (std::thread& t : stoppers)
        t.join();
    EXPECT_EQ(stopped, 48);
    const RtspHandle again = RtspClient_StartRealPlay(Param(), "127.0.0.1", server.Port(), "", "", &error);
    EXPECT_NE(again, 0) << "room again after the stops";
    EXPECT_TRUE(RtspClient_StopRealPlay(again));
}

TEST(Session, PeerCloseReportsBrokenAndUninitRestarts) {
    FakeServer server;
    ASSERT_TRUE(server.Start("close-after-play"));
    int32_t error = 0;
    const RtspHandle handle = RtspClient_StartRealPlay(Param(), "127.0.0.1", server.Port(), "", "", &error);
    ASSERT_NE(handle, 0);
    BrokenRecord record;
    // Nothing orders this call against the server's close, so one report is expected whichever
    // comes first.
    ASSERT_TRUE(RtspClient_SetRealBroken(handle, OnBroken, reinterpret_cast<intptr_t>(&record)));
    for (int i = 0; i < 300 && record.count == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(record.count, 1);
    EXPECT_EQ(record.reason, -1);
    EXPECT_EQ(record.user, reinterpret_cast<intptr_t>(&record));
    // A broken session keeps its handle until it is stopped, so the stop still succeeds after the
    // report.
    EXPECT_TRUE(RtspClient_StopRealPlay(handle));
    EXPECT_EQ(Methods(server.Requests()).back(), "PLAY") << "no TEARDOWN on a closed connection";

    RtspClient_Uninit();
    RtspClient_Uninit(); // with no manager it creates one and removes it again
    FakeServer next;
    ASSERT_TRUE(next.Start("ok"));
    const RtspHandle later = RtspClient_StartRealPlay(Param(), "127.0.0.1", next.Port(), "", "", &error);
    EXPECT_NE(later, 0) << "a start after Uninit works";
    EXPECT_TRUE(RtspClient_StopRealPlay(later));
}

// A server that sends frames the depacketiser refuses, a thousand of them: nothing is printed, and
// the host's log callback gets the first line of each kind, then, when the session ends, the count
// of those held back.
TEST(Session, RefusedMediaGoesToTheLogCallbackThrottled) {
    LogRecord log;
    // Set before the start, so that the first refused line of each kind cannot slip by.
    RtspClient_SetLogCallback(OnLog, reinterpret_cast<intptr_t>(&log));
    StdoutCatch output;
    FakeServer server;
    ASSERT_TRUE(server.Start("malformed-rtp"));
    int32_t error = 0;
    const RtspHandle handle = RtspClient_StartRealPlay(Param(), "127.0.0.1", server.Port(), "", "", &error);
    ASSERT_NE(handle, 0) << error;
    BrokenRecord broken;
    ASSERT_TRUE(RtspClient_SetRealBroken(handle, OnBroken, reinterpret_cast<intptr_t>(&broken)));
    // The server closes after its frames: the end of the connection comes after all of them.
    for (int waited = 0; broken.count == 0 && waited < velmotest::ScaledMs(10000); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(broken.count, 1);
    // The stop comes before the log callback is cleared, because the count of held-back lines is
    // logged when the session ends; the other order would lose it.
    EXPECT_TRUE(RtspClient_StopRealPlay(handle));
    RtspClient_SetLogCallback(nullptr, 0);
    // The output is put back before the checks below, so their failure messages reach the real
    // output instead of the file.
    const std::string printed = output.Stop();
    EXPECT_EQ(printed, "");

    // The texts are matched as the library writes them, spelling included. The thousand frames
    // split evenly: for each kind one line is logged and 499 are held back, which makes 500.
    for (const char* kind : {"ignore unsupport type", "Unkown NALU"}) {
        const std::vector<std::string> lines = log.With(kind);
        ASSERT_EQ(lines.size(), 2u) << kind;
        EXPECT_EQ(lines[0].find("held back"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("(499 like lines held back)"), std::string::npos) << lines[1];
    }
}

// Real-time waits: the start's five-second limit and the supervision time-out.
TEST(SessionSlow, SilentServerTimesOut) {
    FakeServer server;
    ASSERT_TRUE(server.Start("silent"));
    int32_t error = 0;
    EXPECT_EQ(RtspClient_StartRealPlay(Param(), "127.0.0.1", server.Port(), "", "", &error), 0);
    EXPECT_EQ(error, RTSP_START_TIMEOUT);
}

TEST(SessionSlow, SupervisionReportsSilenceOnceAndKeepsStreamingSessions) {
    FakeServer quiet;
    ASSERT_TRUE(quiet.Start("ok"));
    FakeServer streaming;
    ASSERT_TRUE(streaming.Start("stream"));
    int32_t error = 0;
    const RtspHandle silent = RtspClient_StartRealPlay(Param(), "127.0.0.1", quiet.Port(), "", "", &error);
    const RtspHandle live = RtspClient_StartRealPlay(Param(), "127.0.0.1", streaming.Port(), "", "", &error);
    ASSERT_NE(silent, 0);
    ASSERT_NE(live, 0);
    BrokenRecord silentRecord, liveRecord;
    RtspClient_SetRealBroken(silent, OnBroken, reinterpret_cast<intptr_t>(&silentRecord));
    RtspClient_SetRealBroken(live, OnBroken, reinterpret_cast<intptr_t>(&liveRecord));
    // Longer than the supervision's 10 s limit, leaving some seconds for the report to arrive and
    // for a wrongly repeated one to show in the count.
    std::this_thread::sleep_for(std::chrono::seconds(14));
    EXPECT_EQ(silentRecord.count, 1);
    EXPECT_EQ(silentRecord.reason, -1);
    EXPECT_EQ(liveRecord.count, 0) << "interleaved data on any channel keeps a session alive";
    EXPECT_TRUE(RtspClient_StopRealPlay(silent));
    EXPECT_TRUE(RtspClient_StopRealPlay(live));
    EXPECT_TRUE(streaming.WaitFor("TEARDOWN"));
    EXPECT_EQ(Methods(quiet.Requests()).back(), "PLAY") << "a timed-out session sends no TEARDOWN";
}

namespace {

// A consumer whose data callback does not return: it blocks on the first frame until released, 15 s
// at most.
struct StalledConsumer {
    // Guards both flags. The callback gives it up while it waits, which lets the test see
    // inCallback and call Release.
    std::mutex mutex;
    std::condition_variable changed;
    bool inCallback = false;
    bool released = false;

    static void OnData(RtspHandle, int32_t, const unsigned char*, int32_t, intptr_t user) {
        auto* self = reinterpret_cast<StalledConsumer*>(user);
        std::unique_lock<std::mutex> lock(self->mutex);
        // Once released, later frames pass straight through and the session can be stopped.
        if (self->released)
            return;
        self->inCallback = true;
        self->changed.notify_all();
        // The limit keeps a test that ends early from blocking the calling thread for good. The
        // condition is checked again at each wake-up, so a spurious one does not end the stall.
        self->changed.wait_for(lock, std::chrono::seconds(15), [&] { return self->released; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

template <typename Call> long long MillisecondsOf(Call call) {
    const auto began = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
}

} // namespace

TEST(SessionSlow, AStalledConsumerHoldsUpNoOtherSession) {
    GstServer camera;
    ASSERT_TRUE(camera.Start({}));
    RtspRealPlayParam param{};
    // Copies at most one byte less than the field holds; the last byte stays zero from the braces
    // above, so the URL is terminated even if cut.
    strncpy(param.url, camera.Url().c_str(), sizeof(param.url) - 1);
    int32_t error = 0;
    const RtspHandle stalled = RtspClient_StartRealPlay(param, "127.0.0.1", camera.Port(), "", "", &error);
    ASSERT_NE(stalled, 0) << error;
    StalledConsumer consumer;
    BrokenRecord broken;
    // Registered before the stalling data callback, so the report is not missed once the consumer
    // blocks.
    ASSERT_TRUE(RtspClient_SetRealBroken(stalled, OnBroken, reinterpret_cast<intptr_t>(&broken)));
    ASSERT_TRUE(
        RtspClient_SetRealDataCallback(stalled, &StalledConsumer::OnData, reinterpret_cast<intptr_t>(&consumer)));
    {
        // The timings below mean something only once the callback is really blocked, so the test
        // waits for that and does not count on a delay.
        std::unique_lock<std::mutex> lock(consumer.mutex);
        ASSERT_TRUE(consumer.changed.wait_for(lock, std::chrono::seconds(10), [&] { return consumer.inCallback; }));
    }
    // No data gets through the stalled session: the supervision reports it broken after 10 s.
    for (int i = 0; i < 140 && broken.count == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(broken.count, 1);

    // Meanwhile every call for another session returns at once (far within the stalled callback's 15 s).
    const int atOnce = velmotest::ScaledMs(100);
    FakeServer other;
    ASSERT_TRUE(other.Start("ok"));
    RtspHandle handle = 0;
    EXPECT_LT(
        MillisecondsOf([&] { handle = RtspClient_StartRealPlay(Param(), "127.0.0.1", other.Port(), "", "", &error); }),
        atOnce);
    ASSERT_NE(handle, 0) << error;
    EXPECT_LT(MillisecondsOf([&] { EXPECT_TRUE(RtspClient_SetRealDataCallback(handle, nullptr, 0)); }), atOnce);
    EXPECT_LT(MillisecondsOf([&] { EXPECT_TRUE(RtspClient_SetRealBroken(handle, nullptr, 0)); }), atOnce);
    EXPECT_LT(MillisecondsOf([&] { EXPECT_TRUE(RtspClient_StopRealPlay(handle)); }), atOnce);

    // Released first, so that the stop does not meet a callback that is still blocked.
    consumer.Release();
    EXPECT_TRUE(RtspClient_StopRealPlay(stalled));
}

namespace {

// The resident memory of this process in KB.
long ResidentKb() {
    FILE* status = fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    // sscanf returns 1 only for the line that starts with VmRSS and has a number; the other lines
    // leave kb at -1, which is also the result if no line fits.
    while (fgets(line, sizeof line, status))
        if (sscanf(line, "VmRSS: %ld kB", &kb) == 1)
            break;
    fclose(status);
    return kb;
}

} // namespace

// A server answering with oversized lengths, counts and headers: each start ends at once with the
// bad-reply error, not at the start's time-out, and nothing is held of what it sent.
TEST(Session, HostileAnswersEndTheStartWithAnError) {
    for (const char* scenario : {"huge-length", "overflow-length", "negative-length", "huge-header", "many-headers",
                                 "huge-cseq", "huge-session"}) {
        FakeServer server;
        ASSERT_TRUE(server.Start(scenario));
        int32_t error = 12345;
        const auto began = std::chrono::steady_clock::now();
        const RtspHandle handle = RtspClient_StartRealPlay(Param(), "127.0.0.1", server.Port(), "", "", &error);
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
        EXPECT_EQ(handle, 0) << scenario;
        EXPECT_EQ(error, RTSP_START_BAD_REPLY) << scenario;
        EXPECT_LT(tookMs, velmotest::ScaledMs(2000)) << scenario << ": not the start's 5 s time-out";
        // Reached only when the check for a zero handle has already failed; it keeps that session
        // from running on into the next scenario.
        if (handle)
            RtspClient_StopRealPlay(handle);
    }
}

// A frame that does not end (40 MB of RTP packets of one timestamp, never marked): the session holds
// a bounded part of it.
TEST(Session, AFrameWithoutEndKeepsMemoryBounded) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's shadow of every byte the flood passed through stays resident";
#endif
    FakeServer server;
    ASSERT_TRUE(server.Start("flood-frame"));
    // Taken after the server is up and before the session starts, so the difference is what the
    // session adds. The server's own memory belongs to another process and does not count.
    const long before = ResidentKb();
    int32_t error = 0;
    const RtspHandle handle = RtspClient_StartRealPlay(Param(), "127.0.0.1", server.Port(), "", "", &error);
    ASSERT_NE(handle, 0) << error;
    bool sent = false;
    for (int waited = 0; !sent && waited < velmotest::ScaledMs(60000); waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The server puts a line of its own into the request log when it has sent everything, so
        // the log also tells when to measure.
        for (const std::string& r : server.Requests())
            sent = sent || r.rfind("FLOOD SENT", 0) == 0;
    }
    ASSERT_TRUE(sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // what the socket still held
    const long grown = ResidentKb() - before;
    // 24 * 1024 is 24576 KB, or 24 MB: room for buffers and what the allocator keeps, but well
    // under the 40 MB that holding the whole frame would take.
    EXPECT_LT(grown, 24 * 1024) << "KB held of a 40 MB frame";
    EXPECT_TRUE(RtspClient_StopRealPlay(handle));
}
