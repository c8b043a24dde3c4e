#pragma once

// The entry that starts a program when the desktop user signs in: a desktop file
// <name>.desktop in the autostart folder of the user's configuration ($XDG_CONFIG_HOME/autostart,
// or ~/.config/autostart when the variable is unset or not an absolute path). The entry belongs to
// the signed-in desktop user; a machine-wide one would need the administrator.

#include <string>

namespace platform {

// The autostart folder the entries go to; empty when no home folder is known.
std::string AutoStartFolder();
// Writes the entry name (letters, digits, '.', '-', '_') that starts the program at the absolute
// path command; false when the name or path is not acceptable or the file could not be written.
bool SetAutoStart(const std::string& name, const std::string& command);
// Removes the entry; true also when there was none, false when it stays.
bool RemoveAutoStart(const std::string& name);
// The program path of the entry; false, command empty, when there is no readable entry.
bool ReadAutoStart(const std::string& name, std::string* command);

} // namespace platform
