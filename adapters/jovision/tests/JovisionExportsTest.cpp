// Loads libjovision_adapter.so the way the client does and looks up the whole export list.
#include "AdapterLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(JovisionExports, EveryNameOfTheExportListResolves) {
    void* library = dlopen(JOVISION_ADAPTER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : kKorvExportNames)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "CreateVendorAdapter"), nullptr); // the rest stays hidden
    dlclose(library);
}

// The exports the adapter does not serve answer failure; a record query is refused, not left open.
TEST(JovisionExports, UnservedExportsAnswerFailure) {
    AdapterLibrary adapter;
    ASSERT_TRUE(adapter.Load(JOVISION_ADAPTER_PATH)) << dlerror();
    ASSERT_TRUE(adapter.Korv_InitSDK(12));
    uint8_t block[4096] = {};
    RecordQueryInfo query{};
    EXPECT_EQ(adapter.Korv_QueryRecrodFile(&query, nullptr, nullptr), -1);
    EXPECT_FALSE(adapter.Korv_SetDevConfig(1000, 41, -1, block, 0, false));
    EXPECT_FALSE(adapter.Korv_GetDevConfig(1000, 41, -1, nullptr, block, -1, 0, false));
    EXPECT_FALSE(adapter.Korv_SendPtzCtrl(1000, 0, 2, nullptr, nullptr, 0, 4));
    EXPECT_EQ(adapter.Korv_PlaybackByTime(1000, 0, 0, 60, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(adapter.Korv_IoControl(1000, 0, block, 4));
    EXPECT_FALSE(adapter.KORV_InitP2PServerAddress("127.0.0.1", 1, "a", "b", 0));
    EXPECT_FALSE(adapter.Korv_Logout(4242));
    EXPECT_EQ(adapter.Korv_StartRealPlay(4242, 0, 0, 0, nullptr, nullptr, nullptr), 0);
    adapter.Korv_UnInitSDK();
}
