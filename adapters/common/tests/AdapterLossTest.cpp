// Every vendor adapter, loaded from a scratch SDK folder with its stand-in, against a simulated
// device of its maker with live video open: a lost connection (the device drops it, falls silent,
// or the simulator stops) reaches the host's exception callback once, with the login's handle;
// the stream stops and the logout then return, and after a drop or a silent spell the device can
// be logged in to again. A stopped live stream is closed at the device.
#include "HostCallbackLog.h"
#include "VendorDeviceBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

struct MakerRow {
    const char* maker;
    int fac;
    std::vector<std::string> libraries; // the adapter first, then its outside libraries
    std::vector<std::string> lumeLibraries;
    devsim::DevsimDeviceSpec device; // key "dev"
    int streamType;
    bool stopClosesStream; // StopRealPlay ends the stream at the device
};

devsim::DevsimDeviceSpec Device(const char* maker, const char* kind, int channels, int ip,
                                std::vector<std::string> keys) {
    return devsim::DevsimFixture::makerDevice("dev", maker, kind, channels, ip, "02:e2:e1:00:00:01", std::move(keys));
}

std::vector<MakerRow> Makers() {
    return {
        {"hikvision",
         4,
         {HIKVISION_ADAPTER_PATH, HCNETSDK_PATH, SADP_PATH},
         {},
         Device("hikvision", "NVR", 8, 8, {"TypeCode=27", "FirstIp=33"}),
         0,
         true},
        {"gtnet", 9, {GTNET_ADAPTER_PATH, GTNETSDK_PATH}, {}, Device("gtnet", "IPC", 1, 0, {"Disks=1"}), 0, true},
        {"teksdk", 6, {TEKSDK_ADAPTER_PATH, TEKSDK_PATH, DADS_PATH}, {}, Device("teksdk", "IPC", 1, 0, {}), 0, true},
        {"dahua",
         3,
         {DAHUA_ADAPTER_PATH, DHNETSDK_PATH},
         {STREAM_READER_PATH},
         Device("dahua", "DVR", 4, 0, {"TypeCode=0"}),
         0,
         true},
        {"jovision",
         12,
         {JOVISION_ADAPTER_PATH, JCSDK_PATH},
         {},
         Device("jovision", "IPC", 1, 0, {"TypeCode=3"}),
         0,
         false},
        {"ync",
         8,
         {YNCSTREAM_ADAPTER_PATH, YNCSTREAM_SDK_PATH, AUTOSEARCH_PATH},
         {},
         Device("ync", "IPC", 1, 0, {}),
         1,
         false},
    };
}

enum class Loss { Drop, Silent, SimulatorStop };

const char* LossName(Loss loss) {
    switch (loss) {
    case Loss::Drop:
        return "Drop";
    case Loss::Silent:
        return "Silent";
    default:
        return "SimulatorStop";
    }
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct ExceptionLog {
    std::mutex mutex;
    std::vector<int> logins;
    std::vector<int64_t> times; // steady clock, ms
    static void Callback(int login, int, int, void* user) {
        auto* self = static_cast<ExceptionLog*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->logins.push_back(login);
        self->times.push_back(NowMs());
    }
    std::vector<int64_t> Times() {
        std::lock_guard<std::mutex> lock(mutex);
        return times;
    }
    std::vector<int> All() {
        std::lock_guard<std::mutex> lock(mutex);
        return logins;
    }
};

struct FrameCount {
    std::atomic<int> blocks{0};
    std::atomic<int64_t> since{INT64_MAX}; // steady clock, ms
    std::atomic<int64_t> firstSince{0};    // of the first block at or after since
    static void Data(int, int, const uint8_t*, int, void* user) {
        auto* self = static_cast<FrameCount*>(user);
        const int64_t now = NowMs();
        int64_t none = 0;
        if (now >= self->since)
            self->firstSince.compare_exchange_strong(none, now);
        ++self->blocks;
    }
};

class AdapterLoss : public ::testing::TestWithParam<std::tuple<MakerRow, Loss>> {
protected:
    void SetUp() override {
        const MakerRow& row = std::get<0>(GetParam());
        std::string error;
        VendorDeviceBed::Setup setup;
        setup.devices = {row.device};
        setup.libraries = row.libraries;
        setup.fac = row.fac;
        ASSERT_TRUE(m_bed.Start(setup, &error, row.lumeLibraries)) << error;
        Adapter().Korv_SetMessageCallback(MessageCallbackException, reinterpret_cast<void*>(&ExceptionLog::Callback),
                                          &m_exceptions);
    }
    void TearDown() override {
        if (m_bed.Adapter().Korv_SetMessageCallback)
            Adapter().Korv_SetMessageCallback(MessageCallbackException, nullptr, nullptr);
    }

    AdapterLibrary& Adapter() { return m_bed.Adapter(); }
    // A stream of channel 0 whose blocks arrive; 0 when it did not open or showed nothing.
    int OpenStream(int login, FrameCount* frames) {
        int error = 0;
        const int stream = Adapter().Korv_StartRealPlay(login, 0, std::get<0>(GetParam()).streamType, 0,
                                                        &FrameCount::Data, frames, &error);
        EXPECT_NE(stream, 0) << error;
        if (stream && !WaitUntil([&] { return frames->blocks > 10; }, 15000)) {
            ADD_FAILURE() << "no live data";
            return 0;
        }
        return stream;
    }

    VendorDeviceBed m_bed;
    ExceptionLog m_exceptions;
};

TEST_P(AdapterLoss, LostConnectionIsReportedOnceAndTheDeviceCanBeReached) {
    const Loss loss = std::get<1>(GetParam());
    const int login = m_bed.Login("dev");
    ASSERT_NE(login, 0);
    FrameCount frames;
    const int stream = OpenStream(login, &frames);
    ASSERT_NE(stream, 0);
    EXPECT_TRUE(m_exceptions.All().empty());

    switch (loss) {
    case Loss::Drop:
        ASSERT_TRUE(m_bed.Sim().dropAll("dev"));
        break;
    case Loss::Silent:
        ASSERT_TRUE(m_bed.Sim().goSilent("dev"));
        break;
    case Loss::SimulatorStop:
        m_bed.Sim().stop();
        break;
    }
    // A silent device is given the stand-ins' ten seconds of unanswered keepalives.
    ASSERT_TRUE(WaitUntil([&] { return !m_exceptions.All().empty(); }, 15000)) << "the loss was not reported";
    usleep(1500000); // a second report of the same loss would come within this
    EXPECT_EQ(m_exceptions.All(), std::vector<int>{login});

    // The host closes what it had open on the lost login; neither call waits for the dead device.
    Adapter().Korv_StopRealPlay(stream, login, 0);
    Adapter().Korv_Logout(login);
    if (loss == Loss::SimulatorStop)
        return;

    if (loss == Loss::Silent) {
        ASSERT_TRUE(m_bed.Sim().comeBack("dev"));
    }
    ASSERT_TRUE(WaitUntil([&] { return m_bed.Command("streams dev") == "OK"; }, 15000)) << m_bed.Command("streams dev");
    const int again = m_bed.Login("dev");
    ASSERT_NE(again, 0);
    FrameCount after;
    const int second = OpenStream(again, &after);
    EXPECT_NE(second, 0);
    EXPECT_EQ(m_exceptions.All(), std::vector<int>{login});
    if (second) {
        EXPECT_TRUE(Adapter().Korv_StopRealPlay(second, again, 0));
    }
    Adapter().Korv_Logout(again);
}

// A device that falls silent for a little less than the stand-ins' loss limit and then streams
// again is not reported lost after its stream came back (the stand-in counts the stream's data as
// hearing from the device, and asks it more often near the limit).
TEST_P(AdapterLoss, SilenceThatEndedIsNoLossAfterwards) {
    const MakerRow& row = std::get<0>(GetParam());
    const bool keptAlive = !strcmp(row.maker, "hikvision") || !strcmp(row.maker, "gtnet") || !strcmp(row.maker, "dahua");
    if (!keptAlive || std::get<1>(GetParam()) != Loss::Silent)
        GTEST_SKIP() << "once per maker whose login is kept alive by the stand-in";
    const int login = m_bed.Login("dev");
    ASSERT_NE(login, 0);
    FrameCount frames;
    const int stream = OpenStream(login, &frames);
    ASSERT_NE(stream, 0);

    ASSERT_TRUE(m_bed.Sim().goSilent("dev"));
    const int64_t silentFrom = NowMs();
    usleep(7000000); // the length of the device's silence (a second under the limit), not a wait for a state
    frames.since = NowMs();
    ASSERT_TRUE(m_bed.Sim().comeBack("dev"));
    // The stream comes back, unless the loss was told during the silence.
    ASSERT_TRUE(WaitUntil([&] { return frames.firstSince != 0 || !m_exceptions.All().empty(); }, 15000))
        << "the stream did not come back";
    const int64_t resumed = frames.firstSince != 0 ? frames.firstSince.load() : INT64_MAX;
    // A loss of that silence would be told within the limit (8 s) and a second of checks after it.
    usleep(static_cast<useconds_t>(std::max<int64_t>(0, silentFrom + 10500 - NowMs()) * 1000));
    for (int64_t at : m_exceptions.Times())
        EXPECT_LT(at, resumed) << "the loss was told " << at - resumed << " ms after the stream came back";
    Adapter().Korv_StopRealPlay(stream, login, 0);
    Adapter().Korv_Logout(login);
}

// The last stop of a live stream ends it at the device.
TEST_P(AdapterLoss, StoppedStreamIsClosedAtTheDevice) {
    const MakerRow& row = std::get<0>(GetParam());
    if (!row.stopClosesStream || std::get<1>(GetParam()) != Loss::Drop)
        GTEST_SKIP() << "once per maker with its own stream stop";
    const int login = m_bed.Login("dev");
    ASSERT_NE(login, 0);
    FrameCount frames;
    const int stream = OpenStream(login, &frames);
    ASSERT_NE(stream, 0);
    EXPECT_NE(m_bed.Command("streams dev"), "OK");
    EXPECT_TRUE(Adapter().Korv_StopRealPlay(stream, login, 0));
    EXPECT_TRUE(WaitUntil([&] { return m_bed.Command("streams dev") == "OK"; }, 15000)) << m_bed.Command("streams dev");
    Adapter().Korv_Logout(login);
    EXPECT_TRUE(m_exceptions.All().empty()); // a logout is no loss
}

INSTANTIATE_TEST_SUITE_P(Makers, AdapterLoss,
                         ::testing::Combine(::testing::ValuesIn(Makers()),
                                            ::testing::Values(Loss::Drop, Loss::Silent, Loss::SimulatorStop)),
                         [](const ::testing::TestParamInfo<std::tuple<MakerRow, Loss>>& info) {
                             return std::string(std::get<0>(info.param).maker) + "_" +
                                    LossName(std::get<1>(info.param));
                         });

} // namespace
