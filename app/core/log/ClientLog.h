#pragma once

#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <mutex>

// The lines that record who signed in or out, refused passwords, the console's lock and unlock, and
// rights refused: written through this category (qCInfo(AuditLog)), they reach the log as every line
// does and also a file of their own beside it, which no other line enters, so that no flood of other
// lines rotates them away.
Q_DECLARE_LOGGING_CATEGORY(AuditLog)

// The client's diagnostics file: every info, warning and error message of the process (the adapters'
// included), and the debug messages too when the environment sets VELMO_LOG_DEBUG to 1 at the start, as
// one line "<yyyy-MM-dd HH:mm:ss.zzz> <level> <text>", in
// ../User/Velmo3.log of the installation. When the file reaches its limit it becomes Velmo3.log.1
// (the one before that Velmo3.log.2), so the log never takes more than three times the limit.
// The lines of AuditLog also go to Velmo3.audit.log beside it (AuditPath), rotated the same way by
// its own lines only. A line written under a LogSubject starts with it. The files are the owner's
// only. Log events (login, loss, reconnect, refused command, error), never a line per packet or per
// frame.
class ClientLog {
public:
    static constexpr qint64 kDefaultLimit = 1024 * 1024;
    static constexpr int kKept = 2; // rotated files kept beside the current one

    // Routes the process's messages to path (and the audit lines also to AuditPath(path)); with echo
    // they also go to the standard error (the test client), the debug ones too. Call once, before the first message that
    // should be kept.
    static bool Install(const QString& path, bool echo = false, qint64 limit = kDefaultLimit);
    // Puts the previous message handler back and closes the files.
    static void Uninstall();
    // The file of the installation: program folder + "/../User/Velmo3.log".
    static QString DefaultPath();
    // The audit file beside the log at path: Velmo3.log gives Velmo3.audit.log.
    static QString AuditPath(const QString& path);
    // The text of one line (without its line feed).
    static QByteArray FormatLine(QtMsgType type, const QString& text);

private:
    // One file and its rotation.
    struct File {
        QFile file;
        QString path;
        bool Open();
        void Write(const QByteArray& line, qint64 limit);
        void Rotate();
    };

    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    void Write(QtMsgType type, const QString& text, bool audit);

    File m_log;
    File m_audit;
    qint64 m_limit = kDefaultLimit;
    bool m_echo = false;
    bool m_debug = false; // debug lines are written too
    QtMessageHandler m_previous = nullptr;
    std::mutex m_mutex;
};
