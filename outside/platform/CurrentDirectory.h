#pragma once

#include <string>

// The process's current directory (shared by every thread) and the folder of the program file.
namespace platform {

std::string GetCurrentDir();
// False when the folder cannot be entered; the current directory is then unchanged.
bool SetCurrentDir(const std::string& folder);
// The absolute folder of the running program file, without a trailing separator; usable before
// main runs. Empty when it cannot be read.
std::string ExecutableFolder();

} // namespace platform
