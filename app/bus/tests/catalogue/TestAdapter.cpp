// A minimal device adapter for the catalogue and login tests: a few of the adapter exports, not all
// of them, and some of its own that tell what the client did and raise device callbacks.
#include "DeviceAdapterExports.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
int g_initFac = -1;
std::atomic<int> g_logins{0};
DeviceMessageCallback g_messageCallback = nullptr;
void* g_messageUser = nullptr;
DeviceExceptionCallback g_exceptionCallback = nullptr;
void* g_exceptionUser = nullptr;
char g_loadDir[PATH_MAX];
void (*g_loginHook)(void*) = nullptr;
void* g_loginHookContext = nullptr;
std::atomic<int> g_lastLogout{0};

// Runs while the library loads: the folder that was current then.
struct RecordLoadDir {
    RecordLoadDir() {
        if (!getcwd(g_loadDir, sizeof g_loadDir))
            g_loadDir[0] = '\0';
    }
} g_recordLoadDir;
} // namespace

KORV_EXPORT bool Korv_InitSDK(int fac) {
    g_initFac = fac;
    return true;
}

// Refuses the password "bad"; otherwise runs the login hook (what happens while a device logs
// in), reports 4 channels and 2 alarm inputs and answers a handle of port + 1000.
KORV_EXPORT int Korv_LoginDevice(const char*, int port, const char*, const char* password, LoginDeviceInfo* info, int) {
    ++g_logins;
    if (std::strcmp(password, "bad") == 0)
        return 0;
    if (g_loginHook)
        g_loginHook(g_loginHookContext);
    info->totalChannels = 4;
    info->alarmInputs = 2;
    return port + 1000;
}

KORV_EXPORT bool Korv_Logout(int login) {
    g_lastLogout = login;
    return true;
}

// Channel names "Cam 1".."Cam 4" and one talk format (G.711 A-law, 8000 Hz), read after a login.
KORV_EXPORT bool Korv_GetDevConfig(int, int command, int, const void*, void* out, int, int, bool) {
    if (command == DevConfigChannelNames) {
        auto* names = static_cast<RQ_CHANNELNAME_CFG*>(out);
        std::memset(names, 0, sizeof *names);
        for (int i = 0; i < 4; ++i) {
            names->entries[i].channel = i;
            std::snprintf(names->entries[i].name, sizeof names->entries[i].name, "Cam %d", i + 1);
        }
        return true;
    }
    if (command == DevConfigTalkFormats) {
        auto* formats = static_cast<TalkAudioFormatList*>(out);
        std::memset(formats, 0, sizeof *formats);
        formats->count = 1;
        formats->formats[0].encoding = 1;
        formats->formats[0].bitsPerSample = 16;
        formats->formats[0].sampleRate = 8000;
        return true;
    }
    return false;
}

KORV_EXPORT void Korv_SetMessageCallback(int kind, void* callback, void* user) {
    if (kind == MessageCallbackDevice) {
        g_messageCallback = reinterpret_cast<DeviceMessageCallback>(callback);
        g_messageUser = user;
    } else if (kind == MessageCallbackException) {
        g_exceptionCallback = reinterpret_cast<DeviceExceptionCallback>(callback);
        g_exceptionUser = user;
    }
}

extern "C" __attribute__((visibility("default"))) int TestAdapter_LoginCount() {
    return g_logins;
}

extern "C" __attribute__((visibility("default"))) void TestAdapter_Message(int login, int kind, const uint8_t* data,
                                                                           int length) {
    if (g_messageCallback)
        g_messageCallback(login, kind, data, length, g_messageUser);
}

extern "C" __attribute__((visibility("default"))) void TestAdapter_Disconnect(int login) {
    if (g_exceptionCallback)
        g_exceptionCallback(login, 0, 0, g_exceptionUser);
}

extern "C" __attribute__((visibility("default"))) int TestAdapter_InitFac() {
    return g_initFac;
}

extern "C" __attribute__((visibility("default"))) const char* TestAdapter_LoadDir() {
    return g_loadDir;
}

extern "C" __attribute__((visibility("default"))) void TestAdapter_SetLoginHook(void (*hook)(void*), void* context) {
    g_loginHook = hook;
    g_loginHookContext = context;
}

// The handle of the last Korv_Logout call (0 when none came, or for a logout of handle 0).
extern "C" __attribute__((visibility("default"))) int TestAdapter_LastLogout() {
    return g_lastLogout;
}
