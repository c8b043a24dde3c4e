#pragma once

#include "CommandMessage.h"
#include "KeptList.h"

#include <QWidget>

// The live page's side panel as the main window and the bus see it: it hears device events and
// follows the active live pane. This form keeps what it heard until the monitor panel is built.
class CRTMonitorOption : public QWidget {
    Q_OBJECT
public:
    explicit CRTMonitorOption(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("CRTMonitorOption"));
    }

    // Any thread.
    void OnNotify(const CommandMessage& event) { m_notified.Add(event); }
    // Takes what was heard so far, oldest first.
    QList<CommandMessage> TakeNotified() { return m_notified.Take(); }

    // The live pane the PTZ and tool panels follow (GUI thread).
    void SetActiveWnd(int pane) { m_activeWnd = pane; }
    int ActiveWnd() const { return m_activeWnd; }

private:
    KeptList<CommandMessage> m_notified;
    int m_activeWnd = 0;
};
