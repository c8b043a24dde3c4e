#pragma once

// A file system of its own for one test, on a fresh folder under the temporary folder, undone (and
// the folder removed) when the object goes: an empty disk of a given size (a small or, once
// filled, a full disk), or a read-only folder (nothing can be written to it, also by root, whom
// the permission bits do not stop). Mounting needs root: Valid() is false elsewhere and Why() says
// why, for the test's skip message.

#include "RefusingFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

class ScratchMount {
public:
    enum Kind { Sized, ReadOnly };

    // bytes: the size of a Sized disk (at least one page).
    explicit ScratchMount(Kind kind, unsigned long bytes = 1 << 20) {
        if (::geteuid() != 0) {
            m_why = "mounting a scratch file system needs root";
            return;
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmo-mount-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            m_why = std::string("no folder to mount on: ") + std::strerror(errno);
            return;
        }
        m_path = pattern;
        m_valid = kind == ReadOnly ? m_folder.Make(RefusingFolder::ReadOnly, m_path, &m_why)
                                   : m_folder.MakeDisk(m_path, bytes, &m_why);
    }
    ~ScratchMount() {
        m_folder.Undo();
        if (!m_path.empty())
            ::rmdir(m_path.c_str());
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Valid() const { return m_valid; }
    const std::string& Why() const { return m_why; }
    const std::string& Path() const { return m_path; }

    // Fills the disk to the last byte, so that the next write fails with ENOSPC.
    bool Fill() const { return RefusingFolder::Fill(m_path); }

private:
    std::string m_path;
    std::string m_why;
    RefusingFolder m_folder;
    bool m_valid = false;
};
