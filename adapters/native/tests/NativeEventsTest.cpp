// Device events, live streams, PTZ and playback controls against a scripted SDK.
#include "DeviceEventLog.h"
#include "FakeSdk.h"
#include "NativeAdapter.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <vector>

namespace {

// The callback is a plain function, so the log to count in arrives through the user pointer given
// to StartRealPlay.
struct FrameLog {
    int frames = 0;
    static void OnData(int, int, const uint8_t*, int, void* user) { ++static_cast<FrameLog*>(user)->frames; }
};

// The tests play the SDK's part: they call the callbacks held by fake, and the adapter turns these
// into client messages in log or frames in a FrameLog. fake is declared before adapter because the
// adapter is built from its table.
class NativeEventsTest : public ::testing::Test {
protected:
    FakeSdk fake;
    NativeAdapter adapter{fake.Table()};
    DeviceEventLog log;

    void SetUp() override {
        ASSERT_TRUE(adapter.Init(1));
        // The callback passes as void*, so the compiler cannot check its signature; the message
        // kind and the function have to be matched by hand.
        adapter.SetMessageCallback(MessageCallbackDevice, reinterpret_cast<void*>(&DeviceEventLog::OnMessage), &log);
        adapter.SetMessageCallback(MessageCallbackException, reinterpret_cast<void*>(&DeviceEventLog::OnException),
                                   &log);
    }

    // Raises an alarm as the SDK would; state 0 starts it and 1 ends it. The adapter must answer 1
    // even for an alarm that it drops.
    void Alarm(int login, int channel, int kind, int state) {
        const CorvaneAlarmRecord record{channel, kind, state};
        EXPECT_EQ(fake.message(login, &record, sizeof record, fake.messageUser), 1);
    }

    // A row has one byte per channel, and any non-zero byte counts as active. The indices come out
    // in ascending order, so they compare directly with a literal list.
    std::vector<int> ActiveChannels(const std::vector<uint8_t>& row) {
        std::vector<int> active;
        for (size_t i = 0; i < row.size(); ++i) {
            if (row[i])
                active.push_back(static_cast<int>(i));
        }
        return active;
    }

    // Goes through the stream callback that fake holds, so a stream must have been opened first.
    // The handle alone decides which FrameLog receives the block.
    void SendFrame(int stream) {
        const uint8_t bytes[4] = {0, 0, 1, 0xFC};
        const CorvaneDataBlock block{CORVANE_DATA_VIDEO, bytes, 4};
        fake.stream(stream, &block, fake.streamUser);
    }
};

} // namespace

TEST_F(NativeEventsTest, AlarmRowsCarryEveryChannelOfTheirKind) {
    Alarm(9, 3, CORVANE_ALARM_MOTION, 0);
    Alarm(9, 5, CORVANE_ALARM_MOTION, 0);
    Alarm(9, 1, CORVANE_ALARM_INPUT, 0);
    Alarm(9, 0, CORVANE_ALARM_INPUT_EXT, 0);
    Alarm(9, 4, CORVANE_ALARM_VIDEO_LOSS, 0);
    Alarm(9, 6, CORVANE_ALARM_VIDEO_BLIND, 0);
    Alarm(9, 3, CORVANE_ALARM_MOTION, 1); // ended
    Alarm(4, 7, CORVANE_ALARM_MOTION, 0); // another login keeps its own table

    // Each alarm yields one message with the full row of its login and kind, not just the change.
    // Motion on 3 and then 5 gives {3} and {3, 5}, and the end of 3 leaves {5}. INPUT and
    // INPUT_EXT share a row, so channel 0 joins channel 1 there.
    struct Expected {
        int kind;
        std::vector<int> active;
    } expected[] = {
        {DeviceMessageMotion, {3}},        {DeviceMessageMotion, {3, 5}}, {DeviceMessageAlarmInput, {1}},
        {DeviceMessageAlarmInput, {0, 1}}, {DeviceMessageVideoLoss, {4}}, {DeviceMessageVideoBlind, {6}},
        {DeviceMessageMotion, {5}},        {DeviceMessageMotion, {7}},
    };
    ASSERT_EQ(log.messages.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(log.messages[i].kind, expected[i].kind) << i;
        ASSERT_EQ(log.messages[i].row.size(), static_cast<size_t>(kDeviceMessageRowSize)) << i;
        EXPECT_EQ(ActiveChannels(log.messages[i].row), expected[i].active) << i;
    }
    EXPECT_EQ(log.messages.back().login, 4);
}

TEST_F(NativeEventsTest, AlarmsWithoutAPlaceAreDropped) {
    Alarm(9, 2, 3, 0);                     // SDK kind 3 has no message kind
    Alarm(9, 2, 99, 0);                    // nor has an unknown kind
    Alarm(9, 32, CORVANE_ALARM_MOTION, 0); // past the 32 channels of a row
    Alarm(9, -1, CORVANE_ALARM_INPUT, 0);
    EXPECT_TRUE(log.messages.empty());
    // Channel 31 is the last that fits, which puts the limit exactly between 31 and 32.
    Alarm(9, 31, CORVANE_ALARM_MOTION, 0);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(ActiveChannels(log.messages[0].row), std::vector<int>{31});
}

namespace {
// A Qt message handler has no user pointer, so the captured lines have to live in a global.
std::vector<std::string> g_debugLines;
void CaptureDebug(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_debugLines.push_back(text.toStdString());
}
} // namespace

TEST_F(NativeEventsTest, OnlyVideoLossLeavesADebugLine) {
    g_debugLines.clear();
    // The handler applies to the whole process, so the previous one is put back before the check.
    // Alarm uses EXPECT, which does not return early and so cannot skip that step.
    QtMessageHandler previous = qInstallMessageHandler(CaptureDebug);
    Alarm(9, 2, CORVANE_ALARM_MOTION, 0);
    Alarm(9, 2, CORVANE_ALARM_INPUT, 0);
    Alarm(9, 4, CORVANE_ALARM_VIDEO_LOSS, 1);
    Alarm(9, 2, CORVANE_ALARM_VIDEO_BLIND, 0);
    qInstallMessageHandler(previous);
    // The line carries the state as the SDK sent it, here 1 for an alarm that ended.
    EXPECT_EQ(g_debugLines, std::vector<std::string>{"DeviceMsgCallback nChannel:4 status:1"});
}

TEST_F(NativeEventsTest, LogoutForgetsTheAlarmState) {
    Alarm(9, 2, CORVANE_ALARM_MOTION, 0);
    adapter.Logout(9);
    Alarm(9, 3, CORVANE_ALARM_MOTION, 0);
    ASSERT_EQ(log.messages.size(), 2u);
    // Had the state outlived the logout, this row would read {2, 3}.
    EXPECT_EQ(ActiveChannels(log.messages[1].row), std::vector<int>{3});
}

TEST_F(NativeEventsTest, EventsBeforeRegistrationAreDropped) {
    FakeSdk otherFake;
    // The fixture's adapter already has its callbacks, so a second one is needed to see events
    // arrive with none registered.
    NativeAdapter fresh(otherFake.Table());
    ASSERT_TRUE(fresh.Init(1));
    const CorvaneAlarmRecord record{1, CORVANE_ALARM_MOTION, 0};
    otherFake.message(3, &record, sizeof record, otherFake.messageUser);
    otherFake.disconnect(3, CORVANE_DISCONNECT_LOST, 0, otherFake.disconnectUser);
    // Callbacks are kept by kind: one registered for RealPlay must not receive device messages,
    // even though it is the same function.
    fresh.SetMessageCallback(MessageCallbackRealPlay, reinterpret_cast<void*>(&DeviceEventLog::OnMessage), &log);
    otherFake.message(3, &record, sizeof record, otherFake.messageUser);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_TRUE(log.exceptions.empty());
}

TEST_F(NativeEventsTest, DisconnectionReachesTheClient) {
    fake.disconnect(12, CORVANE_DISCONNECT_LOST, 0, fake.disconnectUser);
    EXPECT_EQ(log.exceptions, std::vector<int>{12});
}

TEST_F(NativeEventsTest, InitFailsWhenTheSdkIsNotReady) {
    FakeSdk otherFake;
    // Init has to pass on the SDK's failure and not report success regardless.
    otherFake.initResult = 0;
    NativeAdapter fresh(otherFake.Table());
    EXPECT_FALSE(fresh.Init(1));
}

TEST_F(NativeEventsTest, LiveStreamShapeTimeoutAndDelivery) {
    FrameLog frames;
    int error = 0;
    const int stream = adapter.StartRealPlay(9, 2, StreamSubAlt1, &FrameLog::OnData, &frames, &error);
    ASSERT_EQ(stream, 500);
    ASSERT_EQ(fake.streams.size(), 1u);
    EXPECT_EQ(fake.streams[0].request.channel, 2);
    EXPECT_EQ(fake.streams[0].request.subStream, 1);
    EXPECT_EQ(fake.streams[0].timeout, 0); // a direct login
    SendFrame(stream);
    SendFrame(stream);
    EXPECT_EQ(frames.frames, 2);
    EXPECT_TRUE(adapter.StopRealPlay(stream));
    // A block that arrives after a successful stop finds no route, so the count stays at 2.
    SendFrame(stream);
    EXPECT_EQ(frames.frames, 2);

    // Stream type 7 opens the main stream but asks its key frame of the sub stream.
    adapter.StartRealPlay(9, 0, 7, &FrameLog::OnData, &frames, &error);
    EXPECT_EQ(fake.streams[1].request.subStream, 0);
    EXPECT_TRUE(adapter.MakeKeyFrame(9, 0, 7));
    EXPECT_TRUE(adapter.MakeKeyFrame(9, 0, StreamMainAlt));
    // Type 7 asked for sub stream 1 and StreamMainAlt for 0, in call order.
    EXPECT_EQ(fake.keyFrames, (std::vector<int>{1, 0}));
}

TEST_F(NativeEventsTest, LiveStreamEdgeCases) {
    FrameLog frames;
    int error = 0;
    // A null user value: nothing is delivered.
    int stream = adapter.StartRealPlay(9, 0, StreamMain, &FrameLog::OnData, nullptr, &error);
    SendFrame(stream);
    EXPECT_EQ(frames.frames, 0);

    // A failed stop keeps the route: data still flows until the stream really ends.
    fake.nextStream = 501;
    stream = adapter.StartRealPlay(9, 0, StreamMain, &FrameLog::OnData, &frames, &error);
    fake.stopStreamResult = false;
    EXPECT_FALSE(adapter.StopRealPlay(stream));
    SendFrame(stream);
    EXPECT_EQ(frames.frames, 1);

    // A failed open reports the SDK's error.
    fake.nextStream = 0;
    fake.lastError = CORVANE_ERR_REFUSED;
    EXPECT_EQ(adapter.StartRealPlay(9, 0, StreamMain, &FrameLog::OnData, &frames, &error), 0);
    EXPECT_EQ(error, CORVANE_ERR_REFUSED);
    // A login the device no longer knows, or a connection gone, is told as the lost login.
    for (int sdkError : {CORVANE_ERR_LOGIN_GONE, CORVANE_ERR_DISCONNECTED}) {
        fake.lastError = sdkError;
        EXPECT_EQ(adapter.StartRealPlay(9, 0, StreamMain, &FrameLog::OnData, &frames, &error), 0);
        EXPECT_EQ(error, StreamErrorLoginLost) << sdkError;
    }
}

TEST_F(NativeEventsTest, LogoutEndsTheRoutesOfItsStreams) {
    FrameLog ended, kept;
    int error = 0;
    const int stream = adapter.StartRealPlay(9, 0, StreamMain, &FrameLog::OnData, &ended, &error);
    // The two streams need different handles, or one route would stand for both and the check
    // after Logout would prove nothing.
    fake.nextStream = 600;
    const int other = adapter.StartRealPlay(8, 0, StreamMain, &FrameLog::OnData, &kept, &error);
    ASSERT_NE(stream, other);
    adapter.Logout(9);
    // The SDK ended the login's streams with it; their handles may come back for a new stream.
    SendFrame(stream);
    SendFrame(other);
    EXPECT_EQ(ended.frames, 0);
    EXPECT_EQ(kept.frames, 1);
}

TEST_F(NativeEventsTest, LiveOpenOnAMappedLoginWaitsLonger) {
    LoginDeviceInfo info{};
    // StartRealPlay receives only the login handle, so the adapter must remember from here that
    // the login is a mapped one. That is what raises the timeout from the 0 of a direct login to
    // 10000.
    const int login = adapter.LoginDevice("DEV-1", 0, "admin", "pw", &info, LoginConnectPortMapping);
    ASSERT_NE(login, 0);
    FrameLog frames;
    int error = 0;
    adapter.StartRealPlay(login, 0, StreamMain, &FrameLog::OnData, &frames, &error);
    ASSERT_EQ(fake.streams.size(), 1u);
    EXPECT_EQ(fake.streams[0].timeout, 10000);
}

TEST_F(NativeEventsTest, PtzGoesOutMappedOrNotAtAll) {
    PtzControlParam param{};
    param.value0 = 9;
    param.value1 = 9;
    EXPECT_TRUE(adapter.SendPtzCtrl(9, 1, PtzTiltUp, &param));
    // An action without an SDK counterpart and a missing parameter block are both refused, and the
    // single ptz entry shows that neither was sent.
    EXPECT_FALSE(adapter.SendPtzCtrl(9, 1, PtzReadTours, &param));
    EXPECT_FALSE(adapter.SendPtzCtrl(9, 1, PtzTiltUp, nullptr));
    ASSERT_EQ(fake.ptz.size(), 1u);
    EXPECT_EQ(fake.ptz[0].code, 0);
    // The client's 9 goes out as 5, so values are converted to the SDK's range and not copied.
    EXPECT_EQ(fake.ptz[0].a, 5);
    EXPECT_EQ(fake.ptz[0].channel, 1);
}

TEST_F(NativeEventsTest, PlaybackControlsMapToSdkControls) {
    EXPECT_TRUE(adapter.PausePlayback(3, true));
    EXPECT_TRUE(adapter.PausePlayback(3, false));
    EXPECT_TRUE(adapter.PlaybackControl(3, PlaybackControlSpeedA, 2));
    EXPECT_TRUE(adapter.PlaybackControl(3, 2, 1));
    // A seek takes either a position or an absolute time, with -1 marking the one not used. Giving
    // both is ambiguous and is refused below without a control being sent, which is why seven
    // calls leave six entries.
    EXPECT_TRUE(adapter.SeekPlayBack(3, 5, -1));
    EXPECT_TRUE(adapter.SeekPlayBack(3, -1, 1700000000));
    EXPECT_FALSE(adapter.SeekPlayBack(3, 5, 1700000000));
    const int expected[][2] = {{CORVANE_PLAY_PAUSE, 0},  {CORVANE_PLAY_RESUME, 0}, {CORVANE_PLAY_FASTER, 2},
                               {CORVANE_PLAY_SLOWER, 1}, {CORVANE_PLAY_SEEK, 5},   {CORVANE_PLAY_SEEK, 1700000000}};
    ASSERT_EQ(fake.controls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(fake.controls[i].control, expected[i][0]) << i;
        EXPECT_EQ(fake.controls[i].value, expected[i][1]) << i;
    }
}
