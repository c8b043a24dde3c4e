#pragma once

// The processes of whole-program tests, read from /proc and from the start log the test client
// writes (VELMO_START_LOG: one "<pid> <event>" line per event).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>

// A loopback port nobody listens on at the moment (0 when none could be found).
inline int FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// True while the process exists and has not ended.
inline bool ProcessAlive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int end = text.lastIndexOf(')');
    return end > 0 && text.size() > end + 2 && text[end + 2] != 'Z' && text[end + 2] != 'X';
}

// The running processes whose program is the file (compared by canonical path).
inline QList<qint64> ProcessesOf(const QString& program) {
    const QString wanted = QFileInfo(program).canonicalFilePath();
    QList<qint64> found;
    if (wanted.isEmpty())
        return found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && ProcessAlive(pid) &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == wanted)
            found << pid;
    }
    return found;
}

// One line of a start log.
struct StartEvent {
    qint64 pid;
    QString what;
};

inline QList<StartEvent> StartEvents(const QString& log) {
    QFile file(log);
    QList<StartEvent> events;
    if (!file.open(QIODevice::ReadOnly))
        return events;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int space = line.indexOf(QLatin1Char(' '));
        events.append({line.left(space).toLongLong(), line.mid(space + 1)});
    }
    return events;
}
