#include "BackupCommand.h"

#include <QSettings>

namespace {
const char* const kLines[] = {"qprocess::start\n", "qprocess::pause\n", "qprocess::resum\n", "qprocess::quite\n",
                              "qprocess::restart\n"};
constexpr int kLineCount = sizeof(kLines) / sizeof(kLines[0]);
} // namespace

void BackupCommandText(int code, QString& text) {
    if (code >= 0 && code < kLineCount)
        text = QString::fromLatin1(kLines[code]);
}

void ParseBackupCommand(const QString& text, int& code) {
    for (int i = 0; i < kLineCount; ++i) {
        if (text == QLatin1String(kLines[i])) {
            code = i;
            return;
        }
    }
}

quint16 ReadBackupPort(const QString& configFile) {
    constexpr int kDefaultPort = 9800;
    bool ok = false;
    const int port = QSettings(configFile, QSettings::IniFormat).value(QStringLiteral("Backup/Port")).toInt(&ok);
    return static_cast<quint16>(ok && port > 0 && port <= 65535 ? port : kDefaultPort);
}
