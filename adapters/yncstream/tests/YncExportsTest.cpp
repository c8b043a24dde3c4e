// Loads libyncstream_adapter.so the way the client does and looks up the whole export list.
#include "AdapterLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(YncExports, EveryNameOfTheExportListResolves) {
    // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here
    // with a message instead of at its first call. RTLD_LOCAL keeps its names out of the global
    // scope.
    void* library = dlopen(YNCSTREAM_ADAPTER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : kKorvExportNames)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "CreateVendorAdapter"), nullptr); // the rest stays hidden
    dlclose(library);
}

// Exports this adapter does not serve must still be callable and answer with their own failure
// value: -1 for the file query, 0 for a playback handle, false for the others.
TEST(YncExports, UnservedExportsAnswerFailure) {
    AdapterLibrary adapter;
    ASSERT_TRUE(adapter.Load(YNCSTREAM_ADAPTER_PATH)) << dlerror();
    ASSERT_TRUE(adapter.Korv_InitSDK(8));
    uint8_t block[4096] = {};
    RecordQueryInfo query{};
    EXPECT_EQ(adapter.Korv_QueryRecrodFile(&query, nullptr, nullptr), -1);
    EXPECT_FALSE(adapter.Korv_IoControl(1000, 0, block, 4));
    EXPECT_FALSE(adapter.Korv_GetDevConfig(1000, 41, -1, nullptr, block, -1, 0, false));
    EXPECT_FALSE(adapter.Korv_SetDevConfig(1000, 41, -1, block, 0, false));
    EXPECT_EQ(adapter.Korv_PlaybackByTime(1000, 0, 0, 60, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(adapter.KORV_InitP2PServerAddress("127.0.0.1", 1, "a", "b", 0));
    EXPECT_FALSE(adapter.Korv_StopRealPlay(0, 0, 0));
    EXPECT_FALSE(adapter.Korv_StopRealPlay(4242, 0, 0));
    adapter.Korv_UnInitSDK();
}
