// Every adapter, loaded from a scratch SDK folder with its stand-in, against a simulated device of its
// maker that lies about its counts: a login's answer holds every count within the bounds the client
// shows, and the device is named in the log once however often it logs in. A device whose record
// searches answer more than asked gives no more entries than the query's maximum.
#include "DeviceCountLimits.h"
#include "VendorDeviceBed.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct MakerRow {
    const char* maker;
    int fac;
    std::vector<std::string> libraries; // the adapter first, then its outside libraries
    std::vector<std::string> lumeLibraries;
    devsim::DevsimDeviceSpec device; // key "dev"
    const char* counts;              // what the device is made to report
    int32_t channels;                // the bounded channel count the login then answers
    bool searches;                   // the maker's SDK searches recordings
};

void PrintTo(const MakerRow& row, std::ostream* out) {
    *out << row.maker;
}

devsim::DevsimDeviceSpec Device(const char* maker, const char* kind, int channels, int ip,
                                std::vector<std::string> keys) {
    return devsim::DevsimFixture::makerDevice("dev", maker, kind, channels, ip, "02:e2:c0:00:00:01", std::move(keys));
}

// Counts an SDK passes in full 32 bits: any value a device may say.
constexpr const char* kHugeCounts = "analog=2147483647 ip=8 alarmin=-5 alarmout=100000 audio=2147483647";

std::vector<MakerRow> Makers() {
    using DeviceCountLimits::kMaxChannels;
    return {
        // analog plus IP channels, each added as the device says them
        {"native",
         1,
         {LUMESDK_PATH, CORVANE_PATH, TESSALY_PATH},
         {},
         Device("native", "DVR", 4, 0, {}),
         kHugeCounts,
         kMaxChannels,
         true},
        // the SDK's record holds each count in a byte: their sum passes the bound
        {"hikvision",
         4,
         {HIKVISION_ADAPTER_PATH, HCNETSDK_PATH, SADP_PATH},
         {},
         Device("hikvision", "NVR", 8, 8, {"TypeCode=27", "FirstIp=33"}),
         "analog=250 ip=250 alarmin=250 alarmout=250 audio=250",
         kMaxChannels,
         true},
        {"gtnet",
         9,
         {GTNET_ADAPTER_PATH, GTNETSDK_PATH},
         {},
         Device("gtnet", "IPC", 1, 0, {"Disks=1"}),
         kHugeCounts,
         kMaxChannels,
         true},
        // byte counts only: what the device says reaches the host as the SDK's byte holds it
        {"teksdk",
         6,
         {TEKSDK_ADAPTER_PATH, TEKSDK_PATH, DADS_PATH},
         {},
         Device("teksdk", "IPC", 1, 0, {}),
         "analog=254 alarmin=254 alarmout=254",
         254,
         false},
        {"dahua",
         3,
         {DAHUA_ADAPTER_PATH, DHNETSDK_PATH},
         {STREAM_READER_PATH},
         Device("dahua", "DVR", 4, 0, {"TypeCode=0"}),
         kHugeCounts,
         255,
         true},
        {"jovision",
         12,
         {JOVISION_ADAPTER_PATH, JCSDK_PATH},
         {},
         Device("jovision", "IPC", 1, 0, {"TypeCode=3"}),
         kHugeCounts,
         kMaxChannels,
         false},
        {"ync",
         8,
         {YNCSTREAM_ADAPTER_PATH, YNCSTREAM_SDK_PATH, AUTOSEARCH_PATH},
         {},
         Device("ync", "IPC", 1, 0, {}),
         kHugeCounts,
         kMaxChannels,
         false},
    };
}

// The warnings the adapters write, as the client's log would get them.
struct WarningLog {
    static inline std::mutex mutex;
    static inline std::vector<std::string> lines;
    static void Handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtWarningMsg)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(text.toStdString());
    }
    static int Count(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const std::string& line : lines)
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

class AdapterCounts : public ::testing::TestWithParam<MakerRow> {
protected:
    void SetUp() override {
        const MakerRow& row = GetParam();
        std::string error;
        VendorDeviceBed::Setup setup;
        setup.devices = {row.device};
        setup.libraries = row.libraries;
        setup.fac = row.fac;
        ASSERT_TRUE(m_bed.Start(setup, &error, row.lumeLibraries)) << error;
        m_oldHandler = qInstallMessageHandler(&WarningLog::Handler);
    }
    void TearDown() override { qInstallMessageHandler(m_oldHandler); }

    VendorDeviceBed m_bed;
    QtMessageHandler m_oldHandler = nullptr;
};

TEST_P(AdapterCounts, LoginAnswerHoldsEveryCountWithinItsBound) {
    using namespace DeviceCountLimits;
    const MakerRow& row = GetParam();
    ASSERT_EQ(m_bed.Command(std::string("counts dev ") + row.counts), "OK");
    const std::string named = "device 127.0.0.1:" + std::to_string(m_bed.Port("dev")) + " reported";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        LoginDeviceInfo info{};
        const int login = m_bed.Login("dev", &info);
        ASSERT_NE(login, 0);
        EXPECT_EQ(info.totalChannels, row.channels);
        for (const auto& [count, most] : {std::pair{info.totalChannels, kMaxChannels},
                                          {info.ipChannels, kMaxChannels},
                                          {info.alarmInputs, kMaxAlarmInputs},
                                          {info.alarmOutputs, kMaxAlarmOutputs},
                                          {info.audioChannels, kMaxAudioChannels}}) {
            EXPECT_GE(count, 0);
            EXPECT_LE(count, most);
        }
        EXPECT_TRUE(m_bed.Adapter().Korv_Logout(login));
    }
    // Named once, and only by an adapter that had to cut a count.
    EXPECT_EQ(WarningLog::Count(named), row.channels == kMaxChannels ? 1 : 0);
}

TEST_P(AdapterCounts, RecordSearchGivesNoMoreThanAsked) {
    if (!GetParam().searches)
        GTEST_SKIP() << "the maker's SDK searches no recordings";
    ASSERT_EQ(m_bed.Command("overlist dev 50"), "OK");
    const int login = m_bed.Login("dev");
    ASSERT_NE(login, 0);
    RecordQueryInfo query{};
    query.login = login;
    query.deviceId = 7;
    query.channel = 0;
    query.startTime = YesterdayStart();
    query.endTime = query.startTime + 86399;
    query.maxResults = 10;
    QueryAnswer answer;
    ASSERT_EQ(m_bed.Adapter().Korv_QueryRecrodFile(&query, &QueryAnswer::Callback, &answer), 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(answer.mutex);
            return answer.count != -99;
        },
        20000));
    std::lock_guard<std::mutex> lock(answer.mutex);
    // Refused as a broken answer by an SDK that checks it, or cut to the maximum.
    EXPECT_LE(answer.count, query.maxResults);
    EXPECT_LE(answer.entries.size(), size_t(query.maxResults));
    m_bed.Adapter().Korv_Logout(login);
}

INSTANTIATE_TEST_SUITE_P(Makers, AdapterCounts, ::testing::ValuesIn(Makers()),
                         [](const ::testing::TestParamInfo<MakerRow>& info) { return std::string(info.param.maker); });

} // namespace
