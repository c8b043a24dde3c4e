#pragma once

#include <QString>

// Folders of the installation as the client finds them: the program folder (the real folder of the
// running program file, links resolved) and ../User beside it. Every file of the installation is
// found from here, never from the current folder or the path the program was started by.
namespace AppPaths {

QString ProgramFolder();
// The global user folder, program folder + "/../User", or an empty text when it does not exist.
QString GlobalUserFolder();
// Points the lookups at another program folder (tests); an empty text restores Qt's.
void SetProgramFolder(const QString& folder);

} // namespace AppPaths
