/*
 * Turns a mouse drag on a small square into a new size for another widget. The press stores the
 * starting size and position, each move works out the size from these, and the release announces a
 * change. Between them the current size and position carry the drag's state.
 */
#include "SizeHandleRect.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// What each direction resizes and the cursor it shows, indexed by HandleDirection.
struct DirectionRule {
    bool width;
    bool height;
    Qt::CursorShape cursor;
};
// In the order of HandleDirection. QWidget::resize keeps the top left corner in place, so the left
// and top edges cannot be dragged: RightTop changes only the width, LeftBottom only the height.
constexpr DirectionRule kRules[] = {
    {false, false, Qt::ArrowCursor},  {false, false, Qt::ArrowCursor},   {true, false, Qt::SizeHorCursor},
    {true, false, Qt::SizeHorCursor}, {true, true, Qt::SizeFDiagCursor}, {false, true, Qt::SizeVerCursor},
    {false, true, Qt::SizeVerCursor}, {false, false, Qt::ArrowCursor},
};

} // namespace

SizeHandleRect::SizeHandleRect(QWidget* parent, HandleDirection direction, QWidget* resizable)
    : QWidget(parent), m_direction(direction), m_resizable(resizable) {
    setBackgroundRole(QPalette::Text);
    setAutoFillBackground(true);
    setFixedSize(10, 10);
    setMouseTracking(false);
    setCursor(kRules[direction].cursor);
    hide();
}

void SizeHandleRect::setState(int state) {
    if (state == m_state)
        return;
    if (state == Hidden) {
        hide();
    } else {
        show();
        // Puts the handle above its siblings, which would otherwise cover it.
        raise();
    }
    m_state = state;
    update();
}

void SizeHandleRect::paintEvent(QPaintEvent*) {
    if (m_state != Inactive && m_state != Active)
        return;
    QPainter painter(this);
    painter.setPen(m_state == Active ? Qt::blue : Qt::red);
    // An outline drawn with a one-pixel pen reaches one pixel beyond the given size, hence the -
    // 1.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

void SizeHandleRect::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_startSize = m_currentSize = m_resizable->size();
    // Measured in the resized widget, because the handle itself moves along during the drag.
    m_startPos = m_currentPos = m_resizable->mapFromGlobal(event->globalPos());
}

void SizeHandleRect::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_currentPos = m_resizable->mapFromGlobal(event->globalPos());
    const QPoint travel = m_currentPos - m_startPos;
    const DirectionRule& rule = kRules[m_direction];
    // The size follows the mouse back to the start as well, so a move is never skipped for a
    // zero travel of a handle that resizes something.
    if (rule.width || rule.height)
        tryResize(QSize(rule.width ? travel.x() : 0, rule.height ? travel.y() : 0));
}

void SizeHandleRect::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    event->accept();
    // Compares sizes, not positions, so a plain click or a drag back to the starting size emits
    // nothing.
    if (m_startSize != m_currentSize)
        emit mouseButtonReleased(QRect(0, 0, m_startPos.x(), m_startPos.y()),
                                 QRect(0, 0, m_currentPos.x(), m_currentPos.y()));
}

void SizeHandleRect::tryResize(const QSize& delta) {
    // Adds to the size at the press, since delta is the whole travel: from 200 wide, travels of 30
    // and then 50 give 230 and 250. The maximum is applied last and wins over both minimums.
    QSize size = (m_startSize + delta).expandedTo(m_resizable->minimumSizeHint());
    size = size.expandedTo(m_resizable->minimumSize()).boundedTo(m_resizable->maximumSize());
    if (size == m_resizable->size())
        return;
    m_resizable->resize(size);
    m_currentSize = m_resizable->size();
}
