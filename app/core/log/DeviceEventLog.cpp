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

void Write(int deviceId, const char* kind, const QString& line) {
    int held = 0;
    if (!Lines().Admit(uint64_t(uint32_t(deviceId)), kind, LikeLines::NowMs(), line.toStdString(), &held))
        return;
    if (held > 0)
        qDebug().noquote() << QStringLiteral("%1 (%2 like lines held back)").arg(line).arg(held);
    else
        qDebug().noquote() << line;
}

void Release(int deviceId) {
    for (const auto& [line, held] : Lines().Release(uint64_t(uint32_t(deviceId))))
        qDebug().noquote()
            << QStringLiteral("%1 (%2 like lines held back)").arg(QString::fromStdString(line)).arg(held);
}

} // namespace DeviceEventLog
