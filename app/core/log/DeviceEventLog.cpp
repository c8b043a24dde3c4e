/*
 * Asks one LikeLines object, shared by all devices, whether a line may be written now, and passes
 * admitted lines to Qt's logging with the number held back before them. Release reports at the
 * debug level, even for lines that came through WriteInfo.
 */
#include "DeviceEventLog.h"

#include "LikeLines.h"

#include <QDebug>

namespace DeviceEventLog {

namespace {
LikeLines& Lines() {
    static LikeLines lines;
    return lines;
}
} // namespace

namespace {
void Admit(int deviceId, const char* kind, const QString& line, QtMsgType type) {
    int held = 0;
    // The id goes through uint32_t so that -1 becomes 4294967295 without sign extension; Release
    // must build the same key.
    if (!Lines().Admit(uint64_t(uint32_t(deviceId)), kind, LikeLines::NowMs(), line.toStdString(), &held))
        return;
    const QString text = held > 0 ? QStringLiteral("%1 (%2 like lines held back)").arg(line).arg(held) : line;
    if (type == QtInfoMsg)
        qInfo().noquote() << text;
    else
        qDebug().noquote() << text;
}
} // namespace

void Write(int deviceId, const char* kind, const QString& line) {
    Admit(deviceId, kind, line, QtDebugMsg);
}

void WriteInfo(int deviceId, const char* kind, const QString& line) {
    Admit(deviceId, kind, line, QtInfoMsg);
}

void Release(int deviceId) {
    for (const auto& [line, held] : Lines().Release(uint64_t(uint32_t(deviceId))))
        qDebug().noquote()
            << QStringLiteral("%1 (%2 like lines held back)").arg(QString::fromStdString(line)).arg(held);
}

} // namespace DeviceEventLog
