#pragma once

// A scratch installation for adapter tests: <temporary folder>/bin/SDK holding copies of built
// libraries and written files (catalogue, adapter settings), removed again with the object.

#include <string>

class ScratchSdkFolder {
public:
    ScratchSdkFolder();
    ~ScratchSdkFolder();
    ScratchSdkFolder(const ScratchSdkFolder&) = delete;
    ScratchSdkFolder& operator=(const ScratchSdkFolder&) = delete;

    bool Ready() const { return !m_root.empty(); }
    std::string Bin() const { return m_root + "/bin"; }
    std::string Sdk() const { return m_root + "/bin/SDK"; }
    // The path of a file in the SDK folder.
    std::string InSdk(const std::string& name) const { return Sdk() + "/" + name; }
    // Copies a file into the SDK folder under its own name; false when it cannot.
    bool Copy(const std::string& path);
    // Writes a file of the SDK folder.
    bool Write(const std::string& name, const std::string& text);

private:
    std::string m_root;
};
