/*
 * Wraps dlopen, dlsym and dladdr: a module from LoadLibraryFile goes to FindExport, while
 * LibraryFolder needs only an address.
 */
#include "DynamicLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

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

std::string LibraryFolder(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return ".";
    char resolved[PATH_MAX];
    // The loader may report a relative or linked name, so it is resolved first; if that fails, the
    // name is used as reported.
    std::string path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // A file directly in the root has its slash at 0, where substr would give an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace platform
