#pragma once

// A signal spy for signals raised on another thread (the poll thread's handlers): each emission is
// queued to the spy's thread and recorded there, so the test reads its records on its own thread
// only. QSignalSpy records on the emitting thread, while the test reads on the GUI thread. Waits
// that process events (QTRY_*) let the queued records in, in the order they were raised.

#include <QList>
#include <QObject>
#include <QVariant>

#include <type_traits>

class QueuedSignalSpy : public QObject, public QList<QList<QVariant>> {
public:
    template <typename Sender, typename Owner, typename... Args>
    QueuedSignalSpy(const Sender* sender, void (Owner::*signal)(Args...)) {
        connect(
            sender, signal, this,
            [this](Args... args) { append(QList<QVariant>{QVariant::fromValue(std::decay_t<Args>(args))...}); },
            Qt::QueuedConnection);
    }
};
