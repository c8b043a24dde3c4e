#pragma once

#include "CProcessBase.h"

#include <QList>

// A router that keeps what reaches it; the tests read and clear it.
class CollectingRouter : public CProcessBase {
public:
    CollectingRouter() : CProcessBase(this, true) {}
    // Takes the queued messages of one code.
    QList<CommandMessage> Take(int code) {
        QList<CommandMessage> taken;
        QList<RoutedMessage> rest;
        while (Step() == 0) {
        }
        for (const RoutedMessage& r : m_seen) {
            if (r.message.code == code)
                taken.append(r.message);
            else
                rest.append(r);
        }
        m_seen = rest;
        return taken;
    }
    // Takes the queued messages of one code with where they come from and go.
    QList<RoutedMessage> TakeRouted(int code) {
        QList<RoutedMessage> taken;
        QList<RoutedMessage> rest;
        while (Step() == 0) {
        }
        for (const RoutedMessage& r : m_seen)
            (r.message.code == code ? taken : rest).append(r);
        m_seen = rest;
        return taken;
    }
    // Takes every queued message, in the order they came.
    QList<CommandMessage> TakeAll() {
        while (Step() == 0) {
        }
        QList<CommandMessage> taken;
        for (const RoutedMessage& r : m_seen)
            taken.append(r.message);
        m_seen.clear();
        return taken;
    }

protected:
    int RouteMessage(const RoutedMessage& message) override {
        m_seen.append(message);
        return 0;
    }

private:
    QList<RoutedMessage> m_seen;
};
