#pragma once

// A watcher on a main window that keeps what it hears for the test to take: the relays the window
// carried out (and the calls it has no page for yet) and the events its side panel was told of. Make
// it before the window it watches, or take it off (Watch(nullptr)) before the window goes, so that
// it outlives the window's threads.

#include "CMainWidget.h"
#include "KeptList.h"
#include "MainWindowWatcher.h"

#include <QPointer>

class WindowRecorder : public MainWindowWatcher {
public:
    WindowRecorder() = default;
    explicit WindowRecorder(CMainWidget* window) { Watch(window); }
    ~WindowRecorder() override { Watch(nullptr); }
    WindowRecorder(const WindowRecorder&) = delete;
    WindowRecorder& operator=(const WindowRecorder&) = delete;

    // Puts the recorder on window (null: on none), off the window it watched before.
    void Watch(CMainWidget* window) {
        if (m_window && m_window->Watcher() == this)
            m_window->SetWatcher(nullptr);
        m_window = window;
        if (window)
            window->SetWatcher(this);
    }
    // What was heard so far, oldest first, taken out.
    QList<MainWindowCall> TakeCalls() { return m_calls.Take(); }
    QList<CommandMessage> TakeNotified() { return m_notified.Take(); }

    void Relayed(const MainWindowCall& call) override { m_calls.Add(call); }
    void Notified(const CommandMessage& event) override { m_notified.Add(event); }

private:
    QPointer<CMainWidget> m_window;
    KeptList<MainWindowCall> m_calls;
    KeptList<CommandMessage> m_notified;
};
