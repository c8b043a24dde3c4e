#pragma once

// The whole-client tests' installation in a scratch folder: bin/ for the program, the shipped skin
// and language beside it, and a copy of the shipped User folder whose demo devices listen where the
// simulator serves them. The program folder, the language and the data store (signed in as admin)
// are set up over it. The test target defines VELMO_DIST_DIR.

#include "AppPaths.h"
#include "CInitLanguage.h"
#include "DataCenter.h"
#include "DemoCameras.h"
#include "DevsimFixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <utility>
#include <vector>

// The installation with the given data.xml of the system manager. False when a step fails.
inline bool InstallClientWithData(const QString& rootPath, const QByteArray& data) {
    QDir root(rootPath);
    if (!root.mkpath(QStringLiteral("bin")) || !root.mkpath(QStringLiteral("User/admin")))
        return false;
    for (const char* folder : {"Resources", "Language"})
        if (!QFile::link(QStringLiteral(VELMO_DIST_DIR "/") + QLatin1String(folder),
                         root.filePath(QLatin1String(folder))))
            return false;
    if (!QFile::copy(QStringLiteral(VELMO_DIST_DIR "/User/Config.ini"),
                     root.filePath(QStringLiteral("User/Config.ini"))))
        return false;
    QFile copy(root.filePath(QStringLiteral("User/admin/data.xml")));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(data) != data.size())
        return false;
    copy.close();

    AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
    CInitLanguage::GetInstance()->Init(root.filePath(QStringLiteral("bin")));
    if (!CInitLanguage::GetInstance()->LoadLanguage(QString()))
        return false;
    DataCenter::GetInstance()->SetCurrentUser(QStringLiteral("admin"), root.filePath(QStringLiteral("User/admin")));
    return DataCenter::GetInstance()->LoadAll();
}

// ports: each shipped port of data.xml ("37001") with the port that replaces it. False when a step fails.
inline bool InstallDemoClient(const QString& rootPath, const std::vector<std::pair<QByteArray, int>>& ports) {
    QFile shipped(QStringLiteral(VELMO_DIST_DIR "/User/admin/data.xml"));
    if (!shipped.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = shipped.readAll();
    for (const auto& p : ports) {
        const QByteArray from = "Port=\"" + p.first + "\"";
        if (!data.contains(from))
            return false;
        data.replace(from, "Port=\"" + QByteArray::number(p.second) + "\"");
    }
    return InstallClientWithData(rootPath, data);
}

// The same installation with each shipped port replaced by the simulator's port of a device key,
// e.g. {"37001", "dvr"}.
inline bool InstallDemoUser(const QString& rootPath, const devsim::DevsimFixture& sim,
                            const std::vector<std::pair<QByteArray, const char*>>& keys) {
    std::vector<std::pair<QByteArray, int>> ports;
    for (const auto& key : keys)
        ports.emplace_back(key.first, sim.devicePort(key.second));
    return InstallDemoClient(rootPath, ports);
}
