// hikvision_adapter against a scripted SDK: which SDK calls each export makes with which
// arguments, and what it hands back to the host.
#include "FakeHcNetSdk.h"
#include "HostCallbackLog.h"

#include "DeviceAdapterExports.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

FakeHcNetSdk& Sdk() {
    return FakeHcNetSdk::Get();
}

// Each test runs between a fresh initialisation and the matching clean-up of the adapter. The
// helpers take the calls they cause, so the next TakeCalls of a test starts with the test's own
// calls.
class HikvisionAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the initialisation because it also forgets the registered
        // callbacks: done afterwards, it would drop the exception callback that Korv_InitSDK has
        // just set.
        Sdk().Reset();
        ASSERT_TRUE(Korv_InitSDK(4));
        Sdk().TakeCalls();
    }
    void TearDown() override { Korv_UnInitSDK(); }

    // Logs in to a device of the given layout; the adapter handle (the SDK's calls taken).
    int Login(int analog = 0, int ip = 8, int firstAnalog = 1, int firstIp = 33, const char* address = "10.0.0.5") {
        {
            std::lock_guard<std::mutex> lock(Sdk().mutex);
            // Starts from a blank record, so that nothing scripted by an earlier login carries
            // over. With the default layout of 8 IP channels from 33, host channel n is SDK
            // channel 33 + n.
            Sdk().device = HCNetDeviceInfo{};
            Sdk().device.analogChannels = static_cast<uint8_t>(analog);
            Sdk().device.ipChannels = static_cast<uint8_t>(ip);
            Sdk().device.firstAnalogChannel = static_cast<uint8_t>(firstAnalog);
            Sdk().device.firstIpChannel = static_cast<uint8_t>(firstIp);
        }
        LoginDeviceInfo info{};
        const int login = Korv_LoginDevice(address, 8000, "admin", "pw", &info, 0);
        Sdk().TakeCalls();
        return login;
    }
    // Opens live video without a window or a data callback. Answers the adapter's handle, which is
    // 0 when the start failed, so callers that need the stream check for 0 first.
    int Live(int login, int channel, int streamType = 0) {
        int error = 0;
        const int stream = Korv_StartRealPlay(login, channel, streamType, 0, nullptr, nullptr, &error);
        Sdk().TakeCalls();
        return stream;
    }
};

TEST_F(HikvisionAdapter, InitialisationSetsTheSdkUp) {
    // SetUp has initialised the adapter already. It is taken down first, so that the list below
    // holds one complete initialisation and nothing else; TearDown then balances the second one.
    Korv_UnInitSDK();
    EXPECT_EQ(Sdk().TakeCalls(), (std::vector<SdkCall>{Call("NET_DVR_Cleanup", {}), Call("NET_DVR_Cleanup", {})}));
    ASSERT_TRUE(Korv_InitSDK(4));
    // The order is part of the check: the library is initialised before it is configured.
    // Connecting gets 2000 ms and one attempt, and reconnecting is switched on with an interval of
    // 30000 ms.
    EXPECT_EQ(
        Sdk().TakeCalls(),
        (std::vector<SdkCall>{Call("NET_DVR_Init", {}), Call("NET_DVR_SetConnectTime", {2000, 1}),
                              Call("NET_DVR_SetReconnect", {30000, 1}), Call("NET_DVR_SetExceptionCallBack", {1})}));
}

TEST_F(HikvisionAdapter, LoginFillsTheHostsRecordByTheKindTable) {
    // The type codes sit on both sides of the borders where the kind changes: 19 gives kind 1 and
    // 20 gives 4, 29 gives 4 and 30 gives 2, 69 gives 2 and 70 gives 1. The total is analog plus
    // IP, so 4 and 4 give 8. A count of 255 leaves its field as the host had it: the last row
    // keeps 99 for total, inputs and outputs, while the 8 IP channels are still filled in.
    struct Case {
        int typeCode, analog, ip, inputs, outputs;
        LoginDeviceInfo expected; // from a record the host pre-filled with 99s
    } cases[] = {
        {20, 4, 4, 8, 2, {8, 8, 2, 1, 4, 99, 99, 4, {9, 9, 9, 9}}},
        {27, 0, 8, 4, 1, {8, 4, 1, 1, 8, 99, 99, 4, {9, 9, 9, 9}}},
        {29, 0, 8, 4, 1, {8, 4, 1, 1, 8, 99, 99, 4, {9, 9, 9, 9}}},
        {30, 1, 0, 1, 1, {1, 1, 1, 1, 0, 99, 99, 2, {9, 9, 9, 9}}},
        {69, 1, 0, 1, 1, {1, 1, 1, 1, 0, 99, 99, 2, {9, 9, 9, 9}}},
        {70, 16, 0, 16, 4, {16, 16, 4, 1, 0, 99, 99, 1, {9, 9, 9, 9}}},
        {96, 0, 8, 4, 1, {8, 4, 1, 1, 8, 99, 99, 4, {9, 9, 9, 9}}}, // an NVR
        {19, 4, 0, 4, 1, {4, 4, 1, 1, 0, 99, 99, 1, {9, 9, 9, 9}}},
        {1, 255, 8, 255, 255, {99, 99, 99, 1, 8, 99, 99, 1, {9, 9, 9, 9}}}, // 255: not reported
    };
    // Handles start at 1000 and go up by one with each login, because none of these logins is
    // ended inside the loop.
    int expectedHandle = 1000;
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> lock(Sdk().mutex);
            Sdk().device = HCNetDeviceInfo{};
            Sdk().device.deviceType = static_cast<uint8_t>(c.typeCode);
            Sdk().device.analogChannels = static_cast<uint8_t>(c.analog);
            Sdk().device.ipChannels = static_cast<uint8_t>(c.ip);
            Sdk().device.alarmInputs = static_cast<uint8_t>(c.inputs);
            Sdk().device.alarmOutputs = static_cast<uint8_t>(c.outputs);
            Sdk().device.audioChannels = 1;
        }
        // The 99s and 9s make a field the adapter leaves alone distinguishable from one it sets to
        // 0.
        LoginDeviceInfo info{99, 99, 99, 99, 99, 99, 99, 99, {9, 9, 9, 9}};
        EXPECT_EQ(Korv_LoginDevice("10.0.0.5", 8000, "admin", "pw", &info, 3), expectedHandle++);
        // Compares the whole record byte for byte, so a stray write to a field that should stay
        // untouched, or to the four bytes at the end, fails as well.
        EXPECT_EQ(std::memcmp(&info, &c.expected, sizeof info), 0)
            << c.typeCode << ": total " << info.totalChannels << " kind " << info.deviceKind;
    }
    // Holds the calls of all the logins above. Only the first three are compared; they belong to
    // the first login, whose SDK handle is 0. The alarm channel is set up on the SDK login before
    // the message callback is registered.
    const std::vector<SdkCall> calls = Sdk().TakeCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], Call("NET_DVR_Login_V30", {8000}));
    EXPECT_EQ(calls[1], Call("NET_DVR_SetupAlarmChan", {0}));
    EXPECT_EQ(calls[2], Call("NET_DVR_SetDVRMessageCallBack", {1}));

    // The SDK reports a refused login with -1, since 0 is a valid SDK handle. The host is given 0
    // instead.
    Sdk().results["NET_DVR_Login_V30"] = -1;
    LoginDeviceInfo info{};
    EXPECT_EQ(Korv_LoginDevice("10.0.0.5", 8000, "admin", "bad", &info, 0), 0);
}

// The connection is lost while the adapter sets the login's alarm channel up, before the host holds
// the login: the login fails and its SDK login is ended, instead of a dead device shown online.
TEST_F(HikvisionAdapter, ALossDuringTheAlarmChannelSetUpFailsTheLogin) {
    struct Losses {
        std::vector<int> logins;
        static void Callback(int login, int, int, void* user) { static_cast<Losses*>(user)->logins.push_back(login); }
    } losses;
    // The callback travels as a plain pointer, so the compiler can't check its signature against
    // the kind it is registered for. Whoever changes Losses::Callback must keep it matching what
    // the adapter calls for MessageCallbackException.
    Korv_SetMessageCallback(MessageCallbackException, reinterpret_cast<void*>(&Losses::Callback), &losses);
    {
        std::lock_guard<std::mutex> lock(Sdk().mutex);
        // Makes the loss arrive from inside the alarm set-up call, while Korv_LoginDevice has not
        // returned yet.
        Sdk().loseDuringAlarmSetup = true;
    }
    LoginDeviceInfo info{};
    const int login = Korv_LoginDevice("10.0.0.5", 8000, "admin", "pw", &info, 0);
    const std::vector<SdkCall> calls = Sdk().TakeCalls();
    // Two outcomes leave the host with a true picture: a handle whose loss was told exactly once,
    // or 0 with no loss told and SDK login 0 logged out. A handle without the news, or news about
    // a handle the host never received, fails.
    if (login != 0) {
        EXPECT_EQ(losses.logins, std::vector<int>{login}) << "answered " << login << " without telling the loss";
    } else {
        EXPECT_TRUE(losses.logins.empty()) << "a loss told for a handle the host never got";
        EXPECT_NE(std::find(calls.begin(), calls.end(), Call("NET_DVR_Logout", {0})), calls.end())
            << "the SDK login was left behind";
    }
    // The user value points at a local of this test, and TearDown still runs the adapter after
    // that local is gone, so the registration is removed here.
    Korv_SetMessageCallback(MessageCallbackException, nullptr, nullptr);
}

TEST_F(HikvisionAdapter, ChannelTranslation) {
    // The last two columns are the SDK channel expected for live video and for other calls. Host
    // channels count from 0, analog ones first and IP ones after them: with 4 + 4, channel 7 is
    // the IP channel at index 3, so 33 + 3 = 36. A channel past the end becomes 0 for live video
    // but is passed on unchanged elsewhere, as channel 9 shows with 0 and 9.
    struct Case {
        int analog, ip, firstAnalog, firstIp, channel, live, other;
    } cases[] = {
        // An NVR with 0 analog and 8 IP channels from 33.
        {0, 8, 1, 33, 0, 33, 33},
        {0, 8, 1, 33, 7, 40, 40},
        {0, 8, 1, 33, 8, 0, 8},
        // A hybrid device: 4 analog channels from 1, 4 IP channels from 33.
        {4, 4, 1, 33, 0, 1, 1},
        {4, 4, 1, 33, 3, 4, 4},
        {4, 4, 1, 33, 4, 33, 33},
        {4, 4, 1, 33, 7, 36, 36},
        {4, 4, 1, 33, 9, 0, 9},
    };
    for (const Case& c : cases) {
        const int login = Login(c.analog, c.ip, c.firstAnalog, c.firstIp);
        int error = 0;
        Korv_StartRealPlay(login, c.channel, 0, 0, nullptr, nullptr, &error);
        Korv_MakeKeyFrame(login, c.channel, 0);
        const std::vector<SdkCall> calls = Sdk().TakeCalls();
        ASSERT_GE(calls.size(), 2u);
        // The arguments recorded for the start of live video begin with the SDK login and the SDK
        // channel.
        EXPECT_EQ(calls[0].args[1], c.live) << c.analog << "+" << c.ip << " channel " << c.channel;
        // The logins of earlier rows are still open, so the SDK login number differs from row to
        // row. It is read from the first call instead of being written into the table.
        EXPECT_EQ(calls.back(), Call("NET_DVR_MakeKeyFrame", {calls[0].args[0], c.other}));
    }
}

TEST_F(HikvisionAdapter, StreamTypesChooseTheLink) {
    const int login = Login();
    const long long main = HCNET_LINK_MAIN, sub = HCNET_LINK_SUB;
    // Types 2, 3 and 4 ask for the sub stream. The values 5 and -1 lie outside the named range and
    // show that anything else tried here falls back to the main link, although the key frame
    // request below treats those two differently.
    const std::pair<int, long long> cases[] = {{0, main}, {1, main}, {5, main}, {-1, main},
                                               {2, sub},  {3, sub},  {4, sub}};
    for (const auto& [type, link] : cases) {
        int error = 0;
        EXPECT_NE(Korv_StartRealPlay(login, 0, type, 0, nullptr, nullptr, &error), 0);
        const std::vector<SdkCall> calls = Sdk().TakeCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].args, (std::vector<long long>{0, 33, link, 0, 0})) << type; // no window, no multicast
        // The data callback is installed as the last step of a start, even though the host passed
        // no callback of its own here.
        EXPECT_EQ(calls.back().name, "NET_DVR_SetRealDataCallBack");
        // Key frames: the main stream for types 0 and 1 only.
        Korv_MakeKeyFrame(login, 0, type);
        EXPECT_EQ(Sdk().TakeCalls()[0].name,
                  type == 0 || type == 1 ? "NET_DVR_MakeKeyFrame" : "NET_DVR_MakeKeyFrameSub");
    }
    // A refused start gives the host 0 as its handle, and the reason goes through the error
    // argument as -10009.
    Sdk().results["NET_DVR_RealPlay"] = -1;
    int error = 0;
    EXPECT_EQ(Korv_StartRealPlay(login, 0, 0, 0, nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, -10009);
}

// One row: p0 to p4 and stop fill the host's parameter record in that order. calls is the exact
// list the SDK must receive. stopAfter is what the adapter leaves in the record's stop field,
// since it writes back to the host's record, and answer is the export's result.
struct PtzCase {
    int command, p0, p1, p2, p3, p4;
    uint8_t stop;
    std::vector<SdkCall> calls; // stream handle 0
    uint8_t stopAfter;
    bool answer;
};

// The speed is the last argument of the movement calls. The rows fit half of p1, held between 1
// and 7: 9 gives 4, 6 gives 3, 20 is cut to 7, and both 1 and 0 are raised to 1. The argument
// before it is the stop flag, with 0 to start the movement and 1 to end it.
TEST_F(HikvisionAdapter, PtzCommandsBecomeSdkCalls) {
    const int login = Login();
    ASSERT_NE(Live(login, 2), 0); // SDK stream 0 on channel 2
    // Auto pan and the auxiliary outputs have separate start and stop commands, so the host's stop
    // field is ignored and overwritten: PtzAutoPanStart with stop 1 still sends 0 and leaves 0.
    // Adding a cruise point takes three calls, one each for p1, p2 and p3. The point's position is
    // p4 + 1, so p4 of 1 deletes point 2. Stopping a track is sent as the stop of command 21, the
    // one PtzTiltUp uses. The last four commands have no SDK call and answer false.
    const PtzCase cases[] = {
        {PtzTiltUp, 0, 1, 0, 0, 0, 0, {Call("NET_DVR_PTZControlWithSpeed", {0, 21, 0, 1})}, 0, true},
        {PtzTiltUp, 0, 9, 0, 0, 0, 1, {Call("NET_DVR_PTZControlWithSpeed", {0, 21, 1, 4})}, 1, true},
        {PtzPanRight, 0, 20, 0, 0, 0, 0, {Call("NET_DVR_PTZControlWithSpeed", {0, 24, 0, 7})}, 0, true},
        {PtzDownRight, 0, 6, 0, 0, 0, 0, {Call("NET_DVR_PTZControlWithSpeed", {0, 28, 0, 3})}, 0, true},
        {PtzZoomOut, 0, 0, 0, 0, 0, 0, {Call("NET_DVR_PTZControlWithSpeed", {0, 12, 0, 1})}, 0, true},
        {PtzIrisClose, 0, 4, 0, 0, 0, 1, {Call("NET_DVR_PTZControlWithSpeed", {0, 16, 1, 2})}, 1, true},
        {PtzAutoPanStart, 0, 4, 0, 0, 0, 1, {Call("NET_DVR_PTZControlWithSpeed", {0, 29, 0, 2})}, 0, true},
        {PtzAutoPanStop, 0, 4, 0, 0, 0, 0, {Call("NET_DVR_PTZControlWithSpeed", {0, 29, 1, 2})}, 1, true},
        {PtzAuxOn, 1, 4, 0, 0, 0, 1, {Call("NET_DVR_PTZControlWithSpeed", {0, 3, 0, 2})}, 0, true},
        {PtzAuxOff, 2, 4, 0, 0, 0, 0, {Call("NET_DVR_PTZControlWithSpeed", {0, 2, 1, 2})}, 1, true},
        {PtzSetPreset, 0, 5, 0, 0, 0, 0, {Call("NET_DVR_PTZPreset", {0, 8, 5})}, 0, true},
        {PtzClearPreset, 0, 5, 0, 0, 0, 0, {Call("NET_DVR_PTZPreset", {0, 9, 5})}, 0, true},
        {PtzGotoPreset, 0, 7, 0, 0, 0, 0, {Call("NET_DVR_PTZPreset", {0, 39, 7})}, 0, true},
        {PtzAddCruisePoint,
         2,
         5,
         10,
         3,
         0,
         0,
         {Call("NET_DVR_PTZCruise", {0, 30, 2, 1, 5}), Call("NET_DVR_PTZCruise", {0, 31, 2, 1, 10}),
          Call("NET_DVR_PTZCruise", {0, 32, 2, 1, 3})},
         0,
         true},
        {PtzDeleteCruisePoint, 2, 5, 0, 0, 1, 0, {Call("NET_DVR_PTZCruise", {0, 33, 2, 2, 5})}, 0, true},
        {PtzRunCruise, 3, 0, 0, 0, 0, 0, {Call("NET_DVR_PTZCruise", {0, 37, 3, 0, 0})}, 0, true},
        {PtzRunCruise, 3, 0, 0, 0, 0, 1, {Call("NET_DVR_PTZCruise", {0, 38, 3, 0, 0})}, 1, true},
        {PtzTrackRecordStart, 0, 0, 0, 0, 0, 0, {Call("NET_DVR_PTZTrack", {0, 34})}, 0, true},
        {PtzTrackRecordStop, 0, 0, 0, 0, 0, 0, {Call("NET_DVR_PTZTrack", {0, 35})}, 0, true},
        {PtzTrackRun, 0, 0, 0, 0, 0, 0, {Call("NET_DVR_PTZTrack", {0, 36})}, 0, true},
        {PtzTrackStop, 0, 0, 0, 0, 0, 0, {Call("NET_DVR_PTZControl", {0, 21, 1})}, 1, true},
        {PtzReadPresets, 0, 0, 0, 0, 0, 0, {}, 0, false},
        {PtzClearCruise, 1, 0, 0, 0, 0, 0, {}, 0, false},
        {PtzFunction43, 1, 0, 0, 0, 0, 0, {}, 0, false},
        {99, 0, 0, 0, 0, 0, 0, {}, 0, false},
    };
    for (const PtzCase& c : cases) {
        // Built anew for each row, because the adapter changes the stop field and a reused record
        // would carry that change into the next row.
        PtzControlParam param{c.p0, c.p1, c.p2, c.p3, c.p4, c.stop, {}};
        // Channel 2 is the one opened above, so the commands go to SDK stream 0 instead of the
        // login.
        EXPECT_EQ(Korv_SendPtzCtrl(login, 2, c.command, &param, nullptr, 0, 0), c.answer) << c.command;
        EXPECT_EQ(Sdk().TakeCalls(), c.calls) << c.command << " p1 " << c.p1;
        EXPECT_EQ(param.stop, c.stopAfter) << c.command;
    }
    // A result of 0 is the SDK's refusal. The export has to pass it on as false and then ask the
    // SDK for the error.
    Sdk().results["NET_DVR_PTZControlWithSpeed"] = 0;
    PtzControlParam param{0, 4, 0, 0, 0, 0, {}};
    EXPECT_FALSE(Korv_SendPtzCtrl(login, 2, PtzTiltDown, &param, nullptr, 0, 0));
    EXPECT_EQ(Sdk().TakeCalls().back().name, "NET_DVR_GetLastError"); // written to the debug output
}

TEST_F(HikvisionAdapter, PtzWithoutLiveVideoGoesToTheLoginsChannel) {
    const int login = Login(); // 8 IP channels from SDK channel 33: host channel 2 is SDK channel 35
    PtzControlParam param{0, 4, 0, 0, 0, 0, {}};
    // Answers an empty call unless exactly one was made. A missing or an additional call then
    // fails the comparison, and an empty list is never indexed.
    const auto one = [](const std::vector<SdkCall>& calls) { return calls.size() == 1 ? calls[0] : SdkCall{}; };
    EXPECT_TRUE(Korv_SendPtzCtrl(login, 2, PtzTiltUp, &param, nullptr, 0, 0)); // never opened
    SdkCall call = one(Sdk().TakeCalls());
    EXPECT_EQ(call.name, "NET_DVR_PTZControlWithSpeed_Other");
    ASSERT_EQ(call.args.size(), 5u);
    const long long sdkLogin = call.args[0];
    // A login's channel takes the place of the stream handle, so these calls carry one argument
    // more than their stream counterparts. The login handle is taken from the call itself; the
    // rest is checked: channel 33 + 2 = 35, command 21, no stop, and speed 2 from value1 of 4.
    EXPECT_EQ(call.args, (std::vector<long long>{sdkLogin, 35, 21, 0, 2}));
    // The same field has two meanings: a speed for movements and the preset's number for preset
    // commands.
    param.value1 = 5;
    EXPECT_TRUE(Korv_SendPtzCtrl(login, 2, PtzSetPreset, &param, nullptr, 0, 0));
    EXPECT_EQ(one(Sdk().TakeCalls()), Call("NET_DVR_PTZPreset_Other", {sdkLogin, 35, 8, 5}));
    EXPECT_TRUE(Korv_SendPtzCtrl(login, 2, PtzTrackStop, &param, nullptr, 0, 0));
    EXPECT_EQ(one(Sdk().TakeCalls()), Call("NET_DVR_PTZControl_Other", {sdkLogin, 35, 21, 1}));
    // The cruise routes are read through the channel's live stream only.
    PtzTourList tours{};
    EXPECT_FALSE(Korv_SendPtzCtrl(login, 2, PtzReadTours, &param, &tours, 0, 0));
    EXPECT_TRUE(Sdk().TakeCalls().empty());

    // With the channel's live stream open, PTZ goes through the stream; after its stop, again to the login.
    const int stream = Live(login, 2);
    param.value1 = 4;
    EXPECT_TRUE(Korv_SendPtzCtrl(login, 2, PtzTiltUp, &param, nullptr, 0, 0));
    EXPECT_EQ(one(Sdk().TakeCalls()).name, "NET_DVR_PTZControlWithSpeed");
    ASSERT_TRUE(Korv_StopRealPlay(stream, login, 2));
    Sdk().TakeCalls();
    // Stopping the stream has to clear the adapter's note of it for the channel. If it stayed,
    // this command would still be sent to a stream the SDK has closed.
    EXPECT_TRUE(Korv_SendPtzCtrl(login, 2, PtzTiltUp, &param, nullptr, 0, 0));
    EXPECT_EQ(one(Sdk().TakeCalls()).name, "NET_DVR_PTZControlWithSpeed_Other");
    // Channels outside the 64 slots: false without a call.
    EXPECT_FALSE(Korv_SendPtzCtrl(login, 64, PtzTiltUp, &param, nullptr, 0, 0));
    EXPECT_FALSE(Korv_SendPtzCtrl(login, -1, PtzTiltUp, &param, nullptr, 0, 0));
    EXPECT_TRUE(Sdk().TakeCalls().empty());
}

TEST_F(HikvisionAdapter, CruiseRoutesInTheHostsLayout) {
    const int login = Login();
    ASSERT_NE(Live(login, 1), 0);
    // The SDK's points hold preset, stay and speed in that order. The host's layout has fields of
    // its own for them, so 6, 20, 4 must come out as preset 6, speed 4 and stay 20.
    HCNetCruiseRoute two{};
    two.points[0] = {5, 10, 3, 0};
    two.points[1] = {6, 20, 4, 0};
    // Preset 0 ends a route, so this point must not be counted even though it is filled in: the
    // route has 2 points, not 3.
    two.points[3] = {7, 30, 5, 0}; // after the end (preset 0 at index 2)
    Sdk().routes[2] = two;
    auto list = std::make_unique<PtzTourList>();
    std::memset(list.get(), 0, sizeof *list);
    // Reading the routes needs no parameter record, so null is passed for it.
    ASSERT_TRUE(Korv_SendPtzCtrl(login, 1, PtzReadTours, nullptr, list.get(), 0, 0));
    const std::vector<SdkCall> calls = Sdk().TakeCalls();
    // The adapter asks for the routes 1 to 32 one at a time, and route n lands in tours[n - 1].
    // The second call therefore asks for route 2, on stream 0 and SDK channel 34, which is host
    // channel 1.
    ASSERT_EQ(calls.size(), 32u);
    EXPECT_EQ(calls[1], Call("NET_DVR_GetPTZCruise", {0, 34, 2}));
    // All 32 routes count, including those without points. Only route 2 is scripted, so the entry
    // after it has 0 points.
    EXPECT_EQ(list->tourCount, 32u);
    const PtzTour& tour = list->tours[1];
    EXPECT_EQ(tour.tour, 2);       // byte 0
    EXPECT_EQ(tour.pointCount, 2); // byte 2
    EXPECT_EQ(tour.points[1].index, 1);
    EXPECT_EQ(tour.points[1].preset, 6);
    EXPECT_EQ(tour.points[1].speed, 4);
    EXPECT_EQ(tour.points[1].stay, 20);
    EXPECT_EQ(list->tours[2].pointCount, 0);
    EXPECT_EQ(list->tours[31].tour, 32);

    // When each read is refused the export answers false and the list reports no routes. The list
    // is cleared first, so the 32 of the successful read can't be mistaken for the new result.
    Sdk().results["NET_DVR_GetPTZCruise"] = 0;
    std::memset(list.get(), 0, sizeof *list);
    EXPECT_FALSE(Korv_SendPtzCtrl(login, 1, PtzReadTours, nullptr, list.get(), 0, 0));
    EXPECT_EQ(list->tourCount, 0u);
}

// Collects what the host is told. Each message is a row of 32 bytes, one byte per alarm channel,
// and the bytes are copied out so that they can be compared once the callback has returned.
struct Alarm {
    std::vector<std::tuple<int, int, std::vector<uint8_t>>> messages; // login, kind, row
    static void Callback(int login, int kind, const uint8_t* data, int length, void* user) {
        EXPECT_EQ(length, 32);
        static_cast<Alarm*>(user)->messages.emplace_back(login, kind, std::vector<uint8_t>(data, data + length));
    }
};

// Builds an expected row: the given values at the front and zeros after them. The list must not
// hold more than 32 values, because the index is not checked.
std::vector<uint8_t> Row(std::initializer_list<int> first) {
    std::vector<uint8_t> row(32, 0);
    size_t i = 0;
    for (int v : first)
        row[i++] = static_cast<uint8_t>(v);
    return row;
}

TEST_F(HikvisionAdapter, AlarmMessagesBecomeRowsOfTheirLogin) {
    // Two devices with different addresses, because an alarm message names its device by address
    // only. The expected handle is that of the second login, so an answer that just takes the
    // first one fails.
    const int first = Login(0, 8, 1, 33, "10.0.0.4");
    const int login = Login(0, 8, 1, 33, "10.0.0.5");
    // The SDK numbers streams from 0 as well: SDK streams 0 and 1 beside SDK logins 0 and 1.
    ASSERT_NE(Live(first, 0), 0);
    ASSERT_NE(Live(login, 0), 0);
    Alarm alarm;
    Korv_SetMessageCallback(MessageCallbackDevice, reinterpret_cast<void*>(&Alarm::Callback), &alarm);
    HCNetMessageCallback message;
    void* user;
    {
        std::lock_guard<std::mutex> lock(Sdk().mutex);
        // The test plays the SDK: it picks up the function and user value the adapter registered
        // and calls them directly.
        message = Sdk().messageCallback;
        user = Sdk().messageUser;
    }
    ASSERT_NE(message, nullptr);
    struct Case {
        int type;
        int kind;
    } types[] = {{0, 0}, {2, 3}, {3, 1}, {6, 2}, {9, 0}};
    // Each alarm type is sent in both message layouts, first with 16 channels and then with 32, so
    // the rows for type i arrive at 2 * i and 2 * i + 1. Type 9 is not one of the mapped types and
    // falls back to kind 0.
    for (const Case& t : types) {
        HCNetAlarm16 small{};
        small.alarmType = t.type;
        small.channels[0] = 1;
        // Simply cutting the value down to a byte would give 44 here and report a value the device
        // never sent.
        small.channels[1] = 300; // above 255: 0
        small.channels[3] = 255;
        EXPECT_EQ(message(HCNET_MSG_ALARM16, "10.0.0.5", reinterpret_cast<const char*>(&small), sizeof small, user), 1);
        HCNetAlarm32 large{};
        large.alarmType = t.type;
        // Sets the last channel only, so a conversion that stops after 16 channels loses it.
        large.channels[31] = 1;
        message(HCNET_MSG_ALARM32, "10.0.0.5", reinterpret_cast<const char*>(&large), sizeof large, user);
    }
    ASSERT_EQ(alarm.messages.size(), 10u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(alarm.messages[2 * i], std::make_tuple(login, types[i].kind, Row({1, 0, 0, 255}))) << i;
        std::vector<uint8_t> last(32, 0);
        last[31] = 1;
        EXPECT_EQ(alarm.messages[2 * i + 1], std::make_tuple(login, types[i].kind, last)) << i;
    }
    alarm.messages.clear();
    HCNetAlarm16 small{};
    small.channels[0] = 1;
    // This message and the two after it are dropped without a word to the host, because the
    // address is unknown, the length doesn't cover the record, or there is no address at all.
    message(HCNET_MSG_ALARM16, "10.0.0.9", reinterpret_cast<const char*>(&small), sizeof small, user); // unknown
    message(HCNET_MSG_ALARM16, "10.0.0.5", reinterpret_cast<const char*>(&small), 100, user);          // too short
    message(HCNET_MSG_ALARM16, nullptr, reinterpret_cast<const char*>(&small), sizeof small, user);
    EXPECT_TRUE(alarm.messages.empty());
    // With an unknown message code the data is not needed, so null and length 0 must be accepted.
    message(0x1234, "10.0.0.5", nullptr, 0, user); // another code: the zero row, kind 0
    ASSERT_EQ(alarm.messages.size(), 1u);
    EXPECT_EQ(alarm.messages[0], std::make_tuple(login, 0, Row({})));

    Korv_SetMessageCallback(MessageCallbackDevice, nullptr, nullptr);
    // Removing the host's device callback also removes the adapter's callback from the SDK, which
    // the call records as 0.
    EXPECT_EQ(Sdk().TakeCalls().back(), Call("NET_DVR_SetDVRMessageCallBack", {0}));
    // The other kinds of callback are kept inside the adapter. Registering one must not touch the
    // SDK's message callback.
    Korv_SetMessageCallback(MessageCallbackRealPlay, reinterpret_cast<void*>(&Alarm::Callback), &alarm);
    EXPECT_TRUE(Sdk().TakeCalls().empty());
}

// Every export that takes a handle answers its failure without an SDK call when the handle is not
// one the adapter gave out (or was released).
TEST_F(HikvisionAdapter, UnmappedHandlesAnswerFailureWithoutSdkCalls) {
    const int released = Login();
    ASSERT_TRUE(Korv_Logout(released));
    Sdk().TakeCalls();
    uint8_t buffer[552] = {};
    auto* entry = reinterpret_cast<RecordFileEntry*>(buffer);
    // The values cover the failure answer 0, the number just below the first handle, a handle that
    // was valid until its logout, one within the range that was never given out, the first number
    // past 1999, and a negative one.
    for (int h : {0, 999, released, 1500, 2000, -1}) {
        int error = 0;
        PtzControlParam param{0, 4, 0, 0, 0, 0, {}};
        EXPECT_FALSE(Korv_Logout(h));
        EXPECT_EQ(Korv_StartRealPlay(h, 0, 0, 0, nullptr, nullptr, &error), 0);
        // The same number serves as stream and as login, so neither lookup can succeed.
        EXPECT_FALSE(Korv_StopRealPlay(h, h, 0));
        EXPECT_EQ(Korv_StartTalk(h, nullptr, nullptr, nullptr), 0);
        EXPECT_FALSE(Korv_MakeKeyFrame(h, 0, 0));
        EXPECT_FALSE(Korv_SendPtzCtrl(h, 0, PtzTiltUp, &param, nullptr, 0, 0));
        EXPECT_EQ(Korv_PlaybackByRecordFile(h, 0, entry, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(Korv_DownLoadByRecordFile(h, 0, entry, "/tmp/none", nullptr, nullptr), 0);
        EXPECT_EQ(Korv_PlaybackByTime(h, 0, 0, 60, nullptr, nullptr, nullptr, 0), 0);
        EXPECT_FALSE(Korv_PlaybackControl(h, 1, 1));
        EXPECT_FALSE(Korv_PausePlayback(h, 0, 0, true));
        EXPECT_FALSE(Korv_StopPlayback(h, 0, 0));
        EXPECT_FALSE(Korv_StopDownLoad(h, 0, 0));
        EXPECT_FALSE(Korv_SeekPlayBack(h, -1, 0, 0, 0));
        EXPECT_FALSE(Korv_SynDeviceTime(h));
        EXPECT_TRUE(Sdk().TakeCalls().empty()) << h;
    }
}

TEST_F(HikvisionAdapter, AFullPoolClosesTheOpenedSdkObjectAgain) {
    int login = 0;
    // Fills all 1000 places of the handle pool. The handles run from 1000 to 1999, which is why
    // the last login must be 1999. The host may pass null for the login record.
    for (int i = 0; i < 1000; ++i)
        login = Korv_LoginDevice("10.0.0.5", 8000, "admin", "pw", nullptr, 0);
    ASSERT_EQ(login, 1999);
    Sdk().TakeCalls();
    // The SDK accepts this login as its number 1000, but the adapter has no place left for it. The
    // host gets 0 and could never end the login itself, so the adapter has to close the alarm
    // channel and log out, in that order.
    EXPECT_EQ(Korv_LoginDevice("10.0.0.5", 8000, "admin", "pw", nullptr, 0), 0);
    std::vector<SdkCall> calls = Sdk().TakeCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], Call("NET_DVR_CloseAlarmChan", {1000}));
    EXPECT_EQ(calls.back(), Call("NET_DVR_Logout", {1000}));

    int error = 0;
    // Streams, playbacks and downloads take their handles from the same pool as logins, so with
    // 1000 logins each of these starts fails too. Each one must undo what it opened with the SDK
    // call that belongs to its kind.
    EXPECT_EQ(Korv_StartRealPlay(login, 0, 0, 0, nullptr, nullptr, &error), 0);
    EXPECT_EQ(Sdk().TakeCalls().back(), Call("NET_DVR_StopRealPlay", {0}));
    RecordFileEntry entry{};
    std::strcpy(entry.fileName, "ch33_1_2");
    EXPECT_EQ(Korv_PlaybackByRecordFile(login, 0, &entry, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Sdk().TakeCalls().back(), Call("NET_DVR_StopPlayBack", {0}));
    EXPECT_EQ(Korv_DownLoadByRecordFile(login, 0, &entry, "/tmp/none", nullptr, nullptr), 0);
    // The SDK numbers playbacks and downloads together: the playback above was 0, this download is
    // 1 and the playback by time below is 2.
    EXPECT_EQ(Sdk().TakeCalls().back(), Call("NET_DVR_StopGetFile", {1}));
    EXPECT_EQ(Korv_PlaybackByTime(login, 0, 0, 60, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(Sdk().TakeCalls().back(), Call("NET_DVR_StopPlayBack", {2}));

    ASSERT_TRUE(Korv_Logout(1500));
    Sdk().TakeCalls();
    // The only free slot, with its next value: the logged-out handle itself is not handed out again.
    EXPECT_EQ(Korv_LoginDevice("10.0.0.5", 8000, "admin", "pw", nullptr, 0), 2500);
}

// The SDK numbers talks from 0, while 0 means failure to the host. Adding one settles both: SDK
// talk 0 becomes 1, and the SDK's failure value -1 becomes 0. Sending and stopping subtract the
// one again.
TEST_F(HikvisionAdapter, TalkHandlesAreTheSdksPlusOne) {
    const int login = Login();
    EXPECT_EQ(Korv_StartTalk(login, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(Korv_SendTalkData(1, "abcd", 4));
    EXPECT_TRUE(Korv_StopTalk(1, 0));
    EXPECT_EQ(Sdk().TakeCalls(),
              (std::vector<SdkCall>{Call("NET_DVR_StartVoiceCom", {0}), Call("NET_DVR_VoiceComSendData", {0, 4}),
                                    Call("NET_DVR_StopVoiceCom", {0})}));
    Sdk().results["NET_DVR_StartVoiceCom"] = -1;
    EXPECT_EQ(Korv_StartTalk(login, nullptr, nullptr, nullptr), 0);
}

TEST_F(HikvisionAdapter, PlaybackSpeedSeekPauseAndStop) {
    const int login = Login();
    RecordFileEntry entry{};
    std::strcpy(entry.fileName, "ch33_1700000000_1700000120");
    entry.fileSize = 1000000;
    const int playback = Korv_PlaybackByRecordFile(login, 0, &entry, nullptr, nullptr, nullptr);
    ASSERT_NE(playback, 0);
    // The data callback is set between opening the playback and starting it, so the first data
    // already finds it.
    EXPECT_EQ(Sdk().TakeCalls(), (std::vector<SdkCall>{Call("NET_DVR_PlayBackByName", {0, 0}),
                                                       Call("NET_DVR_SetPlayDataCallBack_V40", {0}),
                                                       Call("NET_DVR_PlayBackControl_V40", {0, 1})}));
    // The steps depend on each other and must run in this order. A speed is a target, not a
    // change, and the SDK only knows one step up (5) or down (6), so the adapter remembers where
    // it is. From normal, (1, 2) takes two steps up. (0, 1) means one below normal, which from two
    // above takes three steps down. Asking for it again needs no call. The seek turns bytes into
    // percent: 500000 of 1000000 gives 50.
    struct Step {
        std::function<bool()> call;
        std::vector<SdkCall> calls;
    } steps[] = {
        {[&] { return Korv_PlaybackControl(playback, 1, 2); },
         {Call("NET_DVR_PlayBackControl", {0, 5, 0}), Call("NET_DVR_PlayBackControl", {0, 5, 0})}},
        {[&] { return Korv_PlaybackControl(playback, 0, 1); },
         {Call("NET_DVR_PlayBackControl", {0, 6, 0}), Call("NET_DVR_PlayBackControl", {0, 6, 0}),
          Call("NET_DVR_PlayBackControl", {0, 6, 0})}},
        {[&] { return Korv_PlaybackControl(playback, 0, 1); }, {}},
        {[&] { return Korv_SeekPlayBack(playback, -1, 500000, 0, 0); }, {Call("NET_DVR_PlayBackControl", {0, 12, 50})}},
        {[&] { return Korv_PausePlayback(playback, 0, 0, true); }, {Call("NET_DVR_PlayBackControl_V40", {0, 3})}},
        {[&] { return Korv_PausePlayback(playback, 0, 0, false); }, {Call("NET_DVR_PlayBackControl_V40", {0, 4})}},
        {[&] { return Korv_StopPlayback(playback, 0, 0); }, {Call("NET_DVR_StopPlayBack", {0})}},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(s.call());
        EXPECT_EQ(Sdk().TakeCalls(), s.calls);
    }
    EXPECT_FALSE(Korv_PlaybackControl(playback, 1, 1)); // stopped: unmapped
    EXPECT_TRUE(Sdk().TakeCalls().empty());

    const int byTime = Korv_PlaybackByTime(login, 1, 1700000000, 1700000120, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(byTime, 0);
    EXPECT_EQ(Sdk().TakeCalls()[0].args[1], 34);
    // The second argument is the position for a playback by time, and the byte position is then
    // -1. In the seek by bytes above it is the other way round. The SDK handle is 1, as this is
    // the second playback opened.
    EXPECT_TRUE(Korv_SeekPlayBack(byTime, 240, -1, 0, 0));
    EXPECT_EQ(Sdk().TakeCalls(), std::vector<SdkCall>{Call("NET_DVR_PlayBackControl", {1, 12, 2})});
}

TEST_F(HikvisionAdapter, DownloadReportsPercentThenItsEnd) {
    const int login = Login();
    RecordFileEntry entry{};
    std::strcpy(entry.fileName, "ch33_1700000000_1700000120");
    ProgressLog progress;
    Sdk().downloadPercent = 40;
    const int download = Korv_DownLoadByRecordFile(login, 0, &entry, "/tmp/none", &ProgressLog::Callback, &progress);
    ASSERT_NE(download, 0);
    // The first report has to be seen before the percentage is changed, otherwise the adapter
    // might only ever read 100 and the 40 would be missed.
    EXPECT_TRUE(progress.WaitFor(download, 40));
    {
        std::lock_guard<std::mutex> lock(Sdk().mutex);
        Sdk().downloadPercent = 100;
    }
    EXPECT_TRUE(progress.WaitFor(download, -1));
    // Leaves time for a second end report to arrive. Without the pause, the count below could pass
    // before a repeated -1 was delivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<int> done = progress.Done(download);
    EXPECT_EQ(std::count(done.begin(), done.end(), -1), 1);
    EXPECT_EQ(progress.OtherTotals(), 0);
    const std::vector<SdkCall> calls = Sdk().TakeCalls();
    // Only the first two calls are compared: the transfer is opened and then started. How many
    // further calls were recorded depends on timing.
    EXPECT_EQ(calls[0], Call("NET_DVR_GetFileByName", {0}));
    EXPECT_EQ(calls[1], Call("NET_DVR_PlayBackControl", {0, 1, 0}));
    // Reaching the end doesn't release the download. Its handle stays valid until the host stops
    // it, and only then does the SDK get its stop call.
    EXPECT_TRUE(Korv_StopDownLoad(download, 0, 0));
    EXPECT_EQ(Sdk().TakeCalls(), std::vector<SdkCall>{Call("NET_DVR_StopGetFile", {0})});
}

// Receives the answer of a query, which comes from another thread, so the fields are guarded by
// the mutex. The object must outlive the query it was passed to. A count of -99 means no answer
// yet, because 0 and -1 are both possible answers.
struct QueryResult {
    std::mutex mutex;
    std::condition_variable cond;
    int count = -99;
    std::vector<RecordFileEntry> entries;
    static void Callback(const RecordFileEntry* records, int count, void* user) {
        auto* self = static_cast<QueryResult*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->count = count;
        // A failed query reports -1. Raising it to 0 gives an empty range, where records + -1
        // would end before it starts.
        self->entries.assign(records, records + std::max(count, 0));
        self->cond.notify_all();
    }
    int Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is tested before waiting, so an answer that arrived earlier isn't missed.
        // After 10 seconds without one the caller gets -99, which fails its comparison.
        cond.wait_for(lock, std::chrono::seconds(10), [this] { return count != -99; });
        return count;
    }
};

TEST_F(HikvisionAdapter, RecordQueryThroughTheSdkFileSearch) {
    const int login = Login(4, 4, 1, 33);
    HCNetFileInfo file{};
    std::strcpy(file.fileName, "ch34_1700000000_1700000120");
    file.start = {2023, 11, 15, 6, 13, 20};
    file.end = {2023, 11, 15, 6, 15, 20};
    file.fileSize = 123456;
    file.fileType = 3;
    Sdk().files = {file};
    // The search is busy at first, so the adapter has to ask again instead of taking that for the
    // end. One file and the end of the search follow.
    Sdk().findAnswers = {HCNET_FIND_BUSY, HCNET_FIND_FILE, HCNET_FIND_END};
    RecordQueryInfo query{};
    query.login = login;
    query.deviceId = 42;
    query.channel = 5; // IP channel 1: SDK channel 34
    query.startTime = 1700000000;
    query.endTime = 1700086400;
    query.recordType = 2;
    QueryResult result;
    // An answer of 0 only says that the query was started. The records, or the failure, come later
    // through the callback.
    ASSERT_EQ(Korv_QueryRecrodFile(&query, &QueryResult::Callback, &result), 0);
    ASSERT_EQ(result.Wait(), 1);
    const RecordFileEntry& e = result.entries[0];
    // The device id and the host's channel number are those of the query. The SDK's own channel,
    // 34, is not handed back.
    EXPECT_EQ(e.deviceId, 42);
    EXPECT_EQ(e.channel, 5);
    // Types are translated in both directions, but not by one table: type 2 of the query goes out
    // as 1, while 3 in the SDK's record comes back as 1.
    EXPECT_EQ(e.recordType, 1); // SDK file type 3
    EXPECT_STREQ(e.fileName, "ch34_1700000000_1700000120");
    EXPECT_EQ(e.fileSize, 123456);
    // Compares the length only. The SDK reports calendar time, so the absolute values would depend
    // on the time zone used to convert them.
    EXPECT_EQ(e.endTime - e.startTime, 120);
    // The worker closes the search after its callback.
    ASSERT_TRUE(Sdk().WaitForCall("NET_DVR_FindClose_V30", 5000));
    std::vector<SdkCall> calls = Sdk().TakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].name, "NET_DVR_FindFile");
    EXPECT_EQ(calls[0].args[1], 34);
    EXPECT_EQ(calls[0].args[2], 1); // record type 2 asks for SDK file type 1
    EXPECT_EQ(calls.back(), Call("NET_DVR_FindClose_V30", {0}));

    // A search the SDK refuses to open is still reported through the callback, with a count of -1.
    // The start itself has answered 0 by then.
    Sdk().results["NET_DVR_FindFile"] = -1;
    QueryResult refused;
    // Admitted once the first query's thread has ended (-1 only while it runs).
    int started = -1;
    // The result callback runs before the first query's thread has finished, so starting again at
    // once may be refused. The loop tries up to 5000 times, 1 ms apart, and leaves at the first
    // answer other than -1.
    for (int i = 0; i < 5000 && started == -1; ++i) {
        started = Korv_QueryRecrodFile(&query, &QueryResult::Callback, &refused);
        if (started == -1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(started, 0);
    EXPECT_EQ(refused.Wait(), -1);
}

TEST_F(HikvisionAdapter, LanSearchKeeps100AnswersWithTheDefaultLogin) {
    // Initialises again with another number, because the value given to Korv_InitSDK comes back as
    // fac in each search result. The 7 below could not come from the fixture's 4.
    Korv_UnInitSDK();
    ASSERT_TRUE(Korv_InitSDK(7));
    Sdk().TakeCalls();
    {
        std::lock_guard<std::mutex> lock(Sdk().mutex);
        // More answers than the adapter keeps, and all of them arrive at once during the start of
        // the search.
        Sdk().sadpAnswers = 120;
        std::strcpy(Sdk().sadpDevice.description, "Front door");
        std::strcpy(Sdk().sadpDevice.address, "192.168.1.64");
        std::strcpy(Sdk().sadpDevice.mask, "255.255.255.0");
        std::strcpy(Sdk().sadpDevice.mac, "44:19:b6:00:00:01");
        Sdk().sadpDevice.deviceType = 2203;
    }
    // The array has one entry more than the adapter may fill. The port of that entry is marked, so
    // a write past the 100th result shows up as a changed value.
    std::vector<DeviceSearchResult> results(101);
    results[100].port = -5;
    int count = 0;
    EXPECT_TRUE(Korv_SearchDevice(results.data(), &count, 10));
    EXPECT_EQ(count, 100);
    EXPECT_EQ(results[100].port, -5);
    // Checks the last entry that is kept, which shows that the results are filled in up to the
    // limit.
    const DeviceSearchResult& r = results[99];
    EXPECT_STREQ(r.name, "Front door");
    EXPECT_STREQ(r.address, "192.168.1.64");
    EXPECT_STREQ(r.mac, "44:19:b6:00:00:01");
    EXPECT_STREQ(r.userName, "admin"); // no hikvision_adapter.ini beside the code: the defaults
    EXPECT_STREQ(r.password, "80716");
    EXPECT_EQ(r.port, 8099);
    EXPECT_EQ(r.deviceKind, 4);
    EXPECT_EQ(r.fac, 7);
    const std::vector<SdkCall> calls = Sdk().TakeCalls();
    EXPECT_EQ(calls.front(), Call("SADP_Start_V30", {1}));
    // The search has to be stopped again before the export returns, even when the limit cut it
    // short.
    EXPECT_EQ(calls.back(), Call("SADP_Stop", {}));
}

TEST_F(HikvisionAdapter, ClockAndLogout) {
    const int login = Login();
    EXPECT_TRUE(Korv_SynDeviceTime(login));
    EXPECT_EQ(Sdk().TakeCalls(), std::vector<SdkCall>{Call("NET_DVR_SetDVRConfig", {0, 119, 0, 24})});
    EXPECT_TRUE(Korv_Logout(login));
    // The alarm channel belongs to the login, so it is closed while the login still exists.
    EXPECT_EQ(Sdk().TakeCalls(),
              (std::vector<SdkCall>{Call("NET_DVR_CloseAlarmChan", {0}), Call("NET_DVR_Logout", {0})}));
    // The handle was released by the first logout, so the second one fails inside the adapter and
    // the SDK doesn't see it.
    EXPECT_FALSE(Korv_Logout(login));
    EXPECT_TRUE(Sdk().TakeCalls().empty());
}

// The host didn't stop its stream, so the logout has to do it. The stream goes first, then the
// alarm channel, and the login they both depend on goes last.
TEST_F(HikvisionAdapter, LogoutEndsTheLoginsStreamsFirst) {
    const int login = Login();
    const int stream = Live(login, 2);
    ASSERT_NE(stream, 0);
    EXPECT_TRUE(Korv_Logout(login));
    const std::vector<SdkCall> calls = Sdk().TakeCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "NET_DVR_StopRealPlay");
    EXPECT_EQ(calls[1].name, "NET_DVR_CloseAlarmChan");
    EXPECT_EQ(calls[2].name, "NET_DVR_Logout");
    EXPECT_FALSE(Korv_StopRealPlay(stream, login, 2)); // its handle went with it
    EXPECT_TRUE(Sdk().TakeCalls().empty());
}

} // namespace

namespace {

// The bytes the C library's heap has handed out and not taken back.
size_t HeapInUse() {
    // This is specific to glibc. Blocks large enough to be mapped on their own are counted in
    // another field, so the figure suits many small records rather than a few huge buffers.
    return mallinfo2().uordblks;
}

// What the hosts of talks heard: the talk handle and the bytes of each delivery.
struct TalkHeard {
    std::mutex lock;
    std::vector<std::pair<int, std::string>> deliveries;
    static void Callback(int talk, const char* data, int length, uint8_t, void* user) {
        auto* self = static_cast<TalkHeard*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->deliveries.emplace_back(talk, std::string(data, size_t(length)));
    }
    std::vector<std::pair<int, std::string>> Take() {
        std::lock_guard<std::mutex> guard(lock);
        // Hands out the deliveries and leaves the list empty in one step under the lock, so each
        // delivery is seen once.
        return std::exchange(deliveries, {});
    }
};

// The SDK's talk callback and user value of the last start.
std::pair<HCNetVoiceCallback, void*> LastVoiceCallback() {
    std::lock_guard<std::mutex> lock(Sdk().mutex);
    return {Sdk().voiceCallback, Sdk().voiceUser};
}

} // namespace

// A talk's data reaches its host under the handle the start answered while the talk runs, and nobody
// once it stopped, when its start failed or when the SDK numbered a later talk the same: a late
// callback of the SDK finds nothing, and the stopped talk left nothing behind.
TEST_F(HikvisionAdapter, TalkDataReachesItsHostOnlyWhileTheTalkRuns) {
    const int login = Login();
    struct Row {
        const char* name;
        // Starts (and maybe stops) talks; the SDK callback to fire with its SDK handle, and whether
        // the talk's host hears it.
        std::function<std::tuple<std::pair<HCNetVoiceCallback, void*>, int, bool>(TalkHeard*)> act;
    };
    const Row rows[] = {
        {"running",
         [&](TalkHeard* heard) {
             EXPECT_EQ(Korv_StartTalk(login, nullptr, &TalkHeard::Callback, heard), 1);
             return std::make_tuple(LastVoiceCallback(), 0, true);
         }},
        {"stopped",
         [&](TalkHeard* heard) {
             EXPECT_EQ(Korv_StartTalk(login, nullptr, &TalkHeard::Callback, heard), 1);
             // Taken before the stop, to stand for a callback the SDK still had under way when the
             // talk ended.
             const auto callback = LastVoiceCallback();
             EXPECT_TRUE(Korv_StopTalk(1, 0));
             return std::make_tuple(callback, 0, false);
         }},
        {"stop refused by the SDK",
         [&](TalkHeard* heard) {
             EXPECT_EQ(Korv_StartTalk(login, nullptr, &TalkHeard::Callback, heard), 1);
             // When the SDK refuses to stop, the talk is still running. The adapter must keep its
             // record, so the host goes on hearing data and can try to stop it again.
             Sdk().results["NET_DVR_StopVoiceCom"] = 0;
             EXPECT_FALSE(Korv_StopTalk(1, 0));
             // The refusal is removed from the script, because the clean-up at the end of the row
             // needs a stop that works.
             Sdk().results.erase("NET_DVR_StopVoiceCom");
             return std::make_tuple(LastVoiceCallback(), 0, true);
         }},
        {"start failed",
         [&](TalkHeard* heard) {
             Sdk().results["NET_DVR_StartVoiceCom"] = -1;
             EXPECT_EQ(Korv_StartTalk(login, nullptr, &TalkHeard::Callback, heard), 0);
             Sdk().results.erase("NET_DVR_StartVoiceCom");
             return std::make_tuple(LastVoiceCallback(), 0, false);
         }},
        {"numbered again",
         [&](TalkHeard* heard) {
             EXPECT_EQ(Korv_StartTalk(login, nullptr, &TalkHeard::Callback, heard), 1);
             const auto first = LastVoiceCallback();
             // Sets the counter back, so that the next start gets SDK handle 0 once more while the
             // adapter still holds the first talk under it.
             Sdk().handles["voice"] = 0;
             // Static because its talk is still running when this function returns and is only
             // stopped at the end of the row. A local would leave the adapter with a pointer to a
             // dead object.
             static TalkHeard later;
             EXPECT_EQ(Korv_StartTalk(login, nullptr, &TalkHeard::Callback, &later), 1);
             const auto second = LastVoiceCallback();
             second.first(0, "zz", 2, 1, second.second);
             const std::vector<std::pair<int, std::string>> heardLater{{1, "zz"}};
             EXPECT_EQ(later.Take(), heardLater);
             // Both callbacks are fired with SDK handle 0, so the number can't tell the talks
             // apart. The user value of each start has to, and the first one must no longer lead
             // to a host.
             return std::make_tuple(first, 0, false);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with SDK handle 0 again, so the host's handle is 1 throughout and the
        // expected deliveries can be written down.
        Sdk().handles["voice"] = 0;
        TalkHeard heard;
        const auto [callback, sdkHandle, hears] = row.act(&heard);
        ASSERT_NE(callback.first, nullptr);
        // Fired after the row's actions are complete, so this is the late callback in the rows
        // where the talk has ended.
        callback.first(sdkHandle, "ab", 2, 1, callback.second);
        const std::vector<std::pair<int, std::string>> expected =
            hears ? std::vector<std::pair<int, std::string>>{{1, "ab"}} : std::vector<std::pair<int, std::string>>{};
        EXPECT_EQ(heard.Take(), expected);
        // The talk must end before heard goes out of scope. The result is ignored, because in some
        // rows nothing is running any more.
        Korv_StopTalk(1, 0); // whatever still runs
        Sdk().TakeCalls();
    }
}

// Talks started and stopped over and over leave the adapter's memory level: a stopped talk's record is
// freed at its stop, not kept for the adapter's life.
TEST_F(HikvisionAdapter, StoppedTalksLeaveNothingBehind) {
    const int login = Login();
    TalkHeard heard;
    auto rounds = [&](int count) {
        for (int i = 0; i < count; ++i) {
            {
                std::lock_guard<std::mutex> lock(Sdk().mutex);
                // The SDK handles go round from 0 to 7, so the same numbers are used over and
                // over, and the host's handle for a round is i % 8 + 1.
                Sdk().handles["voice"] = i % 8;
                // The fake records each call. Without clearing them, its own list would grow with
                // the rounds and hide what the adapter keeps.
                Sdk().calls.clear();
            }
            ASSERT_GT(Korv_StartTalk(login, nullptr, &TalkHeard::Callback, &heard), 0);
            // An ASSERT here leaves only the lambda, not the test, so the rounds after a failure
            // are skipped but the measurement still runs.
            ASSERT_TRUE(Korv_StopTalk(i % 8 + 1, 0));
        }
    };
    rounds(1000); // the containers reach their size
    const size_t before = HeapInUse();
    rounds(200000);
    const size_t after = HeapInUse();
    // 200,000 records kept would take several megabytes.
    EXPECT_LT(after, before + 512 * 1024) << before << " -> " << after;
}
