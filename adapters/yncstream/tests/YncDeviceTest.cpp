// The ync stream adapter's code with its YNC_StreamSDK and AutoSearchDevice stand-ins against
// simulated devices.
#include "AutoSearchDevice.h"
#include "DeviceAdapterExports.h"
#include "DevsimFixture.h"
#include "YNCStreamSDK.h"

#include "HostDataSinks.h"
#include "TestTime.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using devsim::DevsimDeviceSpec;
using devsim::DevsimFixture;

namespace {

using velmotest::WaitUntil;

// Given to Korv_InitSDK and expected back in the fac of the search results.
constexpr int kFac = 8;

// The folder of the running test binary. readlink writes no terminating zero, so the string is
// built from the returned length; on failure the result is empty.
std::string ExeFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string p(path, n > 0 ? static_cast<size_t>(n) : 0);
    return p.substr(0, p.rfind('/'));
}

// One simulator with two devices and one initialised SDK serve the whole suite, so a stream left
// open by one test is visible to the next. "cam" serves the login and stream tests; "other" is
// kept for the test that drops its connection.
class YncDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim = new DevsimFixture({DevsimFixture::makerDevice("cam", "ync", "IPC", 1, 0, "02:59:4e:00:00:01", {}),
                                 DevsimFixture::makerDevice("other", "ync", "IPC", 1, 0, "02:59:4e:00:00:02", {})});
        // A failed start is only recorded here; SetUp then fails each test with the simulator's
        // message.
        started = sim->start(&startError);
        sim->exportPorts();
        Korv_InitSDK(kFac);
    }
    static void TearDownTestSuite() {
        Korv_UnInitSDK();
        delete sim;
        sim = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started) << startError; }
    int Login(const std::string& key, const char* password = "admin") {
        LoginDeviceInfo info{};
        return Korv_LoginDevice("127.0.0.1", sim->devicePort(key), "admin", password, &info, 0);
    }
    static std::string Calls(YNC_HANDLE connection) {
        char calls[1024];
        YNC_TestCalls(connection, calls, sizeof calls);
        return calls;
    }

    static DevsimFixture* sim;
    static bool started;
    static std::string startError;
};

DevsimFixture* YncDevice::sim = nullptr;
bool YncDevice::started = false;
std::string YncDevice::startError;

TEST_F(YncDevice, ALoginIsAskedOfTheDeviceAndReportsWhatItSaid) {
    struct Case {
        const char* what;
        int port;
        const char* password;
    };
    // Two different failures must both give handle 0: a port where nothing listens, and a device
    // that is reached but rejects the password.
    const Case refused[] = {
        {"nothing answers", 1, "admin"},
        {"login refused", sim->devicePort("cam"), "wrong"},
    };
    for (const Case& c : refused) {
        LoginDeviceInfo info{};
        EXPECT_EQ(Korv_LoginDevice("127.0.0.1", c.port, "admin", c.password, &info, 0), 0) << c.what;
    }
    LoginDeviceInfo info{};
    const int login = Korv_LoginDevice("127.0.0.1", sim->devicePort("cam"), "admin", "admin", &info, 0);
    ASSERT_NE(login, 0);
    EXPECT_EQ(info.deviceKind, 2);
    EXPECT_EQ(info.totalChannels, 1);
    EXPECT_EQ(info.alarmInputs, 4); // the simulated device's counts
    EXPECT_EQ(info.alarmOutputs, 1);
    EXPECT_EQ(sim->command("streams cam"), "OK"); // a login opens no stream
    EXPECT_TRUE(Korv_Logout(login));
    EXPECT_FALSE(Korv_Logout(login)) << "a stale handle";
    EXPECT_FALSE(Korv_Logout(0));
}

// Runs each stream type from 0 to 5 through login, play, stop and logout, and compares the exact
// order of SDK calls. Types 2 to 4 must ask for stream.sdp2, the device's sub stream; 0, 1 and 5
// ask for stream.sdp1, the main one.
TEST_F(YncDevice, SettingsReachTheSdkInOrderAndStreamTypesNameTheirStream) {
    const int port = sim->devicePort("cam");
    // Both the login's connection and the stream's own begin with these calls, so the text is
    // shared by the two comparisons.
    const std::string prepared = "ConnectInfo(" + std::to_string(port) + ") Retries(5) Protocol(1)";
    const std::string beforeStart = " Channel(0) VideoEnabled(1) FrameMode(1) AudioEnabled(1) TimestampMode(1)"
                                    " Callback(1) Callback(2) Callback(0) Multicast(0) Buffering(0)";
    for (int type = 0; type <= 5; ++type) {
        const int login = Login("cam");
        ASSERT_NE(login, 0);
        // A login registers a single callback and ends with Login. Playing opens a second
        // connection, so YNC_TestLastConnection must be read again after it.
        EXPECT_EQ(Calls(YNC_TestLastConnection()), prepared + " Callback(0) Login");
        LiveSink sink;
        const int stream = Korv_StartRealPlay(login, 0, type, 0, &LiveSink::Callback, &sink, nullptr);
        EXPECT_NE(stream, 0);
        YNC_HANDLE connection = YNC_TestLastConnection(); // the stream's own
        const std::string name = type >= 2 && type <= 4 ? "stream.sdp2" : "stream.sdp1";
        EXPECT_EQ(Calls(connection), prepared + beforeStart + " StreamName(" + name + ") Start KeepAlive(1)") << type;
        const std::string listed = type >= 2 && type <= 4 ? "OK 0:sub" : "OK 0:main";
        // The simulator learns of a stream's start and end with some delay, so its list is polled
        // instead of read once.
        EXPECT_TRUE(WaitUntil([&] { return sim->command("streams cam") == listed; })) << type;
        EXPECT_TRUE(Korv_StopRealPlay(stream, login, 0));
        // Without this wait the next round could still see this round's stream in the list and
        // match it by mistake.
        EXPECT_TRUE(WaitUntil([&] { return sim->command("streams cam") == "OK"; }));
        EXPECT_TRUE(Korv_Logout(login));
    }
}

TEST_F(YncDevice, FramesGoWholeFromTheFirstKeyFrameOn) {
    const int login = Login("cam");
    LiveSink sink;
    const int stream = Korv_StartRealPlay(login, 0, 1, 0, &LiveSink::Callback, &sink, nullptr);
    ASSERT_NE(stream, 0);
    // The simulator's own frames first: a key frame is one block of type 1, header and data.
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 4; }));
    auto blocks = sink.Take();
    EXPECT_EQ(blocks[0].type, 1);
    ASSERT_GT(blocks[0].size, 16);
    EXPECT_EQ(blocks[0].head[3], 0xFD);
    // The header gives the picture width in units of 8 pixels: 704 / 8 = 88.
    EXPECT_EQ(blocks[0].head[6], 704 / 8);
    uint32_t length;
    // Bytes 12 to 15 of a key frame's header hold the length of the data alone, so the block is 16
    // bytes longer than that number.
    memcpy(&length, blocks[0].head.data() + 12, 4);
    EXPECT_EQ(static_cast<uint32_t>(blocks[0].size), 16 + length);
    // Then frames of type 3. The simulator starts a key frame each second of its own clock too, so
    // a second key frame can follow the first at once.
    const auto delta = std::find_if(blocks.begin() + 1, blocks.end(), [](const auto& b) { return b.type != 1; });
    ASSERT_NE(delta, blocks.end());
    EXPECT_EQ(delta->type, 3);
    EXPECT_EQ(delta->head[3], 0xFC);
    Korv_StopRealPlay(stream, login, 0);
    Korv_Logout(login);

    // Scripted frames on a fresh stream whose device frames are muted.
    const int login2 = Login("cam");
    ASSERT_NE(Korv_StartRealPlay(login2, 0, 1, 0, &LiveSink::Callback, &sink, nullptr), 0);
    YNC_HANDLE connection = YNC_TestLastConnection();
    YNC_TestMute(connection, 1); // a frame on its way has come by now
    // Throws away what the device's own frames left in the sink, so that the counts below cover
    // scripted frames only.
    sink.Take();
    const uint8_t data[6] = {0, 0, 0, 1, 0x41, 0};
    YNCVideoFrame frame{data, 6, 1, 1280, 720, 2026, 12, 14, 23, 58, 59500000, 9000, 0};
    YNC_TestFeedVideo(connection, &frame);
    YNC_TestFeedVideo(connection, &frame);
    EXPECT_TRUE(sink.Take().empty()); // before the first key frame: nothing
    // The same frame, now marked as a key frame, opens the stream; the two fed before it are not
    // delivered late, so exactly one block arrives.
    frame.keyFrame = 1;
    YNC_TestFeedVideo(connection, &frame);
    blocks = sink.Take();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].type, 1);
    EXPECT_EQ(blocks[0].size, 16 + 6);
    uint32_t packed;
    // The time is packed into 32 bits: seconds in bits 0 to 5, minutes in bits 6 to 11 and the
    // year from bit 26 up, counted from 2000. So 2026 is stored as 26, and 59,500,000 microseconds
    // are cut to 59 seconds.
    memcpy(&packed, blocks[0].head.data() + 8, 4);
    EXPECT_EQ(packed & 63, 59u); // 59,500,000 microseconds
    EXPECT_EQ((packed >> 6) & 63, 58u);
    EXPECT_EQ(packed >> 26, 26u);
    EXPECT_EQ(blocks[0].head[5], 25); // no estimate yet
    // Byte 5 carries the frame rate. One delivered frame gives no interval to measure, so it is
    // the start value of 25.
    EXPECT_EQ(blocks[0].head[6], 160);
    EXPECT_EQ(blocks[0].head[7], 90);
    frame.keyFrame = 0;
    YNC_TestFeedVideo(connection, &frame);
    blocks = sink.Take();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].type, 3);
    // A frame of type 3 has a header of 8 bytes instead of the key frame's 16, so 6 bytes of data
    // make a block of 14.
    EXPECT_EQ(blocks[0].size, 8 + 6);
    EXPECT_EQ(blocks[0].head[3], 0xFC);
    Korv_Logout(login2);
}

TEST_F(YncDevice, StopAnswersFalseForZeroUnknownAndRefusedHandles) {
    EXPECT_FALSE(Korv_StopRealPlay(0, 0, 0));
    EXPECT_FALSE(Korv_StopRealPlay(987, 0, 0));
    const int login = Login("cam");
    LiveSink sink;
    const int stream = Korv_StartRealPlay(login, 0, 0, 0, &LiveSink::Callback, &sink, nullptr);
    ASSERT_NE(stream, 0);
    YNC_HANDLE connection = YNC_TestLastConnection(); // the stream's own
    // Makes the SDK refuse the first stop. The adapter must then keep its record of the stream, so
    // the second stop can succeed, and the third finds nothing left and fails.
    YNC_TestSetStopAnswer(connection, -7);
    EXPECT_FALSE(Korv_StopRealPlay(stream, login, 0));
    EXPECT_TRUE(Korv_StopRealPlay(stream, login, 0)); // the record stayed
    EXPECT_FALSE(Korv_StopRealPlay(stream, login, 0));
    Korv_Logout(login);
}

TEST_F(YncDevice, ADroppedConnectionReachesTheExceptionCallbackOnce) {
    ExceptionLog exceptions;
    // Registered before the login, so that no report of this connection can be missed.
    Korv_SetMessageCallback(MessageCallbackException, reinterpret_cast<void*>(&ExceptionLog::Callback), &exceptions);
    const int login = Login("other");
    LiveSink sink;
    ASSERT_NE(Korv_StartRealPlay(login, 0, 0, 0, &LiveSink::Callback, &sink, nullptr), 0);
    ASSERT_EQ(sim->command("drop other"), "OK");
    ASSERT_TRUE(WaitUntil([&] { return !exceptions.Calls().empty(); }));
    // The first report has already come; these 300 ms give a wrongly repeated one time to arrive
    // before the count is checked to be exactly one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto calls = exceptions.Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The report names the login handle and the device's port, not the stream's handle.
    EXPECT_EQ(calls[0].first, login);
    EXPECT_EQ(calls[0].second, sim->devicePort("other"));
    // The callback holds the address of the local exceptions, so it is taken away before that
    // object goes out of scope.
    Korv_SetMessageCallback(MessageCallbackException, nullptr, nullptr);
    Korv_Logout(login);
}

TEST_F(YncDevice, SearchSkipsLongAddressesAndKeepsAtMostOneHundred) {
    // The adapter reads its search login from this file at the start of each search, so the file
    // is written first.
    const std::string ini = ExeFolder() + "/yncstream_adapter.ini";
    {
        std::ofstream out(ini);
        out << "[Search]\nUser=operator\nPassword=sesame\n";
    }
    DeviceSearchResult results[100];
    int count = -1;
    // Ten answers, four of them with an address that is too long: 10 - 4 = 6 remain.
    ASD_TestAddAnswers(10, 4);
    ASSERT_TRUE(Korv_SearchDevice(results, &count, 1500));
    EXPECT_EQ(count, 6 + 2); // six made-up answers and the two simulated devices
    for (int i = 0; i < count; ++i)
        EXPECT_LE(strlen(results[i].address), 16u) << results[i].address;
    // The array holds 100 results and its size is not passed in, so the adapter itself must stop
    // at 100 of these 120 answers.
    ASD_TestAddAnswers(120, 0);
    ASSERT_TRUE(Korv_SearchDevice(results, &count, 300));
    // Removed before the count is asserted, so that a wrong count does not leave the file behind
    // for a later run.
    std::remove(ini.c_str());
    ASSERT_EQ(count, 100);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(results[i].port, 554);
        EXPECT_EQ(results[i].deviceKind, 2);
        EXPECT_EQ(results[i].fac, kFac);
        EXPECT_STREQ(results[i].userName, "operator");
        EXPECT_STREQ(results[i].password, "sesame");
    }
}

} // namespace
