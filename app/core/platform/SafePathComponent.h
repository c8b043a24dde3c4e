#pragma once

#include <QString>

// Makes text from outside (a device name, a user name) one file-name component that stays inside the
// folder it is joined to: path separators, control characters and a name of only dots become "_";
// everything else is kept as it is.
QString SafePathComponent(const QString& text);
