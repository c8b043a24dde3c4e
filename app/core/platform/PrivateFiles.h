#pragma once

#include <QString>

// The installation's user files hold secrets: User/Config.ini the remembered password beside the
// key that deciphers it, the per-user folders the devices' passwords. They are the owner's only:
// files 0600, folders 0700. Links are left alone (never followed).
namespace PrivateFiles {

// From now on every file and folder the process creates is the owner's only (the file-creation
// mask 077): pictures, recordings, databases and documents are private from their creation.
void RestrictNewFiles();
// Takes the group's and others' access from userRoot (../User) and from every file and folder
// below it. Missing paths are skipped.
void TightenUserTree(const QString& userRoot);
// Makes the folder (and missing parents) and takes the group's and others' access from it; false
// when it does not exist afterwards.
bool MakeFolder(const QString& path);
// Takes the group's and others' access from one file or folder; false when that failed.
bool Tighten(const QString& path);

} // namespace PrivateFiles
