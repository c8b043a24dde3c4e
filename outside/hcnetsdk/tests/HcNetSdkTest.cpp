// The HCNetSDK and Sadp stand-ins against the device simulator: what they answer beyond what the
// adapter's tests see through the adapter.
#include "HCNetSDK.h"
#include "Sadp.h"

#include "DevsimFixture.h"
#include "TestTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using velmotest::WaitUntil;

// One simulator serves the whole suite, while the SDK is initialised again before each test,
// because a test may end with it cleaned up. Tests log in for themselves and log out or clean up
// at their end.
class HcNetSdk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        using devsim::DevsimFixture;
        // The login test reads these values back: type code 27, four IP channels, four alarm
        // inputs, and IP channels numbered from 33, so this recorder serves channels 33 to 36.
        auto nvr = DevsimFixture::makerDevice("nvr", "hikvision", "NVR", 4, 4, "44:19:b6:00:01:01",
                                              {"TypeCode=27", "FirstIp=33"});
        nvr.name = "Lobby NVR";
        auto ipc = DevsimFixture::makerDevice("ipc", "hikvision", "IPC", 1, 0, "44:19:b6:00:01:02", {"TypeCode=2203"});
        ipc.name = "Gate camera";
        // A device of another maker: a Hikvision login to it must fail with a connect error, and
        // the SADP search must not list it.
        auto own = DevsimFixture::makerDevice("own", "native", "DVR", 4, 0, "02:56:4c:00:01:03", {});
        sim = new devsim::DevsimFixture({nvr, ipc, own});
        // The outcome is kept rather than asserted here, so that SetUp fails each test with the
        // start error as its message.
        started = sim->start(&startError);
        sim->exportPorts();
    }
    static void TearDownTestSuite() {
        // The SDK is cleaned up while the simulator still exists, so its sessions end before their
        // device does.
        NET_DVR_Cleanup();
        delete sim;
        sim = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started) << startError;
        ASSERT_TRUE(NET_DVR_Init());
    }
    // Answers the login handle, or -1 when the login fails; the defaults fit the recorder.
    int32_t Login(const char* key = "nvr", const char* password = "admin") {
        HCNetDeviceInfo info{};
        return NET_DVR_Login_V30("127.0.0.1", static_cast<uint16_t>(sim->devicePort(key)), "admin", password, &info);
    }
    static HCNetTime Local(time_t t) {
        // tm counts years from 1900 and months from 0, so March 2024 is held as 124 and 2 and
        // becomes 2024 and 3.
        tm f{};
        localtime_r(&t, &f);
        return {f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec};
    }

    static devsim::DevsimFixture* sim;
    static bool started;
    static std::string startError;
};

devsim::DevsimFixture* HcNetSdk::sim = nullptr;
bool HcNetSdk::started = false;
std::string HcNetSdk::startError;

TEST_F(HcNetSdk, LoginsAndTheirErrors) {
    HCNetDeviceInfo info{};
    const int32_t login =
        NET_DVR_Login_V30("127.0.0.1", static_cast<uint16_t>(sim->devicePort("nvr")), "admin", "admin", &info);
    ASSERT_GE(login, 0);
    EXPECT_EQ(info.deviceType, 27);
    EXPECT_EQ(info.analogChannels, 0);
    EXPECT_EQ(info.ipChannels, 4);
    EXPECT_EQ(info.firstIpChannel, 33);
    EXPECT_EQ(info.alarmInputs, 4);
    EXPECT_EQ(Login("nvr"), login + 1); // handles are not reused
    EXPECT_EQ(Login("ipc") >= 0 ? 0 : 1, 0);

    struct Case {
        const char* key;
        const char* password;
        uint32_t error;
    } cases[] = {{"nvr", "wrong", HCNET_ERR_PASSWORD}, {"own", "admin", HCNET_ERR_CONNECT}};
    // A wrong password and a device of another maker both answer -1; only the last error tells
    // them apart.
    for (const Case& c : cases) {
        EXPECT_EQ(Login(c.key, c.password), -1);
        EXPECT_EQ(NET_DVR_GetLastError(), c.error) << c.key;
    }
    EXPECT_TRUE(NET_DVR_Logout(login));
    // The first logout removed the handle, so the second must report a bad handle.
    EXPECT_FALSE(NET_DVR_Logout(login));
    EXPECT_EQ(NET_DVR_GetLastError(), static_cast<uint32_t>(HCNET_ERR_HANDLE));

    EXPECT_TRUE(NET_DVR_Cleanup());
    EXPECT_TRUE(NET_DVR_Cleanup()); // twice is harmless
    // After the cleanup even a correct login is refused; SetUp initialises the SDK again for the
    // next test.
    EXPECT_EQ(Login(), -1);
    EXPECT_EQ(NET_DVR_GetLastError(), static_cast<uint32_t>(HCNET_ERR_NOT_INIT));
}

TEST_F(HcNetSdk, FileSearchAnswersStillSearchingFirst) {
    const int32_t login = Login();
    ASSERT_GE(login, 0);
    // Searching a day back keeps the period clear of recordings still being made.
    const time_t yesterday = time(nullptr) - 86400;
    struct Case {
        int32_t channel;
        uint32_t type;
        time_t from, to;
        bool files;
    } cases[] = {
        {33, HCNET_FILE_ALL, yesterday - 3600, yesterday, true},
        {36, 3, yesterday - 3600, yesterday, true},
        {33, 6, yesterday - 3600, yesterday, false},       // nothing is recorded as that type
        {33, HCNET_FILE_ALL, 631152000, 631155600, false}, // 1990
    };
    for (const Case& c : cases) {
        const HCNetTime from = Local(c.from), to = Local(c.to);
        const int32_t find = NET_DVR_FindFile(login, c.channel, c.type, &from, &to);
        ASSERT_GE(find, 0);
        HCNetFileInfo info{};
        // Exactly one busy answer is expected. The loop below stops at anything but a file, so a
        // second busy answer would end it early and fail the check on the final answer.
        EXPECT_EQ(NET_DVR_FindNextFile_V30(find, &info), HCNET_FIND_BUSY);
        int files = 0;
        int32_t answer;
        while ((answer = NET_DVR_FindNextFile_V30(find, &info)) == HCNET_FIND_FILE) {
            ++files;
            // The first five characters carry the channel, as in "ch33_", which shows that the
            // search kept to the channel asked for.
            EXPECT_EQ(std::strncmp(info.fileName, c.channel == 33 ? "ch33_" : "ch36_", 5), 0);
            EXPECT_GT(info.fileSize, 0);
            EXPECT_TRUE(info.fileType == 3 || info.fileType == 1);
            if (c.type != HCNET_FILE_ALL) {
                EXPECT_EQ(info.fileType, c.type);
            }
        }
        // The end answer follows at least one file; a search without results has its own answer.
        EXPECT_EQ(answer, c.files ? HCNET_FIND_END : HCNET_FIND_NOTHING);
        EXPECT_EQ(files > 0, c.files);
        EXPECT_TRUE(NET_DVR_FindClose_V30(find));
        EXPECT_FALSE(NET_DVR_FindClose_V30(find));
        // A closed search handle answers -1, which differs from busy, end and nothing.
        EXPECT_EQ(NET_DVR_FindNextFile_V30(find, &info), -1);
    }
    const HCNetTime from = Local(yesterday - 60), to = Local(yesterday);
    EXPECT_EQ(NET_DVR_FindFile(login, 1, HCNET_FILE_ALL, &from, &to), -1); // no analog channels
    EXPECT_EQ(NET_DVR_GetLastError(), static_cast<uint32_t>(HCNET_ERR_CHANNEL));
    EXPECT_TRUE(NET_DVR_Logout(login));
}

TEST_F(HcNetSdk, RefusesWhatItDoesNotServe) {
    const int32_t login = Login();
    ASSERT_GE(login, 0);
    // A valid name is a channel, a start and an end, as in "ch33_1000_2000". These are empty, span
    // no time, have a trailing letter, are a path, start below zero or lack the period.
    const char* names[] = {"", "ch33_5_5", "ch33_1_2x", "../../etc/passwd", "ch33_-1_2", "ch34"};
    for (const char* name : names) {
        EXPECT_EQ(NET_DVR_PlayBackByName(login, name, 0), -1) << name;
        EXPECT_EQ(NET_DVR_GetFileByName(login, name, "/tmp/hcnet-never"), -1) << name;
    }
    std::string longName(120, 'a');
    EXPECT_EQ(NET_DVR_PlayBackByName(login, longName.c_str(), 0), -1);
    // The name is well formed here, so the refusal comes from the window value 77.
    EXPECT_EQ(NET_DVR_PlayBackByName(login, "ch33_1000_2000", 77), -1); // drawing into a window
    HCNetPreviewRequest request{33, HCNET_LINK_MAIN, 77, nullptr};
    EXPECT_EQ(NET_DVR_RealPlay(login, &request), -1);
    // The window is 0 again, which leaves the multicast address as the only reason to refuse.
    request = {33, HCNET_LINK_MAIN, 0, "239.0.0.1"};
    EXPECT_EQ(NET_DVR_RealPlay(login, &request), -1);
    // With neither a window nor an address the stream opens; the control calls below need its
    // handle.
    request = {33, HCNET_LINK_MAIN, 0, nullptr};
    const int32_t stream = NET_DVR_RealPlay(login, &request);
    ASSERT_GE(stream, 0);
    EXPECT_FALSE(NET_DVR_PTZControlWithSpeed(stream, HCNET_PTZ_TILT_UP, 0, 0)); // speeds are 1-7
    // 0 and 8 lie just outside the two ends of the range.
    EXPECT_FALSE(NET_DVR_PTZControlWithSpeed(stream, HCNET_PTZ_TILT_UP, 0, 8));
    // Speed 4 is in range, so it is command 40 that is refused.
    EXPECT_FALSE(NET_DVR_PTZControlWithSpeed(stream, 40, 0, 4));
    EXPECT_FALSE(NET_DVR_PTZPreset(stream, HCNET_PTZ_SET_PRESET, 0));
    HCNetCruiseRoute route{};
    EXPECT_FALSE(NET_DVR_GetPTZCruise(stream, 33, 0, &route));
    // Routes 0 and 33 are refused and 32 is accepted, which pins both ends of the range at 1 to
    // 32.
    EXPECT_FALSE(NET_DVR_GetPTZCruise(stream, 33, 33, &route));
    EXPECT_TRUE(NET_DVR_GetPTZCruise(stream, 33, 32, &route)); // a route the device has not: empty
    EXPECT_EQ(route.points[0].preset, 0);
    const HCNetTime now = Local(time(nullptr));
    // The size is right, so the error belongs to command 118 itself.
    EXPECT_FALSE(NET_DVR_SetDVRConfig(login, 118, 0, &now, sizeof now));
    EXPECT_EQ(NET_DVR_GetLastError(), static_cast<uint32_t>(HCNET_ERR_NOT_SUPPORTED));
    // The command is served, but ten bytes cannot hold the six fields of a time.
    EXPECT_FALSE(NET_DVR_SetDVRConfig(login, HCNET_SET_TIME, 0, &now, 10));
    EXPECT_TRUE(NET_DVR_StopRealPlay(stream));
    EXPECT_TRUE(NET_DVR_Logout(login));
}

// Counts the blocks a stream delivers. The counter is atomic because the callback runs on a client
// thread while the test reads it.
struct Blocks {
    std::atomic<int> count{0};
    static void Live(int32_t, uint32_t, const uint8_t*, uint32_t, void* user) { ++static_cast<Blocks*>(user)->count; }
};

TEST_F(HcNetSdk, DataFlowsOnlyOnceACallbackIsSetAndDownloadsCountPercent) {
    const int32_t login = Login();
    ASSERT_GE(login, 0);
    HCNetPreviewRequest request{34, HCNET_LINK_SUB, 0, nullptr};
    const int32_t stream = NET_DVR_RealPlay(login, &request);
    ASSERT_GE(stream, 0);
    // Channel 34 is the second IP channel of a device that starts at 33, so the simulator lists it
    // as 34 - 33 = 1.
    EXPECT_TRUE(WaitUntil([&] { return sim->command("streams nvr") == "OK 1:sub"; })); // listed once served
    Blocks blocks;
    usleep(300000); // frames meanwhile go nowhere
    ASSERT_TRUE(NET_DVR_SetRealDataCallBack(stream, &Blocks::Live, &blocks));
    EXPECT_TRUE(WaitUntil([&] { return blocks.count > 3; }));
    EXPECT_TRUE(NET_DVR_StopRealPlay(stream));
    // Read after the stop has returned: any block delivered later would change the count during
    // the wait.
    const int after = blocks.count;
    usleep(200000);
    EXPECT_EQ(blocks.count, after);
    EXPECT_FALSE(NET_DVR_StopRealPlay(stream));

    // The period runs from 25 to 24 hours ago.
    const time_t from = time(nullptr) - 86400 - 3600; // an hour yesterday: recordings each 20 minutes
    char name[64];
    std::snprintf(name, sizeof name, "ch33_%ld_%ld", static_cast<long>(from), static_cast<long>(from + 3600));
    const std::string path = "/tmp/hcnet-download-" + std::to_string(getpid());
    const int32_t download = NET_DVR_GetFileByName(login, name, path.c_str());
    ASSERT_GE(download, 0);
    // The pause gives a download that wrongly started by itself time to show progress.
    usleep(200000);
    EXPECT_EQ(NET_DVR_GetDownloadPos(download), 0); // not started
    ASSERT_TRUE(NET_DVR_PlayBackControl(download, HCNET_PLAY_START, 0, nullptr));
    int last = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const int pos = NET_DVR_GetDownloadPos(download);
            // The position may stand still between polls but must not fall, and it has to reach
            // 100 within the 60 seconds.
            EXPECT_GE(pos, last);
            last = pos;
            return pos == 100;
        },
        60000));
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);
    EXPECT_FALSE(NET_DVR_PlayBackControl(download, HCNET_PLAY_PAUSE, 0, nullptr)); // not a playback control
    EXPECT_TRUE(NET_DVR_StopGetFile(download));
    // The handle ended with the stop, so the position is -1 and not the last percentage.
    EXPECT_EQ(NET_DVR_GetDownloadPos(download), -1);
    std::remove(path.c_str());

    EXPECT_EQ(NET_DVR_GetFileByName(login, name, "/nonexistent-folder/file"), -1);
    EXPECT_EQ(NET_DVR_GetLastError(), static_cast<uint32_t>(HCNET_ERR_FILE));
    // The path can be written this time, so the failure comes from the empty period, and the file
    // made for it must not stay behind.
    EXPECT_EQ(NET_DVR_GetFileByName(login, "ch33_631152000_631152600", path.c_str()), -1); // 1990: nothing
    EXPECT_EQ(NET_DVR_GetLastError(), static_cast<uint32_t>(HCNET_ERR_NO_RECORDING));
    EXPECT_NE(access(path.c_str(), F_OK), 0); // the empty file is removed again
    EXPECT_TRUE(NET_DVR_Logout(login));
}

// Collects what the search reports, by device description. The mutex guards the maps, which the
// callback fills while the test reads them; the two atomics need no lock.
struct Answers {
    std::mutex mutex;
    std::map<std::string, int> byName;
    std::map<std::string, SadpDeviceInfo> info;
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};
    static void Callback(const SadpDeviceInfo* device, void* user) {
        auto* self = static_cast<Answers*>(user);
        // stopped is set only after SADP_Stop has returned, so a call that sees it came too late.
        if (self->stopped)
            ++self->late;
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->byName[device->description];
        self->info[device->description] = *device;
    }
};

TEST_F(HcNetSdk, SadpFindsTheHikvisionDevicesOncePerSearch) {
    // With 60 copies each device answers 60 times in one round, and each answer must reach the
    // callback.
    struct Case {
        int copies;
    } cases[] = {{1}, {60}};
    for (const Case& c : cases) {
        SADP_TestSetAnswerCopies(c.copies);
        Answers answers;
        ASSERT_TRUE(SADP_Start_V30(&Answers::Callback, 1, &answers));
        EXPECT_FALSE(SADP_Start_V30(&Answers::Callback, 1, &answers)); // one search at a time
        // The whole map is compared, so an extra device or a surplus report fails the test as a
        // missing one does.
        const std::map<std::string, int> expected{{"Gate camera", c.copies}, {"Lobby NVR", c.copies}};
        EXPECT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> lock(answers.mutex);
            return answers.byName == expected;
        }));
        usleep(2500000); // the search is asked again meanwhile; the devices already seen are not reported again
        // Called without holding the answers' mutex, which a callback still under way may need in
        // order to finish.
        EXPECT_TRUE(SADP_Stop());
        answers.stopped = true;
        usleep(200000);
        EXPECT_EQ(answers.late, 0);
        std::lock_guard<std::mutex> lock(answers.mutex);
        EXPECT_EQ(answers.byName, expected);
        const SadpDeviceInfo& gate = answers.info["Gate camera"];
        EXPECT_EQ(gate.deviceType, 2203);
        EXPECT_EQ(gate.port, sim->devicePort("ipc"));
        EXPECT_STREQ(gate.mac, "44:19:b6:00:01:02");
        EXPECT_EQ(std::string(gate.address), sim->deviceAddress("ipc"));
        EXPECT_STREQ(gate.mask, "255.0.0.0");
    }
    // The number of copies outlives a search, so it is put back to 1 for whatever runs next.
    SADP_TestSetAnswerCopies(1);
    EXPECT_FALSE(SADP_Stop());
    // The same call with 1 as its second argument was accepted above; 2 is refused.
    EXPECT_FALSE(SADP_Start_V30(&Answers::Callback, 2, nullptr));
}

} // namespace
