#pragma once

// Mouse events sent straight to a widget, with the buttons held given explicitly (a move with the
// left button held, a press of two buttons), for widgets whose handlers look at both.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace MouseEvents {

inline void Send(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
inline void Press(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    Send(widget, QEvent::MouseButtonPress, pos, button, button);
}
inline void Release(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    Send(widget, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}
inline void Move(QWidget* widget, QPoint pos, Qt::MouseButtons held = Qt::LeftButton) {
    Send(widget, QEvent::MouseMove, pos, Qt::NoButton, held);
}
inline void Click(QWidget* widget, QPoint pos) {
    Press(widget, pos);
    Release(widget, pos);
}
// A left double click as a window system sends it: press, release, double click, release.
inline void DoubleClick(QWidget* widget, QPoint pos) {
    Click(widget, pos);
    Send(widget, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
    Release(widget, pos);
}
// Press, move in two steps to the target and release, with the left button.
inline void Drag(QWidget* widget, QPoint from, QPoint to) {
    Press(widget, from);
    Move(widget, (from + to) / 2);
    Move(widget, to);
    Release(widget, to);
}
inline void Enter(QWidget* widget) {
    QEvent event(QEvent::Enter);
    QApplication::sendEvent(widget, &event);
}
inline void Leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

} // namespace MouseEvents
