/*
 * Converts text one character at a time, so that a character without a counterpart costs one '?'
 * and not the whole text. ConvertPiece hands single characters to iconv, while UTF-8 is taken
 * apart by DecodeUtf8, which tells its callers how far to advance. The functions that write to a
 * caller's buffer stop before the first character that would not leave room for the terminator. A
 * null text is treated as empty.
 */
#include "TextConversion.h"

#include "Utf8Unit.h"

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
    // Input left over counts as failure too, so a caller never takes half a character for a whole
    // one.
    if (r == static_cast<size_t>(-1) || srcLeft != 0)
        return 0;
    return outSize - dstLeft;
}

// Reads one UTF-8 character at p. Returns the bytes it takes: 0 when the byte cannot lead a
// sequence; when the sequence is cut short, the bytes read so far with *complete false. Never reads
// past a NUL.
int DecodeUtf8(const uint8_t* p, uint32_t* code, bool* complete) {
    // Sequence length by the lead byte's high bits: 0xxxxxxx 1, 110xxxxx 2 ... 1111110x 6.
    static constexpr struct {
        uint8_t mask, lead;
        int length;
    } kLeads[] = {{0x80, 0x00, 1}, {0xE0, 0xC0, 2}, {0xF0, 0xE0, 3}, {0xF8, 0xF0, 4}, {0xFC, 0xF8, 5}, {0xFE, 0xFC, 6}};
    int length = 0;
    for (const auto& lead : kLeads) {
        if ((*p & lead.mask) == lead.lead) {
            length = lead.length;
            break;
        }
    }
    *complete = false;
    // Continuation bytes (10xxxxxx) and 0xFE and 0xFF match no entry and end here.
    if (length == 0)
        return 0;
    *code = (length == 1) ? *p : (*p & (0x7F >> length));
    // Each further byte adds six bits: E4 BD A0 starts with 4, becomes 0x13D and then 0x4F60. A
    // NUL is no continuation byte, so the loop stops on it.
    int i = 1;
    for (; i < length && (p[i] & 0xC0) == 0x80; ++i)
        *code = (*code << 6) | (p[i] & 0x3F);
    *complete = i == length;
    return i;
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
            // The result is asked for as little-endian UCS-2, so the two bytes are put together
            // low byte first on any machine.
            if (ConvertPiece("GBK", "UCS-2LE", reinterpret_cast<const char*>(p), 2, reinterpret_cast<char*>(ucs2),
                             sizeof ucs2) == 2) {
                n = static_cast<size_t>(EncodeUtf8Unit(static_cast<uint16_t>(ucs2[0] | (ucs2[1] << 8)), utf8));
            } else {
                utf8[0] = '?';
                n = 1;
            }
            // Both bytes are consumed even when the pair has no conversion, which keeps the
            // following pairs aligned.
            p += 2;
        }
        // Equality also stops the loop, because one byte must remain for the NUL.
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
        uint32_t code = 0;
        bool complete = false;
        const int length = DecodeUtf8(p, &code, &complete);
        p += length > 0 ? length : 1; // a byte that cannot lead, or a cut-short sequence, is skipped
        if (!complete)
            continue;
        char local[4];
        size_t n;
        if (length == 1) {
            local[0] = static_cast<char>(code);
            n = 1;
        } else {
            uint16_t unit = static_cast<uint16_t>(code);
            // The unit is laid out low byte first by hand to match the UCS-2LE named in the call.
            const char ucs2[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
            n = ConvertPiece("UCS-2LE", "GBK", ucs2, 2, local, sizeof local);
            if (n == 0) {
                local[0] = '?';
                n = 1;
            }
        }
        // Two bytes are held back for the double NUL: with outSize 10 and o at 7, a two-byte
        // character no longer fits.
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
        uint32_t code = 0;
        bool complete = false;
        const int length = DecodeUtf8(p, &code, &complete);
        p += length > 0 ? length : 1;
        // Unlike Utf8ToLocal, a bad or cut-short sequence is not dropped but leaves a '?'.
        wide.push_back(complete && code <= 0x10FFFF ? static_cast<wchar_t>(code) : L'?');
    }
    return wide;
}

std::string WideToChinese(const std::wstring& wide) {
    std::string local;
    for (wchar_t c : wide) {
        char bytes[8];
        // WCHAR_T is iconv's name for the platform's own wchar_t, so its size and byte order need
        // no handling here.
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
    // The scan ends at the third dot, so parts never gets more than four entries.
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
