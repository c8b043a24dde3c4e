#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

class QTcpSocket;

// The connections the backup program serves. One that stays silent for idleMs is closed, so that a
// connection holds a descriptor only while its user speaks; at most limit are held, and room for
// another is made by closing the one silent the longest once it has had graceMs to speak.
class ServedConnections : public QObject {
    Q_OBJECT
public:
    ServedConnections(int limit, int idleMs, int graceMs, QObject* parent = nullptr);

    // Serves the socket from now on; it is forgotten when it disconnects or goes.
    void Add(QTcpSocket* socket);
    // The socket spoke: its silence starts again.
    void Touch(QTcpSocket* socket);
    int Count() const { return int(m_served.size()); }
    bool Full() const { return Count() >= m_limit; }
    // Closes the connection silent the longest when it has had its grace (and nothing it sent waits
    // to be read); whether one was closed.
    bool MakeRoom();
    // Milliseconds until MakeRoom can close one: 0 when it can now, -1 when none is served.
    qint64 MsUntilRoom() const;

signals:
    // A connection went: there is room for another.
    void sig_room();

private:
    struct Served {
        QTcpSocket* socket;
        qint64 sinceMs; // last time it spoke (or came)
    };
    // Closes the entry's socket after forgetting it.
    void Close(size_t index);
    // The socket disconnected or went by itself.
    void Forget(QObject* socket);
    // Whether bytes the peer sent wait to be read.
    static bool HasWords(QTcpSocket* socket);
    void CloseSilent();
    void ArmSilenceTimer();

    const int m_limit;
    const qint64 m_idleMs;
    const qint64 m_graceMs;
    QElapsedTimer m_clock;
    QTimer m_silence;
    std::vector<Served> m_served; // the longest silent first
};
