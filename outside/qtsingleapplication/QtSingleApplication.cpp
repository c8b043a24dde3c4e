#include "QtSingleApplication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// How often an instance that started beside another one asks for the guard again.
constexpr int kRetryMs = 100;
// How long a start waits for the holder of the guard to take its message.
constexpr int kNotifyMs = 1000;
// The longest message a holder reads from one start.
constexpr qint64 kMaxMessageBytes = 4096;

// A folder of this user that no one else may enter (runtime) or write (installation); a link is
// not taken.
bool IsPrivateFolder(const QString& path, mode_t othersMayNot) {
    struct stat info {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & othersMayNot) == 0;
}
} // namespace

QString QtSingleApplication::GuardFolder(const QString& programFolder) {
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (IsPrivateFolder(runtime, S_IRWXG | S_IRWXO))
        return runtime;
    const QString users = QDir::cleanPath(programFolder + QStringLiteral("/../User"));
    if (!QFileInfo::exists(users))
        ::mkdir(QFile::encodeName(users).constData(), S_IRWXU);
    return IsPrivateFolder(users, S_IWGRP | S_IWOTH) ? users : QString();
}

QtSingleApplication::QtSingleApplication(int& argc, char** argv, bool GUIenabled)
    : QApplication(argc, argv, GUIenabled) {
    m_id = applicationFilePath().toLower();
    const QByteArray key = QCryptographicHash::hash((m_id + QLatin1Char(':') + QString::number(::getuid())).toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex()
                               .left(16); // a socket's path is short
    const QString folder = GuardFolder(applicationDirPath());
    if (folder.isEmpty()) {
        qWarning("single instance: no folder of this user alone holds the guard; another start is not noticed");
        return;
    }
    const QString name = folder + QStringLiteral("/velmo-single-") + QString::fromLatin1(key);
    m_serverName = name;
    // Never removed: a process waiting on the file would lock a name no one else sees.
    m_lockFd = ::open(QFile::encodeName(name + QStringLiteral(".lock")).constData(),
                      O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_lockFd < 0) {
        qWarning("single instance: the guard file in %s cannot be opened; another start is not noticed",
                 qPrintable(folder));
        return;
    }
    tryTakeGuard();
    m_otherRunning = !m_held;
    if (m_otherRunning) {
        notifyHolder();
        m_retry = new QTimer(this);
        m_retry->setInterval(kRetryMs);
        connect(m_retry, &QTimer::timeout, this, &QtSingleApplication::tryTakeGuard);
        m_retry->start();
    }
}

QtSingleApplication::~QtSingleApplication() {
    if (m_lockFd >= 0)
        ::close(m_lockFd); // lets the guard go
}

void QtSingleApplication::tryTakeGuard() {
    if (m_held || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
        return;
    m_held = true;
    // Who holds it, for a reader of the folder.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(m_lockFd, 0) == 0 && ::pwrite(m_lockFd, pid.constData(), size_t(pid.size()), 0) < 0)
        qWarning("single instance: the guard file cannot be written");
    if (m_retry)
        m_retry->stop();
    listen();
}

void QtSingleApplication::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever socket a holder that died left behind is ours to replace: the guard is held.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName)) {
        qWarning("single instance: later starts cannot reach this one: %s", qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            auto message = std::make_shared<QByteArray>();
            const auto take = [socket, message] {
                message->append(socket->readAll());
                message->truncate(int(kMaxMessageBytes));
            };
            connect(socket, &QLocalSocket::readyRead, this, take);
            connect(socket, &QLocalSocket::disconnected, this, [this, socket, message, take] {
                take();
                socket->deleteLater();
                emit resetApp(QString::fromUtf8(*message));
            });
        }
    });
}

void QtSingleApplication::notifyHolder() {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kNotifyMs))
        return;
    socket.write(arguments().mid(1).join(QLatin1Char(' ')).toUtf8().left(kMaxMessageBytes));
    socket.waitForBytesWritten(kNotifyMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kNotifyMs);
}
