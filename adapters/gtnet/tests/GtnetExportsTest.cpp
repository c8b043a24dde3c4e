// Loads libgtnet_adapter.so the way the client does: the whole export list resolves, and the
// exports the adapter does not serve answer their fixed values.
#include "AdapterLibrary.h"
#include "ExportListCheck.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(GtnetExports, EveryNameOfTheExportListResolves) {
    EXPECT_EQ(ExportListFaults(GTNET_ADAPTER_PATH), std::vector<std::string>{}); // the rest stays hidden
}

TEST(GtnetExports, UnservedExportsAnswerTheirFixedValues) {
    AdapterLibrary adapter;
    ASSERT_TRUE(adapter.Load(GTNET_ADAPTER_PATH)) << dlerror();
    ASSERT_TRUE(adapter.Korv_InitSDK(9));
    uint8_t block[4096] = {};
    PtzControlParam ptz{0, 4, 0, 0, 0, 0, {}};
    EXPECT_FALSE(adapter.Korv_SendTalkData(1, "ab", 2));
    EXPECT_FALSE(adapter.Korv_SendPtzCtrl(3000, 0, PtzTiltUp, &ptz, nullptr, 0, 0));
    EXPECT_FALSE(adapter.Korv_MakeKeyFrame(3000, 0, 0));
    EXPECT_FALSE(adapter.Korv_GetDevConfig(3000, 1, -1, nullptr, block, -1, 0, false));
    EXPECT_FALSE(adapter.Korv_SetDevConfig(3000, 1, -1, block, 0, false));
    EXPECT_FALSE(adapter.Korv_SynDeviceTime(3000));
    AlarmOutControl output{0, 1};
    EXPECT_FALSE(adapter.Korv_IoControl(3000, IoControlAlarmOutput, &output, sizeof output));
    EXPECT_FALSE(adapter.KORV_InitP2PServerAddress("127.0.0.1", 1, "a", "b", 0));
    EXPECT_EQ(adapter.KORV_SetConfigOverNet(1, -1, block, 144, 1000), -1);
    EXPECT_FALSE(adapter.KORV_AudioEnableSend(3000, true));
    EXPECT_EQ(adapter.KORV_DownLoadByTime(3000, 0, 0, 60, 0, "/tmp/x", 0, nullptr, nullptr, 0), 0);
    // Handles it never gave out: nothing is called.
    int error = 0;
    EXPECT_EQ(adapter.Korv_StartRealPlay(3000, 0, 0, 0, nullptr, nullptr, &error), 0);
    EXPECT_FALSE(adapter.Korv_StopRealPlay(3001, 3000, 0));
    EXPECT_FALSE(adapter.Korv_Logout(3000));
    adapter.Korv_UnInitSDK();
}
