// A minimal device adapter for the catalogue tests: a few of the adapter exports, not all of them,
// and two of its own that tell what the client did while loading it.
#include "DeviceAdapterExports.h"

#include <climits>
#include <cstring>
#include <unistd.h>

namespace {
int g_initFac = -1;
char g_loadDir[PATH_MAX];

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

KORV_EXPORT int Korv_LoginDevice(const char*, int port, const char*, const char*, LoginDeviceInfo*, int) {
    return port + 1000;
}

extern "C" __attribute__((visibility("default"))) int TestAdapter_InitFac() {
    return g_initFac;
}

extern "C" __attribute__((visibility("default"))) const char* TestAdapter_LoadDir() {
    return g_loadDir;
}
