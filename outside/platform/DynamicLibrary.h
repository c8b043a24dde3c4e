#pragma once

#include <string>

// Late-bound libraries: load a shared library by path and look its exports up by name.
namespace platform {

// Loads the library with every symbol bound now and kept local to it. Null on failure, with the
// loader's reason in error when given.
void* LoadLibraryFile(const std::string& path, std::string* error = nullptr);
// The address of an export, or null when the module is null or has no such export.
void* FindExport(void* module, const char* name);

} // namespace platform
