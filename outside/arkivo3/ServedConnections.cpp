/*
 * Keeps served sockets ordered by when they last spoke, the longest silent in front: adding or
 * touching one puts it at the back with the current clock, so the front alone decides both the
 * idle timer and who makes room.
 */
#include "ServedConnections.h"

#include <QTcpSocket>

#include <algorithm>
#include <sys/socket.h>

ServedConnections::ServedConnections(int limit, int idleMs, int graceMs, QObject* parent)
    : QObject(parent), m_limit(limit), m_idleMs(idleMs), m_graceMs(graceMs) {
    m_clock.start();
    m_silence.setSingleShot(true);
    connect(&m_silence, &QTimer::timeout, this, &ServedConnections::CloseSilent);
}

void ServedConnections::Add(QTcpSocket* socket) {
    m_served.push_back({socket, m_clock.elapsed()});
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Forget(socket); });
    // Emitted from the QObject destructor, so Forget only compares the address; after an earlier
    // disconnected it finds no entry and emits nothing.
    connect(socket, &QObject::destroyed, this, &ServedConnections::Forget);
    ArmSilenceTimer();
}

void ServedConnections::Touch(QTcpSocket* socket) {
    const auto it =
        std::find_if(m_served.begin(), m_served.end(), [socket](const Served& s) { return s.socket == socket; });
    if (it == m_served.end())
        return;
    m_served.erase(it);
    m_served.push_back({socket, m_clock.elapsed()});
    ArmSilenceTimer();
}

bool ServedConnections::MakeRoom() {
    // One whose words came but were not read yet is not silent: it goes to the back.
    for (size_t checked = 0; checked < m_served.size() && MsUntilRoom() == 0; ++checked) {
        QTcpSocket* socket = m_served.front().socket;
        if (!HasWords(socket)) {
            Close(0);
            return true;
        }
        // With a grace of 0 a moved entry is due again at once; checked then ends the loop.
        m_served.erase(m_served.begin());
        m_served.push_back({socket, m_clock.elapsed()});
    }
    ArmSilenceTimer();
    return false;
}

bool ServedConnections::HasWords(QTcpSocket* socket) {
    // Peeking leaves the byte for the socket to read; with nothing queued, an ended peer gives 0
    // and a live one -1, so neither counts as words.
    char byte = 0;
    return socket->bytesAvailable() > 0 ||
           ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

qint64 ServedConnections::MsUntilRoom() const {
    if (m_served.empty())
        return -1;
    // An entry from 5000 with a grace of 1000 gives 600 at clock 5400 and 0 from 6000 on.
    return std::max<qint64>(0, m_served.front().sinceMs + m_graceMs - m_clock.elapsed());
}

void ServedConnections::Close(size_t index) {
    QTcpSocket* socket = m_served[index].socket;
    m_served.erase(m_served.begin() + std::ptrdiff_t(index));
    // Otherwise abort, by emitting disconnected, would run Forget from inside this call.
    disconnect(socket, nullptr, this, nullptr);
    socket->abort(); // the descriptor goes now
    socket->deleteLater();
    ArmSilenceTimer();
    emit sig_room();
}

void ServedConnections::Forget(QObject* socket) {
    const auto it =
        std::find_if(m_served.begin(), m_served.end(), [socket](const Served& s) { return s.socket == socket; });
    if (it == m_served.end())
        return;
    m_served.erase(it);
    ArmSilenceTimer();
    emit sig_room();
}

void ServedConnections::CloseSilent() {
    // Taken once: a socket added by a sig_room handler during the loop is no older than this, so a
    // positive idleMs keeps it.
    const qint64 now = m_clock.elapsed();
    while (!m_served.empty() && now - m_served.front().sinceMs >= m_idleMs)
        Close(0);
    ArmSilenceTimer();
}

void ServedConnections::ArmSilenceTimer() {
    if (m_served.empty()) {
        m_silence.stop();
        return;
    }
    m_silence.start(int(std::max<qint64>(0, m_served.front().sinceMs + m_idleMs - m_clock.elapsed())));
}
