#pragma once

#include "CommandMessage.h"
#include "KeptList.h"
#include "MainWindowCall.h"

#include <QWidget>

// The device management page as the main window and its dispatcher see it. Until the page itself is
// built it shows its name and keeps the answers it hears, for the tests to take.
class CDeviceManagePage : public QWidget {
    Q_OBJECT
public:
    explicit CDeviceManagePage(QWidget* parent = nullptr);

    // The answers of 274 and 275 with the request as it was posted (poll thread).
    void OnChangeDevInfoResult(const CommandMessage& request, const CommandMessage& response);
    void OnChangeOverNetDevInfoResult(const CommandMessage& request, const CommandMessage& response);
    // A LAN search event: its result and its first two parameters (poll thread).
    void OnSearchResult(int result, int param1, int param2);

    // Takes what was heard so far, oldest first: the operation's name and {request code, request
    // id, response result} or the search event's three values.
    QList<MainWindowCall> TakeCalls() { return m_calls.Take(); }

private:
    KeptList<MainWindowCall> m_calls;
};
