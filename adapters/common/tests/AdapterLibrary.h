#pragma once

// An adapter library loaded the way the client loads one: dlopen of the file and every export of
// the adapter contract looked up by name.

#include "DeviceAdapterExports.h"

#include <dlfcn.h>

struct AdapterLibrary {
#define KORV_MEMBER(name, result, args) name##Func name = nullptr;
    KORV_EXPORT_LIST(KORV_MEMBER)
#undef KORV_MEMBER

    void* handle = nullptr;

    // True when the library loaded and has every export.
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

    ~AdapterLibrary() {
        if (handle)
            dlclose(handle);
    }
};
