#pragma once

#include <string>

// Late-bound libraries: load a shared library by path and look its exports up by name.
namespace platform {

// Loads the library with every symbol bound now and kept local to it. Null on failure, with the
// loader's reason in error when given.
void* LoadLibraryFile(const std::string& path, std::string* error = nullptr);
// The address of an export, or null when the module is null or has no such export.
void* FindExport(void* module, const char* name);
// The absolute folder of the loaded file (program or library) that holds the given code address,
// without a trailing separator; "." when it cannot be told. A library finds its own folder this
// way, wherever it was loaded from and whatever the current directory is.
std::string LibraryFolder(const void* address);

} // namespace platform
