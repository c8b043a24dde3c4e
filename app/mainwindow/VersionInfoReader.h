#pragma once

#include <QString>

// One line of the About box: name, a tab, the product version "a.b.c.d" of the file and CR LF. The
// version is the one the build stamped into the file (VersionNote). A null path means the running
// program, whose line carries its own file name in place of name; a bare file name is looked up in
// the program folder. A file that is missing or carries no version gives an empty line (not even
// the name).
QString VersionInfoReader(const QString& name, const QString* path);
