// hikvision_adapter loaded from a scratch SDK folder, with its stand-ins, against simulated
// Hikvision devices: what reaches the devices and what comes back to the host.
#include "HikvisionBed.h"
#include "HostCallbackLog.h"
#include "HostDataSinks.h"
#include "LanSearchRun.h"
#include "SharedBedSuite.h"

#include "Corvane.h"
#include "DevsimClient.h"
#include "PrivateFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Goes in through Start and is expected back in each LAN search result.
constexpr int kFac = 4;
// Differs from the admin/admin the devices accept, so a search result carrying this login can only
// have taken it from the settings.
constexpr const char* kSettings = "[Search]\nUser=operator\nPassword=sesame\n";

// Tests that change the message callback, the answer copies, the reconnect interval or a device's
// clock put them back before they end, so that the next test finds the bed as it expects it.
class HikvisionDevice : public SharedBedSuite<HikvisionBed, HikvisionDevice> {
public:
    static bool StartBed(HikvisionBed& bed, std::string* error) { return bed.Start(kSettings, kFac, error); }
};

// Each login starts from a record filled with marker values, so the checks can tell a slot the
// adapter wrote from one it left alone. Type codes 27, 8 and 45 come back as kinds 4, 1 and 2; a
// device with no usable code, such as "quiet", gets kind 1.
TEST_F(HikvisionDevice, LoginFillsTheHostsRecordByTheKindTable) {
    struct Case {
        const char* key;
        int total, inputs, outputs, kind, ip; // host pre-fills 99
    } cases[] = {
        {"nvr", 8, 4, 1, 4, 8},     {"hybrid", 8, 20, 1, 1, 4},
        {"ipc", 1, 1, 1, 2, 0},     {"quiet", 99, 99, 99, 1, 0}, // counts of 255 leave the host's values
        {"decoder", 4, 4, 1, 1, 0},                              // 2203 does not fit the login's one-byte code
    };
    for (const Case& c : cases) {
        LoginDeviceInfo info{99, 99, 99, 99, 99, 99, 99, 99, {7, 7, 7, 7}};
        const int login = bed->Login(c.key, &info);
        // Login handles lie between 1000 and 1999, which keeps them apart from the 0 that means
        // failure.
        ASSERT_GE(login, 1000) << c.key;
        ASSERT_LE(login, 1999) << c.key;
        EXPECT_EQ(info.totalChannels, c.total) << c.key;
        EXPECT_EQ(info.alarmInputs, c.inputs) << c.key;
        EXPECT_EQ(info.alarmOutputs, c.outputs) << c.key;
        EXPECT_EQ(info.audioChannels, 1) << c.key;
        EXPECT_EQ(info.deviceKind, c.kind) << c.key;
        EXPECT_EQ(info.ipChannels, c.ip) << c.key;
        EXPECT_EQ(info.failure, 99) << c.key; // the slots it does not know stay as they were
        EXPECT_EQ(info.callerBytes[0], 7) << c.key;
        EXPECT_TRUE(Adapter().Korv_Logout(login));
    }
    EXPECT_EQ(bed->Login("own"), 0); // not a device of this SDK
    LoginDeviceInfo info{};
    // The device is one this SDK serves, so the refusal here comes from the wrong password alone.
    EXPECT_EQ(Adapter().Korv_LoginDevice("127.0.0.1", bed->Port("nvr"), "admin", "wrong", &info, 0), 0);
}

// The host counts channels from 0 while the SDK has separate analog and IP ranges. On "hybrid",
// host channels 0 to 3 are analog 1 to 4 and 4 to 7 are IP 33 to 36, yet the device lists them
// under the host's numbering again. Stream types 0, 1 and 5 open the main stream, and 2, 3 and 4
// the sub stream.
TEST_F(HikvisionDevice, ChannelTranslationAndStreamTypes) {
    struct Case {
        const char* key;
        int channel, streamType;
        const char* opened; // what the device lists, "" for a refused open
    } cases[] = {
        {"nvr", 0, 0, "0:main"},    {"nvr", 7, 1, "7:main"},    {"nvr", 3, 5, "3:main"},   {"nvr", 1, 2, "1:sub"},
        {"nvr", 2, 3, "2:sub"},     {"nvr", 5, 4, "5:sub"},     {"nvr", 8, 0, ""}, // SDK channel 0: none
        {"hybrid", 0, 0, "0:main"}, {"hybrid", 3, 0, "3:main"}, {"hybrid", 4, 2, "4:sub"}, {"hybrid", 7, 0, "7:main"},
    };
    for (const Case& c : cases) {
        const int login = bed->Login(c.key);
        ASSERT_NE(login, 0);
        LiveSink sink;
        int error = 0;
        const int stream =
            Adapter().Korv_StartRealPlay(login, c.channel, c.streamType, 0, &LiveSink::Callback, &sink, &error);
        // The device lists a stream once its connection is served, which can come a little after the open.
        const std::string expected = *c.opened ? std::string("OK ") + c.opened : std::string("OK");
        // Assigned inside the polling condition, so after a timeout it still holds the last answer
        // and the failed comparison shows what the device really listed.
        std::string listed;
        WaitUntil([&] { return (listed = Command(std::string("streams ") + c.key)) == expected; });
        if (!*c.opened) {
            EXPECT_EQ(stream, 0);
            // A refused open answers stream 0 and puts the reason in the error argument; the
            // device must not have seen a stream at all.
            EXPECT_EQ(error, -10009);
            EXPECT_EQ(listed, "OK");
        } else {
            ASSERT_NE(stream, 0) << c.key << " " << c.channel;
            EXPECT_EQ(listed, expected) << c.key << " " << c.channel;
            ASSERT_TRUE(WaitUntil([&] { return sink.keyFrames > 0; })) << c.key << " " << c.channel;
            // The picture size proves that the right stream was opened, not merely listed: 352x288
            // for sub, 704x576 for main.
            const bool sub = std::strstr(c.opened, "sub") != nullptr;
            EXPECT_EQ(sink.width, sub ? 352 : 704);
            EXPECT_EQ(sink.height, sub ? 288 : 576);
            EXPECT_TRUE(Adapter().Korv_StopRealPlay(stream, login, c.channel));
            EXPECT_FALSE(Adapter().Korv_StopRealPlay(stream, login, c.channel)); // released
        }
        EXPECT_TRUE(Adapter().Korv_Logout(login));
        // The next case may use the same device and compares the whole list, so this stream has to
        // be gone from it first.
        EXPECT_TRUE(WaitUntil([&] { return Command(std::string("streams ") + c.key) == "OK"; }));
    }
}

// A command takes one of two ways, through the live stream of its channel or through the login
// when that channel has none. The test covers both, before, during and after a stream on channel
// 2.
TEST_F(HikvisionDevice, PtzCommandsReachTheSimulator) {
    const int login = bed->Login("nvr");
    ASSERT_NE(login, 0);
    // The second value is the speed: 4 reaches the device as 2, the third field of the log entry.
    PtzControlParam param{0, 4, 0, 0, 0, 0, {}};
    // No live video yet: the request goes to the login's channel.
    EXPECT_TRUE(Adapter().Korv_SendPtzCtrl(login, 2, PtzTiltUp, &param, nullptr, 0, 0));
    // The expected text holds just the commands sent since the previous read, so each send is
    // followed by its own read of the log.
    EXPECT_EQ(Command("ptzlog nvr"), "OK 2:0:2:0:0:0");
    LiveSink sink;
    int error = 0;
    const int stream = Adapter().Korv_StartRealPlay(login, 2, 0, 0, &LiveSink::Callback, &sink, &error);
    ASSERT_NE(stream, 0);
    struct Case {
        int command, p0, p1, p2, p3, p4;
        uint8_t stop;
        const char* log; // what the device recorded: channel:code:a:b:c:stop
        // The adapter writes to the caller's stop field: PtzTrackStop goes in with 0 and comes
        // back with 1, PtzAutoPanStart goes in with 1 and comes back with 0.
        uint8_t stopAfter;
    } cases[] = {
        {PtzSetPreset, 0, 5, 0, 0, 0, 0, "2:17:5:0:0:0", 0},
        {PtzTiltUp, 0, 1, 0, 0, 0, 0, "2:0:1:0:0:0", 0},    // speed p1 1 -> 1
        {PtzTiltUp, 0, 9, 0, 0, 0, 0, "2:0:4:0:0:0", 0},    // 9 -> 4
        {PtzTiltUp, 0, 20, 0, 0, 0, 1, "2:0:7:0:0:1", 1},   // 20 -> 7
        {PtzTrackStop, 0, 0, 0, 0, 0, 0, "2:0:4:0:0:1", 1}, // the tilt-up control with stop 1
        {PtzZoomIn, 0, 6, 0, 0, 0, 0, "2:9:3:0:0:0", 0},
        {PtzUpRight, 0, 8, 0, 0, 0, 0, "2:6:4:0:0:0", 0},
        {PtzAutoPanStart, 0, 4, 0, 0, 0, 1, "2:20:0:0:0:0", 0},
        {PtzGotoPreset, 0, 5, 0, 0, 0, 0, "2:19:5:0:0:0", 0},
        {PtzAddCruisePoint, 1, 5, 9, 3, 0, 0, "2:31:1:1:5:0 2:32:1:1:9:0 2:33:1:1:3:0", 0},
        {PtzRunCruise, 1, 0, 0, 0, 0, 0, "2:28:1:0:0:0", 0},
        {PtzRunCruise, 1, 0, 0, 0, 0, 1, "2:29:1:0:0:0", 1},
        {PtzTrackRun, 0, 0, 0, 0, 0, 0, "2:24:0:0:0:0", 0},
    };
    // The recorded speeds fit half the given value held between 1 and 7: 1 gives 1, 6 gives 3, 9
    // gives 4, and 20 gives 7 instead of 10. PtzAddCruisePoint becomes three device commands for
    // route 1, point 1: preset 5, stay 9 and speed 3. PtzRunCruise sends code 28 to start and 29
    // when stop is 1.
    for (const auto& c : cases) {
        PtzControlParam p{c.p0, c.p1, c.p2, c.p3, c.p4, c.stop, {}};
        EXPECT_TRUE(Adapter().Korv_SendPtzCtrl(login, 2, c.command, &p, nullptr, 0, 0)) << c.command;
        EXPECT_EQ(Command("ptzlog nvr"), std::string("OK ") + c.log) << c.command;
        EXPECT_EQ(p.stop, c.stopAfter) << c.command;
    }
    EXPECT_TRUE(Adapter().Korv_SendPtzCtrl(login, 3, PtzTiltUp, &param, nullptr, 0, 0)); // no stream on 3
    EXPECT_EQ(Command("ptzlog nvr"), "OK 3:0:2:0:0:0");

    // The cruise routes in the host's layout: the route added above holds one point.
    auto list = std::make_unique<PtzTourList>();
    // Zeroed first, so the non-zero values checked below must have been written by the call.
    std::memset(list.get(), 0, sizeof *list);
    ASSERT_TRUE(Adapter().Korv_SendPtzCtrl(login, 2, PtzReadTours, nullptr, list.get(), 0, 0));
    // All 32 routes are reported, empty ones included, so tours[0] is route 1 whether or not the
    // others hold points.
    EXPECT_EQ(list->tourCount, 32u);
    EXPECT_EQ(list->tours[0].tour, 1);
    ASSERT_EQ(list->tours[0].pointCount, 1);
    EXPECT_EQ(list->tours[0].points[0].preset, 5);
    EXPECT_EQ(list->tours[0].points[0].stay, 9);
    EXPECT_EQ(list->tours[0].points[0].speed, 3);
    EXPECT_EQ(list->tours[1].pointCount, 0);

    EXPECT_TRUE(Adapter().Korv_StopRealPlay(stream, login, 2));
    EXPECT_TRUE(Adapter().Korv_SendPtzCtrl(login, 2, PtzTiltUp, &param, nullptr, 0, 0)); // stopped: to the login
    EXPECT_EQ(Command("ptzlog nvr"), "OK 2:0:2:0:0:0");
    EXPECT_FALSE(Adapter().Korv_SendPtzCtrl(login, 2, PtzReadTours, nullptr, list.get(), 0, 0)); // needs a stream
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

// Alarms scripted on the devices reach the host under the login of the device's address; the
// simulated devices all answer on 127.0.0.1, so one device is logged in at a time.
TEST_F(HikvisionDevice, AlarmsReachTheHostWithTheirKindAndRow) {
    AlarmLog alarms;
    // Registered before the logins, with the local log as user pointer; it has to be cleared again
    // before this function returns, or a later alarm would be delivered to a log that no longer
    // exists.
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, reinterpret_cast<void*>(&AlarmLog::Callback), &alarms);
    struct Case {
        const char* key; // nvr: 16-channel records; hybrid (20 inputs): 32-channel records
        const char* command;
        int channel, kind;
    } cases[] = {
        {"nvr", "alarm", 2, DeviceMessageAlarmInput},       {"nvr", "videoloss", 1, DeviceMessageVideoLoss},
        {"nvr", "motion", 7, DeviceMessageMotion},          {"nvr", "blind", 0, DeviceMessageVideoBlind},
        {"hybrid", "alarm", 19, DeviceMessageAlarmInput},   {"hybrid", "motion", 5, DeviceMessageMotion},
        {"hybrid", "videoloss", 6, DeviceMessageVideoLoss},
    };
    // Channels and inputs are counted from 0 on both sides, so input 19 is the last of the
    // hybrid's 20 and lies beyond what a 16-channel record can hold.
    for (const Case& c : cases) {
        const int login = bed->Login(c.key);
        ASSERT_NE(login, 0);
        const std::string on = std::string(c.command) + " " + c.key + " " + std::to_string(c.channel);
        ASSERT_EQ(Command(on + " on"), "OK");
        EXPECT_TRUE(alarms.WaitFor(login, c.kind, c.channel)) << on;
        // Leaves the device quiet for the next case, which may log in to the same one.
        ASSERT_EQ(Command(on + " off"), "OK");
        EXPECT_TRUE(Adapter().Korv_Logout(login));
    }
    // A login under a host name: the SDK reports the device's address, which no login holds.
    const int byName = bed->Login("ipc", nullptr, "localhost");
    ASSERT_NE(byName, 0);
    const size_t before = alarms.Count();
    ASSERT_EQ(Command("alarm ipc 0 on"), "OK");
    // Nothing signals that an alarm was dropped, so the test gives it half a second to arrive and
    // then compares the count.
    usleep(500000);
    EXPECT_EQ(alarms.Count(), before);
    EXPECT_TRUE(Adapter().Korv_Logout(byName));
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, nullptr, nullptr);
    Command("alarm ipc 0 off");
}

// Runs the asynchronous record search for the whole of yesterday and waits for its answer. A
// search that cannot be started gives an empty list, so callers check the size before they index.
std::vector<RecordFileEntry> FindYesterday(AdapterLibrary& adapter, int login, int channel) {
    RecordQueryInfo q{};
    q.login = login;
    q.deviceId = 5;
    q.channel = channel;
    q.startTime = YesterdayStart();
    // The last second of the day: 86400 seconds less one, as the end belongs to the period.
    q.endTime = q.startTime + 86399;
    QueryAnswer query;
    if (adapter.Korv_QueryRecrodFile(&q, &QueryAnswer::Callback, &query) != 0)
        return {};
    WaitUntil([&] {
        std::lock_guard<std::mutex> lock(query.mutex);
        // The count stays at -99 until the callback has answered, so a real result of 0 files also
        // ends the wait.
        return query.count != -99;
    });
    // The entries are filled by the callback, so they are copied under the same lock.
    std::lock_guard<std::mutex> lock(query.mutex);
    return query.entries;
}

// Today's local time of day hour:minute.
time_t TodayAt(int hour, int minute) {
    const time_t now = time(nullptr);
    tm f{};
    localtime_r(&now, &f);
    // tm counts years from 1900 and months from 0, while fromLocalFields takes the full year and
    // months from 1.
    return devsim::fromLocalFields(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, hour, minute, 0);
}

// Sets the clock of a simulated device, as its own configuration does.
bool SetDeviceClock(int port, time_t t) {
    std::shared_ptr<devsim::DevsimSession> session;
    // Talks to the simulator directly with its own login instead of through the adapter, so the
    // adapter's handles are not involved.
    if (devsim::DevsimSession::login("127.0.0.1", port, "admin", "admin", 2000, session) != devsim::ResultOk)
        return false;
    session->start(nullptr, nullptr);
    tm f{};
    localtime_r(&t, &f);
    // The fourth field, between the day and the hour, stays 0.
    const CorvaneTimeWithDay clock{f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, 0, f.tm_hour, f.tm_min, f.tm_sec};
    devsim::Writer set;
    set.i32(CORVANE_CFG_SET_TIME).i32(-1).bytes(&clock, sizeof clock);
    const bool done = session->request(devsim::OpSetConfig, set.data(), nullptr, 2000) == devsim::ResultOk;
    // The session is closed whether or not the device accepted the clock; the result was saved
    // before.
    session->close();
    return done;
}

// The recorded time of a key frame's head.
int KeyFrameTime(const uint8_t* head) {
    uint32_t packed;
    // Copied out because the time at offset 8 of a byte buffer need not be aligned for a 32-bit
    // read.
    std::memcpy(&packed, head + 8, 4);
    // From the top bit down the fields are year since 2000 (6 bits), month (4), day (5), hour (5),
    // minute (6) and second (6), 32 bits together. For example, 1623893278 splits into 24, 3, 5,
    // 10, 20 and 30, which is 2024-03-05 10:20:30.
    return static_cast<int>(devsim::fromLocalFields(2000 + static_cast<int>(packed >> 26), (packed >> 22) & 0xF,
                                                    (packed >> 17) & 0x1F, (packed >> 12) & 0x1F, (packed >> 6) & 0x3F,
                                                    packed & 0x3F));
}

// Collects what a playback delivers. The static callback finds its sink through the user pointer,
// so the sink must outlive the playback.
struct PlaySink {
    // Atomic because the callback writes while the test polls. A time of 0 means that no key frame
    // has arrived yet.
    std::atomic<int> blocks{0}, lastKeyTime{0}, firstKeyTime{0};
    static int Callback(int, int, const uint8_t* data, int length, void* user) {
        auto* self = static_cast<PlaySink*>(user);
        // The length is checked first, as the marker byte and the time at offset 8 may only be
        // read from a block long enough to hold them.
        if (length >= 16 && data[3] == 0xFD) {
            self->lastKeyTime = KeyFrameTime(data);
            int none = 0;
            // Stores the time only while firstKeyTime is still 0, so later key frames leave the
            // first one in place. A failed exchange overwrites "none", which is why it is set anew
            // for each block.
            self->firstKeyTime.compare_exchange_strong(none, self->lastKeyTime);
        }
        ++self->blocks;
        return 1;
    }
};

TEST_F(HikvisionDevice, RecordSearchAndPlaybackByFileAndByTime) {
    const int login = bed->Login("hybrid");
    ASSERT_NE(login, 0);
    // The device lists finished recordings only: the one over yesterday's midnight (23:55 to 00:05)
    // from 00:05 on, by the device's clock.
    ASSERT_TRUE(SetDeviceClock(bed->Port("hybrid"), TodayAt(0, 2)));
    // The count is only kept here and checked after the clock is back on the real time, so a wrong
    // count cannot leave the device in the past.
    const size_t beforeItEnds = FindYesterday(Adapter(), login, 5).size();
    ASSERT_TRUE(SetDeviceClock(bed->Port("hybrid"), time(nullptr)));
    // 71 files and the one over the midnight before (the adapter used to stop at 60).
    EXPECT_EQ(beforeItEnds, 72u);
    const time_t lateFileEnds = TodayAt(0, 5);
    // The times before and after the search bracket it. If it starts at 00:04:59 and ends at
    // 00:05:01, the lower bound is 72 and the upper 73, so both answers pass; at other times the
    // bounds agree and the count is exact.
    const time_t asked = time(nullptr);
    const std::vector<RecordFileEntry> files = FindYesterday(Adapter(), login, 5);
    const time_t answered = time(nullptr);
    // The whole day: with the one over its midnight once that has ended.
    ASSERT_GE(files.size(), asked >= lateFileEnds ? 73u : 72u);
    ASSERT_LE(files.size(), answered >= lateFileEnds ? 73u : 72u);
    std::set<int> types;
    for (const RecordFileEntry& f : files) {
        // The device number is the one FindYesterday put in its query, handed back by the adapter
        // in each entry.
        EXPECT_EQ(f.deviceId, 5);
        EXPECT_EQ(f.channel, 5);
        EXPECT_GT(f.fileSize, 0);
        EXPECT_GT(f.endTime, f.startTime);
        EXPECT_EQ(std::strncmp(f.fileName, "ch34_", 5), 0) << f.fileName; // IP channel 1: SDK channel 34
        types.insert(f.recordType);
    }
    // Both record types have to occur in the day, so an adapter that gave every file the same type
    // would fail.
    EXPECT_EQ(types, (std::set<int>{1, 2}));

    const RecordFileEntry& file = files[10];
    PlaySink sink;
    const int playback = Adapter().Korv_PlaybackByRecordFile(login, 5, &file, nullptr, &PlaySink::Callback, &sink);
    ASSERT_NE(playback, 0);
    ASSERT_TRUE(WaitUntil([&] { return sink.firstKeyTime != 0; }));
    EXPECT_GE(sink.firstKeyTime, file.startTime);
    // Playback may begin at the first key frame after the start, hence a margin of 20 seconds
    // instead of equality.
    EXPECT_LT(sink.firstKeyTime, file.startTime + 20);
    EXPECT_EQ(Command("streams hybrid"), "OK 5:play:x1");

    struct Step {
        int direction, steps;
        const char* listed;
    } speeds[] = {{1, 2, "x4"}, {0, 2, "x1/4"}, {0, 1, "x1/2"}, {1, 0, "x1"}, {1, 3, "x8"}};
    // Direction 1 speeds up and 0 slows down, by a factor of two per step, counted from normal
    // speed and not from the current one: after x4, two steps down give x1/4 and not x1. Zero
    // steps return to x1.
    for (const Step& s : speeds) {
        EXPECT_TRUE(Adapter().Korv_PlaybackControl(playback, s.direction, s.steps));
        EXPECT_TRUE(WaitUntil([&] { return Command("streams hybrid") == std::string("OK 5:play:") + s.listed; }))
            << s.listed;
    }
    EXPECT_TRUE(Adapter().Korv_PausePlayback(playback, 0, 0, true));
    EXPECT_TRUE(WaitUntil([&] { return Command("streams hybrid") == "OK 5:play:paused"; }));
    EXPECT_TRUE(Adapter().Korv_PausePlayback(playback, 0, 0, false));
    // Back from x8 to normal speed, so that playback does not run to the middle of the file by
    // itself and make the seek below look successful.
    EXPECT_TRUE(Adapter().Korv_PlaybackControl(playback, 1, 0));
    // Half of the file's bytes: the playback goes on from the middle of its period.
    const int middle = file.startTime + (file.endTime - file.startTime) / 2;
    // Shows that the position is still well before the middle, so reaching it afterwards can only
    // be the seek's doing.
    EXPECT_LT(sink.lastKeyTime, middle - 10);
    EXPECT_TRUE(Adapter().Korv_SeekPlayBack(playback, -1, file.fileSize / 2, 0, 0));
    // One second of slack, since key frame times are whole seconds and the byte position need not
    // hit the middle exactly.
    EXPECT_TRUE(WaitUntil([&] { return sink.lastKeyTime >= middle - 1; }));
    EXPECT_TRUE(Adapter().Korv_StopPlayback(playback, 0, 0));
    // Taken after the stop has returned, so a block that arrives later changes the number.
    const int blocks = sink.blocks;
    usleep(200000);
    EXPECT_EQ(sink.blocks, blocks); // nothing after the stop
    EXPECT_TRUE(WaitUntil([&] { return Command("streams hybrid") == "OK"; }));

    PlaySink byTime;
    // A start in the middle of the day's list and a period of one minute: the first key frame must
    // fall inside that minute.
    const int from = files[20].startTime;
    const int span = Adapter().Korv_PlaybackByTime(login, 5, from, from + 60, nullptr, &PlaySink::Callback, &byTime, 0);
    ASSERT_NE(span, 0);
    ASSERT_TRUE(WaitUntil([&] { return byTime.firstKeyTime != 0; }));
    EXPECT_GE(byTime.firstKeyTime, from);
    EXPECT_LT(byTime.firstKeyTime, from + 60);
    EXPECT_TRUE(Adapter().Korv_StopPlayback(span, 0, 0));
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

// Progress follows the bytes on disk against the listed size, below the whole until the end.
TEST_F(HikvisionDevice, DownloadReportsItsBytesAndWritesTheFile) {
    const int login = bed->Login("nvr");
    ASSERT_NE(login, 0);
    const std::vector<RecordFileEntry> files = FindYesterday(Adapter(), login, 0);
    ASSERT_GE(files.size(), 2u);
    // The process number keeps runs at the same time from writing to each other's files.
    const std::string paths[] = {"/tmp/hik-download-" + std::to_string(getpid()) + "-a",
                                 "/tmp/hik-download-" + std::to_string(getpid()) + "-b"};
    // One log serves both downloads and tells their reports apart by handle, so it also shows
    // reports sent under the wrong one.
    ProgressLog progress;
    int downloads[2];
    for (int i = 0; i < 2; ++i) { // two at once: both are polled to their end
        downloads[i] = Adapter().Korv_DownLoadByRecordFile(login, 0, &files[static_cast<size_t>(i)], paths[i].c_str(),
                                                           &ProgressLog::Callback, &progress);
        ASSERT_NE(downloads[i], 0);
    }
    for (int i = 0; i < 2; ++i) {
        // Waits for the report of -1 that marks the end of this download, for up to 60000.
        ASSERT_TRUE(progress.WaitFor(downloads[i], -1, 60000)) << i;
        // Leaves time for a surplus report after the end, which the next check would then find.
        usleep(100000);
        const int listed = files[static_cast<size_t>(i)].fileSize;
        // The limit of one byte less than the listed size means that only the end report may stand
        // for a complete file.
        EXPECT_TRUE(progress.OneFinishedDownload(downloads[i], listed - 1)) << i;
        std::vector<int> totals = progress.Totals(downloads[i]);
        totals.pop_back(); // the end's
        // Each report before the end must name the listed size as its total, so the host can work
        // out a percentage from the first one on.
        EXPECT_EQ(std::count(totals.begin(), totals.end(), listed), static_cast<long>(totals.size())) << i;
        struct stat st {};
        ASSERT_EQ(stat(paths[i].c_str(), &st), 0);
        EXPECT_EQ(st.st_size, files[static_cast<size_t>(i)].fileSize);
        // A download that has finished still holds its handle until it is stopped, and the stop
        // succeeds.
        EXPECT_TRUE(Adapter().Korv_StopDownLoad(downloads[i], 0, 0));
        std::remove(paths[i].c_str());
    }
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

TEST_F(HikvisionDevice, TalkIsEchoedAndTheClockIsSet) {
    const int login = bed->Login("ipc");
    ASSERT_NE(login, 0);
    TalkLog sink;
    const int talk = Adapter().Korv_StartTalk(login, nullptr, &TalkLog::Callback, &sink);
    ASSERT_GT(talk, 0);
    const std::string audio(320, '\x55');
    EXPECT_TRUE(Adapter().Korv_SendTalkData(talk, audio.data(), static_cast<int>(audio.size())));
    // The device may return the sound in several pieces, so the wait is for the total size before
    // the bytes are compared.
    EXPECT_TRUE(sink.WaitForSize(audio.size()));
    EXPECT_EQ(sink.Received().substr(0, audio.size()), audio);
    EXPECT_EQ(sink.Handle(), talk); // the handle the start answered
    EXPECT_TRUE(Adapter().Korv_StopTalk(talk, 0));

    // Put the device clock on 2001-02-03, then have the adapter set it to the computer's time.
    std::shared_ptr<devsim::DevsimSession> session;
    // A second, direct session sets and reads the clock, so the adapter's result is judged by the
    // device's own answer.
    ASSERT_EQ(devsim::DevsimSession::login("127.0.0.1", bed->Port("ipc"), "admin", "admin", 2000, session),
              devsim::ResultOk);
    session->start(nullptr, nullptr);
    auto deviceClock = [&] {
        devsim::Writer w;
        // The request ends with the size of the expected structure, and the answer is copied only
        // if it is at least that long.
        w.i32(CORVANE_CFG_CLOCK).i32(-1).i32(static_cast<int32_t>(sizeof(CorvaneClock)));
        std::vector<uint8_t> data;
        CorvaneClock c{};
        if (session->request(devsim::OpGetConfig, w.data(), &data, 2000) == devsim::ResultOk && data.size() >= sizeof c)
            std::memcpy(&c, data.data(), sizeof c);
        return static_cast<long>(devsim::fromLocalFields(c.year, c.month, c.day, c.hour, c.minute, c.second));
    };
    const CorvaneTimeWithDay old{2001, 2, 3, 0, 4, 5, 6};
    devsim::Writer set;
    set.i32(CORVANE_CFG_SET_TIME).i32(-1).bytes(&old, sizeof old);
    ASSERT_EQ(session->request(devsim::OpSetConfig, set.data(), nullptr, 2000), devsim::ResultOk);
    // Confirms that the old time was taken: 2001-02-03 is about 981 million seconds after 1970,
    // below the limit of 1000 million. Without this, a sync that did nothing could pass.
    EXPECT_LT(deviceClock(), 1000000000L);
    EXPECT_TRUE(Adapter().Korv_SynDeviceTime(login));
    // Five seconds allow for whole-second times and for the requests in between.
    EXPECT_LE(std::labs(deviceClock() - static_cast<long>(time(nullptr))), 5);
    session->close();
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

TEST_F(HikvisionDevice, LanSearchOf120AnswersGives100WithTheConfiguredLogin) {
    bed->SetAnswerCopies(24); // five Hikvision devices answer: 120 answers
    const LanSearchRun search(Adapter(), 1500);
    // The search has run by the time the object is constructed, so the copies can go back to one
    // before the results are checked.
    bed->SetAnswerCopies(1);
    EXPECT_TRUE(search.Wrote(100));
    std::set<std::string> names;
    // The set folds the repeated answers into one name per device. Of 120 answers 20 are dropped,
    // fewer than the 24 copies of one device, so all five names must remain whichever answers are
    // kept.
    for (const DeviceSearchResult& r : search.Filled()) {
        names.insert(r.name);
        EXPECT_TRUE(HasSearchLogin(r, kFac, bed->Sim()));
        if (std::string(r.name) == "Hik decoder") {
            // The search carries the full type code and so finds kind 4, while the login of the
            // same device gives kind 1.
            EXPECT_EQ(r.deviceKind, 4); // type code 2203
            EXPECT_EQ(r.port, bed->Port("decoder"));
            EXPECT_STREQ(r.mac, "44:19:b6:00:00:05");
        }
    }
    EXPECT_EQ(names.count("Hik own"), 0u); // the maker's own device does not answer
    EXPECT_EQ(names.size(), 5u);
}

TEST_F(HikvisionDevice, LiveVideoAndAlarmsResumeAfterTheSdkReconnected) {
    // Set before the login, so that the connection made below already uses the short interval.
    bed->SetReconnectInterval(300);
    const int login = bed->Login("nvr");
    ASSERT_NE(login, 0);
    AlarmLog alarms;
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, reinterpret_cast<void*>(&AlarmLog::Callback), &alarms);
    LiveSink sink;
    int error = 0;
    const int stream = Adapter().Korv_StartRealPlay(login, 1, 2, 0, &LiveSink::Callback, &sink, &error);
    ASSERT_NE(stream, 0);
    ASSERT_TRUE(WaitUntil([&] { return sink.keyFrames > 0; }));
    // Logins are refused before the connections are dropped; the other way round the SDK could
    // reconnect at once and the empty stream list might not be seen.
    ASSERT_TRUE(bed->Sim().refuseLogins("nvr", true));
    ASSERT_TRUE(bed->Sim().dropAll("nvr"));
    ASSERT_TRUE(WaitUntil([&] { return Command("streams nvr") == "OK"; }));
    usleep(800000); // refused meanwhile: the stream stays away
    // Counted only after the pause, when frames still under way at the drop have arrived; from
    // here the number must stand still.
    const int during = sink.keyFrames;
    usleep(300000);
    EXPECT_EQ(sink.keyFrames, during);
    ASSERT_TRUE(bed->Sim().refuseLogins("nvr", false));
    EXPECT_TRUE(WaitUntil([&] { return sink.keyFrames > during; })); // the same stream handle goes on
    // The stream is back with its old channel and type, although the test did not open it again.
    EXPECT_EQ(Command("streams nvr"), "OK 1:sub");
    // The alarm must arrive under the login handle from before the drop, which shows that alarms
    // were taken up again too.
    ASSERT_EQ(Command("alarm nvr 3 on"), "OK");
    EXPECT_TRUE(alarms.WaitFor(login, DeviceMessageAlarmInput, 3));
    Command("alarm nvr 3 off");
    EXPECT_TRUE(Adapter().Korv_StopRealPlay(stream, login, 1));
    EXPECT_TRUE(Adapter().Korv_Logout(login));
    // Cleared while the local log still exists, as the adapter holds a pointer to it.
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, nullptr, nullptr);
    bed->SetReconnectInterval(0);
}

// Streams opened and stopped on several threads at once: no data arrives for a stream once its
// stop has returned, and logouts end the alarms of their login.
TEST_F(HikvisionDevice, NoCallbackAfterStopOrLogout) {
    const int login = bed->Login("nvr");
    ASSERT_NE(login, 0);
    // The threads only count; the checks follow on the main thread after the joins.
    std::atomic<int> late{0}, opened{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop variable changes while the
        // threads are already running.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 8; ++round) {
                LiveSink sink;
                int error = 0;
                // In the same round the four threads use different channels, and the stream type
                // cycles through 0, 1 and 2, so main and sub streams are mixed.
                const int stream = Adapter().Korv_StartRealPlay(login, (t + round) % 8, round % 3, 0,
                                                                &LiveSink::Callback, &sink, &error);
                if (!stream)
                    continue;
                ++opened;
                // Waits for data so that the stop meets a stream that is delivering, which is when
                // a late callback is most likely.
                WaitUntil([&] { return sink.blocks > 0; }, 2000);
                if (Adapter().Korv_StopRealPlay(stream, login, t))
                    sink.closed = true;
                // The sink is marked closed only once the stop has returned. The pause gives a
                // late block time to arrive while the sink, a local of this round, still exists.
                usleep(50000);
                late += sink.afterClose;
            }
        });
    }
    AlarmLog alarms;
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, reinterpret_cast<void*>(&AlarmLog::Callback), &alarms);
    // Logs in and out of a second device while the streams above come and go. Only this thread
    // triggers alarms, so a rise in the count after its logout must belong to the login that has
    // ended.
    threads.emplace_back([&] {
        for (int round = 0; round < 6; ++round) {
            const int other = bed->Login("hybrid");
            if (!other)
                continue;
            Command("motion hybrid 2 " + std::string(round % 2 ? "off" : "on"));
            Adapter().Korv_Logout(other);
            const size_t after = alarms.Count();
            // The opposite of the command before the logout, so the state really changes and there
            // is something to report: round 0 goes from on to off, round 1 from off to on.
            Command("motion hybrid 2 " + std::string(round % 2 ? "on" : "off"));
            usleep(100000);
            if (alarms.Count() != after) // nothing of a login that has logged out
                ++late;
        }
    });
    // The threads use late, opened and the alarm log by reference, so they all have to end before
    // the results are read and those locals go away.
    for (auto& thread : threads)
        thread.join();
    // Some opens may fail under this load, but more than half of the 32 must succeed, or the count
    // of late callbacks would prove little.
    EXPECT_GT(opened, 16);
    EXPECT_EQ(late, 0);
    EXPECT_TRUE(Adapter().Korv_Logout(login));
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, nullptr, nullptr);
}

} // namespace
