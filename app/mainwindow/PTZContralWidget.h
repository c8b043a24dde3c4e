#pragma once

#include "CommandMessage.h"
#include "KeptList.h"

#include <QWidget>

// The PTZ section of the monitor panel as the panel reaches it: it follows the active live pane
// and takes the answers to the PTZ requests. This stand-in keeps what it heard until the PTZ
// control panel itself is built.
class PTZContralWidget : public QWidget {
    Q_OBJECT
public:
    explicit PTZContralWidget(QWidget* parent = nullptr);

    // GUI thread.
    void SetActiveWnd(int pane);
    // Poll thread: an answer to a PTZ request with the request as posted. 0.
    int OnPtzResponse(const CommandMessage& request, const CommandMessage& response);

    // What was heard, oldest first: active panes and answers.
    QList<int> TakeActiveWnds() { return m_activeWnds.Take(); }
    QList<CommandMessage> TakeResponses() { return m_responses.Take(); }

private:
    KeptList<int> m_activeWnds;
    KeptList<CommandMessage> m_responses;
};
