#include "QtSingleApplication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <memory>
#include <unistd.h>

namespace {
// How often an instance that started beside another one asks for the guard again.
constexpr int kRetryMs = 100;
// How long a start waits for the holder of the guard to take its message.
constexpr int kNotifyMs = 1000;
// The longest message a holder reads from one start.
constexpr qint64 kMaxMessageBytes = 4096;
} // namespace

QtSingleApplication::QtSingleApplication(int& argc, char** argv, bool GUIenabled)
    : QApplication(argc, argv, GUIenabled) {
    m_id = applicationFilePath().toLower();
    const QByteArray key = QCryptographicHash::hash((m_id + QLatin1Char(':') + QString::number(::getuid())).toUtf8(),
                                                    QCryptographicHash::Sha1);
    const QString lockPath =
        QDir::temp().filePath(QStringLiteral("velmo-single-%1.lock").arg(QString::fromLatin1(key.toHex())));
    m_serverName = QStringLiteral("velmo-single-%1").arg(QString::fromLatin1(key.toHex()));
    m_lock = new QLockFile(lockPath);
    // A lock left by a process that died is taken over by QLockFile itself.
    m_lock->setStaleLockTime(0);
    m_otherRunning = !m_lock->tryLock(0);
    if (!m_otherRunning)
        listen();
    if (m_otherRunning) {
        notifyHolder();
        m_retry = new QTimer(this);
        m_retry->setInterval(kRetryMs);
        connect(m_retry, &QTimer::timeout, this, &QtSingleApplication::tryTakeGuard);
        m_retry->start();
    }
}

QtSingleApplication::~QtSingleApplication() {
    delete m_lock; // unlocks when held
}

bool QtSingleApplication::holdsGuard() const {
    return m_lock->isLocked();
}

void QtSingleApplication::tryTakeGuard() {
    if (!m_lock->tryLock(0))
        return;
    m_retry->stop();
    listen();
}

void QtSingleApplication::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever socket a holder that died left behind is ours to replace: the guard is held.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName))
        return;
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
