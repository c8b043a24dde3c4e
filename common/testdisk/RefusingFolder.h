#pragma once

// A folder that refuses writes the way a disk does, for tests of write paths: read-only, full, or
// a file-size limit of the process. Mounts need root: where the test does not run as root, Make
// says why it cannot and the test skips the case. Whatever was mounted or limited is undone by the
// destructor.
//
// The file-size limit is the process's soft RLIMIT_FSIZE with SIGXFSZ ignored, so a write past it
// fails with EFBIG: it holds for every file the process writes until the folder goes.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class RefusingFolder {
public:
    // SmallDisk: an empty disk of kSmallDisk bytes, which fills during a larger write.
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
                return ::chmod(dir.c_str(), 0555) == 0 || Fail(why, "chmod");
            return Mount(dir, MS_RDONLY, "size=1m", why);
        case Full:
            if (::geteuid() != 0)
                return Fail(why, "a full disk needs a tmpfs mount, which needs root");
            return Mount(dir, 0, "size=2m", why) && Fill(dir, why);
        case SizeLimit:
            return LimitFileSize(why);
        case SmallDisk:
            if (::geteuid() != 0)
                return Fail(why, "a small disk needs a tmpfs mount, which needs root");
            return Mount(dir, 0, ("size=" + std::to_string(kSmallDiskKiB) + "k").c_str(), why);
        }
        return false;
    }

    // Where the limit or the mount is undone; safe to call twice.
    void Undo() {
        if (!m_mounted.empty()) {
            ::umount2(m_mounted.c_str(), MNT_DETACH);
            m_mounted.clear();
        }
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
            std::signal(SIGXFSZ, m_oldHandler);
            m_limited = false;
        }
    }

private:
    static bool Fail(std::string* why, const std::string& text) {
        if (why)
            *why = text + (errno ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    bool Mount(const std::string& dir, unsigned long flags, const char* options, std::string* why) {
        errno = 0;
        if (::mount("tmpfs", dir.c_str(), "tmpfs", flags, options) != 0)
            return Fail(why, "mount tmpfs on " + dir);
        m_mounted = dir;
        return true;
    }
    // Writes one file until the disk takes no more.
    static bool Fill(const std::string& dir, std::string* why) {
        const std::string path = dir + "/filler";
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
    bool LimitFileSize(std::string* why) {
        errno = 0;
        if (::getrlimit(RLIMIT_FSIZE, &m_oldLimit) != 0)
            return Fail(why, "getrlimit");
        rlimit limit = m_oldLimit;
        limit.rlim_cur = kSizeLimit;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::signal(SIGXFSZ, m_oldHandler);
            return Fail(why, "setrlimit");
        }
        m_limited = true;
        return true;
    }

    std::string m_mounted;
    bool m_limited = false;
    rlimit m_oldLimit{};
    void (*m_oldHandler)(int) = SIG_DFL;
};
