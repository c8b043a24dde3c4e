// Loads libhikvision_adapter.so the way the client does and looks up the whole export list.
#include "AdapterLibrary.h"
#include "ExportListCheck.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(HikvisionExports, EveryNameOfTheExportListResolves) {
    EXPECT_EQ(ExportListFaults(HIKVISION_ADAPTER_PATH, {"CreateVendorAdapter", "_Z10GetAdapterv"}),
              std::vector<std::string>{});
}

// The exports the adapter does not serve answer the interface's failure values.
TEST(HikvisionExports, UnservedExportsAnswerFailure) {
    AdapterLibrary adapter;
    ASSERT_TRUE(adapter.Load(HIKVISION_ADAPTER_PATH)) << dlerror();
    ASSERT_TRUE(adapter.Korv_InitSDK(4));
    uint8_t block[4096] = {};
    EXPECT_FALSE(adapter.KORV_InitP2PServerAddress("127.0.0.1", 1, "a", "b", 0));
    EXPECT_EQ(adapter.KORV_SetConfigOverNet(1, -1, block, 144, 1000), -1);
    EXPECT_FALSE(adapter.KORV_AudioEnableSend(1000, true));
    EXPECT_EQ(adapter.KORV_DownLoadByTime(1000, 0, 0, 60, 0, "/tmp/x", 0, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(adapter.Korv_GetDevConfig(1000, 1, -1, nullptr, block, -1, 0, false));
    EXPECT_FALSE(adapter.Korv_SetDevConfig(1000, 1, -1, block, 0, false));
    AlarmOutControl output{0, 1};
    EXPECT_FALSE(adapter.Korv_IoControl(1000, IoControlAlarmOutput, &output, sizeof output));
    adapter.Korv_UnInitSDK();
}
