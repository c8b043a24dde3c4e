/*
 * Holds one dlopen handle: when opening fails it stays null, and then lookups give null and
 * closing gives 0.
 */
#include "TunlioLibrary.h"

#include <dlfcn.h>

namespace consumer {

TunlioLibrary::TunlioLibrary(const std::string& path, bool keepMapped) {
    mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (keepMapped ? RTLD_NODELETE : 0));
    if (mHandle == nullptr)
        mError = dlerror();
}

TunlioLibrary::~TunlioLibrary() {
    close();
}

void* TunlioLibrary::find(const std::string& name) {
    if (mHandle == nullptr)
        return nullptr;
    // Clears older failure text: dlsym may rightly return null, so only what dlerror says after it
    // tells a failed lookup.
    dlerror();
    void* symbol = dlsym(mHandle, name.c_str());
    if (const char* failure = dlerror())
        mError = failure;
    return symbol;
}

int TunlioLibrary::close() {
    if (mHandle == nullptr)
        return 0;
    const int result = dlclose(mHandle);
    if (result != 0)
        mError = dlerror();
    mHandle = nullptr;
    return result;
}

} // namespace consumer
