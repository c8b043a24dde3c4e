/*
 * Builds the texts for failed checks and passes them to the log assert. The Compare functions
 * return empty text when the relation holds and both operands, such as "3 vs. 5", when it does
 * not. reportCheckFailure() shortens the source path and adds line, condition and detail.
 */
#include "vantor/VDebug.h"

#include <cstring>
#include <string>

namespace vantor {

namespace {
VString compareText(bool holds, uint32_t a, uint32_t b) {
    VString s;
    if (!holds) {
        s.append(a);
        s.append(" vs. ");
        s.append(b);
    }
    return s;
}
} // namespace

VString Compare_EQ(uint32_t a, uint32_t b) {
    return compareText(a == b, a, b);
}
VString Compare_NE(uint32_t a, uint32_t b) {
    return compareText(a != b, a, b);
}
VString Compare_LT(uint32_t a, uint32_t b) {
    return compareText(a < b, a, b);
}
VString Compare_LE(uint32_t a, uint32_t b) {
    return compareText(a <= b, a, b);
}
VString Compare_GT(uint32_t a, uint32_t b) {
    return compareText(a > b, a, b);
}

void reportCheckFailure(const char* tag, const char* file, int line, const char* text, const char* detail) {
    // "…/libtunlio/libmediakit/foundation/VMessage.cpp" shows as "libmediakit/foundation/VMessage".
    std::string path(file ? file : "");
    const size_t root = path.rfind("libtunlio/");
    if (root != std::string::npos)
        path.erase(0, root + std::strlen("libtunlio/"));
    const size_t dot = path.rfind('.');
    // A dot counts as the start of an extension only if no slash follows it, so "a.b/file" stays
    // whole.
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos)
        path.erase(dot);
    __vantor_log_assert(nullptr, tag, "%s:%d%s%s", path.c_str(), line, text, detail ? detail : "");
}

} // namespace vantor
