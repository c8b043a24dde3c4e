#include "CodePage.h"

#include <iconv.h>

namespace platform {

namespace {

constexpr const char* kLocalCodePage = "GBK";
constexpr const char* kUtf16 = "UTF-16LE";

int Convert(const char* from, const char* to, const char* in, size_t inLength, char* out, size_t outSize) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return -1;
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t srcLeft = inLength;
    size_t dstLeft = outSize;
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || srcLeft != 0)
        return -1;
    return static_cast<int>(outSize - dstLeft);
}

} // namespace

int LocalToUtf16(const char* bytes, size_t length, uint16_t* units, size_t maxUnits) {
    if (!bytes || !units)
        return -1;
    char buffer[512];
    if (maxUnits * 2 > sizeof buffer)
        maxUnits = sizeof buffer / 2;
    const int n = Convert(kLocalCodePage, kUtf16, bytes, length, buffer, maxUnits * 2);
    if (n < 0)
        return -1;
    for (int i = 0; i < n / 2; ++i)
        units[i] = static_cast<uint16_t>(static_cast<uint8_t>(buffer[2 * i]) |
                                         (static_cast<uint8_t>(buffer[2 * i + 1]) << 8));
    return n / 2;
}

int Utf16ToLocal(const uint16_t* units, size_t count, char* out, size_t outSize) {
    if (!units || !out)
        return -1;
    char buffer[512];
    if (count * 2 > sizeof buffer)
        return -1;
    for (size_t i = 0; i < count; ++i) {
        buffer[2 * i] = static_cast<char>(units[i] & 0xFF);
        buffer[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return Convert(kUtf16, kLocalCodePage, buffer, count * 2, out, outSize);
}

} // namespace platform
