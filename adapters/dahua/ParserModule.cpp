/*
 * Binds the stream parser library's exports at run time and hands them out as a table of function
 * pointers. Load fills the table, and Bound returns a copy of it, so a caller needs a successful
 * Load before using the pointers. One mutex guards the folder, the loaded flag and the table.
 */
#include "ParserModule.h"

#include "DynamicLibrary.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_loadLock;
std::string g_sdkFolder; // under g_loadLock
bool g_loaded = false;   // under g_loadLock
ParserModule::Functions g_functions;

// Returns false on a missing export, so the chain of && in Load stops at the first one.
template <typename F> bool Bind(void* module, const char* name, F& out) {
    out = reinterpret_cast<F>(platform::FindExport(module, name));
    return out != nullptr;
}

std::string PathIn(const std::string& sdkFolder) {
    // The address of Load serves only to find the library that contains this code.
    const std::string folder =
        sdkFolder.empty() ? platform::LibraryFolder(reinterpret_cast<const void*>(&ParserModule::Load)) : sdkFolder;
    return folder + "/LumeSDK/libStreamReaderModule.so";
}

} // namespace

bool ParserModule::Load() {
    std::lock_guard<std::mutex> lock(g_loadLock);
    if (g_loaded)
        return true;
    const std::string path = PathIn(g_sdkFolder);
    std::string error = "the SDK folder is not known";
    // A relative SDK folder is refused here, and error keeps its first text.
    void* module = path[0] == '/' ? platform::LoadLibraryFile(path, &error) : nullptr;
    Functions f;
    // Binding goes into a local table, so a partly bound set never reaches g_functions.
    if (module && Bind(module, "STREAM_PARSER_Create", f.create) && Bind(module, "STREAM_PARSER_Destroy", f.destroy) &&
        Bind(module, "STREAM_PARSER_InputData", f.inputData) && Bind(module, "STREAM_PARSER_Reset", f.reset) &&
        Bind(module, "STREAM_PARSER_GetNextFrame", f.getNextFrame) &&
        Bind(module, "STREAM_PARSER_GetNextKeyFrame", f.getNextKeyFrame) &&
        Bind(module, "STREAM_PARSER_GetStreamType", f.getStreamType)) {
        g_functions = f;
        g_loaded = true;
        return true;
    }
    if (module)
        error = path + ": an export is missing";
    std::printf("StreamReaderModule load failed: %s\n", error.c_str());
    std::fflush(stdout);
    return false;
}

bool ParserModule::Loaded() {
    std::lock_guard<std::mutex> lock(g_loadLock);
    return g_loaded;
}

ParserModule::Functions ParserModule::Bound() {
    std::lock_guard<std::mutex> lock(g_loadLock);
    return g_functions;
}

std::string ParserModule::LibraryPath() {
    std::lock_guard<std::mutex> lock(g_loadLock);
    return PathIn(g_sdkFolder);
}

void ParserModule::SetSdkFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_loadLock);
    // After a successful load this changes what LibraryPath returns, but the bound functions stay
    // as they are.
    g_sdkFolder = folder;
}
