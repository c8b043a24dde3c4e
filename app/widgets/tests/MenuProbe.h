#pragma once

// A context menu runs its own event loop until it closes, so a test reaches it from within that
// loop: while the probe lives it looks for the open popup menu and hands the first one it sees to its
// work, once.

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <functional>

class MenuProbe {
public:
    explicit MenuProbe(std::function<void(QMenu*)> work, int intervalMs = 0) : m_work(std::move(work)) {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            m_timer.stop();
            m_work(menu);
        });
        m_timer.start();
    }

private:
    std::function<void(QMenu*)> m_work;
    QTimer m_timer;
};
