#include "CTimerLine.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CTimerLine::CTimerLine(QWidget* parent, int hourScale) : QFrame(parent), m_hourScale(hourScale) {
    setStyleSheet(QStringLiteral("background:rgb(255, 255, 255,255);border: 1px solid black;"));
}

void CTimerLine::AllocColors(int count) {
    m_colors.assign(static_cast<size_t>(std::max(count, 0)), 0);
}

void CTimerLine::SetColors(const QRgb* colors) {
    if (!colors)
        return;
    std::copy(colors, colors + m_colors.size(), m_colors.begin());
    update();
}

void CTimerLine::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const int n = Count();
    if (n == 0)
        return;
    QPainter painter(this);
    const qint64 w = width();
    const int bottom = height() - 1;
    // A run closes at the first entry of another colour, which it still covers, and at the last entry.
    QRgb runColor = qRgb(qRed(m_colors[0]), qGreen(m_colors[0]), qBlue(m_colors[0]));
    int start = 0;
    bool drawn = false;
    int lastRight = 0;
    for (int i = 0; i < n; ++i) {
        const QRgb color = qRgb(qRed(m_colors[i]), qGreen(m_colors[i]), qBlue(m_colors[i]));
        if (color == runColor && i != n - 1)
            continue;
        int left = static_cast<int>(w * start / n);
        int right = static_cast<int>(w * (i + 1) / n);
        if (!drawn || right > lastRight) {
            if (left <= lastRight)
                left = lastRight + 1;
            if (left == right)
                ++right;
            painter.setBrush(QColor(runColor));
            painter.drawRect(left, 0, right - left, bottom);
            drawn = true;
            lastRight = right;
        }
        runColor = color;
        start = i + 1;
    }
}

void CTimerLine::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        emit sig_mouseDbClick(event->x());
    QFrame::mouseDoubleClickEvent(event);
}
