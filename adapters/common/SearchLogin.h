#pragma once

// The login a LAN search answer offers the host: Search/User and Search/Password of the adapter's
// own settings file, with the adapter's defaults.

#include "DeviceAdapterTypes.h"

#include <string>

struct SearchLogin {
    std::string user, password;

    static SearchLogin Read(const char* settingsFile, const char* defaultUser, const char* defaultPassword);
    // Writes the login into an answer, each text cut to its field and terminated.
    void FillIn(DeviceSearchResult* result) const;
};
