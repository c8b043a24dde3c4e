#include "BackupStandIn.h"

#include "BackupCommand.h"
#include "ServedConnections.h"
#include "SocketOwner.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A client that sends this much without a line feed is not speaking the protocol.
constexpr int kMaxLineBytes = 256;
constexpr int kSplitPauseMs = 150;
// The client sends its line as soon as it is connected and closes after the answer: a connection
// silent for this long is gone, and one silent for a tenth of it may make room for a newer one.
constexpr int kIdleMs = 10000;
// One client at a time is the rule; a few more leave room for a retry while one hangs.
constexpr int kMaxServed = 16;
// How long accepting waits at least and at most for room (a connection that goes, or one that
// can be closed) before it tries again.
constexpr int kRoomMinWaitMs = 20;
constexpr int kRoomRetryMs = 500;
// Like notes are held back for this long in each kind (refusals of one user, accept failures).
constexpr int64_t kLikeNoteWindowMs = 60000;
constexpr uint64_t kNoteSource = 0;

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
        else if (item.startsWith(QLatin1String("idle=")))
            behaviour.idleMs = item.mid(5).toInt();
        else if (item.startsWith(QLatin1String("log=")))
            behaviour.logFile = item.mid(4);
        else if (item.startsWith(QLatin1String("answer=")))
            behaviour.answer = item.mid(7).toLatin1().replace("\\n", "\n");
    }
    return behaviour;
}

BackupStandIn::BackupStandIn(bool recording, const Behaviour& behaviour, const QString& planFolder, QObject* parent)
    : QObject(parent), m_recording(recording), m_behaviour(behaviour), m_planFolder(planFolder),
      m_server(new QTcpServer(this)), m_peerUser(&platform::LoopbackPeerUser), m_likeNotes(kLikeNoteWindowMs) {
    const int idleMs = behaviour.idleMs > 0 ? behaviour.idleMs : kIdleMs;
    m_served = new ServedConnections(kMaxServed, idleMs, idleMs / 10, this);
    // One connection at a time leaves the others in the system's queue until it is decided.
    m_server->setMaxPendingConnections(1);
    connect(m_server, &QTcpServer::newConnection, this, &BackupStandIn::OnNewConnection);
    connect(m_server, &QTcpServer::acceptError, this, &BackupStandIn::OnAcceptError);
    connect(m_served, &ServedConnections::sig_room, this, &BackupStandIn::ResumeWhenRoom);
    m_roomWait.setSingleShot(true);
    connect(&m_roomWait, &QTimer::timeout, this, &BackupStandIn::ResumeWhenRoom);
    KeepSpare();
}

void BackupStandIn::KeepSpare() {
    if (m_spare < 0)
        m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void BackupStandIn::ReleaseSpare() {
    if (m_spare >= 0)
        ::close(m_spare);
    m_spare = -1;
}

BackupStandIn::~BackupStandIn() {
    ReleaseSpare();
    for (const auto& [line, held] : m_likeNotes.Release(kNoteSource))
        Note(QStringLiteral("%1 (%2 like lines held back)").arg(QString::fromStdString(line)).arg(held));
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

void BackupStandIn::NoteLike(const QString& kind, const QString& text) {
    int held = 0;
    if (!m_likeNotes.Admit(kNoteSource, kind.toStdString(), LikeLines::NowMs(), text.toStdString(), &held))
        return;
    Note(held > 0 ? QStringLiteral("%1 (%2 like lines held back)").arg(text).arg(held) : text);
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
    while (m_server->hasPendingConnections()) {
        // While every place is held by a connection that may still speak, the next one waits in the
        // server (which then accepts no more) and the rest in the system's queue.
        if (m_served->Full() && !m_served->MakeRoom()) {
            WaitForRoom(m_served->MsUntilRoom());
            return;
        }
        QTcpSocket* socket = m_server->nextPendingConnection();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (!Admit(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_served->Add(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    }
}

bool BackupStandIn::Admit(QTcpSocket* socket) {
    // Any account of the computer reaches the loopback port: as soon as a connection is accepted, the
    // owner of its other end is asked, which the system names while the connection stands.
    long user = -1;
    if (socket->peerAddress() == QHostAddress(QHostAddress::LocalHost)) {
        // The accepted connection may have taken the last descriptor; the table is read with the spare.
        ReleaseSpare();
        user = m_peerUser(socket->peerPort(), socket->localPort());
        KeepSpare();
    }
    if (user == long(::getuid()))
        return true;
    // A connection its peer ended before it could be asked about (a probe for the port) is no refusal.
    char byte = 0;
    if (user < 0 && ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
        return false;
    NoteLike(QStringLiteral("refused %1").arg(user),
             QStringLiteral("connection from %1:%2 refused: %3")
                 .arg(socket->peerAddress().toString())
                 .arg(socket->peerPort())
                 .arg(user < 0 ? QStringLiteral("its user is not known")
                               : QStringLiteral("user %1 is not this program's").arg(user)));
    return false;
}

void BackupStandIn::OnAcceptError(QAbstractSocket::SocketError) {
    NoteLike(QStringLiteral("accept"), QStringLiteral("cannot accept a connection: %1").arg(m_server->errorString()));
    // The server stopped accepting. Closing a silent connection frees a descriptor for the next
    // one; without one, the next try waits, so that a full descriptor table never spins the loop.
    if (m_served->MakeRoom())
        m_server->resumeAccepting();
    else
        WaitForRoom(m_served->MsUntilRoom());
}

void BackupStandIn::WaitForRoom(qint64 ms) {
    m_waitingForRoom = true;
    m_roomWait.start(int(qBound<qint64>(kRoomMinWaitMs, ms, kRoomRetryMs)));
}

void BackupStandIn::ResumeWhenRoom() {
    if (!m_waitingForRoom)
        return;
    m_waitingForRoom = false;
    m_roomWait.stop();
    m_server->resumeAccepting();
    OnNewConnection();
}

void BackupStandIn::OnReadyRead(QTcpSocket* socket) {
    if (socket->canReadLine())
        m_served->Touch(socket);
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
