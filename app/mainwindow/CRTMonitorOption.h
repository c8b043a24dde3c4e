#pragma once

#include "CommandMessage.h"
#include "KeptList.h"

#include <QObject>

// The live page's monitor panel as the bus sees it: it hears device events. This stand-in keeps
// what it heard until the live page itself is built.
class CRTMonitorOption : public QObject {
    Q_OBJECT
public:
    explicit CRTMonitorOption(QObject* parent = nullptr) : QObject(parent) {}

    // Any thread.
    void OnNotify(const CommandMessage& event) { m_notified.Add(event); }
    // Takes what was heard so far, oldest first.
    QList<CommandMessage> TakeNotified() { return m_notified.Take(); }

private:
    KeptList<CommandMessage> m_notified;
};
