/*
 * Keeps a desktop entry that starts a program at sign-in, and reads the program path back from it.
 * The name is checked before it becomes part of a path, and the command is escaped in two layers
 * that reading undoes in reverse. Nothing is held in memory: each call works out the folder from
 * the environment again, and the file is the only record.
 */
#include "AutoStart.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Refusing '/' and a leading '.' keeps the entry a single visible file inside the folder: "../x"
// fails on its first character, "a/b" on the slash.
bool ValidName(const std::string& name) {
    if (name.empty() || name[0] == '.')
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::string EntryPath(const std::string& name) {
    const std::string folder = AutoStartFolder();
    // An unknown folder stays an empty path; joining it anyway would name a file in the root
    // directory.
    return folder.empty() ? std::string() : folder + "/" + name + ".desktop";
}

// Makes the folder and its missing parents.
bool MakeFolders(const std::string& folder) {
    std::string::size_type at = 1;
    while (at != std::string::npos) {
        // For "/home/u/.config" the parts are "/home", "/home/u" and then the whole text, because
        // the last find gives npos and substr then takes everything. The folder must be absolute.
        at = folder.find('/', at + 1);
        const std::string part = folder.substr(0, at);
        struct stat info;
        if (::stat(part.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return false;
            continue;
        }
        // EEXIST is accepted because another process may make the folder between the stat and this
        // call.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The program as one quoted argument of an Exec value: inside the quotes '"', '`', '$' and '\'
// take a backslash, '%' (a field code otherwise) is doubled; then the value as a desktop-file
// string, whose own escape doubles every backslash.
std::string ExecValue(const std::string& command) {
    std::string quoted = "\"";
    for (const char c : command) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    // Runs over the finished quoted text, so backslashes added above are doubled too: a$b becomes
    // a\$b and then a\\$b, while one backslash in the path ends up as four.
    for (const char c : quoted) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

// Reverses ExecValue for the first argument of the value; false when it is not in that form.
bool ProgramOfExec(const std::string& value, std::string* command) {
    std::string unescaped;
    for (std::string::size_type i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        } else {
            unescaped += value[i];
        }
    }
    std::string program;
    if (unescaped.empty())
        return false;
    // An unquoted value ends at its first space, so any arguments are dropped; without a space the
    // whole value is the program.
    if (unescaped[0] != '"') {
        program = unescaped.substr(0, unescaped.find(' '));
    } else {
        std::string::size_type i = 1;
        for (; i < unescaped.size() && unescaped[i] != '"'; ++i) {
            // The character after a backslash is taken as it is, so an escaped quote does not end
            // the argument.
            if (unescaped[i] == '\\' && i + 1 < unescaped.size())
                ++i;
            program += unescaped[i];
        }
        if (i >= unescaped.size())
            return false;
    }
    std::string decoded;
    // Turns "%%" back into "%"; a single '%' is kept.
    for (std::string::size_type i = 0; i < program.size(); ++i) {
        decoded += program[i];
        if (program[i] == '%' && i + 1 < program.size() && program[i + 1] == '%')
            ++i;
    }
    *command = decoded;
    return !decoded.empty();
}

} // namespace

std::string AutoStartFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/autostart";
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] == '/' ? home : "";
    if (base.empty()) {
        // Used when HOME is unset or relative. The record belongs to the C library and a later
        // call may overwrite it, so the path is copied into base at once.
        if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
            base = user->pw_dir;
    }
    return base.empty() ? std::string() : base + "/.config/autostart";
}

bool SetAutoStart(const std::string& name, const std::string& command) {
    if (!ValidName(name) || command.empty() || command[0] != '/')
        return false;
    for (const char c : command) {
        // A line break would end the Exec line and let the rest of the path be read as further
        // keys. The cast keeps UTF-8 bytes, negative where char is signed, from counting as
        // control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    }
    const std::string path = EntryPath(name);
    if (path.empty() || !MakeFolders(AutoStartFolder()))
        return false;
    // Written beside the entry and moved over it, so that a failed write leaves the old entry.
    const std::string part = path + ".part";
    {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file << "[Desktop Entry]\n"
             << "Type=Application\n"
             << "Name=" << name << "\n"
             << "Exec=" << ExecValue(command) << "\n"
             << "Terminal=false\n"
             << "X-GNOME-Autostart-enabled=true\n";
        file.flush();
        // Catches a failed open as well as a failed write; the flush before it brings out errors
        // still waiting in the buffer.
        if (!file) {
            file.close();
            std::remove(part.c_str());
            return false;
        }
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

bool RemoveAutoStart(const std::string& name) {
    if (!ValidName(name))
        return false;
    const std::string path = EntryPath(name);
    if (path.empty())
        return false;
    if (::unlink(path.c_str()) == 0)
        return true;
    // With ENOTDIR a parent of the path is not a folder, so the entry cannot exist either.
    return errno == ENOENT || errno == ENOTDIR;
}

bool ReadAutoStart(const std::string& name, std::string* command) {
    command->clear();
    if (!ValidName(name))
        return false;
    std::ifstream file(EntryPath(name), std::ios::binary);
    if (!file)
        return false;
    std::string line;
    bool inEntry = false;
    while (std::getline(file, line)) {
        // Other groups, such as desktop actions, can have their own Exec lines, so only those
        // under this header count. The first one found decides the result, even if it cannot be
        // decoded.
        if (!line.empty() && line[0] == '[')
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.compare(0, 5, "Exec=") == 0)
            return ProgramOfExec(line.substr(5), command);
    }
    return false;
}

} // namespace platform
