#pragma once

#include <cstdint>

// The product version of a program or library file. The build stamps it into every deliverable as
// an ELF note (owner "Velmo", type 1, four little-endian 16-bit numbers a.b.c.d); it is read from
// the file itself, without running or loading it.
namespace VersionNote {

constexpr uint32_t kType = 1;
constexpr char kOwner[] = "Velmo";

// False when the file is missing, is no little-endian ELF file, or carries no well-formed note;
// version is then untouched. Every offset and size from the file is checked against the file.
bool Read(const char* path, uint16_t version[4]);

} // namespace VersionNote
