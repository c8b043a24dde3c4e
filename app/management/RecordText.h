#pragma once

#include <QString>

#include <cstring>

// The UTF-8 text of a NUL-terminated, fixed-width record field (the whole field when it holds no
// NUL).
inline QString RecordText(const char* field, size_t size) {
    return QString::fromUtf8(field, int(strnlen(field, size)));
}
