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
    const QRect inside = rect().adjusted(1, 1, -1, -1); // within the style sheet's 1-pixel border
    if (n == 0 || inside.isEmpty())
        return;
    QPainter painter(this);
    const qint64 w = inside.width();
    // Runs of one colour, filled without an outline: an outline would paint a run of a pixel or two
    // (a short recording on the day scale) in the outline's colour. Runs of the nothing-to-show grey
    // go first; every other run then gets at least one pixel column, so that no recording vanishes
    // between grey neighbours.
    const QRgb grey = qRgb(128, 128, 128);
    for (int pass = 0; pass < 2; ++pass) {
        int start = 0;
        for (int i = 1; i <= n; ++i) {
            const QRgb color = qRgb(qRed(m_colors[start]), qGreen(m_colors[start]), qBlue(m_colors[start]));
            if (i < n && qRgb(qRed(m_colors[i]), qGreen(m_colors[i]), qBlue(m_colors[i])) == color)
                continue;
            if ((color == grey) == (pass == 0)) {
                const int left = static_cast<int>(w * start / n);
                const int right = std::max(static_cast<int>(w * i / n), left + 1);
                painter.fillRect(inside.left() + left, inside.top(), right - left, inside.height(), QColor(color));
            }
            start = i;
        }
    }
}

void CTimerLine::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        emit sig_mouseDbClick(event->x());
    QFrame::mouseDoubleClickEvent(event);
}
