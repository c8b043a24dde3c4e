// dahua_adapter loaded from a scratch SDK folder, with the dhnetsdk stand-in, against simulated
// Dahua devices: what reaches the devices and what comes back to the host.
#include "ContainerParser.h"
#include "DahuaBed.h"
#include "HostCallbackLog.h"
#include "PlayToDecoder.h"
#include "SharedBedSuite.h"

#include "DevsimClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr const char* kSettings = "[Search]\nUser=operator\nPassword=sesame\n";

class DahuaDevice : public SharedBedSuite<DahuaBed, DahuaDevice> {
public:
    static bool StartBed(DahuaBed& bed, std::string* error) { return bed.Start(kSettings, error); }
};

// Stream data as the host gets it: blocks by data type and the picture of the last key frame.
struct StreamSink {
    std::mutex mutex;
    std::atomic<int> blocks{0}, keyFrames{0}, width{0}, height{0};
    std::set<int> types;
    void Take(int dataType, const uint8_t* data, int length) {
        ++blocks;
        {
            std::lock_guard<std::mutex> lock(mutex);
            types.insert(dataType);
        }
        if (dataType == 1 && length > 16 && data[3] == 0xFD) { // a whole key frame
            width = data[6] * 8;
            height = data[7] * 8;
            ++keyFrames;
        }
    }
    static void Live(int, int dataType, const uint8_t* data, int length, void* user) {
        static_cast<StreamSink*>(user)->Take(dataType, data, length);
    }
    static int Play(int, int dataType, const uint8_t* data, int length, void* user) {
        static_cast<StreamSink*>(user)->Take(dataType, data, length);
        return 1;
    }
};

// Play data as it comes, decoded in a port of the play library as well.
struct PlayAndDecode {
    StreamSink sink;
    PlayToDecoder decoder;
    static int Data(int handle, int dataType, const uint8_t* data, int length, void* user) {
        auto* self = static_cast<PlayAndDecode*>(user);
        self->sink.Take(dataType, data, length);
        return PlayToDecoder::Data(handle, dataType, data, length, &self->decoder);
    }
};

// A block of the simulated device written directly, as the device's own state.
bool WriteDeviceBlock(int port, int cmd, const std::vector<uint8_t>& block) {
    std::shared_ptr<devsim::DevsimSession> session;
    if (devsim::DevsimSession::login("127.0.0.1", port, "admin", "admin", 5000, session) != devsim::ResultOk)
        return false;
    session->start([](int, int, int) {}, [] {});
    devsim::Writer w;
    w.i32(cmd).i32(-1).bytes(block.data(), block.size());
    const bool done = session->request(devsim::OpSetConfig, w.data(), nullptr, 5000) == devsim::ResultOk;
    session->close();
    return done;
}

std::vector<uint8_t> ReadDeviceBlock(int port, int cmd, int channel, int size) {
    std::shared_ptr<devsim::DevsimSession> session;
    std::vector<uint8_t> data;
    if (devsim::DevsimSession::login("127.0.0.1", port, "admin", "admin", 5000, session) != devsim::ResultOk)
        return data;
    session->start([](int, int, int) {}, [] {});
    devsim::Writer w;
    w.i32(cmd).i32(channel).i32(size);
    session->request(devsim::OpGetConfig, w.data(), &data, 5000);
    session->close();
    return data;
}

// Records of a channel from yesterday's midnight over three hours, of a record type, at most max.
std::vector<RecordFileEntry> FindYesterday(AdapterLibrary& adapter, int login, int channel, int type, int max,
                                           int* count) {
    RecordQueryInfo query{};
    query.login = login;
    query.deviceId = 7;
    query.channel = channel;
    query.startTime = YesterdayStart();
    query.endTime = query.startTime + 3 * 3600;
    query.recordType = type;
    query.maxResults = max;
    QueryAnswer answer;
    // -1 while the query before is still ending on the query thread.
    if (!WaitUntil([&] { return adapter.Korv_QueryRecrodFile(&query, &QueryAnswer::Callback, &answer) == 0; }, 5000))
        return {};
    WaitUntil([&] {
        std::lock_guard<std::mutex> lock(answer.mutex);
        return answer.count != -99;
    });
    std::lock_guard<std::mutex> lock(answer.mutex);
    *count = answer.count;
    return answer.entries;
}

} // namespace

TEST_F(DahuaDevice, LoginKindsAndTheAttributeBlock) {
    struct Case {
        int type, kind;
    } cases[] = {{0, 1}, {25, 1}, {255, 1}, {3, 6}, {26, 6}, {20, 2}, {28, 5}, {31, 4}};
    for (const Case& c : cases) {
        LoginDeviceInfo info{};
        const int login = bed->Login("type" + std::to_string(c.type), &info);
        ASSERT_NE(login, 0) << c.type;
        EXPECT_EQ(info.deviceKind, c.kind) << c.type;
        EXPECT_EQ(info.totalChannels, 2) << c.type;
        EXPECT_EQ(info.alarmInputs, 4) << c.type;
        // Kinds 6 and 4 count audio channels as channels; the others take the attribute byte.
        EXPECT_EQ(info.audioChannels, c.kind == 6 || c.kind == 4 ? 2 : 1) << c.type;
        EXPECT_EQ(info.deviceValue, 3) << c.type;
        EXPECT_TRUE(Adapter().Korv_Logout(login));
    }
    LoginDeviceInfo failed{};
    failed.totalChannels = 9;
    failed.deviceKind = 5;
    EXPECT_EQ(Adapter().Korv_LoginDevice("127.0.0.1", bed->Port("dvr"), "admin", "wrong", &failed, 0), 0);
    EXPECT_EQ(failed.totalChannels, 0);
    EXPECT_EQ(failed.deviceKind, 1);
    EXPECT_EQ(bed->Login("other"), 0); // not a Dahua device
}

TEST_F(DahuaDevice, PtzCommandsReachTheSimulator) {
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    Command("ptzlog dvr");
    const uint32_t before = bed->CallCount();
    for (int command : {10, 16, 20, 31, 36, 50, 53, 60}) {
        PtzControlParam p{1, 2, 3, 0, 0, 0, {}};
        EXPECT_FALSE(Adapter().Korv_SendPtzCtrl(login, 1, command, &p, nullptr, 0, 0)) << command;
    }
    EXPECT_EQ(bed->CallCount(), before); // no SDK call for any of them
    EXPECT_EQ(Command("ptzlog dvr"), "OK");
    struct Case {
        int command, p0, p1, p2;
        uint8_t stop;
        const char* log; // channel:code:a:b:c:stop
    } cases[] = {
        {PtzTiltUp, 5, 6, 0, 0, "1:0:5:4:0:0"},
        {PtzUpRight, 5, 9, 0, 0, "1:33:5:5:0:0"},
        {PtzGotoPreset, 0, 5, 0, 0, "1:10:0:5:0:0"},
        {PtzSetPreset, 0, 5, 0, 0, "1:11:0:5:0:0 1:11:0:5:0:0"},
        {PtzRunCruise, 1, 0, 0, 1, "1:13:1:0:96:0"},
        {PtzRunCruise, 1, 0, 0, 0, "1:13:1:0:76:0"},
        {PtzAddCruisePoint, 1, 5, 9, 0, "1:36:1:5:9:0 1:36:1:5:9:0"},
        {PtzClearCruise, 1, 0, 0, 0, "1:38:1:0:0:0 1:38:1:0:0:0"},
        {PtzTrackStop, 0, 0, 0, 1, "1:48:0:0:0:1"},
    };
    for (const Case& c : cases) {
        PtzControlParam p{c.p0, c.p1, c.p2, 0, 0, c.stop, {}};
        Adapter().Korv_SendPtzCtrl(login, 1, c.command, &p, nullptr, 0, 0);
        EXPECT_EQ(Command("ptzlog dvr"), std::string("OK ") + c.log) << c.command;
    }
    // The device carries out a pattern: the toggle must not read it as refused.
    for (int command = PtzTrackStop - 3; command <= PtzTrackStop; ++command) {
        PtzControlParam p{0, 0, 0, 0, 0, 0, {}};
        EXPECT_TRUE(Adapter().Korv_SendPtzCtrl(login, 1, command, &p, nullptr, 0, 0)) << command;
    }
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

TEST_F(DahuaDevice, AlarmsReachTheHostWithTheirKinds) {
    AlarmLog log;
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, reinterpret_cast<void*>(&AlarmLog::Callback), &log);
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    ASSERT_TRUE(bed->Sim().alarm("dvr", 2, true));
    EXPECT_TRUE(log.WaitFor(login, DeviceMessageAlarmInput, 2));
    ASSERT_TRUE(bed->Sim().motion("dvr", 1, true));
    EXPECT_TRUE(log.WaitFor(login, DeviceMessageMotion, 1));
    ASSERT_TRUE(bed->Sim().videoLoss("dvr", 3, true));
    EXPECT_TRUE(log.WaitFor(login, DeviceMessageVideoLoss, 3));
    ASSERT_EQ(Command("blind dvr 0 on").substr(0, 2), "OK");
    EXPECT_TRUE(log.WaitFor(login, DeviceMessageVideoBlind, 0));
    bed->Sim().alarm("dvr", 2, false);
    bed->Sim().motion("dvr", 1, false);
    bed->Sim().videoLoss("dvr", 3, false);
    Command("blind dvr 0 off");
    WaitUntil([&] { return log.Count() >= 8; }, 3000);

    // Messages the simulator does not raise, through the stand-in's hook: a 100-byte buffer.
    std::vector<char> row(100, 0);
    row[5] = 1;
    const size_t known = log.Count();
    ASSERT_TRUE(bed->PostMessage(login, 0x2106, row.data(), 100));
    ASSERT_TRUE(bed->PostMessage(login, 0x2107, row.data(), 100));
    EXPECT_TRUE(log.Has(login, DeviceMessageDiskFull, 5));
    EXPECT_TRUE(log.Has(login, DeviceMessageDiskError, 5));
    const uint32_t calls = bed->CallCount();
    ASSERT_TRUE(bed->PostMessage(login, 0x2105, row.data(), 100)); // logged only
    ASSERT_TRUE(bed->PostMessage(login, 0x2118, nullptr, 0));      // listens again
    EXPECT_EQ(log.Count(), known + 2);
    EXPECT_EQ(bed->CallCount(), calls + 1);
    EXPECT_TRUE(Adapter().Korv_Logout(login));
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, nullptr, nullptr);
}

TEST_F(DahuaDevice, MessageRowsAreCutTo32Bytes) {
    struct Sink {
        std::atomic<int> length{-1};
        static void Callback(int, int, const uint8_t*, int length, void* user) {
            static_cast<Sink*>(user)->length = length;
        }
    } sink;
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, reinterpret_cast<void*>(&Sink::Callback), &sink);
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    std::vector<char> row(100, 1);
    ASSERT_TRUE(bed->PostMessage(login, 0x2101, row.data(), 100));
    EXPECT_EQ(sink.length, 32);
    ASSERT_TRUE(bed->PostMessage(login, 0x2102, row.data(), 8));
    EXPECT_EQ(sink.length, 8);
    EXPECT_TRUE(Adapter().Korv_Logout(login));
    Adapter().Korv_SetMessageCallback(MessageCallbackDevice, nullptr, nullptr);
}

TEST_F(DahuaDevice, ADroppedConnectionReachesTheHostOnce) {
    struct Drops {
        std::mutex mutex;
        std::vector<std::tuple<int, int, int>> calls; // login, code, value
        static void Callback(int login, int code, int value, void* user) {
            auto* self = static_cast<Drops*>(user);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->calls.emplace_back(login, code, value);
        }
        size_t Count() {
            std::lock_guard<std::mutex> lock(mutex);
            return calls.size();
        }
    } drops;
    Adapter().Korv_SetMessageCallback(MessageCallbackException, reinterpret_cast<void*>(&Drops::Callback), &drops);
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    ASSERT_TRUE(bed->Sim().dropAll("dvr"));
    EXPECT_TRUE(WaitUntil([&] { return drops.Count() >= 1; }));
    usleep(300000);
    {
        std::lock_guard<std::mutex> lock(drops.mutex);
        // The address text cannot travel in an int: 0, and the device's port.
        EXPECT_EQ(drops.calls, (std::vector<std::tuple<int, int, int>>{{login, 0, bed->Port("dvr")}}));
    }
    Adapter().Korv_Logout(login);
    Adapter().Korv_SetMessageCallback(MessageCallbackException, nullptr, nullptr);
}

TEST_F(DahuaDevice, IoControlTypes) {
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    AlarmOutControl on{0, 1};
    // Type 1 is the alarm output the simulated device has; 0, 2 and 3 reach the SDK, which
    // refuses what the device lacks; 4 has no SDK type.
    struct Case {
        int type;
        bool answer;
        uint32_t calls;
    } cases[] = {{0, false, 1}, {1, true, 1}, {2, false, 1}, {3, false, 1}, {4, false, 0}};
    for (const Case& c : cases) {
        const uint32_t before = bed->CallCount();
        EXPECT_EQ(Adapter().Korv_IoControl(login, c.type, &on, sizeof on), c.answer) << c.type;
        EXPECT_EQ(bed->CallCount() - before, c.calls) << c.type;
    }
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

TEST_F(DahuaDevice, ChannelNamesGoThroughGbk) {
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    RQ_CHANNELNAME_CFG names;
    std::memset(&names, 0, sizeof names);
    std::strcpy(names.entries[0].name, "大门 Gate");
    ASSERT_TRUE(Adapter().Korv_SetDevConfig(login, DevConfigChannelNames, 1, &names, 0, false));
    // The device keeps UTF-8.
    std::vector<uint8_t> kept = ReadDeviceBlock(bed->Port("dvr"), 31, -1, 32 * 64);
    ASSERT_GE(kept.size(), 128u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&kept[64]), "大门 Gate");
    RQ_CHANNELNAME_CFG read;
    std::memset(&read, 0x55, sizeof read);
    ASSERT_TRUE(Adapter().Korv_GetDevConfig(login, DevConfigChannelNames, -1, nullptr, &read, 1000, 0, false));
    EXPECT_EQ(read.entries[1].channel, 1);
    EXPECT_STREQ(read.entries[1].name, "大门 Gate");
    EXPECT_STREQ(read.entries[0].name, "CH1");
    EXPECT_EQ(read.entries[31].channel, 31);

    // A name longer than the block's field is cut at a character; the rest of the block stays.
    std::vector<uint8_t> blocks(32 * 340, 0);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<uint8_t>(i % 251 + 1);
    ASSERT_TRUE(WriteDeviceBlock(bed->Port("dvr"), 92, blocks));
    std::memset(&names, 0, sizeof names);
    std::strcpy(names.entries[0].name, "监控摄像机监控摄像机监控摄像机监控摄像机"); // 20 characters, 40 GBK bytes
    ASSERT_TRUE(Adapter().Korv_SetDevConfig(login, DevConfigChannelNames, 2, &names, 0, false));
    kept = ReadDeviceBlock(bed->Port("dvr"), 31, -1, 32 * 64);
    EXPECT_STREQ(reinterpret_cast<const char*>(&kept[128]), "监控摄像机监控摄像机监控摄像机"); // 15 fit in 31 bytes
    const std::vector<uint8_t> after = ReadDeviceBlock(bed->Port("dvr"), 92, -1, 32 * 340);
    ASSERT_EQ(after.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const size_t inBlock = i % 340;
        if (inBlock >= 4 && inBlock < 36)
            continue; // the names
        ASSERT_EQ(after[i], blocks[i]) << i;
    }
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

TEST_F(DahuaDevice, TalkFormatsNetworkAndUnservedCommands) {
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    DhTalkFormatList list;
    std::memset(&list, 0, sizeof list);
    list.count = 64;
    for (int i = 0; i < 64; ++i)
        list.formats[i] = DhTalkFormat{i + 1, 16, 8000 + i, {}};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&list);
    ASSERT_TRUE(WriteDeviceBlock(bed->Port("dvr"), 91, std::vector<uint8_t>(bytes, bytes + sizeof list)));
    auto formats = std::make_unique<TalkAudioFormatList>();
    ASSERT_TRUE(Adapter().Korv_GetDevConfig(login, DevConfigTalkFormats, -1, nullptr, formats.get(), 1000, 0, false));
    EXPECT_EQ(formats->count, 64);
    EXPECT_EQ(formats->formats[63].encoding, 64);
    EXPECT_EQ(formats->formats[63].sampleRate, 8063);
    EXPECT_EQ(formats->formats[64].encoding, 0);
    // A count beyond the SDK's 64 entries is bounded.
    list.count = 500;
    ASSERT_TRUE(WriteDeviceBlock(bed->Port("dvr"), 91, std::vector<uint8_t>(bytes, bytes + sizeof list)));
    ASSERT_TRUE(Adapter().Korv_GetDevConfig(login, DevConfigTalkFormats, -1, nullptr, formats.get(), 1000, 0, false));
    EXPECT_EQ(formats->count, 64);

    RQ_NET_CONFIGURE net;
    std::memset(&net, 0x55, sizeof net);
    ASSERT_TRUE(Adapter().Korv_GetDevConfig(login, DevConfigNetwork, 0, nullptr, &net, 1000, 0, false));
    EXPECT_EQ(std::string(net.address), bed->Sim().deviceAddress("dvr"));
    EXPECT_STREQ(net.mac, "3c:ef:8c:10:00:01");
    EXPECT_EQ(net.port, bed->Port("dvr"));
    EXPECT_EQ(net.valid, 1);
    EXPECT_EQ(net.interfaceFlags[0], 0);

    RQ_NET_CONFIGURE change = net;
    std::strcpy(change.address, "10.1.2.3");
    std::strcpy(change.netmask, "255.255.0.0");
    change.port = 40001;
    change.interfaceFlags[1] = 1;
    // extra 1 with a port: only the address and the port change.
    ASSERT_TRUE(Adapter().Korv_SetDevConfig(login, DevConfigNetwork, 0, &change, 1, false));
    RQ_NET_CONFIGURE back;
    ASSERT_TRUE(Adapter().Korv_GetDevConfig(login, DevConfigNetwork, 0, nullptr, &back, 1000, 0, false));
    EXPECT_STREQ(back.address, "10.1.2.3");
    EXPECT_STREQ(back.netmask, net.netmask);
    EXPECT_EQ(back.port, 40001);
    EXPECT_EQ(back.interfaceFlags[1], 0);
    // A full write: mask and the interface flags too.
    ASSERT_TRUE(Adapter().Korv_SetDevConfig(login, DevConfigNetwork, 0, &change, 0, false));
    ASSERT_TRUE(Adapter().Korv_GetDevConfig(login, DevConfigNetwork, 0, nullptr, &back, 1000, 0, false));
    EXPECT_STREQ(back.netmask, "255.255.0.0");
    EXPECT_EQ(back.interfaceFlags[0], 0);
    EXPECT_EQ(back.interfaceFlags[1], 1);
    const std::vector<uint8_t> stored = ReadDeviceBlock(bed->Port("dvr"), 93, -1, 1852);
    ASSERT_EQ(stored.size(), 1852u);
    EXPECT_EQ(stored[32 + 92 + 50], 7);
    // Back to the device's own settings.
    net.interfaceFlags[1] = 0;
    ASSERT_TRUE(Adapter().Korv_SetDevConfig(login, DevConfigNetwork, 0, &net, 0, false));

    uint8_t buffer[64];
    std::memset(buffer, 0xA5, sizeof buffer);
    EXPECT_FALSE(Adapter().Korv_GetDevConfig(login, 31, -1, nullptr, buffer, 1000, 0, false));
    for (uint8_t b : buffer)
        ASSERT_EQ(b, 0xA5);
    EXPECT_FALSE(Adapter().Korv_PlaybackControl(1, 1, 1));
    EXPECT_FALSE(Adapter().Korv_SynDeviceTime(login));
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

// A device whose talk list was never written (all its bytes 0) talks in its one format, which the
// client asks for when the operator starts a talk: A-law (2), 16 bits, 8000 Hz.
TEST_F(DahuaDevice, AnUnwrittenTalkListGivesTheDevicesOneFormat) {
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    ASSERT_TRUE(WriteDeviceBlock(bed->Port("dvr"), 91, std::vector<uint8_t>(sizeof(DhTalkFormatList), 0)));
    auto formats = std::make_unique<TalkAudioFormatList>();
    ASSERT_TRUE(Adapter().Korv_GetDevConfig(login, DevConfigTalkFormats, -1, nullptr, formats.get(), 1000, 0, false));
    ASSERT_EQ(formats->count, 1);
    EXPECT_EQ(formats->formats[0].encoding, 2);
    EXPECT_EQ(formats->formats[0].bitsPerSample, 16);
    EXPECT_EQ(formats->formats[0].sampleRate, 8000);
    // That format starts a talk that the device answers.
    TalkLog sink;
    const int talk = Adapter().Korv_StartTalk(login, &formats->formats[0], &TalkLog::Callback, &sink);
    ASSERT_GT(talk, 0);
    const std::string audio(960, '\x33');
    EXPECT_TRUE(Adapter().Korv_SendTalkData(talk, audio.data(), static_cast<int>(audio.size())));
    EXPECT_TRUE(sink.WaitForSize(audio.size()));
    EXPECT_TRUE(Adapter().Korv_StopTalk(talk, 0));
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

TEST_F(DahuaDevice, TalkSendsToTheDeviceAndItsAudioReachesTheHost) {
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    TalkLog sink;
    const TalkAudioFormat format{14, 8, 8000, 0};
    const uint32_t before = bed->CallCount();
    const int talk = Adapter().Korv_StartTalk(login, &format, &TalkLog::Callback, &sink);
    ASSERT_GT(talk, 0);
    EXPECT_EQ(bed->CallCount() - before, 3u); // the format entry, the talk mode, the talk
    // The simulated device sends back what it hears.
    const std::string audio(320, '\x5A');
    EXPECT_TRUE(Adapter().Korv_SendTalkData(talk, audio.data(), static_cast<int>(audio.size())));
    EXPECT_TRUE(sink.WaitForSize(audio.size()));
    EXPECT_EQ(sink.Received().substr(0, audio.size()), audio);
    EXPECT_EQ(sink.Handle(), talk); // the SDK's own handle, straight to the host
    EXPECT_TRUE(Adapter().Korv_StopTalk(talk, 0));
    const size_t received = sink.Received().size();
    usleep(150000);
    EXPECT_EQ(sink.Received().size(), received); // nothing after the stop
    EXPECT_FALSE(Adapter().Korv_SendTalkData(talk, audio.data(), static_cast<int>(audio.size())));
    EXPECT_FALSE(Adapter().Korv_StopTalk(talk, 0));
    EXPECT_EQ(Adapter().Korv_StartTalk(3999, &format, &TalkLog::Callback, &sink), 0);
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

TEST_F(DahuaDevice, LiveVideoIsReframed) {
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    StreamSink sink;
    int error = 0;
    const int stream = Adapter().Korv_StartRealPlay(login, 1, 0, 0, &StreamSink::Live, &sink, &error);
    ASSERT_GT(stream, 0);
    ASSERT_TRUE(WaitUntil([&] { return sink.keyFrames > 0; }));
    EXPECT_EQ(sink.width, 704);
    EXPECT_EQ(sink.height, 576);
    EXPECT_TRUE(Adapter().Korv_MakeKeyFrame(login, 1, 0));
    EXPECT_TRUE(Adapter().Korv_StopRealPlay(stream, login, 1));
    const int blocks = sink.blocks;
    usleep(200000);
    EXPECT_EQ(sink.blocks, blocks); // nothing after the stop
    EXPECT_TRUE(WaitUntil([&] { return Command("streams dvr") == "OK"; }));

    // A stream whose data callback the SDK refuses is not left open.
    bed->RefuseDataCallback(1);
    error = 0;
    const uint32_t calls = bed->CallCount();
    EXPECT_EQ(Adapter().Korv_StartRealPlay(login, 1, 0, 0, &StreamSink::Live, &sink, &error), 0);
    bed->RefuseDataCallback(0);
    EXPECT_EQ(error, -10009);
    EXPECT_EQ(bed->CallCount() - calls, 3u); // open, the refused callback, stop
    EXPECT_TRUE(WaitUntil([&] { return Command("streams dvr") == "OK"; }));
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

TEST_F(DahuaDevice, RecordQueryAndPlayback) {
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    int count = -2;
    std::vector<RecordFileEntry> files = FindYesterday(Adapter(), login, 1, 0, 400, &count);
    // 10 recordings in three hours (one from the day before); the device's picture beside each is
    // not a recording and is not listed.
    ASSERT_EQ(count, 10);
    for (const RecordFileEntry& f : files) {
        EXPECT_EQ(f.deviceId, 7);
        EXPECT_EQ(f.channel, 1);
        EXPECT_GT(f.fileSize, 0);
        EXPECT_GT(f.endTime, f.startTime);
        int32_t cluster;
        std::memcpy(&cluster, reinterpret_cast<const uint8_t*>(&f) + 540, 4);
        EXPECT_EQ(cluster, f.startTime);
        EXPECT_FALSE(f.typeAboveTen);
        EXPECT_NE(std::strstr(f.fileName, ".dav"), nullptr);
        EXPECT_TRUE(f.recordType == 3 || f.recordType == 2) << int(f.recordType);
    }
    // A picture search (the host's codes from 9 on) lists the pictures only.
    const std::vector<RecordFileEntry> shots = FindYesterday(Adapter(), login, 1, 10, 400, &count);
    EXPECT_EQ(count, 10);
    for (const RecordFileEntry& f : shots) {
        EXPECT_TRUE(f.typeAboveTen);
        EXPECT_EQ(f.recordType, 0);
        EXPECT_NE(std::strstr(f.fileName, ".jpg"), nullptr);
    }
    EXPECT_TRUE(FindYesterday(Adapter(), login, 1, 0, 0, &count).empty());
    EXPECT_EQ(count, 0); // a maximum below 1: nothing asked
    // A maximum the device's answer fills with recordings and pictures: the recordings go on to it.
    const std::vector<RecordFileEntry> five = FindYesterday(Adapter(), login, 1, 0, 5, &count);
    EXPECT_EQ(count, 5);
    for (size_t i = 0; i < five.size(); ++i)
        EXPECT_EQ(five[i].startTime, files[i].startTime);

    const RecordFileEntry& file = files[2];
    bed->Command("playlog dvr");
    PlayAndDecode byFile;
    ASSERT_TRUE(byFile.decoder.Open(5));
    const int playback = Adapter().Korv_PlaybackByRecordFile(login, 1, &file, nullptr, &PlayAndDecode::Data, &byFile);
    ASSERT_NE(playback, 0);
    EXPECT_TRUE(WaitUntil([&] { return byFile.decoder.pictures >= 10; })) << byFile.decoder.pictures;
    EXPECT_GE(byFile.decoder.firstKeyTime, file.startTime);
    // Played at its pace: a second later the device has not sent the two minutes of the file.
    usleep(1000000);
    EXPECT_LT(byFile.decoder.lastKeyTime, file.endTime - 60);
    // Paused at the device: nothing comes until it resumes.
    EXPECT_TRUE(Adapter().Korv_PausePlayback(playback, 0, 0, true));
    int blocks = -1;
    EXPECT_TRUE(WaitUntil([&] {
        const int now = byFile.sink.blocks;
        const bool still = now == blocks;
        blocks = now;
        usleep(300000);
        return still && now == byFile.sink.blocks;
    }));
    EXPECT_TRUE(Adapter().Korv_PausePlayback(playback, 0, 0, false));
    EXPECT_TRUE(WaitUntil([&] { return byFile.sink.blocks > blocks; }));
    // Each speed the host names reaches the device: 4 times, half, normal.
    EXPECT_TRUE(Adapter().Korv_PlaybackControl(playback, 1, 2));
    EXPECT_TRUE(Adapter().Korv_PlaybackControl(playback, 0, 1));
    EXPECT_TRUE(Adapter().Korv_PlaybackControl(playback, 1, 0));
    EXPECT_FALSE(Adapter().Korv_PlaybackControl(playback, 1, 4));
    // The device reads the controls on its own: the log is gathered until it holds them.
    std::string log;
    WaitUntil([&] {
        log += bed->Command("playlog dvr");
        return log.find(" 3:0", log.find(" 4:1")) != std::string::npos;
    });
    EXPECT_NE(log.find(" 0:0"), std::string::npos) << log;
    EXPECT_NE(log.find(" 1:0"), std::string::npos) << log;
    EXPECT_NE(log.find(" 3:2"), std::string::npos) << log;
    EXPECT_NE(log.find(" 4:1"), std::string::npos) << log;
    EXPECT_NE(log.find(" 3:0"), std::string::npos) << log;
    // Half of the file's bytes: it comes again from about the middle of its period.
    const int middle = file.startTime + (file.endTime - file.startTime) / 2;
    byFile.decoder.firstKeyTime = 0;
    EXPECT_TRUE(Adapter().Korv_SeekPlayBack(playback, -1, file.fileSize / 2, 0, 0));
    EXPECT_TRUE(WaitUntil([&] { return byFile.decoder.firstKeyTime != 0; }));
    EXPECT_GE(byFile.decoder.firstKeyTime, middle - 5);
    EXPECT_LE(byFile.decoder.firstKeyTime, middle + 5);
    EXPECT_TRUE(Adapter().Korv_StopPlayback(playback, 0, 0));
    blocks = byFile.sink.blocks;
    usleep(200000);
    EXPECT_EQ(byFile.sink.blocks, blocks); // nothing after the stop
    byFile.decoder.Close();
    EXPECT_EQ(byFile.decoder.wrongSize, 0);
    EXPECT_EQ(byFile.decoder.refused, 0);

    PlayAndDecode byTime;
    ASSERT_TRUE(byTime.decoder.Open(6));
    const int span = Adapter().Korv_PlaybackByTime(login, 1, file.startTime, file.startTime + 30, nullptr,
                                                   &PlayAndDecode::Data, &byTime, 0);
    ASSERT_NE(span, 0);
    EXPECT_TRUE(WaitUntil([&] { return byTime.decoder.pictures >= 10; })) << byTime.decoder.pictures;
    EXPECT_GE(byTime.decoder.firstKeyTime, file.startTime);
    EXPECT_LT(byTime.decoder.firstKeyTime, file.startTime + 30);
    EXPECT_TRUE(Adapter().Korv_StopPlayback(span, 0, 0));
    byTime.decoder.Close();
    EXPECT_EQ(byTime.decoder.wrongSize, 0);
    EXPECT_EQ(byTime.decoder.refused, 0);

    const uint32_t calls = bed->CallCount();
    EXPECT_FALSE(Adapter().Korv_StopPlayback(0, 0, 0));
    EXPECT_FALSE(Adapter().Korv_StopDownLoad(0, 0, 0));
    EXPECT_EQ(bed->CallCount(), calls);

    // A picture: the SDK's own download, with its own progress ending in -1.
    ASSERT_FALSE(shots.empty());
    const RecordFileEntry& picture = shots[1];
    ASSERT_TRUE(picture.typeAboveTen);
    ProgressLog progress;
    char path[] = "/tmp/dahua-picture-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const int download =
        Adapter().Korv_DownLoadByRecordFile(login, 1, &picture, path, &ProgressLog::Callback, &progress);
    ASSERT_NE(download, 0);
    EXPECT_TRUE(progress.WaitFor(download, -1));
    const std::vector<int> done = progress.Done(download);
    ASSERT_GE(done.size(), 2u);
    EXPECT_EQ(std::count(done.begin(), done.end(), -1), 1);
    EXPECT_TRUE(Adapter().Korv_StopDownLoad(download, 0, 0));
    struct stat st {};
    EXPECT_EQ(stat(path, &st), 0);
    EXPECT_GT(st.st_size, 0);
    unlink(path);
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

// A playback whose connection the device closes before its end is told once as broken off (done -2),
// never as finished.
TEST_F(DahuaDevice, APlaybackThatBreaksOffIsToldSo) {
    struct Play {
        StreamSink sink;
        std::atomic<int> brokeOff{0}, finished{0};
        static int Data(int handle, int dataType, const uint8_t* data, int length, void* user) {
            return StreamSink::Play(handle, dataType, data, length, &static_cast<Play*>(user)->sink);
        }
        static void Position(int, int, int done, void* user) {
            auto* self = static_cast<Play*>(user);
            if (done == PlayPosBrokeOff)
                ++self->brokeOff;
            else if (done == PlayPosFinished)
                ++self->finished;
        }
    } play;
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    int count = -2;
    const std::vector<RecordFileEntry> files = FindYesterday(Adapter(), login, 1, 0, 400, &count);
    ASSERT_FALSE(files.empty());
    const int playback =
        Adapter().Korv_PlaybackByRecordFile(login, 1, &files.front(), &Play::Position, &Play::Data, &play);
    ASSERT_NE(playback, 0);
    ASSERT_TRUE(WaitUntil([&] { return play.sink.blocks >= 10; }));
    ASSERT_EQ(bed->Command("dropmedia dvr"), "OK");
    EXPECT_TRUE(WaitUntil([&] { return play.brokeOff > 0; }));
    usleep(300000); // a second report would come within this
    EXPECT_EQ(play.brokeOff.load(), 1);
    EXPECT_EQ(play.finished.load(), 0);
    EXPECT_TRUE(Adapter().Korv_StopPlayback(playback, 0, 0));
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

// A playback that comes to the end of its file tells the host so once (done -1), after the file's last
// frame, with nothing after it: the host ends the playback when its pane has shown that frame.
TEST_F(DahuaDevice, APlaybackThatEndsIsToldSoAfterItsLastFrame) {
    struct Play {
        StreamSink sink;
        std::atomic<int> finished{0}, brokeOff{0}, blocksAtEnd{-1};
        static int Data(int handle, int dataType, const uint8_t* data, int length, void* user) {
            return StreamSink::Play(handle, dataType, data, length, &static_cast<Play*>(user)->sink);
        }
        static void Position(int, int, int done, void* user) {
            auto* self = static_cast<Play*>(user);
            if (done == PlayPosFinished && ++self->finished == 1)
                self->blocksAtEnd = self->sink.blocks.load();
            else if (done == PlayPosBrokeOff)
                ++self->brokeOff;
        }
    } play;
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    int count = -2;
    const std::vector<RecordFileEntry> files = FindYesterday(Adapter(), login, 1, 0, 400, &count);
    ASSERT_FALSE(files.empty());
    const RecordFileEntry& file = files.front();
    const int playback = Adapter().Korv_PlaybackByRecordFile(login, 1, &file, &Play::Position, &Play::Data, &play);
    ASSERT_NE(playback, 0);
    // Its last second, at the recording's pace.
    ASSERT_TRUE(Adapter().Korv_SeekPlayBack(playback, -1, file.fileSize - 1, 0, 0));
    const int keyFrames = play.sink.keyFrames;
    EXPECT_TRUE(WaitUntil([&] { return play.finished > 0; }));
    usleep(300000); // a later frame or report would come within this
    EXPECT_EQ(play.finished.load(), 1);
    EXPECT_EQ(play.brokeOff.load(), 0);
    EXPECT_GT(play.sink.keyFrames.load(), keyFrames) << "the last second came before the end";
    EXPECT_EQ(play.sink.blocks.load(), play.blocksAtEnd.load()) << "nothing after the end";
    EXPECT_TRUE(Adapter().Korv_StopPlayback(playback, 0, 0));
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}

TEST_F(DahuaDevice, LanSearchBoundsAndMapsTheAnswers) {
    bed->AddSearchAnswer(nullptr, nullptr, 0);
    bed->AddSearchAnswer("fe80::1", "NVR", 6);
    bed->AddSearchAnswer("192.168.100.100.1", "NVR", 4); // 17 characters
    bed->AddSearchAnswer("10.0.0.1", "IPC-NVR", 4);
    bed->AddSearchAnswer("10.0.0.2", "HVR", 4);
    bed->AddSearchAnswer("10.0.0.3", "NVS", 4);
    bed->AddSearchAnswer("10.0.0.4", "DVR", 4);
    std::vector<DeviceSearchResult> results(100);
    int count = 0;
    ASSERT_TRUE(Adapter().Korv_SearchDevice(results.data(), &count, 1500));
    std::map<std::string, int> kinds;
    for (int i = 0; i < count; ++i) {
        kinds[results[static_cast<size_t>(i)].address] = results[static_cast<size_t>(i)].deviceKind;
        EXPECT_EQ(results[static_cast<size_t>(i)].fac, 3);
        EXPECT_STREQ(results[static_cast<size_t>(i)].userName, "operator");
        EXPECT_STREQ(results[static_cast<size_t>(i)].password, "sesame");
    }
    EXPECT_EQ(kinds.count("fe80::1"), 0u);
    EXPECT_EQ(kinds.count("192.168.100.100."), 0u);
    EXPECT_EQ(kinds["10.0.0.1"], 2);
    EXPECT_EQ(kinds["10.0.0.2"], 5);
    EXPECT_EQ(kinds["10.0.0.3"], 4);
    EXPECT_EQ(kinds["10.0.0.4"], 1);
    // Each simulated Dahua device answers from its own address.
    for (const devsim::DevsimDeviceSpec& d : bed->Sim().devices()) {
        if (d.maker == "dahua") {
            EXPECT_EQ(kinds.count(bed->Sim().deviceAddress(d.key)), 1u) << d.key;
        }
    }

    bed->AddSearchAnswer(nullptr, nullptr, 0);
    for (int i = 0; i < 120; ++i)
        bed->AddSearchAnswer(("10.1.0." + std::to_string(i)).c_str(), "DVR", 4);
    ASSERT_TRUE(Adapter().Korv_SearchDevice(results.data(), &count, 300));
    EXPECT_EQ(count, 100);
    for (int i = 0; i < count; ++i) {
        EXPECT_STREQ(results[static_cast<size_t>(i)].userName, "operator");
        EXPECT_STREQ(results[static_cast<size_t>(i)].password, "sesame");
    }
    bed->AddSearchAnswer(nullptr, nullptr, 0);
}

// A playback opened on a device that does not answer keeps the SDK's open waiting for seconds;
// meanwhile another device's live video goes on reaching the host.
TEST_F(DahuaDevice, ASlowPlaybackOpenHoldsNoOtherStreamUp) {
    const int live = bed->Login("dvr");
    ASSERT_NE(live, 0);
    const int slow = bed->Login("type25");
    ASSERT_NE(slow, 0);
    StreamSink sink;
    int error = 0;
    const int stream = Adapter().Korv_StartRealPlay(live, 1, 0, 0, &StreamSink::Live, &sink, &error);
    ASSERT_GT(stream, 0);
    ASSERT_TRUE(WaitUntil([&] { return sink.keyFrames > 0; }));

    ASSERT_EQ(Command("silent type25"), "OK");
    StreamSink played;
    std::atomic<bool> returned{false};
    std::atomic<int> playback{0};
    std::atomic<int> blocksAtOpen{-1};
    std::thread opener([&] {
        blocksAtOpen = sink.blocks.load();
        playback = Adapter().Korv_PlaybackByTime(slow, 0, YesterdayStart() + 600, YesterdayStart() + 900, nullptr,
                                                 &StreamSink::Play, &played, 0);
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return blocksAtOpen >= 0; }));
    // Two key frames of live video (a second apart) while the open still waits for its device.
    const int keyFrames = sink.keyFrames;
    EXPECT_TRUE(WaitUntil([&] { return sink.keyFrames >= keyFrames + 2 || returned; }));
    EXPECT_FALSE(returned) << "the live stream stood still until the playback's open returned";
    opener.join();
    EXPECT_EQ(playback, 0) << "a device that does not answer opens nothing";
    EXPECT_EQ(Command("back type25"), "OK");

    // An open that succeeds gets everything its device sent, from the first block on.
    PlayAndDecode byTime;
    ASSERT_TRUE(byTime.decoder.Open(6));
    const int started = Adapter().Korv_PlaybackByTime(live, 1, YesterdayStart() + 600, YesterdayStart() + 900, nullptr,
                                                      &PlayAndDecode::Data, &byTime, 0);
    ASSERT_NE(started, 0);
    EXPECT_TRUE(WaitUntil([&] { return byTime.decoder.pictures >= 5; })) << byTime.decoder.pictures;
    EXPECT_TRUE(Adapter().Korv_StopPlayback(started, 0, 0));
    EXPECT_TRUE(Adapter().Korv_StopRealPlay(stream, live, 1));
    EXPECT_TRUE(Adapter().Korv_Logout(live));
    EXPECT_TRUE(Adapter().Korv_Logout(slow));
}

// Live data that comes before the stream's data callback is set is dropped; the callback, once set,
// gets the container from the start of a frame, so every byte it gets can be framed.
TEST_F(DahuaDevice, LiveDataBeforeTheDataCallbackLeavesTheContainerWhole) {
    ASSERT_NE(bed->Login("dvr"), 0); // the adapter has the SDK loaded from here on
    const auto login = reinterpret_cast<decltype(&DHSDK_Login)>(bed->Hook("libdhnetsdk.so", "DHSDK_Login"));
    const auto logout = reinterpret_cast<decltype(&DHSDK_Logout)>(bed->Hook("libdhnetsdk.so", "DHSDK_Logout"));
    const auto realPlay = reinterpret_cast<decltype(&DHSDK_RealPlay)>(bed->Hook("libdhnetsdk.so", "DHSDK_RealPlay"));
    const auto setData = reinterpret_cast<decltype(&DHSDK_SetRealDataCallback)>(
        bed->Hook("libdhnetsdk.so", "DHSDK_SetRealDataCallback"));
    const auto stopPlay =
        reinterpret_cast<decltype(&DHSDK_StopRealPlay)>(bed->Hook("libdhnetsdk.so", "DHSDK_StopRealPlay"));
    ASSERT_TRUE(login && logout && realPlay && setData && stopPlay);
    DhDeviceInfo info{};
    int error = 0;
    const int32_t sdkLogin = login("127.0.0.1", static_cast<uint16_t>(bed->Port("dvr")), "admin", "admin", &info, &error);
    ASSERT_GT(sdkLogin, 0) << error;
    const int32_t stream = realPlay(sdkLogin, 0, 0, 0);
    ASSERT_GT(stream, 0);
    // Some of the stream's frames go by with no callback to take them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    struct Framing {
        std::mutex mutex;
        streamreader::ContainerParser parser;
        int refused = 0, frames = 0, keyFrames = 0;
        static int Data(int32_t, uint32_t, uint8_t* data, uint32_t length, void* user) {
            auto* self = static_cast<Framing*>(user);
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->parser.Input(data, static_cast<int>(length)) != 0)
                ++self->refused;
            while (StreamFrameInfo* frame = self->parser.Next()) {
                ++self->frames;
                if (frame->frameType == STREAM_FRAME_VIDEO && frame->frameSubType == STREAM_VIDEO_KEY)
                    ++self->keyFrames;
            }
            return 1;
        }
        int Key() {
            std::lock_guard<std::mutex> lock(mutex);
            return keyFrames;
        }
    } framing;
    ASSERT_EQ(setData(stream, &Framing::Data, &framing), 1);
    EXPECT_TRUE(WaitUntil([&] { return framing.Key() >= 2; }));
    EXPECT_EQ(setData(stream, nullptr, nullptr), 1);
    EXPECT_EQ(stopPlay(stream), 1);
    std::lock_guard<std::mutex> lock(framing.mutex);
    EXPECT_EQ(framing.refused, 0) << "the callback's first bytes began inside a frame";
    EXPECT_GE(framing.keyFrames, 2);
    EXPECT_EQ(logout(sdkLogin), 1);
}

// A paused playback is seeked, twice: each seek returns, the playback stays paused at its new place,
// and it plays on from there once resumed.
TEST_F(DahuaDevice, SeekingAPausedPlaybackReturnsAndStaysPaused) {
    const int login = bed->Login("dvr");
    ASSERT_NE(login, 0);
    int count = -2;
    const std::vector<RecordFileEntry> files = FindYesterday(Adapter(), login, 2, 0, 400, &count);
    ASSERT_GE(count, 3);
    const RecordFileEntry& file = files[1];
    StreamSink sink;
    const int playback = Adapter().Korv_PlaybackByRecordFile(login, 2, &file, nullptr, &StreamSink::Play, &sink);
    ASSERT_NE(playback, 0);
    ASSERT_TRUE(WaitUntil([&] { return sink.keyFrames > 0; }));
    ASSERT_TRUE(Adapter().Korv_PausePlayback(playback, 0, 0, true));

    for (int quarter : {1, 2}) {
        std::atomic<bool> returned{false}, seeked{false};
        std::thread seek([&] {
            seeked = Adapter().Korv_SeekPlayBack(playback, -1, file.fileSize / 4 * quarter, 0, 0);
            returned = true;
        });
        const bool inTime = WaitUntil([&] { return returned.load(); });
        if (!inTime) // what holds the seek up lets go once the playback resumes
            Adapter().Korv_PausePlayback(playback, 0, 0, false);
        seek.join();
        ASSERT_TRUE(inTime) << "the seek to quarter " << quarter << " never returned while paused";
        EXPECT_TRUE(seeked);
    }
    // Still paused: nothing comes until the playback resumes.
    EXPECT_TRUE(WaitUntil([&] { return Command("streams dvr").find(":play:paused") != std::string::npos; }))
        << Command("streams dvr");
    EXPECT_TRUE(Adapter().Korv_PausePlayback(playback, 0, 0, false));
    const int keyFrames = sink.keyFrames;
    EXPECT_TRUE(WaitUntil([&] { return sink.keyFrames > keyFrames; }));
    EXPECT_TRUE(Adapter().Korv_StopPlayback(playback, 0, 0));
    EXPECT_TRUE(Adapter().Korv_Logout(login));
}
