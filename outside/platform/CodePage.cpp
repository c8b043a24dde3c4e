#include "CodePage.h"

#include <cwchar>
#include <iconv.h>
#include <vector>

namespace platform {

namespace {

constexpr const char* kLocalCodePage = "GBK";
constexpr const char* kUtf16 = "UTF-16LE";
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kWide = "WCHAR_T";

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
        units[i] =
            static_cast<uint16_t>(static_cast<uint8_t>(buffer[2 * i]) | (static_cast<uint8_t>(buffer[2 * i + 1]) << 8));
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

bool WideToUtf8(const wchar_t* text, std::string& out) {
    out.clear();
    if (!text)
        return false;
    const size_t length = std::wcslen(text);
    if (length == 0)
        return true;
    std::vector<char> buffer(length * 4);
    const int n = Convert(kWide, kUtf8, reinterpret_cast<const char*>(text), length * sizeof(wchar_t), buffer.data(),
                          buffer.size());
    if (n < 0)
        return false;
    out.assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

bool Utf8ToWide(const std::string& text, std::wstring& out) {
    out.clear();
    if (text.empty())
        return true;
    std::vector<wchar_t> buffer(text.size());
    const int n = Convert(kUtf8, kWide, text.data(), text.size(), reinterpret_cast<char*>(buffer.data()),
                          buffer.size() * sizeof(wchar_t));
    if (n < 0)
        return false;
    out.assign(buffer.data(), static_cast<size_t>(n) / sizeof(wchar_t));
    return true;
}

} // namespace platform
