/*
 * Makes a uniquely named folder under /tmp with bin/SDK inside; the root's path is kept only once
 * both exist, and every later result depends on it.
 */
#include "ScratchSdkFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

ScratchSdkFolder::ScratchSdkFolder() {
    char tmpl[] = "/tmp/velmo-sdk-XXXXXX";
    if (!mkdtemp(tmpl))
        return;
    std::error_code error;
    fs::create_directories(fs::path(tmpl) / "bin" / "SDK", error);
    // An empty root is what Ready() reports as failure, and it keeps the destructor from removing
    // anything.
    if (!error)
        m_root = tmpl;
}

ScratchSdkFolder::~ScratchSdkFolder() {
    std::error_code error;
    if (!m_root.empty())
        fs::remove_all(m_root, error);
}

bool ScratchSdkFolder::Copy(const std::string& path) {
    std::error_code error;
    fs::copy_file(path, fs::path(Sdk()) / fs::path(path).filename(), fs::copy_options::overwrite_existing, error);
    return Ready() && !error;
}

bool ScratchSdkFolder::Write(const std::string& name, const std::string& text) {
    std::ofstream out(InSdk(name), std::ios::binary | std::ios::trunc);
    out << text;
    return Ready() && out.good();
}
