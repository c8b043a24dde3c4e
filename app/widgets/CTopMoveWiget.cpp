/*
 * Drags the window two levels up by adding the pointer's global movement since the press to the
 * window's position at that time.
 */
#include "CTopMoveWiget.h"

#include <QMouseEvent>

CTopMoveWiget::CTopMoveWiget(QWidget* parent) : QFrame(parent) {}

QWidget* CTopMoveWiget::MovedWindow() const {
    // Null when either level is missing; the handlers then move nothing.
    return parentWidget() ? parentWidget()->parentWidget() : nullptr;
}

void CTopMoveWiget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (event->pos().y() < kDragBand)
        m_bDragging = true;
    if (QWidget* window = MovedWindow())
        m_windowAtPress = window->pos();
    m_pointerAtPress = event->globalPos();
}

void CTopMoveWiget::mouseMoveEvent(QMouseEvent* event) {
    QWidget* window = MovedWindow();
    // Full screen is checked on each move, so a window that enters it in mid-drag stops following.
    if (m_bDragging && window && !window->isFullScreen())
        window->move(m_windowAtPress + (event->globalPos() - m_pointerAtPress));
}

void CTopMoveWiget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_bDragging = false;
    QFrame::mouseReleaseEvent(event);
}
