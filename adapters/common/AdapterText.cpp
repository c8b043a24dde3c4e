/*
 * Converts text one character at a time, with a single 16-bit unit as the go-between for both
 * encodings. The two whole-text functions clear the output, turn the next character into a unit,
 * encode that unit into a small scratch array and append the bytes only if they fit whole. Because
 * the buffer is zeroed first and its last byte is never written, no terminator has to be added at
 * the end.
 */
#include "AdapterText.h"

#include "CodePage.h"
#include "Utf8Unit.h"

#include <cstdint>
#include <cstring>

namespace {

// Lead byte → sequence length and payload mask.
struct Lead {
    unsigned char low, high;
    int length;
    unsigned char mask;
};
// Bytes 0x80 to 0xBF, 0xFE and 0xFF are in no row, so as a first byte they come out as kInvalid.
constexpr Lead kLeads[] = {
    {0x00, 0x7F, 1, 0x7F}, {0xC0, 0xDF, 2, 0x1F}, {0xE0, 0xEF, 3, 0x0F},
    {0xF0, 0xF7, 4, 0x07}, {0xF8, 0xFB, 5, 0x03}, {0xFC, 0xFD, 6, 0x01},
};
// Must stay apart from the real lengths 1 to 6, since callers advance by any other result.
constexpr int kInvalid = 8;

// Zero-fills an output buffer; false when there is none.
bool ClearOutput(char* out, size_t outSize) {
    if (!out || outSize == 0)
        return false;
    std::memset(out, 0, outSize);
    return true;
}

} // namespace

int Utf8DecodeChar(unsigned short* unit, const unsigned char* seq) {
    if (!unit || !seq)
        return -1;
    for (const Lead& lead : kLeads) {
        if (seq[0] < lead.low || seq[0] > lead.high)
            continue;
        uint32_t value = seq[0] & lead.mask;
        for (int i = 1; i < lead.length; ++i) {
            if ((seq[i] & 0xC0) != 0x80) // also the NUL that ends the text
                return kInvalid;
            // Each further byte adds six bits: E4 B8 AD gives 4, then 0x138, then 0x4E2D.
            value = (value << 6) | (seq[i] & 0x3F);
        }
        *unit = static_cast<unsigned short>(value);
        return lead.length;
    }
    return kInvalid;
}

int Utf8EncodeChar(char* out, unsigned short unit) {
    if (unit == 0 || !out)
        return -1;
    return EncodeUtf8Unit(unit, out);
}

int LocalCharToWide(const char* twoBytes, unsigned short* unit) {
    uint16_t u = 0;
    if (!twoBytes || !unit || platform::LocalToUtf16(twoBytes, 2, &u, 1) != 1)
        return -1;
    *unit = u;
    return 1;
}

int WideCharToLocal(const unsigned short* unit, char* out) {
    if (!unit || !out)
        return 0;
    if (*unit < 0x80) {
        out[0] = static_cast<char>(*unit);
        return 1;
    }
    const int n = platform::Utf16ToLocal(unit, 1, out, 2);
    if (n == 1 || n == 2)
        return n;
    out[0] = '?';
    return 1;
}

void LocalToUtf8(const char* text, char* out, size_t outSize) {
    if (!ClearOutput(out, outSize) || !text)
        return;
    size_t o = 0;
    for (const char* p = text; *p;) {
        char bytes[3];
        int n;
        if (static_cast<unsigned char>(*p) < 0x80) {
            bytes[0] = *p;
            n = 1;
            ++p;
        } else {
            if (p[1] == 0) // a lead byte without its second byte
                break;
            // Stays 0 when the conversion below fails, and the encoder answers -1 for 0, so the
            // pair is skipped.
            unsigned short unit = 0;
            LocalCharToWide(p, &unit);
            n = Utf8EncodeChar(bytes, unit); // -1 (nothing) for a pair the code page lacks
            p += 2;
        }
        if (n <= 0)
            continue;
        // With outSize 4 and o at 1, two bytes fit (3 < 4) but three do not (4 >= 4); a character
        // is never split.
        if (o + static_cast<size_t>(n) >= outSize) // the NUL stays inside the buffer
            break;
        std::memcpy(out + o, bytes, static_cast<size_t>(n));
        o += static_cast<size_t>(n);
    }
}

void Utf8ToLocal(const unsigned char* text, char* out, size_t outSize) {
    if (!ClearOutput(out, outSize) || !text)
        return;
    size_t o = 0;
    for (const unsigned char* p = text; *p;) {
        unsigned short unit = 0;
        const int length = Utf8DecodeChar(&unit, p);
        if (length == kInvalid) {
            // Only one byte is skipped, so a character that starts right after a broken lead byte
            // is still read.
            ++p;
            continue;
        }
        char bytes[2];
        const int n = WideCharToLocal(&unit, bytes);
        if (o + static_cast<size_t>(n) >= outSize)
            break;
        std::memcpy(out + o, bytes, static_cast<size_t>(n));
        o += static_cast<size_t>(n);
        p += length;
    }
}
