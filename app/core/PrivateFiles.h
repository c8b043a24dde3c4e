#pragma once

#include <QString>

// The installation's user files hold secrets: User/Config.ini the remembered password beside the
// key that deciphers it, the per-user folders the devices' passwords. They are the owner's only:
// files 0600, folders 0700. Links are left alone (never followed).
namespace PrivateFiles {

// Takes the group's and others' access from every file directly in userRoot (../User) and from
// every folder and file below it; userRoot itself keeps its mode. Missing paths are skipped.
void TightenUserTree(const QString& userRoot);
// Makes the folder (and missing parents) and takes the group's and others' access from it; false
// when it does not exist afterwards.
bool MakeFolder(const QString& path);
// Takes the group's and others' access from one file or folder; false when that failed.
bool Tighten(const QString& path);

} // namespace PrivateFiles
