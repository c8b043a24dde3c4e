/*
 * Paints a cell's stored text itself, after QFrame has drawn its part, so the text lies on top.
 */
#include "CMyHeaderLabel.h"

#include <QPainter>

CMyHeaderLabel::CMyHeaderLabel(const QString& text, QWidget* parent) : QFrame(parent), m_text(text) {}

void CMyHeaderLabel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawText(rect().adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
