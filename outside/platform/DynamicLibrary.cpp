#include "DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

void* LoadLibraryFile(const std::string& path, std::string* error) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module && error) {
        const char* reason = dlerror();
        *error = reason ? reason : "unknown error";
    }
    return module;
}

void* FindExport(void* module, const char* name) {
    if (!module || !name)
        return nullptr;
    return dlsym(module, name);
}

} // namespace platform
