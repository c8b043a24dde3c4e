#pragma once

#include <QPoint>

#include <cstdint>
#include <cstring>

// A point carried in a message as two 32-bit ints (x, y) in the first 8 bytes of a text field.
inline QPoint PointOf(const char* field) {
    int32_t xy[2];
    std::memcpy(xy, field, sizeof xy);
    return QPoint(xy[0], xy[1]);
}

inline void PutPoint(char* field, const QPoint& point) {
    const int32_t xy[2] = {point.x(), point.y()};
    std::memcpy(field, xy, sizeof xy);
}
