/*
 * Turns backup command codes and the port announcement into lines of text and back, each parser
 * accepting just the form its writer produces, the port's line feed aside.
 */
#include "BackupCommand.h"

#include <QSettings>

namespace {
// The position in this table is the code, so the order must follow BackupCommandCode.
const char* const kLines[] = {"qprocess::start\n", "qprocess::pause\n", "qprocess::resum\n", "qprocess::quite\n",
                              "qprocess::restart\n"};
constexpr int kLineCount = sizeof(kLines) / sizeof(kLines[0]);
const char kPortPrefix[] = "Arkivo3 port: ";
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
    bool ok = false;
    const int port = QSettings(configFile, QSettings::IniFormat).value(QStringLiteral("Backup/Port")).toInt(&ok);
    return static_cast<quint16>(ok && port > 0 && port <= 65535 ? port : 0);
}

QByteArray BackupPortLine(quint16 port) {
    return kPortPrefix + QByteArray::number(port) + '\n';
}

quint16 ParseBackupPortLine(const QByteArray& line) {
    if (!line.startsWith(kPortPrefix))
        return 0;
    // sizeof counts the terminating zero, so one less is the prefix length.
    QByteArray number = line.mid(int(sizeof kPortPrefix) - 1);
    if (number.endsWith('\n'))
        number.chop(1);
    // Five digits hold 65535 and keep toInt from overflowing.
    if (number.isEmpty() || number.size() > 5)
        return 0;
    // toInt alone would also take a sign or surrounding blanks, such as "+80".
    for (const char c : number)
        if (c < '0' || c > '9')
            return 0;
    const int port = number.toInt();
    return static_cast<quint16>(port > 0 && port <= 65535 ? port : 0);
}
