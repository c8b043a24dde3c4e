/*
 * Keeps only the INI path between calls and opens the settings inside each read, so a missing key
 * yields the default given there.
 */
#include "AdapterSettings.h"

#include "AdapterFolder.h"

#include <QSettings>

AdapterSettings::AdapterSettings(const std::string& path) : m_path(path) {}

std::string AdapterSettings::DefaultPath() {
    return AdapterFolder() + "/LumeSDK.ini";
}

std::string AdapterSettings::SearchDefaultPassword() const {
    const QSettings settings(QString::fromStdString(m_path), QSettings::IniFormat);
    return settings.value(QStringLiteral("Search/DefaultPassword"), QString()).toString().toStdString();
}
