#pragma once

#include <QByteArray>
#include <QString>

// The scratch installation of a pane test: every test program lives in a bin folder of its own, and
// the library finds the skin in ../Resources beside it.
namespace PaneTestEnv {

// Replaces ../Resources beside the test program with a copy of source (default: the test tree's
// fixture), and selects UTF-8 as the locale codec, as the client does at start-up.
void Install(const QString& source = QString());
// The absolute path of the scratch Resources folder.
QString ResourcesDir();
// The path of a file in the test tree's fixture folder.
QString FixtureFile(const QString& relativePath);
// Writes bytes to path, replacing the file.
bool WriteFile(const QString& path, const QByteArray& bytes);

} // namespace PaneTestEnv
