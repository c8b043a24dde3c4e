#pragma once

// A file system of its own for one test, mounted on a fresh folder under the temporary folder and
// unmounted (and the folder removed) when the object goes: a tmpfs of a given size (a small or full
// disk), or an empty read-only tmpfs (a folder nothing can be written to, also for root, whom the
// permission bits do not stop). Mounting needs root; Valid() is false elsewhere and Why() says why,
// for the test's skip message.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

class ScratchMount {
public:
    enum Kind { Sized, ReadOnly };

    // bytes: the size of a Sized mount (at least one page).
    explicit ScratchMount(Kind kind, unsigned long bytes = 1 << 20) {
        if (geteuid() != 0) {
            m_why = "mounting a scratch file system needs root";
            return;
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmo-mount-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            m_why = std::string("no folder to mount on: ") + std::strerror(errno);
            return;
        }
        m_path = pattern;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        const unsigned long flags = kind == ReadOnly ? MS_RDONLY : 0;
        if (mount("tmpfs", m_path.c_str(), "tmpfs", flags, options.c_str()) != 0) {
            m_why = std::string("tmpfs cannot be mounted here: ") + std::strerror(errno);
            rmdir(m_path.c_str());
            m_path.clear();
            return;
        }
        m_mounted = true;
    }
    ~ScratchMount() {
        if (m_mounted && umount2(m_path.c_str(), MNT_DETACH) != 0)
            std::fprintf(stderr, "ScratchMount: %s stays mounted: %s\n", m_path.c_str(), std::strerror(errno));
        if (!m_path.empty())
            rmdir(m_path.c_str());
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Valid() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    const std::string& Path() const { return m_path; }

    // Fills the file system to the last byte with one file (named "filler"), so that the next write
    // fails with ENOSPC; false when the file cannot be made.
    bool Fill() const {
        const std::string filler = m_path + "/filler";
        FILE* file = std::fopen(filler.c_str(), "wb");
        if (!file)
            return false;
        static const char block[4096] = {};
        while (std::fwrite(block, 1, sizeof block, file) == sizeof block) {
        }
        std::fclose(file);
        return true;
    }

private:
    std::string m_path;
    std::string m_why;
    bool m_mounted = false;
};
