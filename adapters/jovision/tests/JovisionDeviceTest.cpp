// The Jovision adapter's code with its JCSDK stand-in against simulated Jovision devices.
#include "DeviceAdapterExports.h"
#include "DevsimFixture.h"
#include "JCSDK.h"
#include "JovisionConnect.h"

#include "HostDataSinks.h"
#include "TestTime.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <sstream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using devsim::DevsimDeviceSpec;
using devsim::DevsimFixture;

namespace {

using velmotest::WaitUntil;

// Given to Korv_InitSDK and expected back in the fac field of every search result.
constexpr int kFac = 12;

// The order counts: the picture size and release tests take the DVR as Devices()[1]. Type code 3
// leads the adapter into its single-channel branch, 2 into the ordinary one, and the camera's
// deviceId is the number used for the login by number.
std::vector<DevsimDeviceSpec> Devices() {
    auto camera = DevsimFixture::makerDevice("cam", "jovision", "IPC", 1, 0, "02:4a:56:00:00:01", {"TypeCode=3"});
    camera.deviceId = "JOV-CAM-1";
    auto dvr = DevsimFixture::makerDevice("dvr", "jovision", "DVR", 4, 0, "02:4a:56:00:00:02", {"TypeCode=2"});
    return {camera, dvr};
}

// readlink writes no terminator, so the string is built from the returned length; a failure gives
// an empty folder.
std::string ExeFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string p(path, n > 0 ? static_cast<size_t>(n) : 0);
    return p.substr(0, p.rfind('/'));
}

// One simulator and one SDK initialisation serve the whole suite, so logins and links outlive a
// test that does not close them. The tests therefore log out what they opened and compare link
// counts with a value taken at their start.
class JovisionDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim = new DevsimFixture(Devices());
        started = sim->start(&startError);
        sim->exportPorts();
        JovisionConnect::SetWaits({1500, 1500, 600});
        JC_TestSetSearchTime(400);
        Korv_InitSDK(kFac);
    }
    static void TearDownTestSuite() {
        Korv_UnInitSDK();
        delete sim;
        sim = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started) << startError;
        JC_TestSetConnectAnswer(0);
        JC_TestSetRefuseConnect(0);
        JC_TestSetFailureDelay(100);
    }
    int LoginByAddress(const std::string& key, LoginDeviceInfo* info = nullptr, const char* password = "admin") {
        LoginDeviceInfo scratch{};
        // At the device's own address, where a LAN search finds it.
        return Korv_LoginDevice(sim->deviceAddress(key).c_str(), sim->devicePort(key), "admin", password,
                                info ? info : &scratch, 0);
    }

    static DevsimFixture* sim;
    static bool started;
    static std::string startError;
};

DevsimFixture* JovisionDevice::sim = nullptr;
bool JovisionDevice::started = false;
std::string JovisionDevice::startError;

TEST_F(JovisionDevice, LoginByNumberAndByAddressConnectWithTheirChannelNumbers) {
    LoginDeviceInfo info{};
    // A value no device here reports, so a count of 1 afterwards shows that the login replaced it.
    info.totalChannels = 77;
    // The port given here must not reach the SDK: a login by number connects with port 0 and
    // channel number 2.
    const int byNumber = Korv_LoginDevice("JOV-CAM-1", 9101, "admin", "admin", &info, 1);
    ASSERT_NE(byNumber, 0);
    char address[64];
    int port = -1, channel = -1, number = -1;
    JC_TestLastConnect(address, sizeof address, &port, &channel, &number);
    EXPECT_STREQ(address, "JOV-CAM-1");
    EXPECT_EQ(port, 0);
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(number, 1);
    // What the device reported: type 3, a camera with one channel, 4 alarm inputs and 1 output.
    EXPECT_EQ(info.totalChannels, 1);
    EXPECT_EQ(info.deviceKind, DeviceKindIpc);
    EXPECT_EQ(info.alarmInputs, 4);
    EXPECT_EQ(info.alarmOutputs, 1);
    EXPECT_EQ(sim->command("streams cam"), "OK"); // the login's link carries no video

    LoginDeviceInfo dvrInfo{};
    dvrInfo.totalChannels = 77;
    const int byAddress = LoginByAddress("dvr", &dvrInfo);
    ASSERT_NE(byAddress, 0);
    JC_TestLastConnect(address, sizeof address, &port, &channel, &number);
    EXPECT_EQ(port, sim->devicePort("dvr"));
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(dvrInfo.totalChannels, 4);
    EXPECT_EQ(dvrInfo.deviceKind, DeviceKindDvr);
    EXPECT_TRUE(Korv_Logout(byNumber));
    EXPECT_TRUE(Korv_Logout(byAddress));
    EXPECT_FALSE(Korv_Logout(byAddress)); // unknown now: nothing happens
}

// A failed login also tells why, from the connect answer; a link the SDK refused itself says nothing.
TEST_F(JovisionDevice, FailedLoginsAnswerZeroLeaveNoLinkAndTellWhy) {
    // No case expects this number as a reason, so finding it again proves that the login left the
    // field alone.
    constexpr int kUntouched = 99;
    // Taken beforehand, so the comparison shows only links the failed logins themselves left open.
    const int before = JC_TestOpenLinks();
    struct Case {
        const char* what;
        int answer, refuse;
        const char* password;
        int failure;
    };
    // The wrong password is judged by the device itself, so its forced answer is 0. The -1 case
    // lasts the whole login wait, and in the last case JC_Connect gives no link at all, so there
    // is no answer to translate.
    const Case cases[] = {
        {"wrong password", 0, 0, "wrong", LoginFailureCredentials},
        {"refused", JC_EVENT_REFUSED, 0, "admin", LoginFailureRefused},
        {"unreachable", JC_EVENT_UNREACHABLE, 0, "admin", LoginFailureUnreachable},
        {"answered by the link's loss", JC_EVENT_DISCONNECTED, 0, "admin", LoginFailureBrokenOff},
        {"no answer in the wait", -1, 0, "admin", LoginFailureUnreachable},
        {"connect refused", 0, 1, "admin", kUntouched},
    };
    for (const Case& c : cases) {
        JC_TestSetConnectAnswer(c.answer);
        JC_TestSetRefuseConnect(c.refuse);
        LoginDeviceInfo info{};
        info.failure = kUntouched;
        EXPECT_EQ(LoginByAddress("cam", &info, c.password), 0) << c.what;
        EXPECT_EQ(info.failure, c.failure) << c.what;
        EXPECT_EQ(JC_TestOpenLinks(), before) << c.what;
    }
}

// The foreign event wakes the waiting login, but the wait looks only for its own link's entry, so
// the login still runs out of time and answers 0.
TEST_F(JovisionDevice, AnEventOfAnotherLinkDoesNotDecideALogin) {
    const int other = JC_Connect("127.0.0.1", sim->devicePort("cam"), 1, "admin", "admin", 0, nullptr);
    ASSERT_GT(other, 0);
    JC_TestSetConnectAnswer(-1); // the login's own link never answers
    std::atomic<int> login{-1};
    std::thread t([&] { login = LoginByAddress("cam"); });
    // Long enough for the login to be in its wait, and far below its limit of 1500 ms, so the
    // event arrives while it is still waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    JC_TestRaiseEvent(other, JC_EVENT_CONNECTED);
    t.join();
    EXPECT_EQ(login, 0);
    JC_Disconnect(other);
}

TEST_F(JovisionDevice, LiveVideoStreamsAreLinksOfTheirOwn) {
    const int login = LoginByAddress("dvr");
    ASSERT_NE(login, 0);
    const int loginLink = JC_TestLastLink();
    // Includes the login's own link: the first stream makes it links + 1, and after the logout
    // links - 1 must remain.
    const int links = JC_TestOpenLinks();
    LiveSink zero, zeroSub, four;
    const int stream0 = Korv_StartRealPlay(login, 0, 0, 0, &LiveSink::Callback, &zero, nullptr);
    EXPECT_NE(stream0, 0);
    const int link0 = JC_TestLastLink();
    EXPECT_EQ(JC_TestOpenLinks(), links + 1);
    // Stream type 2 falls in the adapter's sub-stream range, and the device lists it as 0:sub.
    const int sub0 = Korv_StartRealPlay(login, 0, 2, 0, &LiveSink::Callback, &zeroSub, nullptr);
    EXPECT_NE(sub0, 0);
    EXPECT_NE(sub0, stream0);
    // Host channel 3 is connected as channel number 4, checked below, while the simulator counts
    // from 0 and lists it as 3:main.
    const int stream4 = Korv_StartRealPlay(login, 3, 0, 0, &LiveSink::Callback, &four, nullptr);
    EXPECT_NE(stream4, 0);
    EXPECT_NE(stream4, stream0);
    int channel = -1;
    JC_TestLastConnect(nullptr, 0, nullptr, &channel, nullptr);
    EXPECT_EQ(channel, 4);
    const int link4 = JC_TestLastLink();
    // The reply is split at white space into a multiset, so the order of the streams does not
    // matter but one listed twice would fail the comparison.
    const auto listed = [] {
        std::istringstream in(sim->command("streams dvr"));
        std::multiset<std::string> items{std::istream_iterator<std::string>(in), {}};
        return items;
    };
    EXPECT_TRUE(WaitUntil([&] {
        return listed() == std::multiset<std::string>{"OK", "0:main", "0:sub", "3:main"};
    })) << sim->command("streams dvr");
    // One past the last channel; the adapter refuses it before it tries a connect.
    EXPECT_EQ(Korv_StartRealPlay(login, 32, 0, 0, &LiveSink::Callback, &zero, nullptr), 0);
    JC_TestSetRefuseConnect(1);
    // The refused connect must change this from 0 to the adapter's own code, while the return
    // value is 0 as for any stream that did not open.
    int error = 0;
    EXPECT_EQ(Korv_StartRealPlay(login, 3, 0, 0, &LiveSink::Callback, &zero, &error), 0);
    EXPECT_EQ(error, JovisionConnect::kStreamRefused);
    JC_TestSetRefuseConnect(0);

    // Every frame comes whole, its head and its data in one block; the main and the sub-stream
    // each reach their own callback.
    ASSERT_TRUE(WaitUntil([&] { return zero.keyFrames > 0 && zeroSub.keyFrames > 0 && zero.Count() > 12; }));
    // Byte 3 tells the two headers apart. 0xFD marks a key frame, with a 16-byte header and the
    // data length at offset 12; otherwise the header has 8 bytes and the length is at offset 4. A
    // key frame with 1000 bytes of data must therefore arrive as one block of 1016.
    for (const LiveSink::Block& b : zero.Copy()) {
        ASSERT_GE(b.head.size(), 8u);
        uint32_t length;
        const bool key = b.head[3] == 0xFD;
        memcpy(&length, b.head.data() + (key ? 12 : 4), 4);
        EXPECT_EQ(static_cast<uint32_t>(b.size), (key ? 16u : 8u) + length) << DescribeBlocks(zero.Copy());
        EXPECT_EQ(b.type, key ? 1 : 3);
    }
    // The two streams differ in width, so these checks would catch frames delivered to the wrong
    // sink.
    EXPECT_EQ(zero.width, 704);
    EXPECT_EQ(zeroSub.width, 352);

    // A stop ends exactly its stream's link; the login's link stays.
    EXPECT_TRUE(Korv_StopRealPlay(stream0, login, 0));
    EXPECT_EQ(JC_TestDisconnects(link0), 1);
    EXPECT_FALSE(Korv_StopRealPlay(stream0, login, 0)); // a second stop
    // Counted once the stop has returned. The number must still be the same after the wait for the
    // device's list, which gives a late frame time to show up.
    const size_t stopped = zero.Count();
    EXPECT_TRUE(WaitUntil([&] { return listed() == std::multiset<std::string>{"OK", "0:sub", "3:main"}; }));
    EXPECT_EQ(zero.Count(), stopped);
    EXPECT_EQ(JC_TestDisconnects(loginLink), 0);
    EXPECT_TRUE(Korv_StopRealPlay(stream4, login, 3));
    EXPECT_EQ(JC_TestDisconnects(link4), 1);
    // The logout ends the streams still open, then the login's link.
    EXPECT_TRUE(Korv_Logout(login));
    EXPECT_EQ(JC_TestDisconnects(loginLink), 1);
    // The logout already stopped this stream, so its handle is unknown by now.
    EXPECT_FALSE(Korv_StopRealPlay(sub0, login, 0));
    EXPECT_TRUE(WaitUntil([&] { return sim->command("streams dvr") == "OK"; }));
    EXPECT_EQ(JC_TestOpenLinks(), links - 1);
}

// Host channel 4 would be number 5 on a DVR. A type 3 device is connected with the login's number
// instead, which is 1 for a login by address.
TEST_F(JovisionDevice, ASingleChannelDeviceConnectsEveryChannelWithTheLoginsChannelNumber) {
    const int login = LoginByAddress("cam");
    ASSERT_NE(login, 0);
    LiveSink sink;
    EXPECT_NE(Korv_StartRealPlay(login, 4, 0, 0, &LiveSink::Callback, &sink, nullptr), 0);
    int channel = -1;
    JC_TestLastConnect(nullptr, 0, nullptr, &channel, nullptr);
    EXPECT_EQ(channel, 1);
    Korv_Logout(login);
}

TEST_F(JovisionDevice, ADroppedDeviceReachesTheExceptionCallbackOnce) {
    ExceptionLog exceptions;
    Korv_SetMessageCallback(MessageCallbackException, reinterpret_cast<void*>(&ExceptionLog::Callback), &exceptions);
    const int login = LoginByAddress("cam");
    ASSERT_NE(login, 0);
    ASSERT_EQ(sim->command("drop cam"), "OK");
    ASSERT_TRUE(WaitUntil([&] { return !exceptions.Calls().empty(); }));
    // Leaves time for a second report, which would put the login into the list twice.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(exceptions.Logins(), std::vector<int>{login});
    // Unregistered before the log goes out of scope, since the callback holds a pointer to it.
    Korv_SetMessageCallback(MessageCallbackException, nullptr, nullptr);
    Korv_Logout(login);
}

TEST_F(JovisionDevice, SearchKeepsOneResultPerAddressAndFeedsTheLoginsChannelCount) {
    const std::string ini = ExeFolder() + "/jovision_adapter.ini";
    {
        // The adapter reads this file at the start of each search, so it has to exist before both
        // searches below. It is removed after the second one, so that later runs start without it.
        std::ofstream out(ini);
        out << "[Search]\nUser=operator\nPassword=sesame\n";
    }
    DeviceSearchResult results[100];
    int count = -1;
    // Makes every device answer twice, which puts the adapter's check for a known address to work.
    JC_TestSetAnswerCopies(2);
    ASSERT_TRUE(Korv_SearchDevice(results, &count, 100));
    JC_TestSetAnswerCopies(1);
    // Each simulated device answers twice from its own address: one result each.
    std::set<std::string> addresses, simulated;
    for (const DevsimDeviceSpec& d : sim->devices())
        simulated.insert(sim->deviceAddress(d.key));
    ASSERT_EQ(count, static_cast<int>(simulated.size()));
    for (int i = 0; i < count; ++i) {
        addresses.insert(results[i].address);
        EXPECT_EQ(results[i].fac, kFac);
    }
    EXPECT_EQ(addresses, simulated);
    // Both devices reached the cache: the DVR's login takes its channel count from it.
    LoginDeviceInfo info{};
    const int login = LoginByAddress("dvr", &info);
    ASSERT_NE(login, 0);
    EXPECT_EQ(info.totalChannels, 4);
    Korv_Logout(login);

    // With 120 additional answers the adapter passes its limit, and the count must stop at exactly
    // 100, the size of the array.
    JC_TestAddAnswers(120);
    ASSERT_TRUE(Korv_SearchDevice(results, &count, 100));
    std::remove(ini.c_str());
    ASSERT_EQ(count, 100);
    for (int i = 0; i < count; ++i) {
        EXPECT_STREQ(results[i].userName, "operator");
        EXPECT_STREQ(results[i].password, "sesame");
        EXPECT_EQ(results[i].deviceKind, 2);
    }
}

// A 1920 x 1088 stream is announced as 1080 lines; other sizes as they are.
class JovisionPictureSize : public ::testing::TestWithParam<std::tuple<const char*, int, int>> {};

// Uses a simulator of its own with the main stream size under test and initialises the SDK itself,
// so it does not depend on the suite above.
TEST_P(JovisionPictureSize, KeyFrameHeaderCarriesTheSize) {
    devsim::DevsimOptions options;
    options.mainSize = std::get<0>(GetParam());
    DevsimFixture sim({Devices()[1]}, options);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    JovisionConnect::SetWaits({3000, 3000, 600});
    Korv_InitSDK(kFac);
    LoginDeviceInfo info{};
    const int login = Korv_LoginDevice("127.0.0.1", sim.devicePort("dvr"), "admin", "admin", &info, 0);
    ASSERT_NE(login, 0);
    LiveSink sink;
    ASSERT_NE(Korv_StartRealPlay(login, 0, 0, 0, &LiveSink::Callback, &sink, nullptr), 0);
    // The size stands only in key frame headers, so the test waits for one that also carries data,
    // meaning more than the 16 header bytes.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& b : sink.Copy())
            if (b.type == 1 && b.size > 16 && b.head[3] == 0xFD)
                return true;
        return false;
    }));
    for (const auto& b : sink.Copy())
        if (b.type == 1 && b.size > 16 && b.head[3] == 0xFD) {
            // The header holds the size in units of 8 pixels: 1920 / 8 is 240 and 1080 / 8 is 135,
            // where 1088 lines would give 136. For 1280 x 720 the bytes are 160 and 90.
            EXPECT_EQ(b.head[6], std::get<1>(GetParam()));
            EXPECT_EQ(b.head[7], std::get<2>(GetParam()));
            break;
        }
    Korv_Logout(login);
    Korv_UnInitSDK();
}

INSTANTIATE_TEST_SUITE_P(Sizes, JovisionPictureSize,
                         ::testing::Values(std::make_tuple("1920x1088", 240, 135),
                                           std::make_tuple("1280x720", 160, 90)));

// Releasing the SDK closes every link, one with live video and one whose connect is still failing, and
// no callback comes once it has returned.
std::atomic<bool> g_released{false};
// Atomic because the SDK's threads count while the test reads. Calls made during JC_Release are
// not counted, as g_released is set only after it has returned.
std::atomic<int> g_frames{0}, g_callsAfterRelease{0};

void CountEvent(int, int) {
    if (g_released)
        ++g_callsAfterRelease;
}

void CountFrame(int, const JCFrame*) {
    ++g_frames;
    if (g_released)
        ++g_callsAfterRelease;
}

// Calls the SDK directly with the counting callbacks, without the adapter in between.
TEST(JCSDKRelease, ClosesEveryLinkAndNoCallbackComesAfterIt) {
    DevsimFixture sim({Devices()[1]});
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    JC_Init(-1);
    JC_RegisterCallbacks(&CountEvent, &CountFrame, nullptr, nullptr);
    JC_TestSetConnectAnswer(0);
    const JCConnectOptions live{JC_STREAM_MAIN};
    ASSERT_GE(JC_Connect("127.0.0.1", sim.devicePort("dvr"), 1, "admin", "admin", 0, &live), 0);
    // Waits for a real frame, so the first link is certain to carry live video when the SDK is
    // released.
    ASSERT_TRUE(WaitUntil([] { return g_frames > 0; }));
    ASSERT_NE(sim.command("streams dvr"), "OK");
    // A connect that fails after a while, still waiting when the SDK goes.
    JC_TestSetFailureDelay(300);
    JC_TestSetConnectAnswer(JC_EVENT_UNREACHABLE);
    // The connect still returns a link here, because the forced failure is reported only 300 ms
    // later; JC_Release therefore meets a link whose answer is outstanding.
    ASSERT_GE(JC_Connect("127.0.0.1", sim.devicePort("dvr"), 1, "admin", "admin", 0, &live), 0);
    JC_Release();
    g_released = true;
    // Twice the failure delay, so the failure of the second connect would have been counted by now
    // if it still came through.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(g_callsAfterRelease, 0);
    EXPECT_EQ(JC_TestOpenLinks(), 0);
    EXPECT_TRUE(WaitUntil([&] { return sim.command("streams dvr") == "OK"; })); // the device's stream is closed
    JC_TestSetConnectAnswer(0);
    JC_TestSetFailureDelay(1000);
}

} // namespace
