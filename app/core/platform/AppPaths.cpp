#include "AppPaths.h"

#include "CurrentDirectory.h"

#include <QDir>

#include <mutex>

namespace {
std::mutex g_mutex;
QString g_folder;
} // namespace

namespace AppPaths {

QString ProgramFolder() {
    {
        std::lock_guard<std::mutex> locker(g_mutex);
        if (!g_folder.isEmpty())
            return g_folder;
    }
    // The running program file's real folder, whatever path, link or PATH entry started it.
    return QString::fromLocal8Bit(platform::ExecutableFolder().c_str());
}

QString GlobalUserFolder() {
    QDir dir(ProgramFolder());
    if (!dir.cd(QStringLiteral("../User")))
        return QString();
    return dir.absolutePath();
}

void SetProgramFolder(const QString& folder) {
    std::lock_guard<std::mutex> locker(g_mutex);
    g_folder = folder;
}

} // namespace AppPaths
