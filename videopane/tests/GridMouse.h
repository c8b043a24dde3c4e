#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

// Mouse events at points of a top-level widget, delivered as the window system would: a press goes to
// the deepest child under the point, and the moves and the release that follow go to that same child
// (the implicit grab), wherever the mouse is; unhandled events travel up to the parents.
class GridMouse {
public:
    explicit GridMouse(QWidget* window) : m_window(window) {}

    void Press(const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
        m_target = m_window->childAt(at);
        if (!m_target)
            m_target = m_window;
        m_button = button;
        Send(QEvent::MouseButtonPress, at, button, button);
    }
    void Move(const QPoint& at) { Send(QEvent::MouseMove, at, Qt::NoButton, m_button); }
    void Release(const QPoint& at) { Send(QEvent::MouseButtonRelease, at, m_button, Qt::NoButton); }
    // A press and release at a point, then the double click and its release, as a real double click.
    void DoubleClick(const QPoint& at) {
        Press(at);
        Release(at);
        Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Release(at);
    }

private:
    void Send(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) {
        if (!m_target)
            return;
        QMouseEvent e(type, m_target->mapFrom(m_window, at), m_window->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(m_target, &e);
    }

    QWidget* m_window;
    QPointer<QWidget> m_target;
    Qt::MouseButton m_button = Qt::LeftButton;
};
