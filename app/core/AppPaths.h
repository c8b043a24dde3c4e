#pragma once

#include <QString>

// Folders of the installation as the client finds them: the program folder (Qt's application
// folder) and ../User beside it.
namespace AppPaths {

QString ProgramFolder();
// The global user folder, program folder + "/../User", or an empty text when it does not exist.
QString GlobalUserFolder();
// Points the lookups at another program folder (tests); an empty text restores Qt's.
void SetProgramFolder(const QString& folder);

} // namespace AppPaths
