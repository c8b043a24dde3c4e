#pragma once

// The calls a recorder heard of a main window, read by name: calls of other names stay for a later
// look, so that a test can wait for one kind of call without losing the others that came meanwhile.

#include "MainWindowCall.h"
#include "WindowRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>

class KeptCalls {
public:
    // The heard calls of one name, waiting up to timeoutMs (the GUI thread running) for count of them.
    QList<MainWindowCall> Take(WindowRecorder* recorder, const QString& name, int count, int timeoutMs = 10000) {
        QList<MainWindowCall> found;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            m_seen += recorder->TakeCalls();
            for (auto it = m_seen.begin(); it != m_seen.end();) {
                if (it->name == name) {
                    found.append(*it);
                    it = m_seen.erase(it);
                } else {
                    ++it;
                }
            }
            if (found.size() >= count || clock.elapsed() > timeoutMs)
                return found;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

private:
    QList<MainWindowCall> m_seen; // kept calls not asked for yet
};
