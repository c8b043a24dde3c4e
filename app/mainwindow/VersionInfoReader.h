#pragma once

#include <QString>

// One line of the About box: name, a tab, the product version "a.b.c.d" and CR LF. A null path
// means the running program, whose version is built in and whose line carries the program file's
// own name in place of name. Any other file carries its version as the first line of
// "<file>.version" beside it; a bare file name is looked up in the program folder. A file that is
// missing or has no well-formed version gives an empty line (not even the name).
QString VersionInfoReader(const QString& name, const QString* path);
