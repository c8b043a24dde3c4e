#include "BackupStandIn.h"

#include "BackupCommand.h"
#include "SocketOwner.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
// A client that sends this much without a line feed is not speaking the protocol.
constexpr int kMaxLineBytes = 256;
constexpr int kSplitPauseMs = 150;

QString StateName(bool recording) {
    return recording ? QStringLiteral("recording") : QStringLiteral("paused");
}
} // namespace

BackupStandIn::Behaviour BackupStandIn::ParseBehaviour(const QString& text) {
    Behaviour behaviour;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (item == QLatin1String("ignore-quit"))
            behaviour.ignoreQuit = true;
        else if (item == QLatin1String("silent"))
            behaviour.silent = true;
        else if (item == QLatin1String("split"))
            behaviour.split = true;
        else if (item == QLatin1String("no-listen"))
            behaviour.noListen = true;
        else if (item.startsWith(QLatin1String("exit-after=")))
            behaviour.exitAfterMs = item.mid(11).toInt();
        else if (item.startsWith(QLatin1String("announce=")))
            behaviour.announcePort = static_cast<quint16>(item.mid(9).toUInt());
        else if (item.startsWith(QLatin1String("log=")))
            behaviour.logFile = item.mid(4);
        else if (item.startsWith(QLatin1String("answer=")))
            behaviour.answer = item.mid(7).toLatin1().replace("\\n", "\n");
    }
    return behaviour;
}

BackupStandIn::BackupStandIn(bool recording, const Behaviour& behaviour, const QString& planFolder, QObject* parent)
    : QObject(parent), m_recording(recording), m_behaviour(behaviour), m_planFolder(planFolder),
      m_server(new QTcpServer(this)), m_peerUser(&platform::LoopbackPeerUser) {
    connect(m_server, &QTcpServer::newConnection, this, &BackupStandIn::OnNewConnection);
}

void BackupStandIn::ReadPlan() {
    if (m_planFolder.isEmpty())
        return;
    if (m_plan.Load(m_planFolder))
        Note(QStringLiteral("plan read: %1").arg(m_plan.Summary()));
    else
        Note(QStringLiteral("plan not read: %1").arg(m_plan.Error()));
}

void BackupStandIn::Note(const QString& text) const {
    const QByteArray line = "Arkivo3: " + text.toUtf8() + '\n';
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
    if (m_behaviour.logFile.isEmpty())
        return;
    QFile log(m_behaviour.logFile);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(line);
}

bool BackupStandIn::Start(quint16 port) {
    ReadPlan();
    if (m_behaviour.exitAfterMs >= 0)
        QTimer::singleShot(m_behaviour.exitAfterMs, this, &BackupStandIn::sig_quit);
    if (m_behaviour.noListen) {
        Note(QStringLiteral("not listening"));
        return true;
    }
    if (!m_server->listen(QHostAddress(QHostAddress::LocalHost), port)) {
        std::fprintf(stderr, "Arkivo3: cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(m_server->errorString()));
        return false;
    }
    const quint16 listening = m_server->serverPort();
    Note(QStringLiteral("listening on 127.0.0.1:%1, %2").arg(listening).arg(StateName(m_recording)));
    // The client learns the port from here, so that each installation's program has its own.
    const QByteArray told = BackupPortLine(m_behaviour.announcePort ? m_behaviour.announcePort : listening);
    std::fputs(told.constData(), stdout);
    std::fflush(stdout);
    return true;
}

QByteArray BackupStandIn::Obey(const QByteArray& line, bool* quit) {
    *quit = false;
    int code = -1;
    ParseBackupCommand(QString::fromLatin1(line), code);
    switch (code) {
    case kBackupStart:
    case kBackupResume:
        m_recording = true;
        break;
    case kBackupPause:
        m_recording = false;
        break;
    case kBackupRestart:
        ReadPlan();
        break;
    case kBackupQuit:
        if (m_behaviour.ignoreQuit)
            return QByteArray();
        *quit = true;
        break;
    default:
        return QByteArray(); // a line outside the table gets no answer
    }
    Note(QStringLiteral("%1: %2").arg(QString::fromLatin1(line.trimmed()), StateName(m_recording)));
    if (m_behaviour.silent)
        return QByteArray();
    if (!m_behaviour.answer.isEmpty())
        return m_behaviour.answer;
    QString answer;
    BackupCommandText(code, answer);
    return answer.toLatin1();
}

void BackupStandIn::OnNewConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto admitted = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, admitted] {
            if (!*admitted && !(*admitted = Admit(socket))) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            OnReadyRead(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

bool BackupStandIn::Admit(QTcpSocket* socket) {
    // Any account of the computer reaches the loopback port: before the first line of a connection is
    // read, the owner of its other end is asked, which the system names while the connection stands.
    const long user = socket->peerAddress() == QHostAddress(QHostAddress::LocalHost)
                          ? m_peerUser(socket->peerPort(), socket->localPort())
                          : -1;
    if (user == long(::getuid()))
        return true;
    Note(QStringLiteral("connection from %1:%2 refused: %3")
             .arg(socket->peerAddress().toString())
             .arg(socket->peerPort())
             .arg(user < 0 ? QStringLiteral("its user is not known")
                           : QStringLiteral("user %1 is not this program's").arg(user)));
    return false;
}

void BackupStandIn::OnReadyRead(QTcpSocket* socket) {
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxLineBytes + 1);
        bool quit = false;
        const QByteArray answer = Obey(line, &quit);
        if (!answer.isEmpty() || quit)
            Send(socket, answer, quit);
        if (quit)
            return;
    }
    if (socket->bytesAvailable() > kMaxLineBytes)
        socket->abort();
}

void BackupStandIn::Send(QTcpSocket* socket, const QByteArray& answer, bool quit) {
    if (!m_behaviour.split || answer.size() < 2) {
        socket->write(answer);
        socket->flush();
        if (quit)
            emit sig_quit();
        return;
    }
    const int half = answer.size() / 2;
    socket->write(answer.left(half));
    socket->flush();
    QPointer<QTcpSocket> alive(socket);
    QTimer::singleShot(kSplitPauseMs, this, [this, alive, rest = answer.mid(half), quit] {
        if (alive) {
            alive->write(rest);
            alive->flush();
        }
        if (quit)
            emit sig_quit();
    });
}
