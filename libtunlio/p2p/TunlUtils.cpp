/*
 * Small helpers for splitting text, sleeping and copying into fixed-size fields.
 */
#include "vantor/TunlUtils.h"

#include <errno.h>
#include <string.h>
#include <time.h>

namespace vantor {

void splitString(const VString& text, const char* separator, Vector<VString>& out) {
    out.clear();
    const size_t sepLen = separator != nullptr ? strlen(separator) : 0;
    const char* s = text.c_str();
    const size_t n = text.size();
    if (sepLen == 0) {
        if (n != 0)
            out.push_back(text);
        return;
    }
    size_t start = 0;
    for (;;) {
        const char* hit =
            start <= n ? static_cast<const char*>(memmem(s + start, n - start, separator, sepLen)) : nullptr;
        if (hit == nullptr)
            break;
        const size_t at = size_t(hit - s);
        out.push_back(VString(s + start, at - start));
        start = at + sepLen;
    }
    // Text left after the last separator is the final part; an empty one is dropped. With ",",
    // "a,,b," gives "a", "" and "b".
    if (start < n)
        out.push_back(VString(s + start, n - start));
}

void delay(int ms) {
    sleepMs(ms);
}

void sleepMs(int ms) {
    if (ms <= 0)
        return;
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    // An interrupted nanosleep stores the time left in ts, so the next round sleeps only the
    // remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void copyText(char* field, size_t size, const char* text) {
    if (size == 0)
        return;
    if (text == nullptr)
        text = "";
    strncpy(field, text, size - 1);
    // strncpy adds no terminator when text fills the space.
    field[size - 1] = '\0';
}

} // namespace vantor
