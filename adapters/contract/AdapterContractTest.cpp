// The contract every vendor adapter keeps, written once and run against each adapter: loaded by
// file name as the client loads it, with its stand-ins, against its own demo device of the
// simulator. Each case checks what the device received (the simulator's streams, ptzlog, talklog
// and playlog), not only what the adapter answered. An operation the maker's SDK does not offer is
// checked as a clear refusal that reaches nothing at the device.
#include "ClosedPort.h"
#include "ContractMakers.h"
#include "DeviceCountLimits.h"
#include "HostCallbackLog.h"
#include "VendorDeviceBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <utility>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

// A RealDataCallback's user: each block's type, size and first bytes; the key frames' picture width.
class FrameSink {
public:
    struct Block {
        int type, size;
        std::vector<uint8_t> head;
    };
    static constexpr size_t kHead = 24;

    static void Callback(int, int dataType, const uint8_t* data, int length, void* user) {
        auto* self = static_cast<FrameSink*>(user);
        if (self->closed)
            ++self->afterClose;
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_blocks.push_back(
            {dataType, length, std::vector<uint8_t>(data, data + std::min<size_t>(std::max(length, 0), kHead))});
    }
    std::vector<Block> Blocks() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks;
    }
    // The picture width of the first key frame, 0 before one came.
    int KeyFrameWidth() const {
        for (const Block& b : Blocks())
            if (b.head.size() >= 16 && b.head[0] == 0 && b.head[1] == 0 && b.head[2] == 1 && b.head[3] == 0xFD)
                return b.head[6] * 8;
        return 0;
    }

    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};

private:
    mutable std::mutex m_mutex;
    std::vector<Block> m_blocks;
};

// A RealPlayEventCallback's user: every (stream, code) reported.
class StreamReports {
public:
    static void Callback(int stream, int code, void* user) {
        auto* self = static_cast<StreamReports*>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_reports.emplace_back(stream, code);
    }
    std::vector<std::pair<int, int>> Reports() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_reports;
};

// A DeviceExceptionCallback's user: every login reported lost.
class LossReports {
public:
    static void Callback(int login, int, int, void* user) {
        auto* self = static_cast<LossReports*>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_logins.push_back(login);
    }
    bool Has(int login) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::count(m_logins.begin(), m_logins.end(), login) > 0;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_logins;
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Empty when the block is one whole frame: a private header and as much data as it announces; a
// key frame's data opens with the sequence parameter set. Otherwise what is wrong.
std::string WholeFrameFault(const FrameSink::Block& b) {
    if (b.head.size() < 8 || b.head[0] != 0 || b.head[1] != 0 || b.head[2] != 1)
        return "no private header";
    switch (b.head[3]) {
    case 0xFD: {
        if (b.size < 21)
            return "a key frame header without its data";
        if (uint32_t(b.size) != 16 + Le32(b.head, 12))
            return "a key frame of " + std::to_string(b.size) + " bytes announcing " + std::to_string(Le32(b.head, 12));
        const bool sps =
            b.head[16] == 0 && b.head[17] == 0 && b.head[18] == 0 && b.head[19] == 1 && (b.head[20] & 0x1F) == 7;
        return sps ? "" : "a key frame whose data does not open with its SPS";
    }
    case 0xFC:
        return uint32_t(b.size) == 8 + Le32(b.head, 4) ? "" : "a video frame of another size than announced";
    case 0xF0:
        return uint32_t(b.size) == 8u + (uint32_t(b.head[6]) | uint32_t(b.head[7]) << 8)
                   ? ""
                   : "an audio frame of another size";
    default:
        return "an unknown header";
    }
}

// The items of a simulator answer "OK a b c", sorted.
std::vector<std::string> Items(const std::string& answer) {
    std::istringstream in(answer);
    std::string word;
    std::vector<std::string> items;
    in >> word;
    while (in >> word)
        items.push_back(word);
    std::sort(items.begin(), items.end());
    return items;
}

class AdapterContract : public ::testing::TestWithParam<ContractMaker> {
protected:
    // One bed per maker, started on its first case and kept for the suite.
    static void TearDownTestSuite() { beds.clear(); }

    void SetUp() override {
        const ContractMaker& m = GetParam();
        auto& bed = beds[m.name];
        if (!bed) {
            std::vector<devsim::DevsimDeviceSpec> all;
            ASSERT_TRUE(ReadDemoDevices(DEMO_DEVICES, &all)) << DEMO_DEVICES;
            auto found = std::find_if(all.begin(), all.end(), [&](const auto& d) { return d.key == m.device; });
            ASSERT_NE(found, all.end()) << m.device;
            device = *found;
            bed = std::make_unique<VendorDeviceBed>();
            std::string error;
            if (!bed->Start({{device}, m.libraries, m.settingsFile, "", m.fac}, &error, m.lumeLibraries)) {
                bed.reset();
                FAIL() << error;
            }
            specs[m.name] = device;
        }
        device = specs[m.name];
        b = bed.get();
    }

    AdapterLibrary& A() { return b->Adapter(); }
    std::string Streams() { return b->Command("streams " + device.key); }
    int Login(LoginDeviceInfo* info = nullptr) { return b->Login(device.key, info); }
    // The first recording that a query of yesterday's first hours finds; false when none.
    bool FirstRecording(int login, int* start, RecordFileEntry* entry = nullptr) {
        RecordQueryInfo query{};
        query.login = login;
        query.startTime = YesterdayStart();
        query.endTime = query.startTime + 4 * 3600;
        query.maxResults = 10;
        QueryAnswer answer;
        if (A().Korv_QueryRecrodFile(&query, &QueryAnswer::Callback, &answer) != 0 || !WaitUntil([&] {
                std::lock_guard<std::mutex> lock(answer.mutex);
                return answer.count != -99;
            }))
            return false;
        std::lock_guard<std::mutex> lock(answer.mutex);
        if (answer.count <= 0)
            return false;
        *start = answer.entries.front().startTime;
        if (entry)
            *entry = answer.entries.front();
        return true;
    }
    // A main stream of channel 0 into sink that delivered a few blocks; 0 when it did not.
    int RunningStream(int login, FrameSink* sink) {
        const int stream = A().Korv_StartRealPlay(login, 0, StreamMain, 0, &FrameSink::Callback, sink, nullptr);
        return stream != 0 && WaitUntil([&] { return sink->Blocks().size() > 3; }) ? stream : 0;
    }
    // Waits (bounded) until the device lists exactly these open media.
    bool DeviceLists(std::vector<std::string> items) {
        std::sort(items.begin(), items.end());
        return WaitUntil([&] { return Items(Streams()) == items; });
    }

    static inline std::map<std::string, std::unique_ptr<VendorDeviceBed>> beds;
    static inline std::map<std::string, devsim::DevsimDeviceSpec> specs;
    devsim::DevsimDeviceSpec device;
    VendorDeviceBed* b = nullptr;
};

// A login answers a handle only when the device accepted it; one that gives none tells why in the
// record's failure field, which a login that succeeds leaves as the caller had it.
TEST_P(AdapterContract, ALoginAnswersAHandleOnlyWhenTheDeviceAcceptedIt) {
    constexpr int kUntouched = 99;
    const struct Case {
        const char* name;
        bool closedPort;
        const char* password; // null: the device's own
        const char* scripted; // the device's switch that is on for the login ("refuse", "hold"), or null
        int failure;
    } cases[] = {
        {"a wrong password", false, "wrong", nullptr, LoginFailureCredentials},
        {"a closed port", true, nullptr, nullptr, LoginFailureUnreachable},
        {"a device that refuses logins", false, nullptr, "refuse", LoginFailureRefused},
        {"a device that never answers a login", false, nullptr, "hold",
         GetParam().tellsSilentLogin ? LoginFailureSilent : LoginFailureUnreachable},
        {"a login the device accepts", false, nullptr, nullptr, kUntouched},
    };
    for (const Case& c : cases) {
        if (c.scripted)
            ASSERT_EQ(b->Command(std::string(c.scripted) + " " + device.key + " on"), "OK") << c.name;
        LoginDeviceInfo info{};
        info.failure = kUntouched;
        const int port = c.closedPort ? ClosedPort() : b->Port(device.key);
        const int login = A().Korv_LoginDevice("127.0.0.1", port, device.user.c_str(),
                                               c.password ? c.password : device.password.c_str(), &info, 0);
        if (c.scripted)
            ASSERT_EQ(b->Command(std::string(c.scripted) + " " + device.key + " off"), "OK") << c.name;
        EXPECT_EQ(login != 0, c.failure == kUntouched) << c.name;
        EXPECT_EQ(info.failure, c.failure) << c.name;
        if (login != 0)
            EXPECT_TRUE(A().Korv_Logout(login)) << c.name;
    }
    EXPECT_TRUE(DeviceLists({})) << Streams();
}

TEST_P(AdapterContract, TheLoginInformationComesFromTheDevice) {
    const ContractMaker& m = GetParam();
    LoginDeviceInfo info;
    std::fill_n(reinterpret_cast<int32_t*>(&info), 8, 99);
    std::fill_n(info.callerBytes, 4, 7);
    const int login = Login(&info);
    ASSERT_NE(login, 0);
    EXPECT_EQ(info.totalChannels, device.channels);
    EXPECT_EQ(info.alarmInputs, device.alarmInputs);
    EXPECT_EQ(info.alarmOutputs, device.alarmOutputs);
    EXPECT_EQ(info.deviceKind, m.deviceKind);
    if (m.reportsIpChannels) {
        EXPECT_EQ(info.ipChannels, device.ipChannels);
    }
    EXPECT_EQ(info.failure, 99) << "written only when the login fails";
    EXPECT_EQ(info.callerBytes[0], 7);
    // A login opens no stream at the device.
    EXPECT_TRUE(DeviceLists({})) << Streams();
    EXPECT_TRUE(A().Korv_Logout(login));
    EXPECT_FALSE(A().Korv_Logout(login)) << "a stale login handle";
}

TEST_P(AdapterContract, EachStreamIsWhatWasAskedAndItsOwn) {
    const int login = Login();
    ASSERT_NE(login, 0);
    FrameSink mainSink, subSink;
    int error = 0;
    const int main = A().Korv_StartRealPlay(login, 0, StreamMain, 0, &FrameSink::Callback, &mainSink, &error);
    ASSERT_NE(main, 0) << error;
    const int sub = A().Korv_StartRealPlay(login, 0, StreamSub, 0, &FrameSink::Callback, &subSink, &error);
    ASSERT_NE(sub, 0) << error;
    EXPECT_NE(main, sub);
    EXPECT_TRUE(DeviceLists({"0:main", "0:sub"})) << Streams();
    ASSERT_TRUE(WaitUntil([&] { return mainSink.KeyFrameWidth() && subSink.KeyFrameWidth(); }));
    EXPECT_EQ(mainSink.KeyFrameWidth(), 704) << "stream type 0 is the main stream";
    EXPECT_EQ(subSink.KeyFrameWidth(), 352) << "stream type 2 is the sub-stream";

    // A stop ends exactly that stream at the device; a second stop answers false.
    EXPECT_TRUE(A().Korv_StopRealPlay(main, login, 0));
    EXPECT_TRUE(DeviceLists({"0:sub"})) << Streams();
    EXPECT_FALSE(A().Korv_StopRealPlay(main, login, 0));
    const size_t subBlocks = subSink.Blocks().size();
    EXPECT_TRUE(WaitUntil([&] { return subSink.Blocks().size() > subBlocks + 5; })) << "the other stream runs on";
    EXPECT_TRUE(A().Korv_StopRealPlay(sub, login, 0));
    EXPECT_TRUE(DeviceLists({})) << Streams();
    EXPECT_FALSE(A().Korv_StopRealPlay(sub, login, 0));
    EXPECT_TRUE(A().Korv_Logout(login));
}

TEST_P(AdapterContract, LogoutEndsTheLoginsStreamsAndNothingIsCalledAfterIt) {
    const int login = Login();
    ASSERT_NE(login, 0);
    FrameSink sink;
    const int stream = RunningStream(login, &sink);
    ASSERT_NE(stream, 0);
    EXPECT_TRUE(A().Korv_Logout(login));
    sink.closed = true;
    EXPECT_TRUE(DeviceLists({})) << Streams();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(sink.afterClose.load(), 0) << "frames after the logout";
    EXPECT_FALSE(A().Korv_StopRealPlay(stream, login, 0)) << "the logout ended it";
}

// A live stream whose connection the device closes while the login stays is reported at once through
// the stream exception callback (kind 10), with its handle, once; the stream handle stays until stopped.
TEST_P(AdapterContract, ABrokenStreamIsReportedAtOnce) {
    StreamReports reports;
    A().Korv_SetMessageCallback(MessageCallbackRealPlay, reinterpret_cast<void*>(&StreamReports::Callback), &reports);
    const int login = Login();
    ASSERT_NE(login, 0);
    FrameSink sink;
    const int stream = RunningStream(login, &sink);
    ASSERT_NE(stream, 0);
    EXPECT_TRUE(reports.Reports().empty());
    const auto dropped = std::chrono::steady_clock::now();
    ASSERT_EQ(b->Command("dropmedia " + device.key), "OK");
    EXPECT_TRUE(WaitUntil([&] { return !reports.Reports().empty(); }, 2000)) << "no report within 2 s";
    const auto took = std::chrono::steady_clock::now() - dropped;
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a second report would come meanwhile
    const std::vector<std::pair<int, int>> once{{stream, int(RealPlayStreamBroken)}};
    EXPECT_EQ(reports.Reports(), once) << "after "
                                       << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_TRUE(A().Korv_StopRealPlay(stream, login, 0));
    A().Korv_SetMessageCallback(MessageCallbackRealPlay, nullptr, nullptr);
    EXPECT_TRUE(A().Korv_Logout(login));
}

TEST_P(AdapterContract, FramesAreWhole) {
    const int login = Login();
    ASSERT_NE(login, 0);
    FrameSink sink;
    const int stream = A().Korv_StartRealPlay(login, 0, StreamMain, 0, &FrameSink::Callback, &sink, nullptr);
    ASSERT_NE(stream, 0);
    ASSERT_TRUE(WaitUntil([&] { return sink.Blocks().size() >= 60; }));
    EXPECT_TRUE(A().Korv_StopRealPlay(stream, login, 0));
    int keyFrames = 0;
    for (const FrameSink::Block& block : sink.Blocks()) {
        const std::string fault = WholeFrameFault(block);
        ASSERT_EQ(fault, "") << "a block of type " << block.type << ", " << block.size << " bytes";
        keyFrames += block.head[3] == 0xFD;
    }
    EXPECT_GE(keyFrames, 1);
    EXPECT_TRUE(A().Korv_Logout(login));
}

TEST_P(AdapterContract, PtzReachesTheDeviceWithoutAnOpenStreamOrIsRefused) {
    const ContractMaker& m = GetParam();
    const int login = Login();
    ASSERT_NE(login, 0);
    b->Command("ptzlog " + device.key); // forget earlier requests
    PtzControlParam param{};
    param.value0 = param.value1 = 4;
    const bool up = A().Korv_SendPtzCtrl(login, 0, PtzTiltUp, &param, nullptr, 0, 4);
    param.stop = 1;
    const bool halt = A().Korv_SendPtzCtrl(login, 0, PtzTiltUp, &param, nullptr, 1, 4);
    std::vector<std::string> received;
    if (m.offersPtz) {
        EXPECT_TRUE(up);
        EXPECT_TRUE(halt);
        std::string log;
        EXPECT_TRUE(WaitUntil([&] {
            log += b->Command("ptzlog " + device.key).substr(2);
            return Items("OK" + log).size() >= 2;
        })) << log;
        received = Items("OK" + log);
        ASSERT_EQ(received.size(), 2u) << log;
        for (const std::string& r : received)
            EXPECT_EQ(r.substr(0, 2), "0:") << "channel 0: " << r;
    } else {
        EXPECT_FALSE(up) << m.name << " offers no PTZ";
        EXPECT_FALSE(halt);
        EXPECT_EQ(b->Command("ptzlog " + device.key), "OK");
    }
    EXPECT_TRUE(DeviceLists({})) << "PTZ opened a stream: " << Streams();
    EXPECT_TRUE(A().Korv_Logout(login));
}

TEST_P(AdapterContract, TalkCarriesTheOperatorsVoiceOrIsRefused) {
    const ContractMaker& m = GetParam();
    const int login = Login();
    ASSERT_NE(login, 0);
    b->Command("talklog " + device.key);
    TalkAudioFormat format{0, 16, 8000, 0};
    TalkLog heard;
    const int talk = A().Korv_StartTalk(login, &format, &TalkLog::Callback, &heard);
    const std::string voice(320, '\x2A');
    if (!m.offersTalk) {
        EXPECT_EQ(talk, 0) << m.name << " offers no talk";
        EXPECT_FALSE(A().Korv_SendTalkData(talk, voice.data(), int(voice.size())));
        EXPECT_EQ(b->Command("talklog " + device.key), "OK");
        EXPECT_TRUE(DeviceLists({}));
        EXPECT_TRUE(A().Korv_Logout(login));
        return;
    }
    ASSERT_NE(talk, 0);
    EXPECT_TRUE(DeviceLists({"talk"})) << Streams();
    std::string log;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(A().Korv_SendTalkData(talk, voice.data(), int(voice.size())));
    // The device receives the operator's blocks as they were sent.
    EXPECT_TRUE(WaitUntil([&] {
        log += " " + b->Command("talklog " + device.key).substr(2);
        return log.find("320:2A2A2A2A2A2A2A2A:2A") != std::string::npos;
    })) << log;
    EXPECT_TRUE(A().Korv_StopTalk(talk, 0));
    EXPECT_TRUE(DeviceLists({})) << Streams();
    EXPECT_TRUE(A().Korv_Logout(login));
}

// The device's audio reaches the host's talk callback under the talk handle the start answered, which
// is how the host knows the talk it belongs to.
TEST_P(AdapterContract, TalkAudioOfTheDeviceCarriesTheAnsweredHandle) {
    const ContractMaker& m = GetParam();
    const int login = Login();
    ASSERT_NE(login, 0);
    TalkAudioFormat format{0, 16, 8000, 0};
    TalkLog heard;
    const int talk = A().Korv_StartTalk(login, &format, &TalkLog::Callback, &heard);
    if (!m.offersTalk) {
        EXPECT_EQ(talk, 0) << m.name << " offers no talk";
        EXPECT_EQ(heard.Handle(), -1);
        EXPECT_TRUE(A().Korv_Logout(login));
        return;
    }
    ASSERT_NE(talk, 0);
    const std::string voice(320, '\x2A');
    // The simulated device sends back what it hears.
    EXPECT_TRUE(WaitUntil([&] {
        A().Korv_SendTalkData(talk, voice.data(), int(voice.size()));
        return !heard.Received().empty();
    })) << m.name
        << ": no audio came from the device";
    EXPECT_EQ(heard.Handle(), talk);
    EXPECT_TRUE(A().Korv_StopTalk(talk, 0));
    EXPECT_TRUE(A().Korv_Logout(login));
}

TEST_P(AdapterContract, PlaybackByTimeOpensAtTheDeviceAndStopsOrIsRefused) {
    const ContractMaker& m = GetParam();
    const int login = Login();
    ASSERT_NE(login, 0);
    b->Command("playlog " + device.key);
    // A recording of the device: the first that a query of yesterday's first hours finds.
    int start = YesterdayStart() + 3600;
    if (m.offersPlayback) {
        ASSERT_TRUE(FirstRecording(login, &start));
    }
    FrameSink sink;
    const PlayDataCallback data = [](int handle, int type, const uint8_t* bytes, int length, void* user) {
        FrameSink::Callback(handle, type, bytes, length, user);
        return 1;
    };
    const int playback = A().Korv_PlaybackByTime(login, 0, start, start + 60, nullptr, data, &sink, 0);
    if (!m.offersPlayback) {
        EXPECT_EQ(playback, 0) << m.name << " offers no playback";
        EXPECT_EQ(b->Command("playlog " + device.key), "OK");
    } else {
        ASSERT_NE(playback, 0);
        std::string log;
        EXPECT_TRUE(WaitUntil([&] {
            log += " " + b->Command("playlog " + device.key).substr(2);
            return log.find("open:0:") != std::string::npos;
        })) << log;
        EXPECT_TRUE(WaitUntil([&] { return !sink.Blocks().empty(); }));
        EXPECT_TRUE(A().Korv_StopPlayback(playback, 0, 0));
        EXPECT_FALSE(A().Korv_StopPlayback(playback, 0, 0)) << "a second stop";
    }
    EXPECT_TRUE(DeviceLists({})) << Streams();
    EXPECT_TRUE(A().Korv_Logout(login));
}

// A recording that runs over midnight, listed by a search of the day it starts, keeps its own end in
// the next day: the device's file from 23:55 to 00:05 is listed whole, not cut at the end of the day.
TEST_P(AdapterContract, ARecordingOverMidnightKeepsItsEnd) {
    const ContractMaker& m = GetParam();
    const int login = Login();
    ASSERT_NE(login, 0);
    RecordQueryInfo query{};
    query.login = login;
    query.startTime = YesterdayStart();
    query.endTime = query.startTime + 86399;
    query.maxResults = 200;
    QueryAnswer answer;
    const int asked = A().Korv_QueryRecrodFile(&query, &QueryAnswer::Callback, &answer);
    if (!m.offersPlayback) {
        // No search at the maker's SDK: nothing is listed.
        if (asked == 0) {
            ASSERT_TRUE(WaitUntil([&] {
                std::lock_guard<std::mutex> lock(answer.mutex);
                return answer.count != -99;
            }));
            std::lock_guard<std::mutex> lock(answer.mutex);
            EXPECT_LE(answer.count, 0) << m.name;
        }
        EXPECT_TRUE(A().Korv_Logout(login));
        return;
    }
    ASSERT_EQ(asked, 0);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(answer.mutex);
        return answer.count != -99;
    }));
    {
        std::lock_guard<std::mutex> lock(answer.mutex);
        const int lastStart = query.startTime + (23 * 60 + 55) * 60;
        const auto last = std::find_if(answer.entries.begin(), answer.entries.end(),
                                       [&](const RecordFileEntry& e) { return e.startTime == lastStart; });
        ASSERT_NE(last, answer.entries.end()) << m.name << ": " << answer.count << " listed";
        EXPECT_EQ(last->endTime - last->startTime, 600) << m.name;
        EXPECT_GT(last->endTime, query.endTime) << m.name;
    }
    EXPECT_TRUE(A().Korv_Logout(login));
}

// A playback whose connection the device closes before its end is told once as broken off (done -2) to
// its position callback, never as finished.
TEST_P(AdapterContract, APlaybackThatBreaksOffIsToldOnce) {
    const ContractMaker& m = GetParam();
    if (!m.offersPlayback)
        GTEST_SKIP() << m.name << " offers no playback";
    const int login = Login();
    ASSERT_NE(login, 0);
    int start = 0;
    ASSERT_TRUE(FirstRecording(login, &start));
    struct Play {
        FrameSink sink;
        std::mutex mutex;
        std::vector<int> ends; // done values below 0
        static int Data(int handle, int type, const uint8_t* bytes, int length, void* user) {
            FrameSink::Callback(handle, type, bytes, length, &static_cast<Play*>(user)->sink);
            return 1;
        }
        static void Position(int, int, int done, void* user) {
            auto* self = static_cast<Play*>(user);
            std::lock_guard<std::mutex> lock(self->mutex);
            if (done < 0)
                self->ends.push_back(done);
        }
        std::vector<int> Ends() {
            std::lock_guard<std::mutex> lock(mutex);
            return ends;
        }
    } play;
    const int playback = A().Korv_PlaybackByTime(login, 0, start, start + 60, &Play::Position, &Play::Data, &play, 0);
    ASSERT_NE(playback, 0);
    ASSERT_TRUE(WaitUntil([&] { return !play.sink.Blocks().empty(); }));
    ASSERT_EQ(b->Command("dropmedia " + device.key), "OK");
    EXPECT_TRUE(WaitUntil([&] { return !play.Ends().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a second report would come within this
    EXPECT_EQ(play.Ends(), std::vector<int>{PlayPosBrokeOff});
    EXPECT_TRUE(A().Korv_StopPlayback(playback, 0, 0));
    EXPECT_TRUE(A().Korv_Logout(login));
}

// A device that lies about its counts (the simulator's counts, here 2,147,483,647 analog channels and
// alarm inputs and outputs): each maker's SDK carries them to the adapter as far as its login record
// holds them (a record of bytes, the most a byte counts), and the adapter answers more channels than the
// device's own, never more than the bounds.
TEST_P(AdapterContract, AHostileDevicesCountsReachTheLoginWithinTheBounds) {
    ASSERT_EQ(b->Command("counts " + device.key + " analog=2147483647 alarmin=2147483647 alarmout=2147483647"), "OK");
    LoginDeviceInfo info{};
    const int login = Login(&info);
    EXPECT_EQ(b->Command("counts " + device.key + " off"), "OK");
    ASSERT_NE(login, 0);
    EXPECT_GT(info.totalChannels, device.channels) << "the device's counts reached the adapter";
    for (const auto& [count, most] : {std::pair{info.totalChannels, DeviceCountLimits::kMaxChannels},
                                      std::pair{info.ipChannels, DeviceCountLimits::kMaxChannels},
                                      std::pair{info.alarmInputs, DeviceCountLimits::kMaxAlarmInputs},
                                      std::pair{info.alarmOutputs, DeviceCountLimits::kMaxAlarmOutputs},
                                      std::pair{info.audioChannels, DeviceCountLimits::kMaxAudioChannels}}) {
        EXPECT_GE(count, 0);
        EXPECT_LE(count, most);
    }
    EXPECT_TRUE(A().Korv_Logout(login));
}

// A device that sends more than the recording it listed (the simulator's oversend): a download's
// reports tell the bytes in its file as they came, past the listed size (the reports' total), so that
// the client sees it and ends the download; a maker whose SDK downloads no file refuses the download.
TEST_P(AdapterContract, ADownloadPastItsListedSizeIsToldAsItCame) {
    constexpr int kOver = 3000000;
    const ContractMaker& m = GetParam();
    const int login = Login();
    ASSERT_NE(login, 0);
    RecordFileEntry file{};
    int start = 0;
    if (m.offersDownload) {
        ASSERT_TRUE(FirstRecording(login, &start, &file));
    }
    ASSERT_EQ(b->Command("oversend " + device.key + " " + std::to_string(kOver)), "OK");
    struct Reports {
        std::mutex mutex;
        std::vector<std::pair<int, int>> seen; // (total, done)
        static void Position(int, int total, int done, void* user) {
            auto* self = static_cast<Reports*>(user);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->seen.emplace_back(total, done);
        }
        std::vector<std::pair<int, int>> Seen() {
            std::lock_guard<std::mutex> lock(mutex);
            return seen;
        }
    } reports;
    const std::string path = ::testing::TempDir() + "/oversent-" + m.name + ".dav";
    const int download = A().Korv_DownLoadByRecordFile(login, 0, &file, path.c_str(), &Reports::Position, &reports);
    if (!m.offersDownload) {
        EXPECT_EQ(download, 0) << m.name << " downloads no file";
    } else {
        ASSERT_NE(download, 0);
        const auto ended = [&] {
            for (const auto& [total, done] : reports.Seen())
                if (done < 0)
                    return true;
            return false;
        };
        EXPECT_TRUE(WaitUntil(ended));
        int listed = 0, most = 0;
        for (const auto& [total, done] : reports.Seen())
            if (done >= 0 && done >= most) {
                most = done;
                listed = total;
            }
        // The listed size is told in bytes, and the bytes beyond it as they came (the simulator sends at
        // least kOver more; the adapter's frame headers differ a little from the device's).
        EXPECT_GT(listed, 1000) << m.name;
        EXPECT_GT(int64_t(most), int64_t(listed) + kOver / 2) << m.name << ": listed " << listed << ", told " << most;
        EXPECT_TRUE(A().Korv_StopDownLoad(download, 0, 0));
    }
    EXPECT_EQ(b->Command("oversend " + device.key + " 0"), "OK");
    std::remove(path.c_str());
    EXPECT_TRUE(DeviceLists({})) << Streams();
    EXPECT_TRUE(A().Korv_Logout(login));
}

// The device breaks the connection of a login at its first request after the answer, then at its
// second, and so on through every step the SDK and the adapter take before LoginDevice answers: each
// such login fails, or its loss reaches the exception callback with the handle it answered. A login
// answered as online with its connection already gone would show a dead device online for good. The
// loss and the adapter's next step race, so each step is cut a few times.
TEST_P(AdapterContract, AConnectionLostDuringTheLoginFailsItOrIsReported) {
    constexpr int kRoundsPerStep = 6;
    LossReports losses;
    A().Korv_SetMessageCallback(MessageCallbackException, reinterpret_cast<void*>(&LossReports::Callback), &losses);
    auto cutsSoFar = [&](int next) {
        return std::atoi(b->Command("cutrequest " + device.key + " " + std::to_string(next)).c_str() + 3);
    };
    int cutSteps = 0;
    bool allSteps = false;
    for (int request = 1; request <= 12 && !allSteps && !HasFailure(); ++request) {
        for (int round = 0; round < kRoundsPerStep && !HasFailure(); ++round) {
            const int before = cutsSoFar(request);
            const int login = Login();
            if (cutsSoFar(0) == before) { // the login took fewer requests: each of them was cut
                EXPECT_NE(login, 0) << "a login without a cut failed";
                A().Korv_Logout(login);
                allSteps = true;
                break;
            }
            cutSteps = request;
            if (login != 0) {
                EXPECT_TRUE(WaitUntil([&] { return losses.Has(login); }))
                    << "the connection was lost at request " << request << " of the login, which answered " << login
                    << " and never reported the loss";
                A().Korv_Logout(login);
            }
        }
    }
    A().Korv_SetMessageCallback(MessageCallbackException, nullptr, nullptr);
    EXPECT_TRUE(allSteps || HasFailure()) << "the login still made requests after 12";
    EXPECT_TRUE(DeviceLists({})) << Streams();
    RecordProperty("cut_steps", cutSteps);
}

INSTANTIATE_TEST_SUITE_P(Makers, AdapterContract, ::testing::ValuesIn(ContractMakers()),
                         [](const ::testing::TestParamInfo<ContractMaker>& info) { return info.param.name; });

} // namespace
