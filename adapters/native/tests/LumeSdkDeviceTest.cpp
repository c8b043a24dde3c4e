// LumeSDK end to end: the plug-in loaded by name against simulated devices, through the Corvane and
// Tessaly stand-ins.
#include "ClosedPort.h"
#include "DeviceEventLog.h"
#include "FrameDecoder.h"
#include "LumeSdkSuite.h"
#include "TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits for a condition that another thread makes true; the limit only keeps a broken build from
// hanging the run.
bool WaitUntil(std::mutex& lock, std::condition_variable& changed, const std::function<bool()>& done) {
    // The predicate runs with this lock held, so it may read the guarded fields directly and must
    // not take the lock itself. The result is false only if the condition still does not hold when
    // the limit has passed, and callers have to check it.
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, 20s, done);
}

// Receives one live stream. The callback runs while the test thread waits, so the decoder and the
// counts are touched only under the lock; stopped and afterStop are atomic because they are used
// outside it.
struct LiveSink {
    std::mutex lock;
    std::condition_variable changed;
    FrameDecoder decoder;
    int blocks = 0;
    int keyFramesSeen = 0;
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};

    // Static so that it can be handed over as a plain function pointer; the sink travels as the
    // user pointer. The sink must therefore outlive the stream it was started with.
    static void OnData(int, int, const uint8_t* data, int length, void* user) {
        auto* self = static_cast<LiveSink*>(user);
        // Checked before the lock is taken, so a block that comes after the stop is counted on
        // entry. It is still handled like any other block.
        if (self->stopped)
            ++self->afterStop;
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->blocks;
        if (FrameDecoder::IsKeyFrame(data, static_cast<size_t>(length)))
            ++self->keyFramesSeen;
        // Decoding begins at a key frame, since a picture that refers to earlier ones cannot be
        // decoded alone. The count has been raised just above, so the first key frame is itself
        // fed and only the blocks before it are dropped.
        if (self->keyFramesSeen > 0)
            self->decoder.Feed(data, static_cast<size_t>(length));
        // Notifying under the lock keeps a waiter from going on, and perhaps destroying the
        // condition variable, while notify_all is still at work on it.
        self->changed.notify_all();
    }
};

// Joins the audio that comes back in the order of arrival, so the size of received tells how much
// has been echoed, in however many pieces it came.
struct TalkSink {
    std::mutex lock;
    std::condition_variable changed;
    std::string received;
    static void OnData(int, const char* data, int length, uint8_t, void* user) {
        auto* self = static_cast<TalkSink*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->received.append(data, static_cast<size_t>(length));
        self->changed.notify_all();
    }
};

// Receives the answers to record queries. Each callback adds one element to counts, so its size
// tells how often the SDK called back and its values tell the outcome: above zero for files found,
// zero for none, below zero for a failure.
struct QuerySink {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> counts;
    std::vector<RecordFileEntry> entries;
    int busyAnswerInside = 0;
    // Optional hook run on the callback's own thread, used to try a second query while the first
    // is still in its callback. When it is unset, busyAnswerInside becomes 0.
    std::function<int()> insideCallback;

    static void OnResult(const RecordFileEntry* records, int count, void* user) {
        auto* self = static_cast<QuerySink*>(user);
        // The hook calls into the SDK again, so it runs before the lock is taken; nothing that
        // call does can then wait on this sink's mutex.
        int inside = self->insideCallback ? self->insideCallback() : 0;
        std::lock_guard<std::mutex> guard(self->lock);
        self->busyAnswerInside = inside;
        self->counts.push_back(count);
        // The records are read only for a positive count, as a failure gives a negative one that
        // would make a bad range. assign copies them, so a test can read them after the callback
        // has returned, and replaces what an earlier answer left.
        if (count > 0)
            self->entries.assign(records, records + count);
        self->changed.notify_all();
    }
};

// Serves playbacks and downloads alike. A download is given only OnPosition, so its frames stay at
// 0 and the test follows it through lastTotal, lastDone and the two end marks.
struct PlaySink {
    std::mutex lock;
    std::condition_variable changed;
    int frames = 0;
    int lastTotal = 0;
    int lastDone = 0;
    bool finished = false;
    // A count and not a flag, so that a break told twice shows up as 2.
    int brokeOff = 0;
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};

    static int OnData(int, int, const uint8_t*, int, void* user) {
        auto* self = static_cast<PlaySink*>(user);
        if (self->stopped)
            ++self->afterStop;
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->frames;
        self->changed.notify_all();
        return 1;
    }
    static void OnPosition(int, int total, int done, void* user) {
        auto* self = static_cast<PlaySink*>(user);
        if (self->stopped)
            ++self->afterStop;
        std::lock_guard<std::mutex> guard(self->lock);
        // The done value carries either progress or an end mark. The marks are sorted out first
        // and do not touch lastTotal and lastDone, which therefore still hold the last real
        // progress when a download is over and can be compared with the file.
        if (done == PlayPosFinished) {
            self->finished = true;
        } else if (done == PlayPosBrokeOff) {
            ++self->brokeOff;
        } else {
            self->lastTotal = total;
            self->lastDone = done;
        }
        self->changed.notify_all();
    }
};

// Starts a record query. The adapter stays busy until the previous query's callback has returned,
// which is a moment after that callback told its waiter; so a refusal is tried again a few times.
int StartQuery(LumeSdkLibrary* sdk, const RecordQueryInfo& query, QuerySink* sink) {
    int result = -1;
    // Only -1 counts as a refusal for being busy; another result ends the loop at once. With a
    // pause of 1 ms after each refusal, 2000 attempts give the earlier query at least two seconds
    // before -1 is handed to the caller.
    for (int attempt = 0; attempt < 2000 && result == -1; ++attempt) {
        result = sdk->Korv_QueryRecrodFile(&query, &QuerySink::OnResult, sink);
        if (result == -1)
            std::this_thread::sleep_for(1ms);
    }
    return result;
}

// A missing file gives -1, which keeps it apart from an empty one with size 0.
long FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// One simulator, one loaded SDK and one event log serve all tests of the suite. A test that
// changes a device or a setting has to put it back, and a test that looks at the log has to allow
// for what earlier tests left in it.
class LumeSdkDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartLumeSdkSuite(&sim, &sdk, 1);
        // A fatal assertion inside the helper returns only from the helper. Without this check the
        // lines below would go on to use an sdk pointer that may never have been set.
        if (HasFatalFailure())
            return;
        // Both callbacks are set once and stay for the whole suite, which is possible because
        // events is static. They pass through void*, so the compiler cannot check that a
        // function's parameters fit the callback kind named beside it; a change to either must be
        // matched by hand.
        sdk->Korv_SetMessageCallback(MessageCallbackDevice, reinterpret_cast<void*>(&DeviceEventLog::OnMessage),
                                     &events);
        sdk->Korv_SetMessageCallback(MessageCallbackException, reinterpret_cast<void*>(&DeviceEventLog::OnException),
                                     &events);
    }
    static void TearDownTestSuite() { StopLumeSdkSuite(&sim, &sdk); }

    static LoginDeviceInfo CallerInfo() {
        LoginDeviceInfo info;
        // Fills the structure with a pattern that no device reports, so a field the login left
        // alone can be told from one it wrote: an untouched int reads 0x7F7F7F7F, an untouched
        // byte 0x7F.
        std::memset(&info, 0x7F, sizeof info);
        return info;
    }

    static int LoginDirect(const SimulatedDevices::Device& device, LoginDeviceInfo* info = nullptr) {
        // Gives the SDK a structure to fill even when the test does not care about the answer.
        LoginDeviceInfo scratch = CallerInfo();
        return sdk->Korv_LoginDevice("127.0.0.1", device.port, device.user.c_str(), device.password.c_str(),
                                     info ? info : &scratch, LoginConnectDirect);
    }

    // Static because SetUpTestSuite runs before there is a fixture object, while GoogleTest makes
    // a new object for each test.
    static SimulatedDevices* sim;
    static LumeSdkLibrary* sdk;
    static DeviceEventLog events;
};

SimulatedDevices* LumeSdkDeviceTest::sim = nullptr;
LumeSdkLibrary* LumeSdkDeviceTest::sdk = nullptr;
DeviceEventLog LumeSdkDeviceTest::events;

} // namespace

// Logs in to the same NVR in three ways and expects the same information from each, then checks a
// device that does report its alarm outputs, and last the logins that must fail with handle 0.
TEST_F(LumeSdkDeviceTest, LoginPathsFillTheLoginInfo) {
    const SimulatedDevices::Device& nvr = sim->Nvr();
    // The direct case gives an address and a port; the other two give the device id in place of
    // the address and 0 as the port.
    struct Case {
        const char* name;
        std::string address;
        int port;
        int connectType;
    } cases[] = {
        {"direct", "127.0.0.1", nvr.port, LoginConnectDirect},
        {"device id", nvr.deviceId, 0, LoginConnectDeviceId},
        {"port mapping", nvr.deviceId, 0, LoginConnectPortMapping},
    };
    for (const Case& c : cases) {
        LoginDeviceInfo info = CallerInfo();
        const int login = sdk->Korv_LoginDevice(c.address.c_str(), c.port, nvr.user.c_str(), nvr.password.c_str(),
                                                &info, c.connectType);
        ASSERT_NE(login, 0) << c.name;
        EXPECT_EQ(info.totalChannels, nvr.channels) << c.name; // analog plus IP
        EXPECT_EQ(info.ipChannels, nvr.ipChannels) << c.name;
        EXPECT_EQ(info.alarmInputs, nvr.alarmInputs) << c.name;
        // The NVR leaves its alarm outputs unreported: the caller's stored count stays.
        CorvaneDeviceInfo reported{};
        ASSERT_TRUE(sim->ReadDeviceInfo(login, &reported)) << c.name;
        // Secures the premise of the next check. If the simulated NVR began to report a real
        // count, the caller's value would rightly be overwritten, and the test should stop here
        // and not blame the login.
        ASSERT_EQ(reported.alarmOutputs, 255) << c.name;
        EXPECT_EQ(info.alarmOutputs, 0x7F7F7F7F) << c.name;
        EXPECT_EQ(info.audioChannels, nvr.ipChannels) << c.name; // an NVR talks on its IP channels
        EXPECT_EQ(info.deviceKind, DeviceKindNvr) << c.name;
        // A login that succeeds writes no failure reason, so the fill pattern must still be there.
        EXPECT_EQ(info.failure, 0x7F7F7F7F) << c.name;
        // These bytes belong to the caller, and the SDK must hand each of them back as it was.
        for (uint8_t b : info.callerBytes)
            EXPECT_EQ(b, 0x7F) << c.name;
        sdk->Korv_Logout(login);
    }

    // A device that reports its alarm outputs: the count is the device's.
    LoginDeviceInfo info = CallerInfo();
    const int dvr = LoginDirect(sim->Dvr(), &info);
    ASSERT_NE(dvr, 0);
    CorvaneDeviceInfo reported{};
    ASSERT_TRUE(sim->ReadDeviceInfo(dvr, &reported));
    // The opposite premise to the NVR's: with a count other than 255 the stored value must be
    // replaced.
    ASSERT_NE(reported.alarmOutputs, 255);
    EXPECT_EQ(info.alarmOutputs, reported.alarmOutputs);
    sdk->Korv_Logout(dvr);

    info = CallerInfo();
    EXPECT_EQ(sdk->Korv_LoginDevice("127.0.0.1", nvr.port, nvr.user.c_str(), "wrong", &info, LoginConnectDirect), 0);
    EXPECT_EQ(sdk->Korv_LoginDevice("NO-SUCH-ID", 0, "admin", "", &info, LoginConnectDeviceId), 0);
    EXPECT_EQ(sdk->Korv_LoginDevice("NO-SUCH-ID", 0, "admin", "", &info, LoginConnectPortMapping), 0);
}

// A login that gives no handle tells why, as the device SDK learnt it from the device.
TEST_F(LumeSdkDeviceTest, AFailedLoginTellsWhy) {
    const SimulatedDevices::Device& dvr = sim->Dvr();
    const int closedPort = ClosedPort();
    ASSERT_NE(closedPort, 0);
    // No case turns on more than one of the three switches, so each failure code has a single
    // cause. The first two leave the device itself normal and fail through the password or the
    // port.
    const struct Case {
        const char* name;
        int port;
        const char* password;
        bool refused, held, cut; // the device refuses every login / answers none / breaks off after its answer
        int failure;
    } cases[] = {
        {"a wrong password", dvr.port, "wrong", false, false, false, LoginFailureCredentials},
        {"a closed port", closedPort, dvr.password.c_str(), false, false, false, LoginFailureUnreachable},
        {"a device that refuses logins", dvr.port, dvr.password.c_str(), true, false, false, LoginFailureRefused},
        {"a device that never answers a login", dvr.port, dvr.password.c_str(), false, true, false, LoginFailureSilent},
        {"a device that answers and breaks off", dvr.port, dvr.password.c_str(), false, false, true,
         LoginFailureBrokenOff},
    };
    for (const Case& c : cases) {
        // All three switches are set for every case, to off as well as on, which clears what the
        // case before turned on. The silent case, for example, holds logins, and the next one must
        // release them before its own cut can be seen.
        ASSERT_TRUE(sim->RefuseLogins(dvr, c.refused)) << c.name;
        ASSERT_TRUE(sim->HoldLogins(dvr, c.held)) << c.name;
        ASSERT_TRUE(sim->Command("cutrequest " + dvr.key + (c.cut ? " 1" : " 0"))) << c.name;
        // Filled anew each time, so a reason left over from the previous case cannot pass for this
        // one's.
        LoginDeviceInfo info = CallerInfo();
        EXPECT_EQ(sdk->Korv_LoginDevice("127.0.0.1", c.port, dvr.user.c_str(), c.password, &info, LoginConnectDirect),
                  0)
            << c.name;
        EXPECT_EQ(info.failure, c.failure) << c.name;
    }
    // The simulator is shared with the tests that follow, so neither switch may stay on, whichever
    // case happens to be last in the table.
    ASSERT_TRUE(sim->RefuseLogins(dvr, false));
    ASSERT_TRUE(sim->HoldLogins(dvr, false));
}

// Runs the main and a sub stream through the same steps: pictures of the right size, a key frame
// on request, and silence after the stop. A channel the device does not have closes the test.
TEST_F(LumeSdkDeviceTest, LiveStreamsDecodeAndStopForGood) {
    LoginDeviceInfo info = CallerInfo();
    const int login = LoginDirect(sim->Dvr(), &info);
    ASSERT_NE(login, 0);
    EXPECT_EQ(info.deviceKind, DeviceKindDvr);

    struct Shape {
        int streamType, width, height;
    } shapes[] = {{StreamMain, sim->mainWidth, sim->mainHeight}, {StreamSubAlt1, sim->subWidth, sim->subHeight}};
    for (const Shape& shape : shapes) {
        LiveSink sink;
        int error = 0;
        const int stream = sdk->Korv_StartRealPlay(login, 1, shape.streamType, 0, &LiveSink::OnData, &sink, &error);
        ASSERT_NE(stream, 0) << "error " << error;
        // Waits for decoded pictures and not just for blocks, which shows that the data arrives
        // whole and in order. The width and height below are known only once something has been
        // decoded.
        EXPECT_TRUE(WaitUntil(sink.lock, sink.changed, [&] { return sink.decoder.decodedFrames >= 3; }));
        {
            std::lock_guard<std::mutex> guard(sink.lock);
            EXPECT_EQ(sink.decoder.width, shape.width);
            EXPECT_EQ(sink.decoder.height, shape.height);
        }
        // A key frame on request.
        int keys;
        {
            // The count is taken before the request goes out, so a key frame that arrives while
            // the request is still returning is not missed.
            std::lock_guard<std::mutex> guard(sink.lock);
            keys = sink.keyFramesSeen;
        }
        EXPECT_TRUE(sdk->Korv_MakeKeyFrame(login, 1, shape.streamType));
        EXPECT_TRUE(WaitUntil(sink.lock, sink.changed, [&] { return sink.keyFramesSeen > keys; }));

        EXPECT_TRUE(sdk->Korv_StopRealPlay(stream, login, 1));
        // Set only after the stop has returned: blocks may still come while it is at work, but
        // none afterwards. The sink goes out of scope at the end of this round, so a later
        // callback would write into a dead object.
        sink.stopped = true;
        std::this_thread::sleep_for(200ms); // a late block would arrive within a few frame times
        EXPECT_EQ(sink.afterStop.load(), 0);
    }

    LiveSink sink;
    int error = 0;
    // A start that fails returns handle 0 and puts the reason in error, so both are checked.
    EXPECT_EQ(sdk->Korv_StartRealPlay(login, 99, StreamMain, 0, &LiveSink::OnData, &sink, &error), 0);
    EXPECT_NE(error, 0);
    sdk->Korv_Logout(login);
}

// A live stream whose connection the device closes while the login stays is reported at once through
// the stream exception callback (kind 10) with its handle, once; no disconnection of the login.
TEST_F(LumeSdkDeviceTest, ABrokenLiveStreamIsReportedAtOnce) {
    // Keeps each report as a pair of stream handle and code, so one comparison of the list checks
    // the number of reports and their content together.
    struct Reports {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::pair<int, int>> streams;
        static void OnEvent(int stream, int code, void* user) {
            auto* self = static_cast<Reports*>(user);
            std::lock_guard<std::mutex> guard(self->lock);
            self->streams.emplace_back(stream, code);
            self->changed.notify_all();
        }
    } reports;
    // Set before the stream starts, so no report can slip by. The callback holds the address of a
    // local object, which is why it is taken back before the test ends.
    sdk->Korv_SetMessageCallback(MessageCallbackRealPlay, reinterpret_cast<void*>(&Reports::OnEvent), &reports);
    const int login = LoginDirect(sim->Dvr());
    ASSERT_NE(login, 0);
    LiveSink sink;
    const int stream = sdk->Korv_StartRealPlay(login, 0, StreamMain, 0, &LiveSink::OnData, &sink, nullptr);
    ASSERT_NE(stream, 0);
    // Makes sure that data is flowing before the connection is cut; otherwise the test could be
    // looking at a stream that never got going.
    ASSERT_TRUE(WaitUntil(sink.lock, sink.changed, [&] { return sink.blocks >= 3; }));
    size_t exceptions;
    {
        // The log is shared by the suite and may hold earlier losses, so only growth beyond this
        // size would count against this test.
        std::lock_guard<std::mutex> guard(events.lock);
        exceptions = events.exceptions.size();
    }
    ASSERT_TRUE(sim->DropMedia(sim->Dvr()));
    {
        // Waits here with a limit of its own, because the 20 seconds of WaitUntil would let a slow
        // report pass as one made at once.
        std::unique_lock<std::mutex> guard(reports.lock);
        EXPECT_TRUE(reports.changed.wait_for(guard, 2s, [&] { return !reports.streams.empty(); }))
            << "no report within 2 s";
    }
    std::this_thread::sleep_for(300ms); // a second report would come within this
    {
        std::lock_guard<std::mutex> guard(reports.lock);
        EXPECT_EQ(reports.streams, (std::vector<std::pair<int, int>>{{stream, int(RealPlayStreamBroken)}}));
    }
    {
        std::lock_guard<std::mutex> guard(events.lock);
        EXPECT_EQ(events.exceptions.size(), exceptions) << "the login was not lost";
    }
    // The break does not do away with the handle: the client still stops the stream, and that call
    // must succeed.
    EXPECT_TRUE(sdk->Korv_StopRealPlay(stream, login, 0));
    // The registration is for the whole SDK and not for this login, so it has to go before reports
    // does.
    sdk->Korv_SetMessageCallback(MessageCallbackRealPlay, nullptr, nullptr);
    sdk->Korv_Logout(login);
}

// Sends a piece of audio and waits for its echo, then steers the head and reads its state back
// from the simulator after the commands. It thereby checks what reached the device and not only
// what the SDK returned.
TEST_F(LumeSdkDeviceTest, TalkEchoesAndPtzCommandsReachTheHead) {
    const int login = LoginDirect(sim->Dvr());
    ASSERT_NE(login, 0);

    TalkSink talk;
    TalkAudioFormat format{2, 16, 8000, 0};
    const int handle = sdk->Korv_StartTalk(login, &format, &TalkSink::OnData, &talk);
    ASSERT_NE(handle, 0);
    const std::string voice(320, '\x55');
    EXPECT_TRUE(sdk->Korv_SendTalkData(handle, voice.data(), static_cast<int>(voice.size())));
    // The echo may come in several pieces, so the wait is for their sum to reach the 320 bytes
    // sent.
    EXPECT_TRUE(WaitUntil(talk.lock, talk.changed, [&] { return talk.received.size() >= voice.size(); }));
    EXPECT_TRUE(sdk->Korv_StopTalk(handle, 0));

    // Moves with speed 8 (the straight moves scale it to 5) shift the head; a stop moves nothing.
    struct Move {
        // The five numbers are signed changes, not positions. PtzUpLeft, for instance, expects pan
        // -5 and tilt +5, while zoom, focus and iris move by the full 8.
        int command;
        int pan, tilt, zoom, focus, iris;
    } moves[] = {
        {PtzTiltUp, 0, 5, 0, 0, 0},     {PtzTiltDown, 0, -5, 0, 0, 0},  {PtzPanLeft, -5, 0, 0, 0, 0},
        {PtzPanRight, 5, 0, 0, 0, 0},   {PtzZoomIn, 0, 0, 8, 0, 0},     {PtzZoomOut, 0, 0, -8, 0, 0},
        {PtzUpLeft, -5, 5, 0, 0, 0},    {PtzUpRight, 5, 5, 0, 0, 0},    {PtzDownLeft, -5, -5, 0, 0, 0},
        {PtzDownRight, 5, -5, 0, 0, 0}, {PtzFocusNear, 0, 0, 0, -8, 0}, {PtzFocusFar, 0, 0, 0, 8, 0},
        {PtzIrisOpen, 0, 0, 0, 0, 8},   {PtzIrisClose, 0, 0, 0, 0, -8},
    };
    for (const Move& move : moves) {
        // The head stays where the last move left it, so the state is read before and after each
        // move and only the difference is compared.
        CorvanePtzState before{}, after{};
        ASSERT_TRUE(sim->ReadPtz(login, 0, &before));
        PtzControlParam param{};
        param.value0 = param.value1 = 8;
        EXPECT_TRUE(sdk->Korv_SendPtzCtrl(login, 0, move.command, &param, nullptr, 0, 8)) << move.command;
        // The stop is given in the structure and again as the argument after the null pointer. The
        // call repeats the same command, since a stop names the movement it ends.
        param.stop = 1;
        EXPECT_TRUE(sdk->Korv_SendPtzCtrl(login, 0, move.command, &param, nullptr, 1, 8)) << move.command;
        // Read after the stop and not between the two calls, so a stop that moved the head would
        // show up as a wrong difference.
        ASSERT_TRUE(sim->ReadPtz(login, 0, &after));
        EXPECT_EQ(after.pan - before.pan, move.pan) << move.command;
        EXPECT_EQ(after.tilt - before.tilt, move.tilt) << move.command;
        EXPECT_EQ(after.zoom - before.zoom, move.zoom) << move.command;
        EXPECT_EQ(after.focus - before.focus, move.focus) << move.command;
        EXPECT_EQ(after.iris - before.iris, move.iris) << move.command;
    }

    PtzControlParam param{};
    CorvanePtzState state{};
    EXPECT_TRUE(sdk->Korv_SendPtzCtrl(login, 0, PtzAutoPanStart, &param, nullptr, 0, 0));
    ASSERT_TRUE(sim->ReadPtz(login, 0, &state));
    EXPECT_EQ(state.autoPan, 1);
    EXPECT_TRUE(sdk->Korv_SendPtzCtrl(login, 0, PtzAutoPanStop, &param, nullptr, 0, 0));
    ASSERT_TRUE(sim->ReadPtz(login, 0, &state));
    EXPECT_EQ(state.autoPan, 0);

    // Presets and a cruise through them.
    param.value1 = 7;
    // value1 carries the preset number and keeps its 7 through all the commands below, down to the
    // one that clears the preset.
    EXPECT_TRUE(sdk->Korv_SendPtzCtrl(login, 0, PtzSetPreset, &param, nullptr, 0, 0));
    EXPECT_TRUE(sim->HasPreset(login, 0, 7));
    EXPECT_TRUE(sdk->Korv_SendPtzCtrl(login, 0, PtzGotoPreset, &param, nullptr, 0, 0));
    // value0 is the number of the cruise and value2 the dwell at the point. Together with the
    // preset still in value1 they come back from the device as cruise 1 with preset 7 and dwell 5.
    param.value0 = 1;
    param.value2 = 5;
    EXPECT_TRUE(sdk->Korv_SendPtzCtrl(login, 0, PtzAddCruisePoint, &param, nullptr, 0, 0));
    EXPECT_TRUE(sdk->Korv_SendPtzCtrl(login, 0, PtzRunCruise, &param, nullptr, 0, 0));
    ASSERT_TRUE(sim->ReadPtz(login, 0, &state));
    // Fatal, because the lines below read the first tour and would otherwise check an entry that
    // was never filled.
    ASSERT_EQ(state.tourCount, 1);
    EXPECT_EQ(state.tours[0].number, 1);
    ASSERT_EQ(state.tours[0].pointCount, 1);
    EXPECT_EQ(state.tours[0].points[0].preset, 7);
    EXPECT_EQ(state.tours[0].points[0].dwell, 5);
    EXPECT_EQ(state.tours[0].running, 1);
    param.stop = 1;
    // Stopping ends the run but must not lose the cruise, whose point is deleted only afterwards.
    EXPECT_TRUE(sdk->Korv_SendPtzCtrl(login, 0, PtzRunCruise, &param, nullptr, 1, 0));
    ASSERT_TRUE(sim->ReadPtz(login, 0, &state));
    EXPECT_EQ(state.tours[0].running, 0);
    // The same structure is used again, so the stop mark has to be cleared or the next commands
    // would carry it along.
    param.stop = 0;
    // Removing the point and removing the cruise are checked one after the other: first the point
    // count falls to 0, then PtzClearCruise brings the tour count to 0.
    EXPECT_TRUE(sdk->Korv_SendPtzCtrl(login, 0, PtzDeleteCruisePoint, &param, nullptr, 0, 0));
    ASSERT_TRUE(sim->ReadPtz(login, 0, &state));
    EXPECT_EQ(state.tours[0].pointCount, 0);
    EXPECT_TRUE(sdk->Korv_SendPtzCtrl(login, 0, PtzClearCruise, &param, nullptr, 0, 0));
    ASSERT_TRUE(sim->ReadPtz(login, 0, &state));
    EXPECT_EQ(state.tourCount, 0);
    EXPECT_TRUE(sdk->Korv_SendPtzCtrl(login, 0, PtzClearPreset, &param, nullptr, 0, 0));
    EXPECT_FALSE(sim->HasPreset(login, 0, 7));
    // Not every command code is taken by this call: PtzReadTours must be turned down.
    EXPECT_FALSE(sdk->Korv_SendPtzCtrl(login, 0, PtzReadTours, &param, nullptr, 0, 0));
    sdk->Korv_Logout(login);
}

// Searches a whole day and, from inside the callback, tries a second search. It then checks the
// two other outcomes, nothing found and a failed search, which also arrive through exactly one
// callback.
TEST_F(LumeSdkDeviceTest, RecordQueryCallsBackOnceAndRefusesASecond) {
    const int login = LoginDirect(sim->Dvr());
    ASSERT_NE(login, 0);

    RecordQueryInfo query{};
    query.login = login;
    query.deviceId = 31;
    query.channel = 0;
    query.startTime = sim->RecordedDayStart();
    // 86399 is one second less than a day, so the search ends at 23:59:59 and does not reach into
    // the next day.
    query.endTime = query.startTime + 86399;
    query.maxResults = 500;

    QuerySink found;
    // Captures query and found by reference, so both have to live until the callback has run; the
    // wait below sees to that.
    found.insideCallback = [&] { return sdk->Korv_QueryRecrodFile(&query, &QuerySink::OnResult, &found); };
    ASSERT_EQ(StartQuery(sdk, query, &found), 0);
    ASSERT_TRUE(WaitUntil(found.lock, found.changed, [&] { return !found.counts.empty(); }));
    // The wait above ends with the first callback, so this pause leaves room for a wrong second
    // one, which would make the size 2.
    std::this_thread::sleep_for(100ms);
    {
        std::lock_guard<std::mutex> guard(found.lock);
        ASSERT_EQ(found.counts.size(), 1u);
        EXPECT_GT(found.counts[0], 0);
        EXPECT_EQ(found.busyAnswerInside, -1); // a query while one runs is refused, without a callback
        int overMidnight = 0;
        for (const RecordFileEntry& entry : found.entries) {
            EXPECT_EQ(entry.deviceId, 31);
            EXPECT_EQ(entry.channel, 0);
            EXPECT_LT(entry.startTime, entry.endTime);
            EXPECT_LE(entry.endTime - entry.startTime, 600) << entry.fileName; // no recording lasts longer
            EXPECT_GT(entry.fileSize, 0);
            EXPECT_NE(entry.fileName[0], 0);
            // The file from 23:55 of the day before runs into the searched day and ends at 00:05.
            if (entry.startTime < query.startTime) {
                ++overMidnight;
                // The recording lasts ten minutes from 23:55, five of them before midnight, so its
                // end lies 300 seconds into the searched day.
                EXPECT_EQ(entry.endTime, query.startTime + 300) << entry.fileName;
            }
        }
        // The file must be listed, and only once; without this count the check inside the loop
        // would pass even if no such file came.
        EXPECT_EQ(overMidnight, 1);
    }

    // Tells an empty result from a failed one. The first case searches the whole day three days
    // after the recorded one and expects 0; the second uses a handle that belongs to no login and
    // expects a negative count.
    struct Case {
        const char* name;
        int login, startTime, endTime;
        bool failed;
    } cases[] = {
        {"nothing recorded yet", login, query.startTime + 3 * 86400, query.startTime + 4 * 86400 - 1, false},
        {"no such login", 0x7654321, query.startTime, query.endTime, true},
    };
    for (const Case& c : cases) {
        QuerySink sink;
        RecordQueryInfo other = query;
        other.login = c.login;
        other.startTime = c.startTime;
        other.endTime = c.endTime;
        // Even the query with an unknown login starts with 0; its failure is told through the
        // callback and not by the return value.
        ASSERT_EQ(StartQuery(sdk, other, &sink), 0) << c.name;
        ASSERT_TRUE(WaitUntil(sink.lock, sink.changed, [&] { return !sink.counts.empty(); })) << c.name;
        // Declared after sink and so released before sink is destroyed at the end of the round.
        std::lock_guard<std::mutex> guard(sink.lock);
        ASSERT_EQ(sink.counts.size(), 1u) << c.name;
        if (c.failed)
            EXPECT_LT(sink.counts[0], 0) << c.name;
        else
            EXPECT_EQ(sink.counts[0], 0) << c.name;
    }
    sdk->Korv_Logout(login);
}

// A recording that runs over midnight, listed by a search of the day it starts, keeps its own end in
// the next day, for each of the own makers' devices: the file from 23:55 to 00:05 is listed whole.
TEST_F(LumeSdkDeviceTest, ARecordingOverMidnightKeepsItsEnd) {
    struct Case {
        const char* name;
        const SimulatedDevices::Device& device;
    } cases[] = {{"DVR", sim->Dvr()}, {"NVR", sim->Nvr()}};
    for (const Case& c : cases) {
        const int login = LoginDirect(c.device);
        ASSERT_NE(login, 0) << c.name;
        // The braces set every field to zero, so the search is for channel 0 without naming it.
        RecordQueryInfo query{};
        query.login = login;
        query.startTime = sim->RecordedDayStart();
        query.endTime = query.startTime + 86399;
        query.maxResults = 500;
        QuerySink sink;
        ASSERT_EQ(StartQuery(sdk, query, &sink), 0) << c.name;
        ASSERT_TRUE(WaitUntil(sink.lock, sink.changed, [&] { return !sink.counts.empty(); })) << c.name;
        {
            std::lock_guard<std::mutex> guard(sink.lock);
            // This is 86100 seconds into the day. With 600 seconds added, the file ends at 86700,
            // which is 300 seconds past midnight and beyond the end of the search; a list that cut
            // files to the searched span would give 86399.
            const int lastStart = query.startTime + (23 * 60 + 55) * 60;
            // Looks the file up by its start, so the test does not depend on the order in which a
            // device lists its files.
            const auto last = std::find_if(sink.entries.begin(), sink.entries.end(),
                                           [&](const RecordFileEntry& e) { return e.startTime == lastStart; });
            ASSERT_NE(last, sink.entries.end()) << c.name;
            EXPECT_EQ(last->endTime, lastStart + 600) << c.name;
        }
        sdk->Korv_Logout(login);
    }
}

namespace {

// The recordings of a day.
std::vector<RecordFileEntry> FindRecordings(LumeSdkLibrary* sdk, int login, int dayStart) {
    // Turns the callback into a plain return value. A refused query, a failed one and one that
    // found nothing all give an empty list, so callers have to check for that before they take the
    // first entry.
    RecordQueryInfo query{};
    query.login = login;
    query.startTime = dayStart;
    query.endTime = dayStart + 86399;
    query.maxResults = 100;
    QuerySink sink;
    if (StartQuery(sdk, query, &sink) != 0)
        return {};
    WaitUntil(sink.lock, sink.changed, [&] { return !sink.counts.empty(); });
    std::lock_guard<std::mutex> guard(sink.lock);
    // The list is copied while the lock is still held, as the guard is released only after the
    // return value has been made.
    return sink.entries;
}

// Frames a playback delivers in one second of wall-clock time.
int FramesInASecond(PlaySink& sink) {
    // The lock is taken only for the two readings. If it were held through the sleep, OnData could
    // not count and the result would be 0.
    int before;
    {
        std::lock_guard<std::mutex> guard(sink.lock);
        before = sink.frames;
    }
    std::this_thread::sleep_for(1s);
    std::lock_guard<std::mutex> guard(sink.lock);
    return sink.frames - before;
}

} // namespace

// Runs the same steps over a playback started by file and one started by time, which must behave
// alike: speed, pause, seek and a stop after which nothing arrives.
TEST_F(LumeSdkDeviceTest, PlaybackByFileAndByTimeWithSpeedPauseAndSeek) {
    const int login = LoginDirect(sim->Dvr());
    ASSERT_NE(login, 0);
    const std::vector<RecordFileEntry> files = FindRecordings(sdk, login, sim->RecordedDayStart());
    ASSERT_FALSE(files.empty());
    // A reference into files, which must therefore stay unchanged until the end of the test.
    const RecordFileEntry& file = files.front();

    for (bool byFile : {true, false}) {
        PlaySink sink;
        const int playback =
            byFile ? sdk->Korv_PlaybackByRecordFile(login, 0, &file, &PlaySink::OnPosition, &PlaySink::OnData, &sink)
                   : sdk->Korv_PlaybackByTime(login, 0, file.startTime, file.endTime, &PlaySink::OnPosition,
                                              &PlaySink::OnData, &sink, 0);
        ASSERT_NE(playback, 0);
        EXPECT_TRUE(WaitUntil(sink.lock, sink.changed, [&] { return sink.frames >= 5; }));
        // Four times faster: about four times the frames in the same time (25 and 100 a second).
        const int normal = FramesInASecond(sink);
        EXPECT_TRUE(sdk->Korv_PlaybackControl(playback, PlaybackControlSpeedA, 2));
        const int faster = FramesInASecond(sink);
        EXPECT_GT(normal, 0);
        // Asks for more than twice the frames although four times are expected. With 25 a second
        // at normal speed the bar is 50 against about 100, which leaves room for a busy machine.
        EXPECT_GT(faster, 2 * normal) << normal << " frames at normal speed";
        EXPECT_TRUE(sdk->Korv_PlaybackControl(playback, 2, 0)); // back to normal
        // Paused, the device sends nothing; resumed, frames flow again.
        EXPECT_TRUE(sdk->Korv_PausePlayback(playback, 0, 0, true));
        std::this_thread::sleep_for(100ms); // a frame already under way may still land
        int paused;
        {
            std::lock_guard<std::mutex> guard(sink.lock);
            paused = sink.frames;
        }
        std::this_thread::sleep_for(300ms);
        {
            std::lock_guard<std::mutex> guard(sink.lock);
            // At 25 frames a second some seven would have arrived in these 300 ms if the device
            // had gone on sending.
            EXPECT_EQ(sink.frames, paused);
        }
        EXPECT_TRUE(sdk->Korv_PausePlayback(playback, 0, 0, false));
        EXPECT_TRUE(WaitUntil(sink.lock, sink.changed, [&] { return sink.frames > paused; }));
        // A seek names either a position or a time, with -1 for the one not used. The position 500
        // must be refused even though the time beside it is a good one, while 100 is accepted
        // further down.
        EXPECT_FALSE(sdk->Korv_SeekPlayBack(playback, 500, file.startTime, 0, 0));
        const int middle = file.startTime + (file.endTime - file.startTime) / 2;
        EXPECT_TRUE(sdk->Korv_SeekPlayBack(playback, -1, middle, 0, 0));
        // The total is tested first because both numbers start at 0, and 0 >= 0 / 2 - 1 would hold
        // before a single report had come. The one that is taken off allows for rounding: with a
        // total of 600, a done of 299 is enough.
        EXPECT_TRUE(WaitUntil(sink.lock, sink.changed,
                              [&] { return sink.lastTotal > 0 && sink.lastDone >= sink.lastTotal / 2 - 1; }));
        EXPECT_TRUE(sdk->Korv_SeekPlayBack(playback, 100, -1, 0, 0));
        EXPECT_TRUE(sdk->Korv_StopPlayback(playback, 0, 0));
        // From here on late frames and late position reports both count, since the two callbacks
        // share this flag.
        sink.stopped = true;
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(sink.afterStop.load(), 0);
    }
    sdk->Korv_Logout(login);
}

// A playback whose connection the device closes before its end is told once as broken off (done -2),
// never as finished.
TEST_F(LumeSdkDeviceTest, APlaybackThatBreaksOffIsToldSo) {
    const int login = LoginDirect(sim->Dvr());
    ASSERT_NE(login, 0);
    const std::vector<RecordFileEntry> files = FindRecordings(sdk, login, sim->RecordedDayStart());
    ASSERT_FALSE(files.empty());
    PlaySink sink;
    const int playback = sdk->Korv_PlaybackByTime(login, 0, files.front().startTime, files.front().endTime,
                                                  &PlaySink::OnPosition, &PlaySink::OnData, &sink, 0);
    ASSERT_NE(playback, 0);
    // The frames show that playback is under way, so the cut falls in its middle and not before
    // its start.
    ASSERT_TRUE(WaitUntil(sink.lock, sink.changed, [&] { return sink.frames >= 5; }));
    ASSERT_TRUE(sim->DropMedia(sim->Dvr()));
    EXPECT_TRUE(WaitUntil(sink.lock, sink.changed, [&] { return sink.brokeOff > 0; }));
    std::this_thread::sleep_for(300ms); // a second report would come within this
    {
        std::lock_guard<std::mutex> guard(sink.lock);
        EXPECT_EQ(sink.brokeOff, 1);
        EXPECT_FALSE(sink.finished);
    }
    // A playback that broke off still has to be stopped by the client, and the stop must succeed.
    EXPECT_TRUE(sdk->Korv_StopPlayback(playback, 0, 0));
    sdk->Korv_Logout(login);
}

// Downloads the same recording by file and by time. Each must end with the finished mark, and the
// size on disk is measured after the download has been stopped.
TEST_F(LumeSdkDeviceTest, DownloadsEndWithMinusOneAndAFileOfTheRightSize) {
    const int login = LoginDirect(sim->Dvr());
    ASSERT_NE(login, 0);
    const std::vector<RecordFileEntry> files = FindRecordings(sdk, login, sim->RecordedDayStart());
    ASSERT_FALSE(files.empty());
    const RecordFileEntry& file = files.front();

    const std::string byFilePath = sim->TempPath("by-file.h264");
    PlaySink byFile;
    const int download =
        sdk->Korv_DownLoadByRecordFile(login, 0, &file, byFilePath.c_str(), &PlaySink::OnPosition, &byFile);
    ASSERT_NE(download, 0);
    ASSERT_TRUE(WaitUntil(byFile.lock, byFile.changed, [&] { return byFile.finished; }));
    EXPECT_TRUE(sdk->Korv_StopDownLoad(download, 0, 0));
    // The listing gave the size of this file beforehand, so the download must match it to the
    // byte.
    EXPECT_EQ(FileSize(byFilePath), file.fileSize);

    const std::string byTimePath = sim->TempPath("by-time.h264");
    PlaySink byTime;
    const int timed = sdk->KORV_DownLoadByTime(login, 0, file.startTime, file.endTime, 0, byTimePath.c_str(), 0,
                                               &PlaySink::OnPosition, &byTime, 0);
    ASSERT_NE(timed, 0);
    ASSERT_TRUE(WaitUntil(byTime.lock, byTime.changed, [&] { return byTime.finished; }));
    EXPECT_TRUE(sdk->Korv_StopDownLoad(timed, 0, 0));
    EXPECT_GT(FileSize(byTimePath), 0);
    // A download by time has no listed size to go by, so the file is held against the total from
    // the progress reports, which the finished mark has not overwritten.
    EXPECT_EQ(FileSize(byTimePath), byTime.lastTotal);
    sdk->Korv_Logout(login);
}

// A download whose connection the device closes before its end is told at once as broken off (done
// -2), by file and by time, never as finished.
TEST_F(LumeSdkDeviceTest, ACutDownloadIsToldAtOnce) {
    const int login = LoginDirect(sim->Dvr());
    ASSERT_NE(login, 0);
    const std::vector<RecordFileEntry> files = FindRecordings(sdk, login, sim->RecordedDayStart());
    ASSERT_FALSE(files.empty());
    const RecordFileEntry& file = files.front();
    // Stays on for both rounds and is turned off after the loop, because other tests use the same
    // device.
    ASSERT_TRUE(sim->Command("pace dvr on"));
    for (bool byTime : {false, true}) {
        const std::string path = sim->TempPath(byTime ? "cut-by-time.h264" : "cut-by-file.h264");
        PlaySink sink;
        const int download = byTime ? sdk->KORV_DownLoadByTime(login, 0, file.startTime, file.endTime, 0,
                                                                path.c_str(), 0, &PlaySink::OnPosition, &sink, 0)
                                    : sdk->Korv_DownLoadByRecordFile(login, 0, &file, path.c_str(),
                                                                     &PlaySink::OnPosition, &sink);
        ASSERT_NE(download, 0) << byTime;
        // Waits for the first real progress, so the connection is cut after data has begun to
        // flow.
        ASSERT_TRUE(WaitUntil(sink.lock, sink.changed, [&] { return sink.lastDone > 0; })) << byTime;
        ASSERT_TRUE(sim->DropMedia(sim->Dvr()));
        // Told by the SDK itself, not left to the stall time of the client's watch.
        EXPECT_TRUE(WaitUntil(sink.lock, sink.changed, [&] { return sink.brokeOff > 0; })) << byTime;
        {
            std::lock_guard<std::mutex> guard(sink.lock);
            EXPECT_EQ(sink.brokeOff, 1) << byTime;
            EXPECT_FALSE(sink.finished) << byTime;
        }
        EXPECT_TRUE(sdk->Korv_StopDownLoad(download, 0, 0)) << byTime;
    }
    EXPECT_TRUE(sim->Command("pace dvr off"));
    sdk->Korv_Logout(login);
}

// A device that sends more than a download listed: every byte is kept in the file and the download ends
// with the device's end, its reports telling what came beyond the listed total.
TEST_F(LumeSdkDeviceTest, ADownloadSendingMoreThanListedKeepsEveryByte) {
    const int login = LoginDirect(sim->Dvr());
    ASSERT_NE(login, 0);
    const std::vector<RecordFileEntry> files = FindRecordings(sdk, login, sim->RecordedDayStart());
    ASSERT_FALSE(files.empty());
    const RecordFileEntry& file = files.front();
    // Makes the device send 300000 bytes more than it lists. The setting stays with the simulator,
    // so it is set back to 0 once the download is over.
    ASSERT_TRUE(sim->Command("oversend " + sim->Dvr().key + " 300000"));
    const std::string path = sim->TempPath("oversent.h264");
    PlaySink sink;
    const int download = sdk->KORV_DownLoadByTime(login, 0, file.startTime, file.endTime, 0, path.c_str(), 0,
                                                  &PlaySink::OnPosition, &sink, 0);
    ASSERT_NE(download, 0);
    ASSERT_TRUE(WaitUntil(sink.lock, sink.changed, [&] { return sink.finished; }));
    EXPECT_TRUE(sdk->Korv_StopDownLoad(download, 0, 0));
    EXPECT_TRUE(sim->Command("oversend " + sim->Dvr().key + " 0"));
    std::lock_guard<std::mutex> guard(sink.lock);
    // Progress is not capped at the total: with a listed total of 1000000, the last report must
    // tell at least 1300000.
    EXPECT_GE(sink.lastDone, sink.lastTotal + 300000);
    // The file is compared with what was received and not with the total, so bytes dropped at the
    // listed size would show here.
    EXPECT_EQ(FileSize(path), sink.lastDone);
    EXPECT_EQ(sink.brokeOff, 0);
    sdk->Korv_Logout(login);
}

// Follows three kinds of alarm to the message callback, then checks that a logout silences them
// and that a lost connection is told once with the handle of the login.
TEST_F(LumeSdkDeviceTest, AlarmsAndDisconnectionReachTheClient) {
    const int login = LoginDirect(sim->Nvr());
    ASSERT_NE(login, 0);

    struct Case {
        const char* command;
        int channel;
        int kind;
    } cases[] = {
        {"alarm", 1, DeviceMessageAlarmInput},
        {"motion", 2, DeviceMessageMotion},
        {"videoloss", 3, DeviceMessageVideoLoss},
    };
    for (const Case& c : cases) {
        size_t before;
        {
            // The size is taken before the alarm is raised; taken afterwards, it might already
            // include the message and the wait would never end.
            std::lock_guard<std::mutex> guard(events.lock);
            before = events.messages.size();
        }
        ASSERT_TRUE(sim->Raise(sim->Nvr(), c.command, c.channel, true)) << c.command;
        ASSERT_TRUE(WaitUntil(events.lock, events.changed, [&] { return events.messages.size() > before; }))
            << c.command;
        std::lock_guard<std::mutex> guard(events.lock);
        const DeviceEventLog::Message& message = events.messages.back();
        EXPECT_EQ(message.login, login) << c.command;
        EXPECT_EQ(message.kind, c.kind) << c.command;
        // Fatal, as the loop below reads 32 elements. The row has one flag for each channel, and
        // only the raised one may be set: motion on channel 2 gives 1 at index 2 and 0 everywhere
        // else.
        ASSERT_EQ(message.row.size(), 32u) << c.command;
        for (int channel = 0; channel < 32; ++channel)
            EXPECT_EQ(message.row[static_cast<size_t>(channel)], channel == c.channel ? 1 : 0) << c.command;
    }

    // After the logout has returned, the device's alarms no longer reach the client.
    size_t before;
    {
        std::lock_guard<std::mutex> guard(events.lock);
        before = events.messages.size();
    }
    sdk->Korv_Logout(login);
    // Raising must still succeed with the client logged out, or the silence that follows would
    // prove nothing.
    ASSERT_TRUE(sim->Raise(sim->Nvr(), "motion", 5, true));
    std::this_thread::sleep_for(300ms);
    {
        std::lock_guard<std::mutex> guard(events.lock);
        EXPECT_EQ(events.messages.size(), before);
    }

    const int again = LoginDirect(sim->Nvr());
    ASSERT_NE(again, 0);
    ASSERT_TRUE(sim->DropAll());
    ASSERT_TRUE(WaitUntil(events.lock, events.changed, [&] { return !events.exceptions.empty(); }));
    std::this_thread::sleep_for(300ms);
    {
        std::lock_guard<std::mutex> guard(events.lock);
        // Compares the whole list and not just its growth, so no login may have been lost earlier
        // in the same run. A test that causes such a loss belongs after this one.
        EXPECT_EQ(events.exceptions, std::vector<int>{again});
    }
    // A lost login is still logged out by the client.
    sdk->Korv_Logout(again);
}

// Tells an idle device, which must keep its login, from one that has stopped answering, which must
// be reported once. It also measures how long a logout takes while the device is still silent.
TEST_F(LumeSdkDeviceTest, AHungDeviceIsReportedOnceAndLogsOutQuickly) {
    // Set before the login so that it holds from the start. It names no login and so is not undone
    // by the logout, which is why the test sets another value at its end.
    Corvane_SetSilenceLimit(1000);
    const int login = LoginDirect(sim->Dvr());
    ASSERT_NE(login, 0);
    size_t before;
    {
        std::lock_guard<std::mutex> guard(events.lock);
        before = events.exceptions.size();
    }
    // Idle but answering: the keepalives keep the login, nothing is reported.
    std::this_thread::sleep_for(2s);
    {
        std::lock_guard<std::mutex> guard(events.lock);
        EXPECT_EQ(events.exceptions.size(), before);
    }

    ASSERT_TRUE(sim->Silence(sim->Dvr(), true));
    EXPECT_TRUE(WaitUntil(events.lock, events.changed, [&] { return events.exceptions.size() > before; }));
    std::this_thread::sleep_for(1500ms); // room for a wrong second report
    {
        std::lock_guard<std::mutex> guard(events.lock);
        // Only the entries added since the login are compared, as the log may hold losses from
        // earlier tests. Exactly one is expected, with this login's handle.
        EXPECT_EQ(std::vector<int>(events.exceptions.begin() + static_cast<long>(before), events.exceptions.end()),
                  std::vector<int>{login});
    }
    // The steady clock is not moved by changes to the system time. The device is still silent
    // here, so a logout that waited long for its answer would show.
    const auto start = std::chrono::steady_clock::now();
    sdk->Korv_Logout(login);
    EXPECT_LT(std::chrono::steady_clock::now() - start, velmotest::Scaled(1500ms));

    // Ended only after the logout has been timed; an answering device would make that measurement
    // meaningless.
    ASSERT_TRUE(sim->Silence(sim->Dvr(), false));
    Corvane_SetSilenceLimit(10000);
}
