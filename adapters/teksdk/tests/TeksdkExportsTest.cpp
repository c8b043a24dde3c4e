// Loads libteksdk_adapter.so the way the client does: the whole export list, the fixed answers of
// what the adapter does not serve, and the configuration block it answers itself.
#include "AdapterLibrary.h"
#include "ExportListCheck.h"
#include "HostCallbackLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace {

TEST(TeksdkExports, EveryNameOfTheExportListResolves) {
    EXPECT_EQ(ExportListFaults(TEKSDK_ADAPTER_PATH), std::vector<std::string>{}); // the rest stays hidden
}

class TeksdkFixed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(adapter.Load(TEKSDK_ADAPTER_PATH)) << dlerror();
        ASSERT_TRUE(adapter.Korv_InitSDK(6));
    }
    void TearDown() override { adapter.Korv_UnInitSDK(); }
    AdapterLibrary adapter;
};

// What is not served answers failure, the optional exports included: a download by time that
// answered 1 would have the host wait for progress that never comes, and a configuration write
// answering 0 would count as done.
TEST_F(TeksdkFixed, UnservedExportsAnswerFailure) {
    uint8_t block[4096] = {};
    RecordFileEntry file{};
    RecordQueryInfo query{};
    TalkAudioFormat format{};
    ProgressLog progress;
    AlarmOutControl output{0, 1};
    struct Case {
        const char* name;
        long long answer, expected;
    } cases[] = {
        {"StartTalk", adapter.Korv_StartTalk(2000, &format, nullptr, nullptr), 0},
        {"StopTalk", adapter.Korv_StopTalk(1, 0), 0},
        {"SendTalkData", adapter.Korv_SendTalkData(1, "ab", 2), 0},
        {"QueryRecrodFile", adapter.Korv_QueryRecrodFile(&query, nullptr, nullptr), -1},
        {"PlaybackByRecordFile", adapter.Korv_PlaybackByRecordFile(2000, 0, &file, nullptr, nullptr, nullptr), 0},
        {"DownLoadByRecordFile", adapter.Korv_DownLoadByRecordFile(2000, 0, &file, "/tmp/x", nullptr, nullptr), 0},
        {"PlaybackByTime", adapter.Korv_PlaybackByTime(2000, 0, 0, 60, nullptr, nullptr, nullptr, 7), 0},
        {"PlaybackControl", adapter.Korv_PlaybackControl(2000, 1, 1), 0},
        {"PausePlayback", adapter.Korv_PausePlayback(2000, 0, 0, true), 0},
        {"StopPlayback", adapter.Korv_StopPlayback(2000, 0, 0), 0},
        {"StopDownLoad", adapter.Korv_StopDownLoad(2000, 0, 0), 0},
        {"SeekPlayBack", adapter.Korv_SeekPlayBack(2000, 10, 10, 0, 0), 0},
        {"SetDevConfig", adapter.Korv_SetDevConfig(2000, 42, 0, block, 0, false), 0},
        {"GetDevConfig 1", adapter.Korv_GetDevConfig(2000, 1, -1, nullptr, block, -1, 0, false), 0},
        {"GetDevConfig 2", adapter.Korv_GetDevConfig(2000, 2, -1, nullptr, block, 1000, 0, false), 0},
        {"GetDevConfig 41", adapter.Korv_GetDevConfig(2000, 41, 0, nullptr, block, 1000, 0, false), 0},
        {"SynDeviceTime", adapter.Korv_SynDeviceTime(2000), 0},
        {"IoControl", adapter.Korv_IoControl(2000, IoControlAlarmOutput, &output, sizeof output), 0},
        {"InitP2PServerAddress", adapter.KORV_InitP2PServerAddress("127.0.0.1", 1, "a", "b", 0), 0},
        {"SetConfigOverNet", adapter.KORV_SetConfigOverNet(1, -1, block, 144, 1000), -1},
        {"AudioEnableSend", adapter.KORV_AudioEnableSend(2000, true), 0},
        {"DownLoadByTime",
         adapter.KORV_DownLoadByTime(2000, 0, 0, 60, 0, "/tmp/x", 0, &ProgressLog::Callback, &progress, 0), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, c.expected) << c.name;
    EXPECT_TRUE(progress.Done(2000).empty());
    EXPECT_EQ(progress.OtherTotals(), 0);
}

// Command 42 is answered without the SDK (no login needed) for channels 0 to 3: the entry count,
// the channel and that channel's entry, zeros but its number; other entries are left alone.
TEST_F(TeksdkFixed, ChannelBlockOfCommand42ForChannelsZeroToThree) {
    constexpr size_t kHead = 8, kEntry = 168, kEntries = 32;
    for (int channel : {-1, 0, 2, 3, 4, 31}) {
        SCOPED_TRACE(channel);
        std::vector<uint8_t> block(kHead + kEntries * kEntry, 0xAB);
        const bool answered = adapter.Korv_GetDevConfig(0, 42, channel, nullptr, block.data(), 1000, 0, false);
        const bool served = channel >= 0 && channel <= 3;
        EXPECT_EQ(answered, served);
        int32_t head[2];
        std::memcpy(head, block.data(), sizeof head);
        for (size_t e = 0; e < kEntries; ++e) {
            const uint8_t* entry = block.data() + kHead + e * kEntry;
            if (served && e == static_cast<size_t>(channel)) {
                int32_t number;
                std::memcpy(&number, entry, 4);
                EXPECT_EQ(number, channel);
                EXPECT_EQ(std::vector<uint8_t>(entry + 4, entry + kEntry), std::vector<uint8_t>(kEntry - 4, 0));
            } else {
                EXPECT_EQ(std::vector<uint8_t>(entry, entry + kEntry), std::vector<uint8_t>(kEntry, 0xAB)) << e;
            }
        }
        if (served) {
            EXPECT_EQ(head[0], 32);
            EXPECT_EQ(head[1], channel);
        } else {
            EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + kHead), std::vector<uint8_t>(kHead, 0xAB));
        }
    }
    EXPECT_FALSE(adapter.Korv_GetDevConfig(0, 42, 2, nullptr, nullptr, 1000, 0, false));
}

} // namespace
