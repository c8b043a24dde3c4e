#pragma once

#include "CommandMessage.h"
#include "KeptList.h"

#include <QWidget>

// The tools section of the monitor panel as the panel reaches it: it follows the active live pane,
// hears the colour values of a channel and asks for the alarm video pop-up. This stand-in keeps
// what it heard until the tool tabs themselves are built.
class CToolsWidget : public QWidget {
    Q_OBJECT
public:
    explicit CToolsWidget(QWidget* parent = nullptr);

    // GUI thread.
    void SetActiveWnd(int pane);
    // Poll thread: the colour values of a channel (event 15). 0.
    int OnNotify(const CommandMessage& event);

    QList<int> TakeActiveWnds() { return m_activeWnds.Take(); }
    QList<CommandMessage> TakeNotified() { return m_notified.Take(); }

signals:
    // The operator asked for the alarm video pop-up.
    void sig_ShowAlarmvideoPane();

private:
    KeptList<int> m_activeWnds;
    KeptList<CommandMessage> m_notified;
};
