#pragma once

#include <QString>

// The library's own view of the client's language file: stored once, read when stored, and used to
// translate the library's few visible texts. GUI thread only.
class CPaneLanguage {
public:
    // Stores path and reads the file, but only while no path is stored; later calls change nothing.
    static void SetLanguageFile(const QString& path);
    // The stored path, empty until SetLanguageFile stored one.
    static QString LanguageFile();
    // The text of key in section "String" of the language file; the key itself when there is no
    // language file or no text for it.
    static QString Text(const QString& key);
};
