#pragma once

// What a process uses, read from /proc, for tests (header only).

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

// The processor time the process has taken so far, in clock ticks (user and system); -1 when it
// cannot be read.
inline qint64 CpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the program's name, which is in parentheses and may hold spaces: user time
    // is field 14, system time 15.
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? f[11].toLongLong() + f[12].toLongLong() : -1;
}

// A field of /proc/<pid>/status ("VmRSS", "Threads"), its first number; -1 when it cannot be read.
inline long StatusField(qint64 pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).simplified().split(' ').value(0).toLong();
    return -1;
}

// The descriptors the process holds open.
inline int OpenDescriptors(qint64 pid) {
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size();
}
