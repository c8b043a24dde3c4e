#pragma once

#include "DDrawTypes.h"

#include <QColor>
#include <QImage>
#include <QPoint>

namespace ddlayer {

// A GDI object: only pens are offered.
struct GdiObject {
    QColor colour;
    int width = 1;
    bool stock = false; // the default pen of every device context, never deleted
};

// Drawing on a surface's pixels the way GDI draws lines: a line covers its first point, not its last.
class DeviceContext {
public:
    explicit DeviceContext(QImage* pixels);

    GdiObject* Select(GdiObject* object);
    void MoveTo(int x, int y, Point* previous);
    void LineTo(int x, int y);

private:
    void Plot(int x, int y);

    QImage* m_pixels;
    QPoint m_position;
    GdiObject* m_pen;
};

HPEN CreatePen(int style, int width, uint32_t colour); // colour 0x00BBGGRR
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);          // returns the object selected before
bool DeleteObject(HGDIOBJ object);
bool MoveToEx(HDC dc, int x, int y, Point* previous);
bool LineTo(HDC dc, int x, int y);

} // namespace ddlayer
