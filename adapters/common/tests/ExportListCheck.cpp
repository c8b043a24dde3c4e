/*
 * Looks up both name lists through one dlopen handle and gathers the faults in order; only a
 * failed load returns early.
 */
#include "ExportListCheck.h"

#include "DeviceAdapterExports.h"

#include <dlfcn.h>

std::vector<std::string> ExportListFaults(const char* path, const std::vector<std::string>& hidden) {
    // RTLD_NOW makes an unresolved function fail the load here, not at its first call.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return {std::string("cannot load: ") + (why ? why : path)};
    }
    std::vector<std::string> faults;
    for (const char* name : kKorvExportNames)
        if (!dlsym(library, name))
            faults.push_back(std::string("missing: ") + name);
    // dlsym searches the library's dependencies too, so a name exported there also counts as
    // visible.
    for (const std::string& name : hidden)
        if (dlsym(library, name.c_str()))
            faults.push_back("visible: " + name);
    dlclose(library);
    return faults;
}
