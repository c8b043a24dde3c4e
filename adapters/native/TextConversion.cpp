#include "TextConversion.h"

#include <cstring>
#include <iconv.h>

namespace {

// Converts one piece of text between two encodings; returns the bytes produced, 0 when the piece has
// no form in the target.
size_t ConvertPiece(const char* from, const char* to, const char* in, size_t inLength, char* out, size_t outSize) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return 0;
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t srcLeft = inLength;
    size_t dstLeft = outSize;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || srcLeft != 0)
        return 0;
    return outSize - dstLeft;
}

// Writes a code point below 0x10000 as UTF-8; returns the byte count.
size_t EncodeUtf8(uint16_t unit, char* out) {
    if (unit < 0x80) {
        out[0] = static_cast<char>(unit);
        return 1;
    }
    if (unit < 0x800) {
        out[0] = static_cast<char>(0xC0 | (unit >> 6));
        out[1] = static_cast<char>(0x80 | (unit & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (unit >> 12));
    out[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (unit & 0x3F));
    return 3;
}

// Length of the UTF-8 sequence a lead byte starts, 0 when it cannot lead one.
int Utf8SequenceLength(uint8_t lead) {
    if (lead < 0x80)
        return 1;
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    if (lead < 0xFE)
        return 6;
    return 0;
}

} // namespace

void LocalToUtf8(const char* text, char* out, size_t outSize) {
    if (!out || outSize == 0)
        return;
    size_t o = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text ? text : "");
    while (*p) {
        char utf8[3];
        size_t n;
        if (*p < 0x80) {
            utf8[0] = static_cast<char>(*p);
            n = 1;
            ++p;
        } else {
            if (p[1] == 0) // a lead byte without its second byte ends the text
                break;
            uint8_t ucs2[2];
            if (ConvertPiece("GBK", "UCS-2LE", reinterpret_cast<const char*>(p), 2, reinterpret_cast<char*>(ucs2),
                             sizeof ucs2) == 2) {
                n = EncodeUtf8(static_cast<uint16_t>(ucs2[0] | (ucs2[1] << 8)), utf8);
            } else {
                utf8[0] = '?';
                n = 1;
            }
            p += 2;
        }
        if (o + n >= outSize)
            break;
        std::memcpy(out + o, utf8, n);
        o += n;
    }
    out[o] = 0;
}

void Utf8ToLocal(const char* text, char* out, size_t outSize) {
    if (!out || outSize < 2)
        return;
    size_t o = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text ? text : "");
    while (*p) {
        int length = Utf8SequenceLength(*p);
        if (length == 0) {
            ++p;
            continue;
        }
        uint32_t code = (length == 1) ? *p : (*p & (0x7F >> length));
        int i = 1;
        for (; i < length && (p[i] & 0xC0) == 0x80; ++i)
            code = (code << 6) | (p[i] & 0x3F);
        if (i < length) { // cut short: skip what was read, never past the terminator
            p += i;
            continue;
        }
        p += length;
        char local[4];
        size_t n;
        if (length == 1) {
            local[0] = static_cast<char>(code);
            n = 1;
        } else {
            uint16_t unit = static_cast<uint16_t>(code);
            const char ucs2[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
            n = ConvertPiece("UCS-2LE", "GBK", ucs2, 2, local, sizeof local);
            if (n == 0) {
                local[0] = '?';
                n = 1;
            }
        }
        if (o + n + 2 > outSize)
            break;
        std::memcpy(out + o, local, n);
        o += n;
    }
    out[o] = 0;
    out[o + 1] = 0;
}

std::wstring Utf8ToWide(const char* text) {
    std::wstring wide;
    const auto* p = reinterpret_cast<const uint8_t*>(text ? text : "");
    while (*p) {
        int length = Utf8SequenceLength(*p);
        if (length == 0 || length > 4) {
            wide.push_back(L'?');
            ++p;
            continue;
        }
        uint32_t code = (length == 1) ? *p : (*p & (0x7F >> length));
        int i = 1;
        for (; i < length && (p[i] & 0xC0) == 0x80; ++i)
            code = (code << 6) | (p[i] & 0x3F);
        p += i;
        wide.push_back(i < length ? L'?' : static_cast<wchar_t>(code));
    }
    return wide;
}

std::string WideToChinese(const std::wstring& wide) {
    std::string local;
    for (wchar_t c : wide) {
        char bytes[8];
        size_t n = ConvertPiece("WCHAR_T", "GBK", reinterpret_cast<const char*>(&c), sizeof c, bytes, sizeof bytes);
        if (n == 0)
            local.push_back('?');
        else
            local.append(bytes, n);
    }
    return local;
}

uint32_t DottedToIpv4(const char* text) {
    if (!text)
        return 0;
    const char* parts[4] = {text, nullptr, nullptr, nullptr};
    int dots = 0;
    for (const char* p = text; *p && dots < 3; ++p) {
        if (*p == '.')
            parts[++dots] = p + 1;
    }
    if (dots < 3)
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t part = 0;
        for (int k = 0; k < 3 && parts[i][k] >= '0' && parts[i][k] <= '9'; ++k)
            part = part * 10 + static_cast<uint32_t>(parts[i][k] - '0');
        value |= (part & 0xFF) << (8 * i);
    }
    return value;
}
