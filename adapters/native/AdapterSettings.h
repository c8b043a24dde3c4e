#pragma once

// The adapter's own settings: an INI file beside the adapter library in the SDK folder. Values that
// used to be built in live here; a missing file or key gives the built-in default.

#include <string>

class AdapterSettings {
public:
    explicit AdapterSettings(const std::string& path);

    // "LumeSDK.ini" in the folder of the library this code is linked into.
    static std::string DefaultPath();

    // The password a LAN search result offers for logging in; empty by default.
    std::string SearchDefaultPassword() const;

private:
    std::string m_path;
};
