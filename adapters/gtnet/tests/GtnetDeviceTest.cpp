// gtnet_adapter loaded from a scratch SDK folder, with its stand-in, against simulated gtnet
// devices: what reaches the devices and the SDK (its call log), and what comes back to the host.
#include "HostCallbackLog.h"
#include "HostDataSinks.h"
#include "LanSearchRun.h"
#include "PlayToDecoder.h"
#include "SharedBedSuite.h"
#include "VendorDeviceBed.h"

#include "GtnetSdk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

// Given to the bed at the start and to each later InitSDK; the search test expects it back in the
// results.
constexpr int kFac = 9;
constexpr const char* kSettings = "[Search]\nUser=operator\nPassword=sesame\n";

// Two cameras of the tested maker, each with its own MAC so that search results can be told apart,
// and one device of another kind that the login test uses for a login that must fail.
std::vector<devsim::DevsimDeviceSpec> Devices() {
    auto gtnet = [](const char* key, const char* mac) {
        devsim::DevsimDeviceSpec d = devsim::DevsimFixture::makerDevice(key, "gtnet", "IPC", 1, 0, mac, {"Disks=2"});
        d.name = std::string("Gt ") + key;
        return d;
    };
    return {gtnet("cam", "02:47:54:00:00:01"), gtnet("cam2", "02:47:54:00:00:02"),
            devsim::DevsimFixture::makerDevice("own", "native", "DVR", 4, 0, "02:56:4c:00:20:01", {})};
}

// The tests work on one bed, with one loaded adapter and SDK. Whatever a test changes there
// outlives it, so the tests log out, initialise the SDK again or reset the search answers before
// they end.
class GtnetDevice : public SharedBedSuite<VendorDeviceBed, GtnetDevice> {
public:
    static bool StartBed(VendorDeviceBed& bed, std::string* error) {
        if (!bed.Start({Devices(), {GTNET_ADAPTER_PATH, GTNETSDK_PATH}, "gtnet_adapter.ini", kSettings, kFac}, error))
            return false;
        // The hooks are looked up by name in the loaded SDK library, so they act on the same
        // library state that the adapter uses.
        takeCallLog = reinterpret_cast<decltype(takeCallLog)>(bed.Hook("libgtnetsdk.so", "GTNET_TestTakeCallLog"));
        raiseAlarm = reinterpret_cast<decltype(raiseAlarm)>(bed.Hook("libgtnetsdk.so", "GTNET_TestRaiseAlarm"));
        setSearchAnswers =
            reinterpret_cast<decltype(setSearchAnswers)>(bed.Hook("libgtnetsdk.so", "GTNET_TestSetSearchAnswers"));
        *error = "the stand-in's test hooks are missing";
        // The text above is set in either case; it matters only when this is false.
        return takeCallLog && raiseAlarm && setSearchAnswers;
    }

protected:
    // Reads the call log once and drops it, so a test does not see the calls of the one before.
    // After a fatal failure the hook may be null, so it is not called.
    void SetUp() override {
        SharedBedSuite::SetUp();
        if (!HasFatalFailure())
            CallLog();
    }

    // The SDK calls since the last look, one per line.
    static std::vector<std::string> CallLog() {
        // The call without a buffer only asks for the length; the second call fetches the text.
        std::string text(static_cast<size_t>(takeCallLog(nullptr, 0)) + 65536, '\0'); // room for calls meanwhile
        takeCallLog(&text[0], static_cast<int>(text.size()));
        std::vector<std::string> lines;
        // Going through c_str() cuts the text at its first zero, so the unused rest of the buffer
        // does not turn into a line.
        std::istringstream in(text.c_str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Compares whole lines, so a call with one argument more or less does not match.
    static bool Logged(const std::vector<std::string>& log, const std::string& line) {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // Searching backwards from position 0 can match only at the start of a line, which makes this
    // a prefix count.
    static size_t CountOf(const std::vector<std::string>& log, const std::string& prefix) {
        return static_cast<size_t>(
            std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    // A login and the SDK's login handle it stands for (from the call log).
    int Login(const std::string& key, int* vendorLogin) {
        // Emptied first, so that the AfterLogin line found below belongs to this login. The prefix
        // with its space is 11 characters long, and the SDK's handle follows it. If the login
        // fails, vendorLogin keeps the caller's value.
        CallLog();
        const int login = bed->Login(key);
        for (const std::string& line : CallLog())
            if (line.rfind("AfterLogin ", 0) == 0)
                *vendorLogin = std::stoi(line.substr(11));
        return login;
    }

    // The files of channel 0 in the first hours of yesterday of a record type (count -1 when the
    // search failed), once the worker has closed the SDK's search; log gets the SDK calls meanwhile.
    int FindFiles(int login, int recordType, int hours, std::vector<RecordFileEntry>* files,
                  std::vector<std::string>* log = nullptr) {
        // Returns -2 when no query was accepted within 2 seconds, which keeps that case apart from
        // a search that failed.
        RecordQueryInfo q{};
        q.login = login;
        q.deviceId = 5;
        q.channel = 0;
        q.startTime = YesterdayStart();
        q.endTime = q.startTime + hours * 3600;
        q.recordType = recordType;
        QueryAnswer query;
        CallLog();
        // The worker of the last query may still be on its way out.
        if (!WaitUntil([&] { return Adapter().Korv_QueryRecrodFile(&q, &QueryAnswer::Callback, &query) == 0; }, 2000))
            return -2;
        std::vector<std::string> calls;
        // Each CallLog takes the lines away, so they are gathered over all the polls until the
        // CloseHandle line of the search turns up.
        WaitUntil([&] {
            for (const std::string& line : CallLog())
                calls.push_back(line);
            return CountOf(calls, "CloseHandle ") > 0;
        });
        if (log)
            *log = calls;
        // The answer is filled in from the query's worker thread, so it is read under its mutex.
        std::lock_guard<std::mutex> lock(query.mutex);
        *files = query.entries;
        return query.count;
    }

    // Static, because StartBed sets them and is itself static: no test object is at hand there.
    static inline int (*takeCallLog)(char*, int) = nullptr;
    static inline int (*raiseAlarm)(int, const GtnetAlarmInfo*) = nullptr;
    static inline void (*setSearchAnswers)(int, int) = nullptr;
};

TEST_F(GtnetDevice, LoginFillsTheRecordFromTheDeviceAndCallsThePostLoginRole) {
    // The numbers start at 99 and the caller's bytes at 7, values the device does not report, so a
    // field that was filled and one that was left alone can be told apart.
    LoginDeviceInfo info{99, 99, 99, 99, 99, 99, 99, 99, {7, 7, 7, 7}};
    const int login = bed->Login("cam", &info);
    ASSERT_GE(login, 3000);
    ASSERT_LE(login, 3999);
    // The simulated camera's own counts: one channel, four alarm inputs, one output, one talk channel.
    EXPECT_EQ(info.totalChannels, 1);
    EXPECT_EQ(info.alarmInputs, 4);
    EXPECT_EQ(info.alarmOutputs, 1);
    EXPECT_EQ(info.audioChannels, 1);
    EXPECT_EQ(info.deviceKind, DeviceKindIpc);
    EXPECT_EQ(info.ipChannels, 99); // the slots it does not fill stay as they were
    EXPECT_EQ(info.callerBytes[0], 7);
    std::vector<std::string> log = CallLog();
    // Exactly two calls: a login that works must not ask for the last error.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("Login 127.0.0.1 " + std::to_string(bed->Port("cam")) + " admin", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind("AfterLogin ", 0), 0u) << log[1];
    const std::string sdkLogin = log[1].substr(11);

    EXPECT_TRUE(Adapter().Korv_Logout(login));
    // With no streams open, a logout is these two calls in this order and nothing else.
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"BeforeLogout " + sdkLogin, "Logout " + sdkLogin}));
    EXPECT_FALSE(Adapter().Korv_Logout(login)); // released: no SDK call
    EXPECT_TRUE(CallLog().empty());

    EXPECT_EQ(bed->Login("own"), 0); // not a device of this SDK
    // The last error is asked for only after a failed SDK login, so this line shows that the 0
    // came from the SDK and not from the argument check.
    EXPECT_TRUE(Logged(CallLog(), "GetLastError"));
    LoginDeviceInfo other{};
    EXPECT_EQ(Adapter().Korv_LoginDevice("127.0.0.1", bed->Port("cam"), "admin", "wrong", &other, 0), 0);
}

TEST_F(GtnetDevice, StreamTypesOpenTheMainOrTheSubStream) {
    int sdkLogin = 0;
    const int login = Login("cam", &sdkLogin);
    ASSERT_NE(login, 0);
    // The types on both sides of the 2-4 range are included, so a shifted limit shows: 1 and 5
    // must still open the main stream.
    struct Case {
        int streamType;
        bool sub;
    } cases[] = {{0, false}, {1, false}, {5, false}, {2, true}, {3, true}, {4, true}};
    for (const Case& c : cases) {
        // A new sink for each type, so that key frames and picture size are those of this stream
        // alone.
        LiveSink sink;
        int error = 0;
        const int stream = Adapter().Korv_StartRealPlay(login, 0, c.streamType, 0, &LiveSink::Callback, &sink, &error);
        ASSERT_GE(stream, 3000) << c.streamType;
        EXPECT_TRUE(Logged(CallLog(), "RealPlay " + std::to_string(sdkLogin) + " 0 0 " + (c.sub ? "1" : "0")))
            << c.streamType;
        // The device lists a stream once its connection is served, which can come a little after the open.
        const std::string listed = std::string("OK 0:") + (c.sub ? "sub" : "main");
        EXPECT_TRUE(WaitUntil([&] { return Command("streams cam") == listed; })) << c.streamType;
        ASSERT_TRUE(WaitUntil([&] { return sink.keyFrames > 0; })) << c.streamType;
        // The picture size shows which stream really arrived, where the call log shows only what
        // was asked for.
        EXPECT_EQ(sink.width, c.sub ? 352 : 704);
        EXPECT_EQ(sink.height, c.sub ? 288 : 576);
        ASSERT_TRUE(Adapter().Korv_StopRealPlay(stream, login, 0));
        // Set only once the stop has returned; data that comes in during the 150 ms after it would
        // be counted in afterClose.
        sink.closed = true;
        usleep(150000);
        EXPECT_EQ(sink.afterClose, 0) << "data after the close returned";
        EXPECT_FALSE(Adapter().Korv_StopRealPlay(stream, login, 0)); // released
        // Waits until the device has dropped the stream, since the next case expects its own
        // stream to be the only one listed.
        EXPECT_TRUE(WaitUntil([&] { return Command("streams cam") == "OK"; }));
    }
    // A channel the device does not have: the open fails with -10009.
    int error = 0;
    LiveSink none;
    EXPECT_EQ(Adapter().Korv_StartRealPlay(login, 1, 0, 0, &LiveSink::Callback, &none, &error), 0);
    EXPECT_EQ(error, -10009);
    Adapter().Korv_Logout(login);
}

TEST_F(GtnetDevice, LogoutEndsTheLoginsStreamsFirst) {
    int sdkLogin = 0;
    const int login = Login("cam", &sdkLogin);
    ASSERT_NE(login, 0);
    LiveSink sink;
    const int stream = Adapter().Korv_StartRealPlay(login, 0, 0, 0, &LiveSink::Callback, &sink, nullptr);
    ASSERT_NE(stream, 0);
    // Drops the lines of the login and the stream's opening, so the three calls below are the
    // logout's alone.
    CallLog();
    EXPECT_TRUE(Adapter().Korv_Logout(login));
    const std::vector<std::string> calls = CallLog();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].rfind("StopRealPlay ", 0), 0u) << calls[0];
    EXPECT_EQ(calls[1], "BeforeLogout " + std::to_string(sdkLogin));
    EXPECT_EQ(calls[2], "Logout " + std::to_string(sdkLogin));
    EXPECT_FALSE(Adapter().Korv_StopRealPlay(stream, login, 0)); // its handle went with it
    EXPECT_TRUE(CallLog().empty());
}

// The host's messages with their whole rows.
struct MessageSink {
    // Messages are added on the thread that delivers the alarm and read on the test's thread, so
    // both sides take this lock.
    std::mutex mutex;
    std::vector<std::tuple<int, int, std::vector<uint8_t>>> messages;
    static void Callback(int login, int kind, const uint8_t* data, int length, void* user) {
        auto* self = static_cast<MessageSink*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->messages.emplace_back(login, kind, std::vector<uint8_t>(data, data + length));
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages.size();
    }
};

// Raises records straight at the SDK callback first, then alarms scripted on the device, and at
// the end checks that withdrawing the host's callback lasts until the SDK is initialised again.
TEST_F(GtnetDevice, AlarmRecordsBecomeRowsByTheirType) {
    MessageSink sink;
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, reinterpret_cast<void*>(&MessageSink::Callback), &sink);
    int sdkLogin = 0;
    const int login = Login("cam", &sdkLogin);
    ASSERT_NE(login, 0);
    // Builds a whole 32-byte row from its first bytes, the rest zero: row({0, 0, 0, 1}) is the row
    // of input 3.
    auto row = [](std::initializer_list<int> head) {
        std::vector<uint8_t> r(32, 0);
        std::copy(head.begin(), head.end(), r.begin());
        return r;
    };
    // Some cases fill both lists, so that reading the wrong one shows: the disk-full record has
    // channels {5} and disks {1, 300, 255, -4} and must give 1, 0, 255, 0, with 300 and -4 turned
    // to 0.
    struct Case {
        int type, input;
        std::vector<int32_t> channels, disks;
        int kind; // -1: dropped
        std::vector<uint8_t> row;
    } cases[] = {
        {GTNET_ALARM_INPUT, 3, {1, 1}, {}, DeviceMessageAlarmInput, row({0, 0, 0, 1})},
        {GTNET_ALARM_INPUT,
         31,
         {},
         {},
         DeviceMessageAlarmInput,
         [] {
             // Input 31 is the last one that fits the row.
             std::vector<uint8_t> r(32, 0);
             r[31] = 1;
             return r;
         }()},
        {GTNET_ALARM_INPUT, 40, {}, {}, -1, {}}, // outside the row
        {GTNET_ALARM_INPUT, -2, {}, {}, -1, {}},
        {GTNET_ALARM_DISK_FULL, -1, {5}, {1, 300, 255, -4}, DeviceMessageDiskFull, row({1, 0, 255, 0})},
        {GTNET_ALARM_VIDEO_LOSS, -1, {0, 1, 256}, {9}, DeviceMessageVideoLoss, row({0, 1, 0})},
        {GTNET_ALARM_MOTION, -1, {1}, {}, DeviceMessageMotion, row({1})},
        {GTNET_ALARM_BLIND, -1, {0, 0, 2}, {}, DeviceMessageVideoBlind, row({0, 0, 2})},
        {4, -1, {1}, {1}, -1, {}},
        {5, 3, {1}, {1}, -1, {}},
    };
    for (const Case& c : cases) {
        GtnetAlarmInfo info{};
        info.alarmType = c.type;
        info.alarmInput = c.input;
        std::copy(c.channels.begin(), c.channels.end(), info.channels);
        std::copy(c.disks.begin(), c.disks.end(), info.disks);
        // Read before the lock below is taken: Count() locks the same mutex, which a thread cannot
        // take twice.
        const size_t before = sink.Count();
        // The 1 is expected for dropped records too. The checks below do not wait, so they rely on
        // the message having arrived by the time raiseAlarm returns.
        ASSERT_EQ(raiseAlarm(sdkLogin, &info), 1) << c.type;
        std::lock_guard<std::mutex> lock(sink.mutex);
        if (c.kind < 0) {
            EXPECT_EQ(sink.messages.size(), before) << c.type << " " << c.input;
            continue;
        }
        ASSERT_EQ(sink.messages.size(), before + 1) << c.type << " " << c.input;
        const auto& [l, kind, bytes] = sink.messages.back();
        EXPECT_EQ(l, login);
        EXPECT_EQ(kind, c.kind) << c.type;
        EXPECT_EQ(bytes, c.row) << c.type << " " << c.input;
    }

    // Alarms scripted on the device come the same way.
    AlarmLog alarms;
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, reinterpret_cast<void*>(&AlarmLog::Callback), &alarms);
    // These alarms travel from the simulated device through the SDK, so they arrive some time
    // after the command and have to be waited for.
    struct Scripted {
        const char* command;
        int index, kind;
    } scripted[] = {{"alarm", 2, DeviceMessageAlarmInput},
                    {"diskfull", 1, DeviceMessageDiskFull},
                    {"motion", 0, DeviceMessageMotion},
                    {"videoloss", 0, DeviceMessageVideoLoss},
                    {"blind", 0, DeviceMessageVideoBlind}};
    for (const Scripted& s : scripted) {
        const std::string on = std::string(s.command) + " cam " + std::to_string(s.index);
        ASSERT_EQ(Command(on + " on"), "OK");
        EXPECT_TRUE(alarms.WaitFor(login, s.kind, s.index)) << on;
        // Switched off before the next command, so that only one scripted alarm is on at a time.
        Command(on + " off");
    }

    // A null message callback withdraws the SDK's alarm callback.
    CallLog();
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, nullptr, nullptr);
    EXPECT_EQ(CallLog(), std::vector<std::string>{"SetAlarmCallback null"});
    // A host callback set again does not bring the SDK's back: alarms no longer reach the host.
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, reinterpret_cast<void*>(&MessageSink::Callback), &sink);
    // A zeroed record has type 0, the alarm input, so with input 1 it would make a message if the
    // SDK still had its callback.
    GtnetAlarmInfo input{};
    input.alarmInput = 1;
    const size_t before = sink.Count();
    EXPECT_EQ(raiseAlarm(sdkLogin, &input), 1);
    EXPECT_EQ(sink.Count(), before);
    Adapter().Korv_Logout(login);
    // The SDK's alarm callback comes back with the next initialisation.
    Adapter().Korv_UnInitSDK();
    // Also leaves the shared adapter initialised for the tests that follow.
    ASSERT_TRUE(Adapter().Korv_InitSDK(kFac));
}

TEST_F(GtnetDevice, RecordQueryAsksTheSdkFileTypeAndReadsTheAnswers) {
    int sdkLogin = 0;
    const int login = Login("cam", &sdkLogin);
    ASSERT_NE(login, 0);
    // Record type 0 and the unknown type 9 both ask the SDK for 255 and find files of types 1 and
    // 2. Types 3 and 4 ask for 0 and 6 and find nothing, which must still be a proper answer with
    // count 0.
    struct Case {
        int recordType, sdkType;
        std::set<int> found; // record types of the files found
    } cases[] = {{0, 255, {1, 2}}, {1, 3, {1}}, {2, 1, {2}}, {3, 0, {}}, {4, 6, {}}, {9, 255, {1, 2}}};
    for (const Case& c : cases) {
        std::vector<RecordFileEntry> files;
        std::vector<std::string> log;
        const int count = FindFiles(login, c.recordType, 3, &files, &log);
        // The line also pins the other arguments: channel 0, both zero flags and the limit of
        // 10000 files.
        EXPECT_TRUE(
            Logged(log, "FindFile " + std::to_string(sdkLogin) + " 0 " + std::to_string(c.sdkType) + " 0 0 10000"))
            << c.recordType;
        std::set<int> types;
        for (const RecordFileEntry& f : files) {
            types.insert(f.recordType);
            EXPECT_EQ(f.deviceId, 5);
            EXPECT_EQ(f.channel, 0);
            EXPECT_GT(f.fileSize, 0);
            EXPECT_GT(f.endTime, f.startTime);
            EXPECT_EQ(std::strncmp(f.fileName, "gt00_", 5), 0) << f.fileName;
        }
        EXPECT_EQ(types, c.found) << c.recordType;
        EXPECT_EQ(count, static_cast<int>(files.size()));
        if (!c.found.empty()) {
            EXPECT_GT(count, 3);
        }
        // One answer 2002, one 2000 per file, then the end.
        EXPECT_EQ(CountOf(log, "FindNextFile "), files.size() + 2) << c.recordType;
        // The search is closed exactly once, also when it found no file.
        EXPECT_EQ(CountOf(log, "CloseHandle "), 1u);
    }
    // A null query is turned down by the return value; 0 would mean that it was accepted.
    EXPECT_EQ(Adapter().Korv_QueryRecrodFile(nullptr, &QueryAnswer::Callback, nullptr), -1);
    Adapter().Korv_Logout(login);
}

// Follows one playback by file through start, speed, pause, seek and stop, then does a shorter run
// by time.
TEST_F(GtnetDevice, PlaybackByFileAndByTimeDecodesWithPauseSpeedAndSeek) {
    // A fresh SDK numbers playbacks from 0: the host sees 1.
    Adapter().Korv_UnInitSDK();
    ASSERT_TRUE(Adapter().Korv_InitSDK(kFac));
    int sdkLogin = 0;
    const int login = Login("cam", &sdkLogin);
    ASSERT_NE(login, 0);
    std::vector<RecordFileEntry> files;
    ASSERT_GT(FindFiles(login, 0, 6, &files), 10);
    const RecordFileEntry& file = files[5];

    PlayToDecoder decoder;
    ASSERT_TRUE(decoder.Open(3));
    CallLog();
    const int playback = Adapter().Korv_PlaybackByRecordFile(login, 0, &file, nullptr, &PlayToDecoder::Data, &decoder);
    ASSERT_EQ(playback, 1);
    std::vector<std::string> log = CallLog();
    // The order matters as much as the calls: the data callback has to be in place before Start,
    // or the first data would have nowhere to go.
    EXPECT_EQ(log, (std::vector<std::string>{"PlayFile " + std::to_string(sdkLogin) + " " + file.fileName + " 0",
                                             "SetDataCallback 0 1", "Start 0"}));
    EXPECT_TRUE(WaitUntil([&] { return decoder.pictures >= 10; })) << decoder.pictures;
    EXPECT_GE(decoder.firstKeyTime, file.startTime);
    EXPECT_LT(decoder.firstKeyTime, file.startTime + 20);
    EXPECT_EQ(Command("streams cam"), "OK 0:play:x1");

    // Steps count from normal speed, not from the current one: direction 1 with 2 steps is x4, and
    // direction 0 with 2 steps right after it is x1/4. With 0 steps the speed is x1 again.
    struct Step {
        int direction, steps;
        const char* listed;
    } speeds[] = {{1, 2, "x4"}, {0, 2, "x1/4"}, {0, 1, "x1/2"}, {1, 0, "x1"}, {1, 3, "x8"}, {1, 0, "x1"}};
    for (const Step& s : speeds) {
        EXPECT_TRUE(Adapter().Korv_PlaybackControl(playback, s.direction, s.steps));
        EXPECT_TRUE(WaitUntil([&] { return Command("streams cam") == std::string("OK 0:play:") + s.listed; }))
            << s.listed;
    }
    EXPECT_TRUE(Adapter().Korv_PausePlayback(playback, 0, 0, true));
    EXPECT_TRUE(WaitUntil([&] { return Command("streams cam") == "OK 0:play:paused"; }));
    EXPECT_TRUE(Adapter().Korv_PausePlayback(playback, 0, 0, false));
    // Drops the speed and pause calls, so the seek has to be the only line in the next look.
    CallLog();
    // Half of the file's bytes: 50 percent, the middle of its period.
    const int middle = file.startTime + (file.endTime - file.startTime) / 2;
    // The playback must still be well short of the middle, or the wait after the seek would
    // succeed without any seek.
    EXPECT_LT(decoder.lastKeyTime, middle - 10);
    // With position -1 the offset decides: half the file's bytes against its size gives the 50 in
    // the call log.
    EXPECT_TRUE(Adapter().Korv_SeekPlayBack(playback, -1, file.fileSize / 2, 0, 0));
    EXPECT_EQ(CallLog(), std::vector<std::string>{"SetPosition 0 50"});
    EXPECT_TRUE(WaitUntil([&] { return decoder.lastKeyTime >= middle - 1; }));
    // Counted after the seek, so five more pictures show that playback goes on from the new place.
    const int beforeStop = decoder.pictures;
    EXPECT_TRUE(WaitUntil([&] { return decoder.pictures >= beforeStop + 5; }));

    EXPECT_TRUE(Adapter().Korv_StopPlayback(playback, 0, 0)); // SDK handle 0
    // The host's 1 went back to the SDK as 0.
    EXPECT_EQ(CallLog(), std::vector<std::string>{"StopPlay 0"});
    EXPECT_TRUE(WaitUntil([&] { return Command("streams cam") == "OK"; }));
    EXPECT_FALSE(Adapter().Korv_StopPlayback(playback, 0, 0));    // the SDK no longer knows it
    EXPECT_FALSE(Adapter().Korv_PlaybackControl(playback, 1, 1)); // its record is gone
    decoder.Close();
    EXPECT_EQ(decoder.wrongSize, 0);

    PlayToDecoder byTime;
    ASSERT_TRUE(byTime.Open(4));
    // Starts at the beginning of a listed file, so that there are recordings in the minute asked
    // for.
    const int from = files[8].startTime;
    const int span =
        Adapter().Korv_PlaybackByTime(login, 0, from, from + 60, nullptr, &PlayToDecoder::Data, &byTime, 0);
    ASSERT_GT(span, 1);
    // The SDK's handle in the log is one less than the host's.
    EXPECT_TRUE(Logged(CallLog(), "SetDataCallback " + std::to_string(span - 1) + " 1"));
    EXPECT_TRUE(WaitUntil([&] { return byTime.pictures >= 10; })) << byTime.pictures;
    // Bounded on both sides: the first key picture has to come from inside the minute asked for.
    EXPECT_GE(byTime.firstKeyTime, from);
    EXPECT_LT(byTime.firstKeyTime, from + 60);
    EXPECT_TRUE(Adapter().Korv_StopPlayback(span, 0, 0));
    byTime.Close();
    EXPECT_EQ(byTime.wrongSize, 0);
    EXPECT_EQ(byTime.refused, 0);
    Adapter().Korv_Logout(login);
}

// Progress follows the bytes on disk against the listed size, below the whole until the end (so that
// a device sending more than it listed is seen doing so).
TEST_F(GtnetDevice, DownloadsReportTheirBytesAndWriteTheirFiles) {
    const int login = bed->Login("cam");
    ASSERT_NE(login, 0);
    std::vector<RecordFileEntry> files;
    ASSERT_GE(FindFiles(login, 0, 3, &files), 2);
    // The process id keeps test runs at the same time out of each other's files.
    const std::string paths[] = {"/tmp/gtnet-download-" + std::to_string(getpid()) + "-a",
                                 "/tmp/gtnet-download-" + std::to_string(getpid()) + "-b"};
    // One log serves both downloads and is asked by handle, so mixed-up handles would show.
    ProgressLog progress;
    int downloads[2];
    for (int i = 0; i < 2; ++i) { // two at once: both are polled to their end
        downloads[i] = Adapter().Korv_DownLoadByRecordFile(login, 0, &files[static_cast<size_t>(i)], paths[i].c_str(),
                                                           &ProgressLog::Callback, &progress);
        ASSERT_GT(downloads[i], 0);
    }
    EXPECT_NE(downloads[0], downloads[1]);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(progress.WaitFor(downloads[i], -1, 60000)) << i;
        // Leaves time for any report that might still follow the end, before the reports are
        // checked.
        usleep(100000);
        const int listed = files[static_cast<size_t>(i)].fileSize;
        // Progress stays below the whole until the end, so a file listed at 1000 bytes has to have
        // got as far as 999.
        EXPECT_TRUE(progress.OneFinishedDownload(downloads[i], listed - 1)) << i;
        std::vector<int> totals = progress.Totals(downloads[i]);
        totals.pop_back(); // the end's
        // Every total before the end must be the listed size in bytes, not the 100 of a
        // percentage.
        EXPECT_EQ(std::count(totals.begin(), totals.end(), listed), static_cast<long>(totals.size())) << i;
        struct stat st {};
        ASSERT_EQ(stat(paths[i].c_str(), &st), 0);
        EXPECT_EQ(st.st_size, files[static_cast<size_t>(i)].fileSize);
        // Emptied here because the polling of the downloads leaves its own calls in the log.
        CallLog();
        EXPECT_TRUE(Adapter().Korv_StopDownLoad(downloads[i], 0, 0));
        EXPECT_EQ(CallLog(), std::vector<std::string>{"CloseHandle " + std::to_string(downloads[i] - 1)});
        std::remove(paths[i].c_str());
    }

    // A file the SDK never named: it refuses with -1 and the host gets 0.
    RecordFileEntry bogus = files[0];
    std::strcpy(bogus.fileName, "../../etc/passwd");
    const std::string path = "/tmp/gtnet-download-" + std::to_string(getpid()) + "-c";
    EXPECT_EQ(Adapter().Korv_DownLoadByRecordFile(login, 0, &bogus, path.c_str(), &ProgressLog::Callback, &progress),
              0);
    struct stat st {};
    // A refused download must not leave a file behind at the path it was given.
    EXPECT_NE(stat(path.c_str(), &st), 0);
    Adapter().Korv_Logout(login);
}

// Covers both directions: the device's audio must reach the host's callback, and the host's data
// must arrive at the device. The talk handle is the SDK's own, so it is used below without taking
// 1 off.
TEST_F(GtnetDevice, TalkStartsWithFlagZeroCarriesTheOperatorsVoiceAndTheDevicesAudioReachesTheHost) {
    int sdkLogin = 0;
    const int login = Login("cam", &sdkLogin);
    ASSERT_NE(login, 0);
    TalkLog sink;
    const int talk = Adapter().Korv_StartTalk(login, nullptr, &TalkLog::Callback, &sink);
    ASSERT_GT(talk, 0);
    EXPECT_EQ(CallLog(), std::vector<std::string>{"StartTalk " + std::to_string(sdkLogin) + " 0 0"});
    EXPECT_TRUE(sink.WaitForSize(640));
    EXPECT_EQ(sink.Handle(), talk);                                          // the SDK's own talk handle
    EXPECT_EQ(sink.Received().find_first_not_of('\xD5'), std::string::npos); // the silence it was sent
    // The operator's voice replaces the SDK's silence at the device.
    Command("talklog cam");
    EXPECT_TRUE(Adapter().Korv_SendTalkData(talk, "ab", 2));
    std::string heard;
    EXPECT_TRUE(WaitUntil([&] {
        // The answers are joined, because the voice may turn up in any of these readings.
        heard += Command("talklog cam");
        // Two bytes, 61 and 62 in hex, are the "ab" sent above.
        return heard.find(" 2:6162:-") != std::string::npos;
    })) << heard;
    // Refused by the adapter's own check of the data pointer, before any SDK call.
    EXPECT_FALSE(Adapter().Korv_SendTalkData(talk, nullptr, 2));
    EXPECT_TRUE(Adapter().Korv_StopTalk(talk, 0));
    EXPECT_FALSE(Adapter().Korv_SendTalkData(talk, "ab", 2)); // stopped
    // Taken after the stop has returned, so any growth in the next 150 ms would be audio that came
    // too late.
    const size_t received = sink.Received().size();
    usleep(150000);
    EXPECT_EQ(sink.Received().size(), received);    // nothing after the stop
    EXPECT_FALSE(Adapter().Korv_StopTalk(talk, 0)); // the SDK refuses a handle it does not know
    // 3999 is within the range of the pool's handles, but this test's login does not hold it.
    EXPECT_EQ(Adapter().Korv_StartTalk(3999, nullptr, &TalkLog::Callback, &sink), 0);
    Adapter().Korv_Logout(login);
}

TEST_F(GtnetDevice, LanSearchSkipsAnswersWithoutMacAndKeepsAtMost100) {
    // Two devices answer, each as many times as copies says: 1 copy with 3 blank MACs leaves 2
    // results, 150 copies make 300 answers cut to 100, and 60 copies with 40 blanks still leave
    // more than 100.
    struct Case {
        int copies, blankMacs, count;
    } cases[] = {{1, 3, 2}, {150, 0, 100}, {60, 40, 100}};
    for (const Case& c : cases) {
        setSearchAnswers(c.copies, c.blankMacs);
        const LanSearchRun search(Adapter(), 100);
        EXPECT_TRUE(search.Wrote(c.count)) << c.copies << " " << c.blankMacs;
        std::set<std::string> macs;
        for (const DeviceSearchResult& r : search.Filled()) {
            macs.insert(r.mac);
            EXPECT_EQ(r.deviceKind, DeviceKindIpc);
            EXPECT_TRUE(HasSearchLogin(r, kFac, bed->Sim()));
            EXPECT_STREQ(r.name, "kept"); // no name is written
            // Both devices share one address, so the port is checked by the MAC it came with.
            EXPECT_EQ(r.port, std::string(r.mac) == "02:47:54:00:00:01" ? bed->Port("cam") : bed->Port("cam2"));
        }
        if (c.count == 2) { // one result per device
            EXPECT_EQ(macs, (std::set<std::string>{"02:47:54:00:00:01", "02:47:54:00:00:02"}));
        }
    }
    // The setting stays in the shared SDK library, so it goes back to one answer per device and no
    // blank MACs.
    setSearchAnswers(1, 0);
}

} // namespace
