#pragma once

// An installation for the whole-client tests beside bin/ in a scratch folder: the shipped skin and
// language (links into the build's installation tree, VELMO_DIST_DIR), a copy of the shipped
// Config.ini and admin data.xml whose demo devices point at the simulator's devices, the language
// loaded and the data store signed in as admin over it.

#include "AppPaths.h"
#include "CInitLanguage.h"
#include "DataCenter.h"
#include "DevsimFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <utility>
#include <vector>

// The simulator's standard devices ("dvr", "ipc", "nvr": the kinds and counts of the installation's
// native demo devices) under the demo devices' names.
inline std::vector<devsim::DevsimDeviceSpec> DemoNativeDevices() {
    std::vector<devsim::DevsimDeviceSpec> devices = devsim::DevsimFixture::defaultDevices();
    for (devsim::DevsimDeviceSpec& device : devices)
        device.name = device.key == "dvr" ? "Demo DVR 4ch" : device.key == "ipc" ? "Demo IP Camera" : "Demo NVR 8ch";
    return devices;
}

// ports: the shipped data.xml's port attribute of a demo device and the simulator key that
// replaces it, e.g. {"Port=\"37001\"", "dvr"}.
inline bool InstallDemoUser(const QTemporaryDir& root, const devsim::DevsimFixture& sim,
                            const std::vector<std::pair<const char*, const char*>>& ports) {
    QDir dir(root.path());
    if (!dir.mkpath(QStringLiteral("bin")) || !dir.mkpath(QStringLiteral("User/admin")))
        return false;
    for (const char* folder : {"Resources", "Language"})
        if (!QFile::link(QStringLiteral(VELMO_DIST_DIR "/") + QLatin1String(folder),
                         dir.filePath(QLatin1String(folder))))
            return false;
    if (!QFile::copy(QStringLiteral(VELMO_DIST_DIR "/User/Config.ini"),
                     dir.filePath(QStringLiteral("User/Config.ini"))))
        return false;
    QFile shipped(QStringLiteral(VELMO_DIST_DIR "/User/admin/data.xml"));
    if (!shipped.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = shipped.readAll();
    for (const auto& port : ports) {
        if (!data.contains(port.first))
            return false;
        data.replace(port.first, QByteArray("Port=\"") + QByteArray::number(sim.devicePort(port.second)) + "\"");
    }
    QFile copy(dir.filePath(QStringLiteral("User/admin/data.xml")));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(data) != data.size())
        return false;
    copy.close();

    AppPaths::SetProgramFolder(dir.filePath(QStringLiteral("bin")));
    CInitLanguage::GetInstance()->Init(dir.filePath(QStringLiteral("bin")));
    if (!CInitLanguage::GetInstance()->LoadLanguage(QString()))
        return false;
    DataCenter::GetInstance()->SetCurrentUser(QStringLiteral("admin"), dir.filePath(QStringLiteral("User/admin")));
    return DataCenter::GetInstance()->LoadAll();
}
