/*
 * Takes the search login from the settings and writes it into the fixed text fields of an answer.
 */
#include "SearchLogin.h"

#include "AdapterIni.h"

#include <algorithm>
#include <cstring>

namespace {

template <size_t N> void SetField(char (&field)[N], const std::string& text) {
    // Zeroing first clears old text and leaves the terminator: a 40-byte text in a 32-byte field
    // keeps 31 bytes and a zero.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

} // namespace

SearchLogin SearchLogin::Read(const char* settingsFile, const char* defaultUser, const char* defaultPassword) {
    const AdapterIni settings(settingsFile);
    return SearchLogin{settings.Text("Search/User", defaultUser), settings.Text("Search/Password", defaultPassword)};
}

void SearchLogin::FillIn(DeviceSearchResult* result) const {
    SetField(result->userName, user);
    SetField(result->password, password);
}
