#pragma once

// An adapter's own settings: an INI file named after the adapter, beside the adapter library in
// the SDK folder (found from the library's own path, never from the current directory). A missing
// file or key gives the built-in default.

#include <string>

class AdapterIni {
public:
    // fileName, e.g. "hikvision_adapter.ini", in the folder of the library this code is part of.
    explicit AdapterIni(const std::string& fileName);

    const std::string& Path() const { return m_path; }
    // The text of "Group/Key", or fallback.
    std::string Text(const char* key, const char* fallback) const;

private:
    std::string m_path;
};
