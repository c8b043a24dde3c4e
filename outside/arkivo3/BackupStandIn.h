#pragma once

#include "BackupPlan.h"
#include "LikeLines.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QTcpServer;
class QTcpSocket;
class ServedConnections;

// The backup program's stand-in: listens on 127.0.0.1, answers each command line with its line of
// the table and ends on the quit line. It keeps only whether it records or pauses; the recording
// itself lies outside this system, so nothing is recorded. Only its own user drives it: a connection
// whose other end belongs to another user (or to no one the system can name) is closed as it is
// accepted, and noted (like refusals are counted, one line a minute). Its own user's connections are
// closed after a silence, and it accepts no more than it serves at once, so that neither a crowd of
// silent connections nor a full descriptor table keeps the operator's commands out.
class BackupStandIn : public QObject {
    Q_OBJECT
public:
    // What tests make it do instead of obeying (the environment variable VELMO_ARKIVO3_TEST, a
    // comma-separated list): "ignore-quit" (the quit line is not answered and ends nothing),
    // "silent" (no line is answered), "split" (each answer goes out in two pieces, a moment apart),
    // "answer=<text>" (every answer is this text, "\n" standing for a line feed), "exit-after=<ms>"
    // (ends by itself after that time), "no-listen" (never listens), "log=<file>" (what it notes
    // on its output is also appended to that file), "announce=<port>" (tells that port as its own
    // instead of the one it listens on), "idle=<ms>" (a silent connection is closed after that time,
    // and may make room for another after a tenth of it).
    struct Behaviour {
        bool ignoreQuit = false;
        bool silent = false;
        bool split = false;
        bool noListen = false;
        int exitAfterMs = -1;
        int idleMs = 0; // 0: the program's own
        quint16 announcePort = 0;
        QByteArray answer;
        QString logFile;
    };
    static Behaviour ParseBehaviour(const QString& text);

    // planFolder: the user's folder holding backup.xml and backupPeriod.xml, read at the start and
    // again on the reload line (empty: no plan).
    BackupStandIn(bool recording, const Behaviour& behaviour, const QString& planFolder = QString(),
                  QObject* parent = nullptr);
    // Notes the refusals it still holds back, with their count.
    ~BackupStandIn() override;

    // Listens on the port (0: a free one) unless told not to, tells the port on the standard output
    // (BackupPortLine) and arms the own end; false when it cannot listen.
    bool Start(quint16 port);
    bool IsRecording() const { return m_recording; }
    const BackupPlan& Plan() const { return m_plan; }

    // Carries out one line (line feed included): the answer to send, empty for none; quit is set
    // when the program is to end after sending it.
    QByteArray Obey(const QByteArray& line, bool* quit);

    // The user at the other end of a loopback connection from peerPort to localPort (-1: unknown);
    // the system's socket table unless a test sets another.
    using PeerUser = std::function<long(quint16 peerPort, quint16 localPort)>;
    void SetPeerUser(PeerUser peerUser) { m_peerUser = std::move(peerUser); }

signals:
    // The program is to end.
    void sig_quit();

private:
    // Reads the plan again and notes what it holds.
    void ReadPlan();
    // Writes "Arkivo3: <text>" to the output and to the log file.
    void Note(const QString& text) const;
    // Notes text unless a line of the same kind was noted within the minute; the next one noted
    // tells how many were held back.
    void NoteLike(const QString& kind, const QString& text);
    void OnNewConnection();
    // Whether the connection's other end is this program's own user; notes a refusal.
    bool Admit(QTcpSocket* socket);
    // Out of descriptors (or another failure of accept): the server has stopped accepting.
    void OnAcceptError(QAbstractSocket::SocketError error);
    // Tries again to accept when a served connection goes, or after ms (when one can be closed to
    // make room).
    void WaitForRoom(qint64 ms);
    void ResumeWhenRoom();
    // A descriptor held in reserve, so that the owner of a connection can be asked even when the
    // connection took the last free one.
    void KeepSpare();
    void ReleaseSpare();
    void OnReadyRead(QTcpSocket* socket);
    void Send(QTcpSocket* socket, const QByteArray& answer, bool quit);

    bool m_recording;
    Behaviour m_behaviour;
    QString m_planFolder;
    BackupPlan m_plan;
    QTcpServer* m_server;
    ServedConnections* m_served;
    QTimer m_roomWait;
    bool m_waitingForRoom = false;
    int m_spare = -1;
    PeerUser m_peerUser;
    LikeLines m_likeNotes;
};
