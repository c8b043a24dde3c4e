/*
 * Keeps a process-wide table of window states behind one mutex, so that a thread can ask where a
 * window is without touching a widget. Lookup answers from the table; for an unlisted window it
 * adds an empty record and has Watch run on the GUI thread, which finds the widget and attaches a
 * WindowWatch to it. That object rewrites the record through Update when the widget or an ancestor
 * changes, and its destructor removes the record.
 */
#include "WindowWatch.h"

#include "GuiHandOver.h"

#include <QEvent>
#include <QWidget>

#include <map>
#include <mutex>

namespace ddlayer {

namespace {

// A window asked for; not known until the GUI thread has found its widget.
struct Record {
    bool known = false;
    WindowWatch::State state;
    WindowWatch* watch = nullptr; // GUI thread only
};

struct Watched {
    std::mutex mutex;
    std::map<HWND, Record> windows;
};

Watched& Windows() {
    static Watched* watched = new Watched; // lives as long as the process
    return *watched;
}

} // namespace

WindowWatch::WindowWatch(QWidget* widget, HWND window) : QObject(widget), m_widget(widget), m_window(window) {
    WatchAncestors();
    Update();
}

// Runs when the widget, its parent object, is destroyed; later look-ups then start from nothing
// instead of reading a stale geometry.
WindowWatch::~WindowWatch() {
    Watched& w = Windows();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.windows.erase(m_window);
}

bool WindowWatch::Lookup(HWND window, State* state) {
    if (window == 0)
        return false;
    Watched& w = Windows();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        auto it = w.windows.find(window);
        if (it != w.windows.end()) {
            if (it->second.known && state)
                *state = it->second.state;
            if (it->second.known || !OnGuiThread())
                return it->second.known;
        } else {
            // The empty record marks the request as posted: further look-ups from other threads
            // find it and return false without posting again.
            w.windows.emplace(window, Record());
            if (!OnGuiThread()) {
                PostToGui([window] { Watch(window); });
                return false;
            }
        }
    }
    Watch(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    auto it = w.windows.find(window);
    if (it == w.windows.end() || !it->second.known)
        return false;
    if (state)
        *state = it->second.state;
    return true;
}

QWidget* WindowWatch::Widget(HWND window) {
    Watched& w = Windows();
    std::lock_guard<std::mutex> lock(w.mutex);
    auto it = w.windows.find(window);
    return it != w.windows.end() && it->second.watch ? it->second.watch->m_widget.data() : nullptr;
}

void WindowWatch::Watch(HWND window) {
    Watched& w = Windows();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        auto it = w.windows.find(window);
        if (it != w.windows.end() && it->second.watch)
            return;
    }
    QWidget* widget = QWidget::find(window);
    if (!widget) {
        // Not a window of this process: forget it, so that a later look-up asks again.
        std::lock_guard<std::mutex> lock(w.mutex);
        w.windows.erase(window);
        return;
    }
    // Created without the lock held, because the constructor calls Update, which takes the same
    // non-recursive mutex.
    auto* watch = new WindowWatch(widget, window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.windows[window].watch = watch;
}

void WindowWatch::WatchAncestors() {
    // Starts with the widget itself. A child gets no Move event when its window moves, though its
    // desktop position changes, so the ancestors are filtered too.
    for (QWidget* w = m_widget; w; w = w->parentWidget()) {
        w->removeEventFilter(this);
        w->installEventFilter(this);
    }
}

bool WindowWatch::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        WatchAncestors();
        Update();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        Update();
        break;
    default:
        break;
    }
    return false;
}

void WindowWatch::Update() {
    if (!m_widget)
        return;
    State state;
    state.geometry = QRect(m_widget->mapToGlobal(QPoint(0, 0)), m_widget->size());
    state.shown = m_widget->isVisible() && !m_widget->window()->isMinimized();
    Watched& w = Windows();
    std::lock_guard<std::mutex> lock(w.mutex);
    Record& record = w.windows[m_window];
    record.known = true;
    record.state = state;
}

} // namespace ddlayer
