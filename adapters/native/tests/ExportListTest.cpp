// Loads libLumeSDK.so the way the client does and looks up every export of the adapter contract.
#include "DeviceAdapterExports.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace {
// Written out here on purpose: a misspelt name in the shared header must not hide itself.
const char* const kContractNames[] = {
    "Korv_InitSDK",
    "Korv_UnInitSDK",
    "Korv_LoginDevice",
    "Korv_Logout",
    "Korv_StartRealPlay",
    "Korv_StopRealPlay",
    "Korv_StartTalk",
    "Korv_StopTalk",
    "Korv_SendTalkData",
    "Korv_GetDevConfig",
    "Korv_SetDevConfig",
    "Korv_MakeKeyFrame",
    "Korv_SendPtzCtrl",
    "Korv_QueryRecrodFile",
    "Korv_PlaybackByRecordFile",
    "Korv_DownLoadByRecordFile",
    "Korv_PlaybackByTime",
    "Korv_PlaybackControl",
    "Korv_PausePlayback",
    "Korv_StopPlayback",
    "Korv_StopDownLoad",
    "Korv_SeekPlayBack",
    "Korv_SearchDevice",
    "Korv_SetMessageCallback",
    "Korv_SynDeviceTime",
    "Korv_IoControl",
    "KORV_InitP2PServerAddress",
    "KORV_SetConfigOverNet",
    "KORV_AudioEnableSend",
    "KORV_DownLoadByTime",
};
} // namespace

// RTLD_NOW resolves the library's undefined functions at load time, so a missing dependency fails
// the dlopen here and not at some later call. Each name is then looked up through this handle, and
// one missing export does not hide the next.
TEST(LumeSdkExports, EveryContractExportResolvesByName) {
    void* library = dlopen(LUMESDK_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : kContractNames)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

TEST(LumeSdkExports, SharedHeaderListsTheContract) {
    // Must stop the test on a mismatch: the loop runs to kKorvExportCount and would index past the
    // end of kContractNames if the header listed more names.
    ASSERT_EQ(kKorvExportCount, static_cast<int>(sizeof kContractNames / sizeof kContractNames[0]));
    // Wrapped in std::string so that the text is compared and not the pointers; the order of the
    // two lists has to match as well.
    for (int i = 0; i < kKorvExportCount; ++i)
        EXPECT_EQ(std::string(kKorvExportNames[i]), kContractNames[i]);
}

TEST(LumeSdkExports, InternalSymbolsStayHidden) {
    void* library = dlopen(LUMESDK_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // These are the mangled names of NativeAdapter::GetInstance() and LocalToUtf8(const char*,
    // char*, unsigned long). Keep them in step with the code: after a rename or a changed
    // parameter the old name is not found either, and the check would pass without testing
    // anything.
    EXPECT_EQ(dlsym(library, "_ZN13NativeAdapter11GetInstanceEv"), nullptr);
    EXPECT_EQ(dlsym(library, "_Z11LocalToUtf8PKcPcm"), nullptr);
    dlclose(library);
}
