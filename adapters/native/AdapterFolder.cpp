/*
 * Locates the library's folder by passing the address of a function linked into it.
 */
#include "AdapterFolder.h"

#include "DynamicLibrary.h"

std::string AdapterFolder() {
    return platform::LibraryFolder(reinterpret_cast<const void*>(&AdapterFolder));
}
