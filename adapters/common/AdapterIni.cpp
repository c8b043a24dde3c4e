/*
 * Joins the file name to the library's folder once, at construction; each Text call then opens the
 * settings by that path and converts between UTF-8 and Qt strings.
 */
#include "AdapterIni.h"

#include "DynamicLibrary.h"

#include <QSettings>

AdapterIni::AdapterIni(const std::string& fileName)
    : m_path(platform::LibraryFolder(reinterpret_cast<const void*>(&platform::LibraryFolder)) + "/" + fileName) {}

std::string AdapterIni::Text(const char* key, const char* fallback) const {
    const QSettings settings(QString::fromStdString(m_path), QSettings::IniFormat);
    return settings.value(QString::fromUtf8(key), QString::fromUtf8(fallback)).toString().toStdString();
}
