/*
 * Keeps a locked map from bindings to windows and routes requests to those windows by two paths.
 * Adding, playing, pausing and removing travel as signals carrying a BindingRef and finish in
 * slots on this object's thread, so a caller on another thread returns before the work is done.
 * Stops, frames, sizes and rectangles run at once on the calling thread. Code that acts on a
 * window holds a Use, which counts it in, and removal waits for that count to reach zero before
 * deleting the window.
 */
#include "NewPlayer.h"

#include "WindowBinding.h"

#include <QDebug>

#include <algorithm>
#include <memory>

NewPlayer* NewPlayer::GetInstance() {
    static NewPlayer* instance = new NewPlayer;
    return instance;
}

NewPlayer::NewPlayer() {
    // A signal emitted on another thread is queued, and Qt can copy a BindingRef into the event
    // only once its type is registered.
    qRegisterMetaType<BindingRef>();
    connect(this, &NewPlayer::sig_addWindow, this, &NewPlayer::slot_AddWindow);
    connect(this, &NewPlayer::sig_RemovWindow, this, &NewPlayer::slot_RemWindow);
    connect(this, &NewPlayer::sig_PlayWnd, this, &NewPlayer::slot_PlayWnd);
    connect(this, &NewPlayer::sig_PauseWnd, this, &NewPlayer::slot_PauseWnd);
}

NewPlayer::Use::Use(NewPlayer* player, WindowBinding* binding) : m_player(player) {
    // The look-up and the count share one hold of the lock. Between two separate holds, removal
    // could see no users and delete the window about to be used.
    std::lock_guard<std::mutex> lock(player->m_lock);
    auto it = player->m_windows.find(binding);
    if (it == player->m_windows.end())
        return;
    m_entry = it->second.get();
    m_window = m_entry->window;
    ++m_entry->users;
}

NewPlayer::Use::~Use() {
    if (!m_entry)
        return;
    // The count drops under the lock with which the remover checks it, so the wake-up cannot fall
    // between its check and its sleep. Once this lock is released the entry may be gone.
    std::lock_guard<std::mutex> lock(m_player->m_lock);
    if (--m_entry->users == 0)
        m_player->m_idle.notify_all();
}

void NewPlayer::AddWindow(WindowBinding* binding) {
    emit sig_addWindow(BindingRef(binding));
}

void NewPlayer::PlayWnd(WindowBinding* binding) {
    emit sig_PlayWnd(BindingRef(binding));
}

void NewPlayer::RemoveWindow(WindowBinding* binding) {
    emit sig_RemovWindow(BindingRef(binding));
}

void NewPlayer::PauseWnd(WindowBinding* binding, bool pause) {
    if (!pause)
        return;
    emit sig_PauseWnd(BindingRef(binding));
}

int NewPlayer::StopWindow(WindowBinding* binding) {
    Use window(this, binding);
    if (!window)
        return -1;
    window->Stop();
    return 0;
}

void NewPlayer::InputFrame(WindowBinding* binding, const uint8_t* frame, int length) {
    if (!frame)
        return;
    Use window(this, binding);
    if (window)
        window->InputFrame(frame, length);
}

void NewPlayer::SetFrameSize(WindowBinding* binding, int width, int height) {
    Use window(this, binding);
    if (!window)
        return;
    // State and size come from one snapshot. A repeated size is filtered out here, so a caller may
    // pass the size along with each frame.
    const CWndInfo::Snapshot s = window->Take();
    if (s.state == CWndInfo::kPlaying && (s.width != width || s.height != height))
        window->SetFrameSize(width, height);
}

void NewPlayer::SetDrawRect(WindowBinding* binding, QPoint first, QPoint second) {
    Use window(this, binding);
    if (!window || window->State() == CWndInfo::kStopped)
        return;
    // Two equal corners, such as (5, 5) and (5, 5), switch the overlay off.
    window->SetDrawRect(first != second ? 1 : 0, first.x(), first.y(), second.x(), second.y());
}

void NewPlayer::SetZoomRegion(WindowBinding* binding, QPoint first, QPoint second, bool enable) {
    Use window(this, binding);
    if (!window || window->State() == CWndInfo::kStopped)
        return;
    if (enable)
        window->SetZoomRect(first.x(), first.y(), std::max(second.x(), 0), std::max(second.y(), 0));
    else
        window->ClearZoomRect();
}

bool NewPlayer::Inspect(WindowBinding* binding, CWndInfo::Snapshot* snapshot) {
    Use window(this, binding);
    if (!window)
        return false;
    *snapshot = window->Take();
    return true;
}

CWndInfo* NewPlayer::WindowOf(WindowBinding* binding) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_windows.find(binding);
    return it == m_windows.end() ? nullptr : it->second->window;
}

int NewPlayer::WindowCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_windows.size());
}

void NewPlayer::slot_AddWindow(const BindingRef& ref) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The subscript creates an empty entry for a new binding; a repeated add finds the existing
    // one and keeps its window.
    std::unique_ptr<Entry>& entry = m_windows[ref.Get()];
    if (!entry) {
        entry = std::make_unique<Entry>();
        // The constructor runs with m_lock held, so it must not call registry methods that take
        // this lock.
        entry->window = new CWndInfo(ref.Get(), this);
    }
}

void NewPlayer::slot_RemWindow(const BindingRef& ref) {
    WindowBinding* binding = ref.Get();
    std::unique_ptr<CWndInfo> window;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        auto it = m_windows.find(binding);
        if (it != m_windows.end()) {
            // Out of the registry first, so that no new caller finds it; then wait for those inside.
            std::unique_ptr<Entry> entry = std::move(it->second);
            m_windows.erase(it);
            // The wait gives up the lock while it sleeps, which lets the remaining users leave;
            // their entry pointers stay valid through the local owner. Removal must not run inside
            // a Use on the same thread, as it would then wait for itself.
            m_idle.wait(lock, [&entry] { return entry->users == 0; });
            window.reset(entry->window);
        }
    }
    // The window is deleted here, outside the lock; the binding outlives it through the hand-over's reference.
}

void NewPlayer::slot_PlayWnd(const BindingRef& ref) {
    Use window(this, ref.Get());
    if (window && window->State() != CWndInfo::kPlaying)
        window->StartRender();
}

void NewPlayer::slot_PauseWnd(const BindingRef& ref) {
    Use window(this, ref.Get());
    if (!window)
        return;
    window->TogglePause();
}
