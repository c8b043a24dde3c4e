/*
 * Draws pen lines straight into a QImage; the GDI-style free functions check their handles and
 * forward to DeviceContext. The context keeps a current position, which MoveTo sets and LineTo
 * advances, and a pointer to a pen it does not own, so a pen must stay alive while it is selected.
 */
#include "DeviceContext.h"

#include <algorithm>
#include <cstdlib>

namespace ddlayer {

namespace {

GdiObject* StockPen() {
    static GdiObject pen{QColor(Qt::black), 1, true};
    return &pen;
}

} // namespace

DeviceContext::DeviceContext(QImage* pixels) : m_pixels(pixels), m_pen(StockPen()) {}

GdiObject* DeviceContext::Select(GdiObject* object) {
    GdiObject* previous = m_pen;
    // Null selects the stock pen, so m_pen is never null when Plot uses it.
    m_pen = object ? object : StockPen();
    return previous;
}

void DeviceContext::MoveTo(int x, int y, Point* previous) {
    if (previous)
        *previous = Point{m_position.x(), m_position.y()};
    m_position = QPoint(x, y);
}

// Steps along the line with an integer error term (Bresenham). From (0,0) to (3,1) it plots (0,0),
// (1,0) and (2,1), then stops at (3,1) unplotted; a line to the current position plots nothing.
void DeviceContext::LineTo(int x1, int y1) {
    int x = m_position.x();
    int y = m_position.y();
    const int dx = std::abs(x1 - x);
    const int dy = -std::abs(y1 - y);
    const int sx = x < x1 ? 1 : -1;
    const int sy = y < y1 ? 1 : -1;
    int error = dx + dy;
    while (x != x1 || y != y1) {
        Plot(x, y);
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y += sy;
        }
    }
    m_position = QPoint(x1, y1);
}

void DeviceContext::Plot(int x, int y) {
    const int width = m_pen->width;
    // Width 3 covers offsets -1 to 1; an even width reaches further right and down, so width 2
    // covers 0 to 1.
    const int first = -(width - 1) / 2;
    const QRgb colour = m_pen->colour.rgb();
    // Pixels outside the image are clipped one by one. They are written as QRgb, so the image must
    // have 32-bit pixels.
    for (int py = y + first; py < y + first + width; ++py)
        for (int px = x + first; px < x + first + width; ++px)
            if (m_pixels->rect().contains(px, py))
                reinterpret_cast<QRgb*>(m_pixels->scanLine(py))[px] = colour;
}

HPEN CreatePen(int style, int width, uint32_t colour) {
    if (style != kPenSolid || width < 0)
        return nullptr;
    return new GdiObject{QColor(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF)),
                         std::max(1, width), false};
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    return dc && object ? dc->Select(object) : nullptr;
}

// The stock pen is a static object that did not come from new, so it is refused.
bool DeleteObject(HGDIOBJ object) {
    if (!object || object->stock)
        return false;
    delete object;
    return true;
}

bool MoveToEx(HDC dc, int x, int y, Point* previous) {
    if (!dc)
        return false;
    dc->MoveTo(x, y, previous);
    return true;
}

bool LineTo(HDC dc, int x, int y) {
    if (!dc)
        return false;
    dc->LineTo(x, y);
    return true;
}

} // namespace ddlayer
