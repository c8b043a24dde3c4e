// The vendor adapters end to end, one row per maker: an installation whose SDKInfo.xml lists the
// adapter is loaded through SdkRegistry as the client loads it; a simulated device of the maker
// logs in through NetSdkInterface, its live video decodes in a port of the real play library at
// the simulated picture size, a scripted alarm reaches the host's DeviceMessageCallback, a PTZ
// command reaches the device (or is refused by an adapter without PTZ), and a dropped connection
// reaches the host's DeviceExceptionCallback once, with the login handle; where the maker's SDK logs
// in again by itself, the video comes back too. A row without an alarm leaves that part out.
#include "DataCenter.h"
#include "NetSdkInterface.h"
#include "PlaySdkInterface.h"
#include "SdkRegistry.h"

#include "DevsimFixture.h"
#include "HostCallbackLog.h"
#include "ScratchSdkFolder.h"
#include "TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One maker: its adapter as the catalogue lists it, a simulated device, and what the device and
// the host see.
struct MakerRow {
    const char* maker;
    int fac, decode;                    // the catalogue's maker number and play library
    std::vector<std::string> libraries; // built files: the adapter first, then its outside libraries
    std::string settingsFile, settings; // the adapter's own settings file (optional)
    devsim::DevsimDeviceSpec device;    // key "dev", user admin, password admin
    int channel, streamType, width, height;
    const char* alarm; // control command raising an alarm on alarmChannel, reported as alarmKind
    int alarmChannel, alarmKind;
    int ptzCommand;
    PtzControlParam ptz;
    const char* ptzLog; // what the device records of it (after "OK "); null: the adapter has no PTZ
    // A test hook shortening the outside library's reconnection (ms), if the maker needs one.
    const char* reconnectLibrary;
    const char* reconnectHook;
    bool reconnects;         // the SDK logs in again after a dropped connection
    const char* lumeLibrary; // a built file the adapter finds in SDK/LumeSDK (optional)
};

devsim::DevsimDeviceSpec Device(const char* maker, const char* kind, int channels, int ip,
                                std::vector<std::string> keys) {
    return devsim::DevsimFixture::makerDevice("dev", maker, kind, channels, ip, "02:e2:e0:00:00:01", std::move(keys));
}

// One row per maker, one line per group of fields.
// clang-format off
std::vector<MakerRow> Makers() {
    return {
        {"hikvision", 4, 0,
         {HIKVISION_ADAPTER_PATH, HCNETSDK_PATH, SADP_PATH},
         "hikvision_adapter.ini",
         "[Search]\nUser=admin\nPassword=80716\n",
         Device("hikvision", "NVR", 8, 8, {"TypeCode=27", "FirstIp=33"}),
         3, 0, 704, 576,
         "alarm", 2, DeviceMessageAlarmInput,
         PtzPanLeft, PtzControlParam{0, 8, 0, 0, 0, 0, {}}, "3:2:4:0:0:0",
         "libHCNetSDK.so", "HCNET_TestSetReconnectInterval", true, nullptr},
        {"teksdk", 6, 0,
         {TEKSDK_ADAPTER_PATH, TEKSDK_PATH, DADS_PATH},
         "teksdk_adapter.ini",
         "[Search]\nUser=admin\nPassword=pelqo\n",
         Device("teksdk", "IPC", 1, 0, {}),
         0, 0, 704, 576,
         nullptr, 0, 0,
         PtzPanLeft, PtzControlParam{0, 8, 0, 0, 0, 0, {}}, "0:2:4:0:0:0",
         "libTEKSDK.so", "TEK_TestSetReconnectInterval", true, nullptr},
        {"gtnet", 9, 0,
         {GTNET_ADAPTER_PATH, GTNETSDK_PATH},
         "gtnet_adapter.ini",
         "[Search]\nUser=admin\nPassword=\n",
         Device("gtnet", "IPC", 1, 0, {"Disks=2"}),
         0, 0, 704, 576,
         "alarm", 2, DeviceMessageAlarmInput,
         PtzPanLeft, PtzControlParam{0, 8, 0, 0, 0, 0, {}}, nullptr,
         nullptr, nullptr, false, nullptr},
        {"dahua", 3, 0,
         {DAHUA_ADAPTER_PATH, DHNETSDK_PATH},
         "dahua_adapter.ini",
         "[Search]\nUser=admin\nPassword=pelqo\n",
         Device("dahua", "DVR", 4, 0, {"TypeCode=0"}),
         1, 0, 704, 576,
         "alarm", 2, DeviceMessageAlarmInput,
         PtzPanLeft, PtzControlParam{0, 8, 0, 0, 0, 0, {}}, "1:2:0:5:0:0",
         nullptr, nullptr, false, STREAM_READER_PATH},
        {"jovision", 12, 0,
         {JOVISION_ADAPTER_PATH, JCSDK_PATH},
         "jovision_adapter.ini",
         "[Search]\nUser=admin\nPassword=pelqo\n",
         Device("jovision", "IPC", 1, 0, {"TypeCode=3"}),
         0, 0, 704, 576,
         nullptr, 0, 0,
         0, PtzControlParam{}, nullptr,
         nullptr, nullptr, false, nullptr},
        {"ync", 8, 0,
         {YNCSTREAM_ADAPTER_PATH, YNCSTREAM_SDK_PATH, AUTOSEARCH_PATH},
         "yncstream_adapter.ini",
         "[Search]\nUser=admin\nPassword=pelqo\n",
         Device("ync", "IPC", 1, 0, {}),
         0, 1, 704, 576,
         nullptr, 0, 0,
         0, PtzControlParam{}, nullptr,
         nullptr, nullptr, false, nullptr},
    };
}
// clang-format on

std::string FileName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// SDKInfo.xml listing the row's adapter (with its outside libraries) and the play library.
std::string Catalogue(const MakerRow& row) {
    std::string files;
    for (size_t i = 1; i < row.libraries.size(); ++i)
        files += "<Filepath path=\"" + FileName(row.libraries[i]) + "\"/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NetSDK><Total Number=\"1\"><NetSDKName path=\"" +
           FileName(row.libraries[0]) + "\" fac=\"" + std::to_string(row.fac) + "\" Dirpath=\".\" Info=\"" + row.maker +
           "\" decode=\"" + std::to_string(row.decode) + "\">" + files +
           "</NetSDKName></Total></NetSDK>\n<PlaySDK><Total Number=\"1\"><PlaySDKName path=\"" +
           FileName(VELMO_PLAY_PATH) + "\" fac=\"" + std::to_string(row.decode) +
           "\" Dirpath=\".\"/></Total></PlaySDK>\n";
}

// Live data of the adapter fed to a decode port, as the client's live module feeds it.
struct LiveToPlay {
    PlaySdkInterface* play = nullptr;
    int port = 0;
    std::atomic<int> refused{0};
    static void Data(int, int dataType, const uint8_t* data, int length, void* user) {
        auto* self = static_cast<LiveToPlay*>(user);
        if (!self->play->PlayApi_InputData(self->port, data, static_cast<unsigned>(length), dataType))
            ++self->refused;
    }
};

struct Pictures {
    std::atomic<int> frames{0}, wrongSize{0}, errors{0};
    int width = 0, height = 0;
    static void Display(int, const unsigned char*, int, int width, int height, int, int, void* user) {
        auto* self = static_cast<Pictures*>(user);
        if (width == self->width && height == self->height)
            ++self->frames;
        else
            ++self->wrongSize;
    }
    static void DecodeError(int, int, void* user) { ++static_cast<Pictures*>(user)->errors; }
};

struct DropLog {
    std::mutex mutex;
    std::vector<int> logins;
    static void Callback(int login, int, int, void* user) {
        auto* self = static_cast<DropLog*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->logins.push_back(login);
    }
    int Count(int login) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count(logins.begin(), logins.end(), login));
    }
    std::vector<int> All() {
        std::lock_guard<std::mutex> lock(mutex);
        return logins;
    }
};

template <typename Until> bool WaitUntil(Until until) {
    return velmotest::WaitUntil(until, 20000);
}

class VendorAdapterE2E : public ::testing::TestWithParam<MakerRow> {
protected:
    void TearDown() override { DataCenter::ReleaseInstance(); }
};

TEST_P(VendorAdapterE2E, DeviceThroughTheClientCatalogue) {
    const MakerRow& row = GetParam();
    ScratchSdkFolder sdk;
    for (const std::string& library : row.libraries) {
        ASSERT_TRUE(sdk.Copy(library)) << library;
    }
    ASSERT_TRUE(sdk.Copy(VELMO_PLAY_PATH));
    ASSERT_TRUE(sdk.Write(SdkCatalogue::kCatalogueName, Catalogue(row)));
    if (!row.settingsFile.empty()) {
        ASSERT_TRUE(sdk.Write(row.settingsFile, row.settings));
    }
    if (row.lumeLibrary) {
        const std::string lume = sdk.Sdk() + "/LumeSDK";
        ASSERT_EQ(mkdir(lume.c_str(), 0755), 0);
        ASSERT_TRUE(sdk.Copy(row.lumeLibrary));
        const std::string name = FileName(row.lumeLibrary);
        ASSERT_EQ(rename(sdk.InSdk(name).c_str(), (lume + "/" + name).c_str()), 0);
    }

    devsim::DevsimFixture sim({row.device});
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    sim.exportPorts();

    SdkRegistry registry(sdk.Bin());
    ASSERT_TRUE(registry.AllEntriesValid());
    registry.LoadAll();
    NetSdkInterface* net = registry.GetNetSdk(row.fac);
    ASSERT_NE(net, nullptr) << "the catalogue did not load " << row.libraries[0];
    ASSERT_EQ(registry.GetDecodeType(row.fac), row.decode);
    PlaySdkInterface* play = registry.GetPlaySdk(registry.GetDecodeType(row.fac));
    ASSERT_NE(play, nullptr);
    if (row.reconnectLibrary) {
        void* library = dlopen(sdk.InSdk(row.reconnectLibrary).c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << "the adapter did not load " << row.reconnectLibrary << " beside it";
        auto hook = reinterpret_cast<void (*)(uint32_t)>(dlsym(library, row.reconnectHook));
        ASSERT_NE(hook, nullptr);
        hook(300);
        dlclose(library);
    }

    AlarmLog alarms;
    net->Korv_SetMessageCallback(MessageCallbackDevice, reinterpret_cast<void*>(&AlarmLog::Callback), &alarms);
    DropLog drops;
    net->Korv_SetMessageCallback(MessageCallbackException, reinterpret_cast<void*>(&DropLog::Callback), &drops);
    LoginDeviceInfo info{};
    const int login = net->Korv_LoginDevice("127.0.0.1", sim.devicePort("dev"), "admin", "admin", &info, 0);
    ASSERT_NE(login, 0);
    EXPECT_EQ(info.totalChannels, row.device.channels);

    // Live video into a decode port of the play library.
    constexpr int kPort = 7;
    Pictures pictures;
    pictures.width = row.width;
    pictures.height = row.height;
    ASSERT_EQ(play->PlayApi_OpenStreamEx(kPort, 4 << 20, PLAYAPI_STREAM_LIVE, &Pictures::Display, 0, &pictures), 1);
    ASSERT_EQ(play->PlayApi_SetNeedDecodePasswordCallbackFun(kPort, &Pictures::DecodeError, &pictures), 1);
    ASSERT_EQ(play->PlayApi_StartPlay(kPort, uint64_t(0)), 1);
    LiveToPlay feed;
    feed.play = play;
    feed.port = kPort;
    int openError = 0;
    const int stream =
        net->Korv_StartRealPlay(login, row.channel, row.streamType, 0, &LiveToPlay::Data, &feed, &openError);
    ASSERT_NE(stream, 0) << openError;
    EXPECT_TRUE(WaitUntil([&] { return pictures.frames >= 10; })) << pictures.frames;
    EXPECT_EQ(pictures.wrongSize, 0);

    // A scripted alarm reaches the host with its kind and row.
    if (row.alarm) {
        const std::string alarm = std::string(row.alarm) + " dev " + std::to_string(row.alarmChannel);
        ASSERT_EQ(sim.command(alarm + " on"), "OK");
        EXPECT_TRUE(alarms.WaitFor(login, row.alarmKind, row.alarmChannel));
        sim.command(alarm + " off");
    }

    // A PTZ command reaches the device.
    sim.command("ptzlog dev");
    PtzControlParam ptz = row.ptz;
    EXPECT_EQ(net->Korv_SendPtzCtrl(login, row.channel, row.ptzCommand, &ptz, nullptr, 0, 0), row.ptzLog != nullptr);
    EXPECT_EQ(sim.command("ptzlog dev"), std::string("OK") + (row.ptzLog ? std::string(" ") + row.ptzLog : ""));

    // The device drops every connection: the host is told once; live video resumes once an SDK
    // that reconnects by itself has done so.
    ASSERT_TRUE(sim.dropAll("dev"));
    EXPECT_TRUE(WaitUntil([&] { return drops.Count(login) >= 1; }));
    if (row.reconnects) {
        ASSERT_TRUE(WaitUntil([&] { return sim.command("streams dev") != "OK"; })) << "the stream did not come back";
        const int beforeResume = pictures.frames;
        EXPECT_TRUE(WaitUntil([&] { return pictures.frames >= beforeResume + 10; }));
        EXPECT_EQ(pictures.wrongSize, 0);
    }
    usleep(300000); // a second report would come within this
    EXPECT_EQ(drops.All(), std::vector<int>{login});

    EXPECT_TRUE(net->Korv_StopRealPlay(stream, login, row.channel));
    EXPECT_EQ(play->PlayApi_StopPlay(kPort), 1);
    EXPECT_EQ(play->PlayApi_CloseStream(kPort), 1);
    EXPECT_EQ(pictures.errors, 0);
    EXPECT_EQ(feed.refused, 0);
    net->Korv_Logout(login);
    net->Korv_SetMessageCallback(MessageCallbackDevice, nullptr, nullptr);
    net->Korv_SetMessageCallback(MessageCallbackException, nullptr, nullptr);
    net->Korv_UnInitSDK();
}

INSTANTIATE_TEST_SUITE_P(Makers, VendorAdapterE2E, ::testing::ValuesIn(Makers()),
                         [](const ::testing::TestParamInfo<MakerRow>& info) { return info.param.maker; });

} // namespace
