#pragma once

#include "CWndInfo.h"
#include "WindowBinding.h"

#include <QObject>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

// The registry of play windows: one CWndInfo per window binding of a decode channel. Creating,
// starting, pausing and removing a window is handed to the GUI thread through the registry's own
// signals; frames, frame sizes, stops and rectangles act at once on the caller's thread (a play
// library's thread for frames).
//
// A frame reaches a window only through a look-up under the registry's lock, which marks the window
// busy; the draw itself runs under the window's own lock, not the registry's, so windows draw in
// parallel. Removal takes the window out of the registry first and deletes it on the GUI thread once
// no caller is inside it any more.
//
// Created on first use (the main window makes the first call, so it lives in the GUI thread); never
// deleted.
class NewPlayer : public QObject {
    Q_OBJECT

public:
    static NewPlayer* GetInstance();

    void AddWindow(WindowBinding* binding);
    void PlayWnd(WindowBinding* binding);
    void RemoveWindow(WindowBinding* binding);
    void PauseWnd(WindowBinding* binding, bool pause);
    // 0, or -1 when the binding has no window.
    int StopWindow(WindowBinding* binding);
    void InputFrame(WindowBinding* binding, const uint8_t* frame, int length);
    void SetFrameSize(WindowBinding* binding, int width, int height);
    void SetDrawRect(WindowBinding* binding, QPoint first, QPoint second);
    void SetZoomRegion(WindowBinding* binding, QPoint first, QPoint second, bool enable);

    // What the window of a binding holds; false when it has none.
    bool Inspect(WindowBinding* binding, CWndInfo::Snapshot* snapshot);
    // The window of a binding, for callers on the GUI thread (which alone deletes windows); null when none.
    CWndInfo* WindowOf(WindowBinding* binding);
    int WindowCount();

signals:
    void sig_addWindow(BindingRef binding);
    void sig_RemovWindow(BindingRef binding);
    void sig_PlayWnd(BindingRef binding);
    void sig_PauseWnd(BindingRef binding);

private slots:
    void slot_AddWindow(const BindingRef& binding);
    void slot_RemWindow(const BindingRef& binding);
    void slot_PlayWnd(const BindingRef& binding);
    void slot_PauseWnd(const BindingRef& binding);

private:
    NewPlayer();

    struct Entry {
        CWndInfo* window = nullptr;
        int users = 0; // callers inside the window, counted under m_lock
    };
    // A window found in the registry and marked busy until the use ends.
    class Use {
    public:
        Use(NewPlayer* player, WindowBinding* binding);
        ~Use();
        CWndInfo* operator->() const { return m_window; }
        explicit operator bool() const { return m_window != nullptr; }

    private:
        NewPlayer* m_player;
        Entry* m_entry = nullptr;
        CWndInfo* m_window = nullptr;
    };

    std::mutex m_lock;
    std::condition_variable m_idle; // a window's last user left
    std::map<WindowBinding*, std::unique_ptr<Entry>> m_windows;
};

Q_DECLARE_METATYPE(BindingRef)
