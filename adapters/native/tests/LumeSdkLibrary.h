#pragma once

// libLumeSDK.so loaded the way the client loads an adapter: dlopen from the SDK folder and every
// export looked up by name.

#include "DeviceAdapterExports.h"

#include <dlfcn.h>

struct LumeSdkLibrary {
#define KORV_MEMBER(name, result, args) name##Func name = nullptr;
    KORV_EXPORT_LIST(KORV_MEMBER)
#undef KORV_MEMBER

    void* handle = nullptr;

    bool Load(const char* path) {
        // Kept mapped after dlclose, as the client keeps its adapters for the process's lifetime: what
        // the library's statics still hold stays reachable for leak checks.
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle)
            return false;
        bool all = true;
#define KORV_RESOLVE(name, result, args)                                                                               \
    name = reinterpret_cast<name##Func>(dlsym(handle, #name));                                                         \
    all = all && name;
        KORV_EXPORT_LIST(KORV_RESOLVE)
#undef KORV_RESOLVE
        return all;
    }

    ~LumeSdkLibrary() {
        if (handle)
            dlclose(handle);
    }
};
