#include "AdapterSettings.h"

#include <QFileInfo>
#include <QSettings>

#include <dlfcn.h>

AdapterSettings::AdapterSettings(const std::string& path) : m_path(path) {}

std::string AdapterSettings::DefaultPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&AdapterSettings::DefaultPath), &info) || !info.dli_fname)
        return "LumeSDK.ini";
    const QString folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return (folder + QStringLiteral("/LumeSDK.ini")).toStdString();
}

std::string AdapterSettings::SearchDefaultPassword() const {
    const QSettings settings(QString::fromStdString(m_path), QSettings::IniFormat);
    return settings.value(QStringLiteral("Search/DefaultPassword"), QString()).toString().toStdString();
}
