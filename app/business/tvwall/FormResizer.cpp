/*
 * Keeps a form window in a frame that fills the widget and lays eight handles over that frame. The
 * handles are in no layout, so each resize has to place them again through updateGeometry.
 */
#include "FormResizer.h"

#include "SizeHandleRect.h"

#include <QFrame>
#include <QVBoxLayout>

FormResizer::FormResizer(QWidget* parent) : QWidget(parent), m_frame(new QFrame) {
    setWindowFlags(windowFlags() | Qt::SubWindow);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    auto* frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    // Created in enum order, so that a handle's index in m_handles equals its direction, as
    // handle() expects.
    for (int direction = SizeHandleRect::LeftTop; direction <= SizeHandleRect::Left; ++direction) {
        auto* handle = new SizeHandleRect(this, SizeHandleRect::HandleDirection(direction), this);
        connect(handle, &SizeHandleRect::mouseButtonReleased, this, &FormResizer::formWindowSizeChanged);
        m_handles.append(handle);
    }
    setState(SizeHandleRect::Active);
    updateGeometry();
}

void FormResizer::setFormWindow(QWidget* window) {
    QLayout* layout = m_frame->layout();
    // Deletes only the layout item. The old window stays a child of m_frame until the caller moves
    // or deletes it.
    if (QLayoutItem* old = layout->takeAt(0))
        delete old;
    m_formWindow = window;
    if (window)
        layout->addWidget(window);
}

void FormResizer::setState(int state) {
    for (SizeHandleRect* handle : qAsConst(m_handles))
        handle->setState(state);
}

void FormResizer::updateGeometry() {
    // The points follow the order of HandleDirection, and 5 is half a handle's side. In a 200 x
    // 100 frame at 0, 0 the Right handle goes to 195, 45, centred on the edge.
    const QRect r = m_frame->geometry();
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const QPoint corners[] = {
        {x - 5, y - 5},         {x + w / 2 - 5, y - 5},     {x + w - 5, y - 5}, {x + w - 5, y + h / 2 - 5},
        {x + w - 5, y + h - 5}, {x + w / 2 - 5, y + h - 5}, {x - 5, y + h - 5}, {x - 5, y + h / 2 - 5},
    };
    for (SizeHandleRect* handle : qAsConst(m_handles))
        handle->move(corners[handle->direction()]);
}

void FormResizer::resizeEvent(QResizeEvent* event) {
    updateGeometry();
    QWidget::resizeEvent(event);
}
