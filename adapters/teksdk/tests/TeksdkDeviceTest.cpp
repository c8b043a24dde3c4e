// teksdk_adapter loaded from a scratch SDK folder, with its TEKSDK and libdads stand-ins, against
// simulated teksdk devices: logins, live video through the RTP path into the play library (also
// with disturbed packets), PTZ as the simulator records it, a stop against a blocking host
// callback, reconnection and the LAN search.
#include "HostCallbackLog.h"
#include "LanSearchRun.h"
#include "SharedBedSuite.h"
#include "VendorDeviceBed.h"

#include "PlayApi.h"
#include "TEKSDK.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFac = 6;
constexpr const char* kSettings = "[Search]\nUser=operator\nPassword=sesame\n";

// Two devices speak this SDK's protocol and the third, "own", does not, which gives the login test
// a device to be refused. The channel and alarm counts and the MAC addresses come back as expected
// values in the login and LAN search tests.
std::vector<devsim::DevsimDeviceSpec> Devices() {
    auto tek = [](const char* key, const char* kind, int channels, int inputs, int outputs, const char* mac) {
        devsim::DevsimDeviceSpec d = devsim::DevsimFixture::makerDevice(key, "teksdk", kind, channels, 0, mac, {});
        d.name = std::string("Tek ") + key;
        d.alarmInputs = inputs;
        d.alarmOutputs = outputs;
        return d;
    };
    return {tek("cam", "IPC", 1, 2, 1, "02:54:4b:00:00:01"), tek("nvr", "NVR", 4, 6, 3, "02:54:4b:00:00:02"),
            devsim::DevsimFixture::makerDevice("own", "native", "DVR", 4, 0, "02:56:4c:00:30:01", {})};
}

// The bed is shared by the tests of the suite, so a setting made through a hook outlives the test
// that made it. Tests that change one put it back at their end.
class TeksdkDevice : public SharedBedSuite<VendorDeviceBed, TeksdkDevice> {
public:
    static bool StartBed(VendorDeviceBed& bed, std::string* error) {
        if (!bed.Start(
                {Devices(), {TEKSDK_ADAPTER_PATH, TEKSDK_PATH, DADS_PATH}, "teksdk_adapter.ini", kSettings, kFac},
                error))
            return false;
        setStream = reinterpret_cast<decltype(setStream)>(bed.Hook("libTEKSDK.so", "TEK_TestSetStream"));
        setReconnect =
            reinterpret_cast<decltype(setReconnect)>(bed.Hook("libTEKSDK.so", "TEK_TestSetReconnectInterval"));
        setUnknown = reinterpret_cast<decltype(setUnknown)>(bed.Hook("libTEKSDK.so", "TEK_TestSetUnknownCounts"));
        setCopies = reinterpret_cast<decltype(setCopies)>(bed.Hook("libdads.so", "DAD_TestSetAnswerCopies"));
        *error = "the stand-ins' test hooks are missing";
        // The message is already in place when this is evaluated; it matters only if a hook is
        // null and the start is reported as failed.
        return setStream && setReconnect && setUnknown && setCopies;
    }

protected:
    static inline void (*setStream)(const TekTestStream*) = nullptr;
    static inline void (*setReconnect)(uint32_t) = nullptr;
    static inline void (*setUnknown)(int) = nullptr;
    static inline void (*setCopies)(int) = nullptr;
};

TEST_F(TeksdkDevice, LoginFillsKindChannelAndAlarmCountsWhenReported) {
    struct Case {
        const char* device;
        bool unknown;
        int channels, inputs, outputs;
    } cases[] = {{"cam", false, 1, 2, 1}, {"nvr", false, 4, 6, 3}, {"nvr", true, 99, 99, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + (c.unknown ? " unknown" : ""));
        setUnknown(c.unknown);
        // Each number starts at 99, a value the devices do not have, so a field the adapter leaves
        // alone can be told from one it fills. In the third case the counts are unknown and must
        // still be 99 after a successful login.
        LoginDeviceInfo info{99, 99, 99, 99, 99, 99, 99, 99, {7, 7, 7, 7}};
        const int login = bed->Login(c.device, &info);
        // Login handles must lie in 2000 to 2999, and 0 stands for a failed login.
        ASSERT_GE(login, 2000);
        ASSERT_LE(login, 2999);
        // The kind is the same for the recorder: "nvr" is also expected to be reported as an IPC.
        EXPECT_EQ(info.deviceKind, DeviceKindIpc);
        EXPECT_EQ(info.totalChannels, c.channels);
        EXPECT_EQ(info.alarmInputs, c.inputs);
        EXPECT_EQ(info.alarmOutputs, c.outputs);
        EXPECT_EQ(info.deviceValue, 0);
        EXPECT_EQ(info.audioChannels, 99); // not the adapter's to fill
        EXPECT_EQ(info.ipChannels, 99);
        EXPECT_EQ(info.failure, 99);
        EXPECT_TRUE(Adapter().Korv_Logout(login));
        EXPECT_FALSE(Adapter().Korv_Logout(login)); // released
    }
    // Back to known counts, as the hook's setting would otherwise carry over into the tests that
    // follow.
    setUnknown(0);
    EXPECT_EQ(bed->Login("own"), 0); // not a device of this SDK
    LoginDeviceInfo other{};
    EXPECT_EQ(Adapter().Korv_LoginDevice("127.0.0.1", bed->Port("cam"), "admin", "wrong", &other, 0), 0);
}

// The host's view of a live stream: every block must be one whole private frame (a key frame as
// data type 1, other frames as 3), decoded in a port of the play library.
struct LiveDecoder {
    // The port and the expected picture size. The callbacks read them, so Open sets them before it
    // registers any callback.
    int port = 0, width = 0, height = 0;
    // Counters are atomic because the callbacks raise them on other threads while the test thread
    // polls them.
    std::atomic<int> blocks{0}, keyFrames{0}, badBlocks{0}, pictures{0}, wrongSize{0}, errors{0}, refused{0};
    std::atomic<int> afterClose{0};
    std::atomic<bool> closed{false};

    static void Data(int, int dataType, const uint8_t* data, int length, void* user) {
        auto* self = static_cast<LiveDecoder*>(user);
        if (self->closed)
            ++self->afterClose;
        ++self->blocks;
        // The comparisons are strict, so a block that is only a header, 16 or 8 bytes long with no
        // picture data, counts as bad.
        const bool key = length > 16 && data[3] == 0xFD;
        const bool other = length > 8 && data[3] == 0xFC;
        const bool head = length > 3 && data[0] == 0 && data[1] == 0 && data[2] == 1;
        // The data type and the header must agree: type 1 needs 0xFD, type 3 needs 0xFC, and
        // another type is bad whatever its header says.
        if (!head || (dataType == 1 && !key) || (dataType == 3 && !other) || (dataType != 1 && dataType != 3))
            ++self->badBlocks;
        if (key)
            ++self->keyFrames;
        // Bad blocks are passed on too, so one fault may show in several counters.
        if (!PlayApi_InputData(self->port, data, static_cast<unsigned>(length), dataType))
            ++self->refused;
    }
    static void Display(int, const unsigned char*, int, int width, int height, int, int, void* user) {
        auto* self = static_cast<LiveDecoder*>(user);
        if (width == self->width && height == self->height)
            ++self->pictures;
        else
            ++self->wrongSize;
    }
    static void DecodeError(int, int, void* user) { ++static_cast<LiveDecoder*>(user)->errors; }

    // The calls depend on their order: the stream is opened, the error callback set and play
    // started last. The chain ends at the first call that does not return 1, and Open then returns
    // false.
    bool Open(int p, int w, int h) {
        port = p;
        width = w;
        height = h;
        return PlayApi_OpenStreamEx(port, 4 << 20, PLAYAPI_STREAM_LIVE, &Display, 0, this) == 1 &&
               PlayApi_SetNeedDecodePasswordCallbackFun(port, &DecodeError, this) == 1 &&
               PlayApi_StartPlay(port, 0) == 1;
    }
    // The play library holds a pointer to this object, so a test that opened the port closes it
    // before the object goes out of scope.
    void Close() {
        PlayApi_StopPlay(port);
        PlayApi_CloseStream(port);
    }
};

TEST_F(TeksdkDevice, MainAndSubStreamsDecodeAtTheirSizes) {
    const int login = bed->Login("cam");
    ASSERT_NE(login, 0);
    // Stream types 0 and 5 must give the main stream at 704x576, and 2 and 4 the sub stream at
    // 352x288.
    struct Case {
        int streamType;
        bool sub;
    } cases[] = {{0, false}, {5, false}, {2, true}, {4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streamType);
        LiveDecoder live;
        // The port is opened before the stream starts, so that the first key frame finds a port
        // ready to take it.
        ASSERT_TRUE(live.Open(3, c.sub ? 352 : 704, c.sub ? 288 : 576));
        int error = 0;
        const int stream = Adapter().Korv_StartRealPlay(login, 0, c.streamType, 0, &LiveDecoder::Data, &live, &error);
        ASSERT_GE(stream, 2000);
        const std::string listed = std::string("OK 0:") + (c.sub ? "sub" : "main");
        // The device is asked as well as the adapter: its list must show channel 0 with the
        // expected stream. The wait allows for the time the request takes to get there.
        EXPECT_TRUE(WaitUntil([&] { return Command("streams cam") == listed; }));
        EXPECT_TRUE(Adapter().Korv_MakeKeyFrame(login, 0, c.streamType));
        EXPECT_TRUE(WaitUntil([&] { return live.pictures >= 15 && live.keyFrames >= 1; })) << live.pictures;
        ASSERT_TRUE(Adapter().Korv_StopRealPlay(stream, login, 0));
        // Set only after the stop has returned, so a block counted in afterClose is one that came
        // too late.
        live.closed = true;
        EXPECT_FALSE(Adapter().Korv_StopRealPlay(stream, login, 0)); // released
        EXPECT_EQ(live.afterClose, 0);
        EXPECT_EQ(live.badBlocks, 0);
        EXPECT_EQ(live.wrongSize, 0);
        EXPECT_EQ(live.errors, 0);
        EXPECT_EQ(live.refused, 0);
        live.Close();
        // Waiting for the empty list keeps this case's stream from being mistaken for the one the
        // next case opens.
        EXPECT_TRUE(WaitUntil([&] { return Command("streams cam") == "OK"; }));
    }
    // A channel the device does not have: the open fails with -10009.
    int error = 0;
    LiveDecoder none;
    // "cam" has one channel, so index 1 is the first that does not exist. The decoder needs no
    // open port, as no data is expected.
    EXPECT_EQ(Adapter().Korv_StartRealPlay(login, 1, 0, 0, &LiveDecoder::Data, &none, &error), 0);
    EXPECT_EQ(error, -10009);
    EXPECT_FALSE(Adapter().Korv_MakeKeyFrame(login, 1, 0));
    EXPECT_FALSE(Adapter().Korv_MakeKeyFrame(0, 0, 0));
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

// A logout ends the login's streams, and nothing of them is listed at the device. Their handles are
// not handed out again soon: a late stop that still carries one leaves the next login's stream running.
TEST_F(TeksdkDevice, LogoutEndsTheLoginsStreamsAndFreesTheirHandles) {
    const int login = bed->Login("cam");
    ASSERT_NE(login, 0);
    LiveDecoder live;
    // The port is not opened here: the test follows handles and the device's list, not pictures.
    // The null error pointer checks that a caller may leave it out.
    const int stream = Adapter().Korv_StartRealPlay(login, 0, 0, 0, &LiveDecoder::Data, &live, nullptr);
    ASSERT_NE(stream, 0);
    // The stream is deliberately not stopped first, so ending it is left to the logout.
    EXPECT_TRUE(Adapter().Korv_Logout(login));
    EXPECT_TRUE(WaitUntil([&] { return Command("streams cam") == "OK"; }));
    EXPECT_FALSE(Adapter().Korv_StopRealPlay(stream, login, 0));
    const int again = bed->Login("cam");
    ASSERT_NE(again, 0);
    EXPECT_NE(again, login);
    LiveDecoder next;
    const int nextStream = Adapter().Korv_StartRealPlay(again, 0, 0, 0, &LiveDecoder::Data, &next, nullptr);
    ASSERT_NE(nextStream, 0);
    EXPECT_NE(nextStream, stream);
    // The old stream and login handles are used together, as a slow host thread would do. The stop
    // must fail, and the list checked next must still show the new stream.
    EXPECT_FALSE(Adapter().Korv_StopRealPlay(stream, login, 0)) << "a late stop of the first login's stream";
    EXPECT_TRUE(WaitUntil([&] { return Command("streams cam") == "OK 0:main"; }));
    EXPECT_TRUE(Adapter().Korv_Logout(again));
}

// Reordered, lost and repeated packets, and sequence numbers and timestamps that wrap: the host
// still gets whole frames that decode, from the next key frame on after a loss.
TEST_F(TeksdkDevice, DisturbedPacketsStillGiveFramesThatDecode) {
    const int login = bed->Login("cam");
    ASSERT_NE(login, 0);
    // Set against the in-order case, the first field rises to 8 for "reordered", the second to 20
    // for "lost", the third to 50 for "repeated" and the fourth to 1 for "wrapping". The last two
    // of these raise the first field as well, to 4 and 3.
    struct Case {
        const char* name;
        TekTestStream stream;
    } cases[] = {
        {"in order", {1, 0, 0, 0, 0, 1}},    {"reordered", {8, 0, 0, 0, 600, 2}}, {"lost", {1, 20, 0, 0, 600, 3}},
        {"repeated", {4, 0, 50, 0, 600, 4}}, {"wrapping", {3, 0, 0, 1, 600, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the stream is started, so that the disturbance applies from its beginning.
        setStream(&c.stream);
        LiveDecoder live;
        ASSERT_TRUE(live.Open(4, 352, 288));
        int error = 0;
        const int stream = Adapter().Korv_StartRealPlay(login, 0, 2, 0, &LiveDecoder::Data, &live, &error);
        ASSERT_NE(stream, 0);
        // The wrap comes two seconds into the stream (50 pictures).
        EXPECT_TRUE(WaitUntil([&] { return live.pictures >= 75; })) << live.pictures;
        ASSERT_TRUE(Adapter().Korv_StopRealPlay(stream, login, 0));
        // A loss may cost whole frames, but what does reach the host must be complete, of the
        // right size and free of decoding errors. That is why the picture count above is only a
        // minimum while these counters must be 0.
        EXPECT_EQ(live.badBlocks, 0);
        EXPECT_EQ(live.wrongSize, 0);
        EXPECT_EQ(live.errors, 0);
        live.Close();
    }
    // Ends the disturbance for the tests that share this bed.
    setStream(nullptr);
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

TEST_F(TeksdkDevice, PtzReachesTheSimulatorOnTheHostChannelPlusOne) {
    const int login = bed->Login("nvr");
    ASSERT_NE(login, 0);
    struct Case {
        int command, channel;
        // For movements p1 is the host's speed, which arrives on a smaller scale: 1, 4, 9 and 20
        // become 1, 2, 4 and 7. For presets p1 is the preset number, and for cruises p0 is the
        // route.
        PtzControlParam param; // p0, p1, p2, p3, p4, stop
        // Each case expecting false also expects an empty log, so a refused command must not reach
        // the device.
        bool answer;
        // An entry reads channel, command, three values and the stop flag, so " 3:3:4:0:0:0" is
        // command 3 at speed 4 on channel 3. Adding a cruise point takes three entries, 31, 32 and
        // 33, which carry 5, 3 and 2 from p1, p2 and p3 in turn.
        const char* log; // what the simulator records (after "OK")
    } cases[] = {
        {PtzTiltUp, 0, {0, 1, 0, 0, 0, 0, {}}, true, " 0:0:1:0:0:0"},   // code 21, speed 1
        {PtzTiltUp, 0, {0, 9, 0, 0, 0, 0, {}}, true, " 0:0:4:0:0:0"},   // speed 4
        {PtzTiltUp, 0, {0, 20, 0, 0, 0, 0, {}}, true, " 0:0:7:0:0:0"},  // speed 7
        {PtzTiltUp, 0, {0, 20, 0, 0, 0, 1, {}}, true, " 0:0:7:0:0:1"},  // stopping
        {PtzPanRight, 3, {0, 8, 0, 0, 0, 0, {}}, true, " 3:3:4:0:0:0"}, // code 24 on SDK channel 4
        {PtzZoomIn, 1, {0, 4, 0, 0, 0, 0, {}}, true, " 1:9:2:0:0:0"},   // code 11
        {PtzSetPreset, 0, {0, 5, 0, 0, 0, 0, {}}, true, " 0:17:5:0:0:0"},
        {PtzGotoPreset, 0, {0, 5, 0, 0, 0, 0, {}}, true, " 0:19:5:0:0:0"},
        {PtzTrackRecordStart, 0, {}, true, " 0:22:0:0:0:0"}, // codes 34, 35, 36
        {PtzTrackRecordStop, 0, {}, true, " 0:23:0:0:0:0"},
        {PtzTrackRun, 0, {}, true, " 0:24:0:0:0:0"},
        {PtzTrackStop, 0, {}, true, " 0:24:0:0:0:0"}, // code 36 too, the stop flag as the host left it
        {PtzAddCruisePoint, 0, {1, 5, 3, 2, 0, 0, {}}, true, " 0:31:1:1:5:0 0:32:1:1:3:0 0:33:1:1:2:0"},
        {PtzDeleteCruisePoint, 0, {1, 5, 0, 0, 0, 0, {}}, true, " 0:27:1:5:0:0"},
        {PtzRunCruise, 0, {1, 0, 0, 0, 0, 0, {}}, true, " 0:28:1:0:0:0"},
        {PtzRunCruise, 0, {1, 0, 0, 0, 0, 1, {}}, true, " 0:29:1:0:0:0"},
        {PtzClearPreset, 0, {0, 5, 0, 0, 0, 0, {}}, true, " 0:18:5:0:0:0"},
        {PtzAutoPanStart, 0, {}, true, " 0:20:0:0:0:0"},
        {PtzAutoPanStop, 0, {}, true, " 0:21:0:0:0:0"},
        {PtzAuxOn, 0, {1, 0, 0, 0, 0, 0, {}}, true, " 0:25:1:0:0:0"},
        {PtzTiltUp, 4, {0, 8, 0, 0, 0, 0, {}}, false, ""}, // no fifth channel
        {10, 0, {}, false, ""},
        {PtzFunction42, 0, {}, false, ""},
        {39, 0, {}, false, ""},
        {60, 0, {}, false, ""},
    };
    // Reading the log also empties it. This first read discards entries left from before, so each
    // case below sees only its own.
    Command("ptzlog nvr");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The call takes a pointer it could write through, so each case works on a copy. For
        // PtzTrackStop the copy then shows whether the adapter changed the host's stop flag.
        PtzControlParam param = c.param;
        EXPECT_EQ(Adapter().Korv_SendPtzCtrl(login, c.channel, c.command, &param, nullptr, 0, 0), c.answer);
        EXPECT_EQ(Command("ptzlog nvr"), std::string("OK") + c.log);
        if (c.command == PtzTrackStop) {
            EXPECT_EQ(param.stop, 0);
        }
    }
    // Reading the cruise routes: false, and out is left alone.
    std::vector<uint8_t> out(sizeof(PtzTourList), 0x5A);
    PtzControlParam param{};
    // The buffer was filled with 0x5A, so a partial write would be visible, zeros included.
    EXPECT_FALSE(Adapter().Korv_SendPtzCtrl(login, 0, PtzReadTours, &param, out.data(), 0, 0));
    EXPECT_EQ(out, std::vector<uint8_t>(sizeof(PtzTourList), 0x5A));
    // The request must be turned down in the adapter, without a command being sent to the device.
    EXPECT_EQ(Command("ptzlog nvr"), "OK");
    EXPECT_FALSE(Adapter().Korv_SendPtzCtrl(0, 0, PtzTiltUp, &param, nullptr, 0, 0)); // unmapped login
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

// The host's callback blocks for a while on the SDK's thread while another thread stops the
// stream: the stop returns once the delivery is over, and nothing reaches the host after it.
TEST_F(TeksdkDevice, StopWhileTheHostCallbackBlocks) {
    const int login = bed->Login("cam");
    ASSERT_NE(login, 0);
    struct Blocking {
        std::atomic<int> calls{0}, afterStop{0};
        std::atomic<bool> inCallback{false}, stopped{false};
        static void Callback(int, int, const uint8_t*, int, void* user) {
            auto* self = static_cast<Blocking*>(user);
            if (self->stopped)
                ++self->afterStop;
            // Only the first call sleeps; later ones return at once, so the stop has a single long
            // delivery to wait for.
            if (self->calls++ == 0) {
                self->inCallback = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        }
    };
    // The rounds reuse one login, so a stop that left something behind would disturb the start of
    // the next stream.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Blocking host;
        int error = 0;
        const int stream = Adapter().Korv_StartRealPlay(login, 0, 2, 0, &Blocking::Callback, &host, &error);
        ASSERT_NE(stream, 0);
        // The stop must begin while the callback is inside its 300 ms sleep; started earlier, it
        // might find no delivery to wait for.
        ASSERT_TRUE(WaitUntil([&] { return host.inCallback.load(); }));
        std::thread stopper([&] {
            EXPECT_TRUE(Adapter().Korv_StopRealPlay(stream, login, 0));
            // Raised only once the stop has returned, so a callback that sees it set is a late
            // one.
            host.stopped = true;
        });
        stopper.join();
        // Gives a late delivery time to show itself while host still exists; the callback holds a
        // pointer to it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(host.afterStop, 0);
    }
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

TEST_F(TeksdkDevice, LiveVideoResumesOnceTheSdkHasLoggedInAgain) {
    setReconnect(300);
    const int login = bed->Login("cam");
    ASSERT_NE(login, 0);
    LiveDecoder live;
    ASSERT_TRUE(live.Open(5, 352, 288));
    int error = 0;
    const int stream = Adapter().Korv_StartRealPlay(login, 0, 2, 0, &LiveDecoder::Data, &live, &error);
    ASSERT_NE(stream, 0);
    ASSERT_TRUE(WaitUntil([&] { return live.pictures >= 10; }));
    ASSERT_TRUE(bed->Sim().dropAll("cam"));
    // The empty list has to be seen first. Without this wait the entry from before the drop could
    // satisfy the next one, and the test would pass with no reconnection.
    ASSERT_TRUE(WaitUntil([&] { return Command("streams cam") == "OK"; }));
    ASSERT_TRUE(WaitUntil([&] { return Command("streams cam") == "OK 0:sub"; })) << "the stream did not come back";
    // Pictures decoded before the drop must not count, so the ten more are measured from here.
    const int before = live.pictures;
    EXPECT_TRUE(WaitUntil([&] { return live.pictures >= before + 10; }));
    // The handle from before the drop must still stop the stream; the host is not given a new one.
    EXPECT_TRUE(Adapter().Korv_StopRealPlay(stream, login, 0));
    EXPECT_EQ(live.wrongSize, 0);
    EXPECT_EQ(live.badBlocks, 0);
    live.Close();
    EXPECT_TRUE(Adapter().Korv_Logout(login));
    setReconnect(0);
}

TEST_F(TeksdkDevice, LanSearchKeepsAtMost100WithTheConfiguredLogin) {
    // Two of the three devices answer this search. One copy of each answer gives 2 results, while
    // 60 copies give 120, which must be cut to 100.
    struct Case {
        int copies, count;
    } cases[] = {{1, 2}, {60, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copies);
        setCopies(c.copies);
        const LanSearchRun search(Adapter(), 400);
        EXPECT_TRUE(search.Wrote(c.count));
        std::set<std::string> macs;
        // Repeated answers are kept as separate results, so the MAC addresses go into a set to
        // show which devices are among them.
        for (const DeviceSearchResult& r : search.Filled()) {
            macs.insert(r.mac);
            EXPECT_EQ(r.deviceKind, DeviceKindIpc);
            EXPECT_TRUE(HasSearchLogin(r, kFac, bed->Sim()));
            // The whole array is compared, not just its first character, so stray bytes after a
            // leading zero would fail as well.
            EXPECT_EQ(std::string(r.name, sizeof r.name), std::string(sizeof r.name, '\0'));
            EXPECT_EQ(r.port, std::string(r.mac) == "02:54:4b:00:00:01" ? bed->Port("cam") : bed->Port("nvr"));
        }
        // Both devices must survive the cut: one of them can take at most 60 of the 100 places,
        // which leaves 40 for the other.
        EXPECT_EQ(macs, (std::set<std::string>{"02:54:4b:00:00:01", "02:54:4b:00:00:02"}));
    }
    setCopies(1);
}

} // namespace
