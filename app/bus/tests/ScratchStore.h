#pragma once

// Signs the store in as "admin" over a scratch user folder that holds a copy of the installation's
// data.xml, and loads its groups and devices. The test target defines VELMO_INSTALLTREE_DIR.

#include "DataCenter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

inline bool SignInScratchStore(const QTemporaryDir& user) {
    if (!QDir(user.path()).mkpath(QStringLiteral("admin")))
        return false;
    const QString data = user.filePath(QStringLiteral("admin/data.xml"));
    if (!QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/admin/data.xml"), data))
        return false;
    QFile(data).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    DataCenter* store = DataCenter::GetInstance();
    store->SetCurrentUser(QStringLiteral("admin"), user.filePath(QStringLiteral("admin")));
    store->LoadOrgs();
    store->LoadDevices();
    return true;
}
