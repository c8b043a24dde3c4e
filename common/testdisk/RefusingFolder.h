#pragma once

// A folder that refuses writes the way a disk does, for tests of write paths: read-only, full, a
// file-size limit of the process, or a small disk that fills during a larger write. The files the
// folder held stay readable (a read-only folder is a read-only bind mount of itself; a full one is
// a tmpfs holding copies of them). Mounts need root: where the test does not run as root, Make says
// why it cannot and the test skips the case. Whatever was mounted, limited or changed is undone by
// Undo and by the destructor.
//
// The file-size limit is the process's soft RLIMIT_FSIZE with SIGXFSZ ignored, so a write past it
// fails with EFBIG: it holds for every file the process writes until the folder goes.

#include "FileSizeLimit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class RefusingFolder {
public:
    // SmallDisk: an empty disk of kSmallDiskKiB, which fills during a larger write.
    enum Kind { ReadOnly, Full, SizeLimit, SmallDisk };
    static constexpr rlim_t kSizeLimit = 64 * 1024;
    static constexpr int kSmallDiskKiB = 256;

    static const char* Name(Kind kind) {
        static const char* const names[] = {"read-only folder", "full disk", "file-size limit", "small disk"};
        return names[kind];
    }

    RefusingFolder() = default;
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;
    ~RefusingFolder() { Undo(); }

    // Makes dir (an existing folder) refuse writes in the way of kind; false, with *why, when this
    // machine cannot.
    bool Make(Kind kind, const std::string& dir, std::string* why) {
        Undo();
        errno = 0;
        switch (kind) {
        case ReadOnly:
            // As root, permission bits stop nothing: a read-only mount does.
            if (::geteuid() != 0)
                return MakeUnwritable(dir, why);
            return Mount(dir.c_str(), dir, nullptr, MS_BIND, nullptr, why) &&
                   (::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0 ||
                    Fail(why, "read-only remount of " + dir));
        case Full:
            return MakeFull(dir, why);
        case SizeLimit:
            m_limit = std::make_unique<FileSizeLimit>(kSizeLimit);
            return m_limit->IsActive() || Fail(why, "setrlimit");
        case SmallDisk:
            return MakeDisk(dir, kSmallDiskKiB * 1024ul, why);
        }
        return false;
    }

    // Mounts an empty disk of the given size (at least a page) over dir.
    bool MakeDisk(const std::string& dir, unsigned long bytes, std::string* why) {
        Undo();
        return MountTmpfs(dir, bytes, why);
    }

    // Writes one hidden file into dir until its disk takes no more, so that the next write fails
    // with ENOSPC.
    static bool Fill(const std::string& dir, std::string* why = nullptr) {
        const std::string path = dir + "/.filler";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return Fail(why, "open " + path);
        const std::vector<char> block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const int error = errno;
        ::close(fd);
        errno = error;
        return error == ENOSPC || Fail(why, "filling " + dir);
    }

    // Where the limit, the mount or the mode is undone; safe to call twice.
    void Undo() {
        if (!m_mounted.empty()) {
            ::umount2(m_mounted.c_str(), MNT_DETACH);
            m_mounted.clear();
        }
        m_limit.reset();
        if (!m_chmodded.empty()) {
            ::chmod(m_chmodded.c_str(), m_oldMode);
            m_chmodded.clear();
        }
    }

private:
    static bool Fail(std::string* why, const std::string& text) {
        if (why)
            *why = text + (errno ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    bool Mount(const char* source, const std::string& dir, const char* type, unsigned long flags, const char* options,
               std::string* why) {
        errno = 0;
        if (::mount(source, dir.c_str(), type, flags, options) != 0)
            return Fail(why, std::string("mount ") + (type ? type : "bind") + " on " + dir);
        m_mounted = dir;
        return true;
    }
    // A tmpfs of the given size with the folder's mode.
    bool MountTmpfs(const std::string& dir, unsigned long bytes, std::string* why) {
        errno = 0;
        if (::geteuid() != 0)
            return Fail(why, "a tmpfs mount needs root");
        struct stat info {};
        if (::stat(dir.c_str(), &info) != 0)
            return Fail(why, "stat " + dir);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%o", unsigned(info.st_mode & 07777));
        const std::string options = "size=" + std::to_string(bytes) + ",mode=" + mode;
        return Mount("tmpfs", dir, "tmpfs", 0, options.c_str(), why);
    }
    // Permission bits stop a process that is not root.
    bool MakeUnwritable(const std::string& dir, std::string* why) {
        struct stat info {};
        if (::stat(dir.c_str(), &info) != 0 || ::chmod(dir.c_str(), 0555) != 0)
            return Fail(why, "chmod " + dir);
        m_chmodded = dir;
        m_oldMode = info.st_mode & 07777;
        return true;
    }
    // A disk holding copies of the folder's files, then a filler that takes every block left.
    bool MakeFull(const std::string& dir, std::string* why) {
        std::vector<std::pair<std::string, std::string>> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files.emplace_back(entry.path().filename().string(),
                               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        if (error) {
            errno = error.value();
            return Fail(why, "listing " + dir);
        }
        if (!MountTmpfs(dir, 2ul << 20, why))
            return false;
        for (const auto& file : files) {
            std::ofstream out(dir + "/" + file.first, std::ios::binary);
            if (!out.write(file.second.data(), std::streamsize(file.second.size())) || !out.flush())
                return Fail(why, "copying " + file.first + " into the full disk");
        }
        return Fill(dir, why);
    }

    std::string m_mounted;
    std::unique_ptr<FileSizeLimit> m_limit;
    std::string m_chmodded;
    mode_t m_oldMode = 0;
};
