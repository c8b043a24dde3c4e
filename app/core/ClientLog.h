#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <mutex>

// The client's diagnostics file: every debug, warning and error message of the process (the
// adapters' included) as one line "<yyyy-MM-dd HH:mm:ss.zzz> <level> <text>", in
// ../User/Velmo3.log of the installation. When the file reaches its limit it becomes Velmo3.log.1
// (the one before that Velmo3.log.2), so the log never takes more than three times the limit.
// The file is the owner's only. Log events (login, loss, reconnect, refused command, error), never
// a line per packet or per frame.
class ClientLog {
public:
    static constexpr qint64 kDefaultLimit = 1024 * 1024;
    static constexpr int kKept = 2; // rotated files kept beside the current one

    // Routes the process's messages to path; with echo they also go to the standard error (the
    // test client). Call once, before the first message that should be kept.
    static bool Install(const QString& path, bool echo = false, qint64 limit = kDefaultLimit);
    // Puts the previous message handler back and closes the file.
    static void Uninstall();
    // The file of the installation: program folder + "/../User/Velmo3.log".
    static QString DefaultPath();
    // The text of one line (without its line feed).
    static QByteArray FormatLine(QtMsgType type, const QString& text);

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    void Write(QtMsgType type, const QString& text);
    void Rotate();
    bool Open();

    QFile m_file;
    QString m_path;
    qint64 m_limit = kDefaultLimit;
    bool m_echo = false;
    QtMessageHandler m_previous = nullptr;
    std::mutex m_mutex;
};
