// Every export is found by name in the built library, as the client looks them up.
#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(PlayApiExportsTest, AllExportsResolveByName) {
    // RTLD_NOW resolves the library's undefined functions at load, so a missing dependency fails
    // here and not at a later call. RTLD_LOCAL keeps its symbols out of the global scope; lookups
    // through the handle still find them.
    void* library = dlopen(VELMO_PLAY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // Must stop the test on failure: with glibc a null handle means RTLD_DEFAULT, and dlsym would
    // search the whole process instead of this library.
    ASSERT_NE(library, nullptr) << dlerror();
    const char* names[] = {
        "PlayApi_OpenStream",
        "PlayApi_OpenStreamEx",
        "PlayApi_CloseStream",
        "PlayApi_OpenFile",
        "PlayApi_OpenFileEx",
        "PlayApi_CloseFile",
        "PlayApi_SetStreamOpenMode",
        "PlayApi_SetDisplayBuf",
        "PlayApi_InitDDraw",
        "PlayApi_SetDisplayCallBack",
        "PlayApi_SetFileRefCallBack",
        "PlayApi_StartPlay",
        "PlayApi_StopPlay",
        "PlayApi_InputData",
        "PlayApi_PlaySound",
        "PlayApi_StopSoundShare",
        "PlayApi_StopSound",
        "PlayApi_CatchPic",
        "PlayApi_SetColor",
        "PlayApi_GetColor",
        "PlayApi_PlayFast",
        "PlayApi_PlaySlow",
        "PlayApi_PlayPause",
        "PlayApi_PlayOneByOneForhead",
        "PlayApi_PlayOneByOneBack",
        "PlayApi_RefreshPlay",
        "PlayApi_ResetSourceBuffer",
        "PlayApi_SetPlayPos",
        "PlayApi_GetPlayPos",
        "PlayApi_GetBufferValue",
        "PlayApi_GetSourceBufferRemain",
        "PlayApi_ResetBuffer",
        "PlayApi_QueryInfo",
        "PlayApi_StartDataRecord",
        "PlayApi_StopDataRecord",
        "PlayApi_SetVolume",
        "PlayApi_GetVolume",
        "PlayApi_SetParam",
        "PlayApi_SetFileEndCallBack",
        "PlayApi_SetNeedDecodePasswordCallbackFun",
        "PlayApi_OpenAudioRecord",
        "PlayApi_CloseAudioRecord",
    };
    // Guards the list itself: adding or dropping a name requires changing this count too.
    EXPECT_EQ(sizeof(names) / sizeof(names[0]), 42u);
    // The names are looked up unmangled, so an export that loses its C linkage fails here. EXPECT
    // keeps the loop going, and one run reports every missing name.
    for (const char* name : names)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // Nothing of the inside is visible.
    EXPECT_EQ(dlsym(library, "_ZN9velmoplay9PortTable8InstanceEv"), nullptr);
    // Left loaded, as the client leaves its libraries loaded.
}
