/*
 * Receives Qt's messages once Install has put Handle in place as the message handler. Handle adds
 * the thread's subject and recognises audit lines; Write formats the line and, under the mutex,
 * passes it to the log and, if it is an audit line, to the audit file too. Each File rotates on
 * its own size.
 */
#include "ClientLog.h"

#include "AppPaths.h"
#include "LogSubject.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(AuditLog, "velmo.audit")

namespace {
// Null while no log is installed; atomic because messages arrive from any thread.
std::atomic<ClientLog*> g_log{nullptr};

const char* LevelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "error";
    case QtFatalMsg:
        return "fatal";
    }
    return "debug";
}
} // namespace

QString ClientLog::DefaultPath() {
    return QDir::cleanPath(AppPaths::ProgramFolder() + QStringLiteral("/../User")) + QStringLiteral("/Velmo3.log");
}

QString ClientLog::AuditPath(const QString& path) {
    const QString suffix = QStringLiteral(".log");
    // A path without the ending keeps its whole name: "x" gives "x.audit.log".
    return (path.endsWith(suffix) ? path.chopped(suffix.size()) : path) + QStringLiteral(".audit.log");
}

QByteArray ClientLog::FormatLine(QtMsgType type, const QString& text) {
    QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    line += ' ';
    line += LevelName(type);
    line += ' ';
    // One message, one line.
    line += text.toUtf8().replace('\n', ' ').replace('\r', ' ');
    return line;
}

bool ClientLog::Install(const QString& path, bool echo, qint64 limit) {
    // Without this, a second Install would save Handle itself as the previous handler, and
    // Uninstall would then put it back.
    Uninstall();
    // One object for the whole run, never freed: a thread may still write while the process ends.
    static ClientLog* const log = new ClientLog;
    std::lock_guard<std::mutex> guard(log->m_mutex);
    log->m_log.path = path;
    log->m_audit.path = AuditPath(path);
    log->m_echo = echo;
    log->m_debug = qEnvironmentVariableIntValue("VELMO_LOG_DEBUG") == 1;
    log->m_limit = limit > 0 ? limit : kDefaultLimit;
    log->m_audit.file.close(); // opened with its first line
    if (!log->m_log.Open())
        return false;
    // Set only once the file is open; after a failed Install the previous message handler is still
    // in force.
    g_log = log;
    log->m_previous = qInstallMessageHandler(&ClientLog::Handle);
    return true;
}

void ClientLog::Uninstall() {
    ClientLog* log = g_log;
    if (!log)
        return;
    qInstallMessageHandler(log->m_previous);
    // Waits for a line another thread is still writing before the files close.
    std::lock_guard<std::mutex> guard(log->m_mutex);
    log->m_log.file.close();
    log->m_audit.file.close();
    g_log = nullptr;
}

bool ClientLog::File::Open() {
    QDir().mkpath(QFileInfo(path).absolutePath());
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // Names, addresses and what went wrong with them: the owner's only.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

void ClientLog::File::Rotate() {
    file.close();
    // Goes from the oldest down so that no file is overwritten before it has moved: .1 becomes .2,
    // then the current file becomes .1. QFile::rename does not replace an existing file, hence the
    // remove before it. At the first rotation there is no .1 yet, and that failed rename does no
    // harm.
    for (int i = kKept; i >= 1; --i) {
        const QString to = path + QLatin1Char('.') + QString::number(i);
        const QString from = i == 1 ? path : path + QLatin1Char('.') + QString::number(i - 1);
        QFile::remove(to);
        QFile::rename(from, to);
    }
    Open();
}

void ClientLog::File::Write(const QByteArray& line, qint64 limit) {
    if (!file.isOpen())
        return;
    file.write(line);
    file.flush();
    // Tested after writing, so a line is never split between two files.
    if (file.size() >= limit)
        Rotate();
}

void ClientLog::Write(QtMsgType type, const QString& text, bool audit) {
    const QByteArray line = FormatLine(type, text) + '\n';
    std::lock_guard<std::mutex> guard(m_mutex);
    // Comes before the debug filter, so the echo shows debug lines that the file leaves out; it
    // has no time or level.
    if (m_echo) {
        const QByteArray plain = text.toLocal8Bit() + '\n';
        std::fwrite(plain.constData(), 1, size_t(plain.size()), stderr);
        std::fflush(stderr);
    }
    if (type == QtDebugMsg && !m_debug)
        return; // the file holds debug lines only when asked for
    m_log.Write(line, m_limit);
    // When opening fails, the next audit line tries again; the line is already in the main log.
    if (audit && (m_audit.file.isOpen() || m_audit.Open()))
        m_audit.Write(line, m_limit);
}

void ClientLog::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (ClientLog* log = g_log) {
        const QString subject = LogSubject::Current();
        // The context carries only the category's name, which may be null, so it is compared as
        // text.
        log->Write(type, subject.isEmpty() ? text : subject + QStringLiteral(": ") + text,
                   context.category && std::strcmp(context.category, AuditLog().categoryName()) == 0);
    }
    // Write has flushed the line by now, so the fatal message is in the file before the process
    // ends.
    if (type == QtFatalMsg)
        std::abort();
}
