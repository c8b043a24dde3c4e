#pragma once

#include "DDrawTypes.h"

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

namespace ddlayer {

// Follows the geometry of a native window the layer draws into. The copy is written on the GUI thread,
// where the window lives, and read from any thread: the layer never touches a widget elsewhere.
class WindowWatch : public QObject {
public:
    struct State {
        QRect geometry;     // the client area in desktop coordinates, also while hidden
        bool shown = false; // visible and its top-level window not minimised
    };

    // The window's state; false while the window is unknown (not a widget's native window, destroyed, or
    // not yet seen by the GUI thread: the first look-up from another thread starts watching it there).
    static bool Lookup(HWND window, State* state);
    // The widget of a watched window; GUI thread only.
    static QWidget* Widget(HWND window);

    // A hidden or minimised window is reported here, as a minimised window is on other platforms.
    static constexpr int kHiddenOrigin = -32000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowWatch(QWidget* widget, HWND window);
    ~WindowWatch() override;
    static void Watch(HWND window);
    void WatchAncestors();
    void Update();

    QPointer<QWidget> m_widget;
    HWND m_window;
};

} // namespace ddlayer
