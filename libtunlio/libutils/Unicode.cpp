/*
 * Measures, compares, copies and converts zero-terminated or counted UTF-8, UTF-16 and UTF-32
 * text. Conversions come in pairs: a length function sizes the output, the caller allocates that
 * plus one unit, and the converter fills it without checking the room. Each pair must therefore
 * treat malformed input alike, which is why both halves share the same helpers. UTF-8 is decoded
 * by two separate helper families, one for UTF-16 output and one for UTF-32, and they differ on
 * stray and cut-off bytes.
 */
#include "vantor/Unicode.h"

#include <byteswap.h>

namespace {

// Encoded UTF-8 length of a code point; 0 for surrogates and values above 0x10FFFF (dropped).
size_t utf32EncodedLength(char32_t c) {
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0;
    if (c < 0x10000)
        return 3;
    if (c <= 0x10FFFF)
        return 4;
    return 0;
}

// Writes the code point in bytes bytes at dst.
void utf32Encode(char32_t c, size_t bytes, char* dst) {
    static const uint8_t kFirstByteMark[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
    // Fills from the last byte backwards, six bits at a time. For 0x20AC in three bytes this
    // stores 0xAC, then 0x82, and leaves 2, which the mark turns into 0xE2.
    for (size_t i = bytes; i > 1; --i) {
        dst[i - 1] = char((c | 0x80) & 0xBF);
        c >>= 6;
    }
    // With bytes 0 this still writes one byte, but the callers do not advance past it, so the next
    // code point or the terminator overwrites it.
    dst[0] = char(c | kFirstByteMark[bytes]);
}

// Sequence length of the UTF-8 -> UTF-16 family, by the high four bits of the lead byte.
size_t utf8SequenceLength(uint8_t lead) {
    // Bytes 0x80 to 0xBF count as sequences of one, so a stray continuation byte moves the scan on
    // by one instead of stopping it.
    static const uint8_t kLength[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 4};
    return kLength[lead >> 4];
}

// Value of a sequence of the given length; reads only bytes below end.
char32_t utf8SequenceValue(const uint8_t* p, size_t length, const uint8_t* end) {
    // Bytes missing at the end read as 0, so a cut-off sequence still yields a value.
    auto at = [&](size_t i) -> uint32_t { return p + i < end ? p[i] : 0; };
    switch (length) {
    case 2:
        return ((at(0) & 0x1F) << 6) | (at(1) & 0x3F);
    case 3:
        return ((at(0) & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F);
    case 4:
        return ((at(0) & 0x07) << 18) | ((at(1) & 0x3F) << 12) | ((at(2) & 0x3F) << 6) | (at(3) & 0x3F);
    default:
        return at(0);
    }
}

// Decoder of the UTF-8 -> UTF-32 family: reads one code point at index, never past len.
char32_t utf8DecodeAt(const char* src, size_t len, size_t index, size_t* bytesRead) {
    const uint8_t lead = uint8_t(src[index]);
    if ((lead & 0x80) == 0) {
        *bytesRead = 1;
        return lead;
    }
    if ((lead & 0x40) == 0) { // stray continuation byte
        *bytesRead = 1;
        return lead & 0x3F;
    }
    size_t extra = 0;
    uint8_t mask = 0x40;
    // Counts the set bits after the top one. Lead 0xE2 gives extra 2 and leaves mask at 0x10, so
    // the payload kept below is 0xE2 & 0x0F = 2.
    while ((lead & mask) && extra < 6) {
        ++extra;
        mask >>= 1;
    }
    char32_t value = lead & (mask ? (mask - 1) : 0);
    size_t n = 1;
    for (size_t i = 0; i < extra && index + n < len; ++i, ++n)
        value = (value << 6) | (uint8_t(src[index + n]) & 0x3F);
    *bytesRead = extra + 1; // the announced length; the callers stop at their count
    return value;
}

// Units before the first zero unit, at most maxlen.
template <typename UNIT> size_t unitsBefore(const UNIT* s, size_t maxlen) {
    size_t n = 0;
    while (n < maxlen && s[n])
        ++n;
    return n;
}

} // namespace

extern "C" {

size_t strlen16(const char16_t* s) {
    // SIZE_MAX stands for no limit, so s must be zero-terminated.
    return unitsBefore(s, SIZE_MAX);
}

size_t strnlen16(const char16_t* s, size_t maxlen) {
    return unitsBefore(s, maxlen);
}

size_t strlen32(const char32_t* s) {
    return unitsBefore(s, SIZE_MAX);
}

size_t strnlen32(const char32_t* s, size_t maxlen) {
    return unitsBefore(s, maxlen);
}

int strcmp16(const char16_t* s1, const char16_t* s2) {
    char16_t ch;
    int d = 0;
    while (true) {
        // Units are compared as unsigned 16-bit numbers, so the order is by code unit and not by
        // code point.
        d = int(uint16_t(ch = *s1++)) - int(uint16_t(*s2++));
        if (d || !ch)
            break;
    }
    return d;
}

int strncmp16(const char16_t* s1, const char16_t* s2, size_t n) {
    char16_t ch;
    int d = 0;
    // With n 0 nothing is read and the strings count as equal.
    while (n--) {
        d = int(uint16_t(ch = *s1++)) - int(uint16_t(*s2++));
        if (d || !ch)
            break;
    }
    return d;
}

char16_t* strcpy16(char16_t* dst, const char16_t* src) {
    char16_t* q = dst;
    const char16_t* p = src;
    char16_t ch;
    do {
        *q++ = ch = *p++;
    } while (ch);
    return dst;
}

// Writes a terminator even when n units were copied without meeting one, so dst needs room for n +
// 1 units.
char16_t* strncpy16(char16_t* dst, const char16_t* src, size_t n) {
    char16_t* q = dst;
    const char16_t* p = src;
    while (n--) {
        const char16_t ch = *p++;
        *q++ = ch;
        if (!ch)
            break;
    }
    *q = 0;
    return dst;
}

int strzcmp16(const char16_t* s1, size_t n1, const char16_t* s2, size_t n2) {
    const size_t n = n1 < n2 ? n1 : n2;
    for (size_t i = 0; i < n; ++i) {
        const int d = int(uint16_t(s1[i])) - int(uint16_t(s2[i]));
        if (d)
            return d;
    }
    // The shorter string is treated as if a zero unit followed it: "ab" against "abc" gives -'c',
    // which is -99. The extra unit decides the result, so a longer string whose next unit is zero
    // compares equal.
    if (n1 < n2)
        return -int(uint16_t(s2[n1]));
    if (n1 > n2)
        return int(uint16_t(s1[n2]));
    return 0;
}

// Same rules as strzcmp16, but s2N holds its units in the opposite byte order, so each one is
// swapped before it is compared or returned.
int strzcmp16_h_n(const char16_t* s1H, size_t n1, const char16_t* s2N, size_t n2) {
    const size_t n = n1 < n2 ? n1 : n2;
    for (size_t i = 0; i < n; ++i) {
        const int d = int(uint16_t(s1H[i])) - int(bswap_16(uint16_t(s2N[i])));
        if (d)
            return d;
    }
    if (n1 < n2)
        return -int(bswap_16(uint16_t(s2N[n1])));
    if (n1 > n2)
        return int(uint16_t(s1H[n2]));
    return 0;
}

// Returns the byte length without the terminator, or -1 at the first malformed sequence.
ssize_t utf8_length(const char* src) {
    const char* cur = src;
    ssize_t ret = 0;
    while (*cur != '\0') {
        const uint8_t first = uint8_t(*cur++);
        if ((first & 0x80) == 0) {
            ++ret;
            continue;
        }
        if ((first & 0x40) == 0) // a lead byte 10xxxxxx
            return -1;
        int32_t mask, toIgnoreMask;
        size_t num;
        char32_t utf32 = 0;
        for (num = 0, mask = 0x40, toIgnoreMask = 0x80; first & mask; ++num, toIgnoreMask |= mask, mask >>= 1) {
            if (num >= 3) // more than four bytes
                return -1;
            // The terminator is no continuation byte, so a sequence cut off by the end of the text
            // fails the next test before anything beyond it is read.
            const uint8_t next = uint8_t(*cur++);
            if ((next & 0xC0) != 0x80) // missing continuation byte
                return -1;
            utf32 = (utf32 << 6) + (next & 0x3F);
        }
        toIgnoreMask |= mask;
        // The lead's payload goes above the continuation bits. For E2 82 AC, num is 2 and
        // toIgnoreMask is 0xF0, so 2 << 12 joins 0xAC to make 0x20AC.
        utf32 |= char32_t(first & ~toIgnoreMask) << (6 * num);
        if (utf32 > 0x10FFFF)
            return -1;
        ret += ssize_t(num) + 1;
    }
    return ret;
}

size_t utf8_to_utf32_length(const char* src, size_t src_len) {
    if (!src || src_len == 0)
        return 0;
    size_t ret = 0;
    size_t i = 0;
    while (i < src_len) {
        size_t read;
        utf8DecodeAt(src, src_len, i, &read);
        // May step beyond src_len when the last sequence is cut short; the loop test then ends the
        // scan and the partial sequence still counts as one.
        i += read;
        ++ret;
    }
    return ret;
}

int32_t utf32_from_utf8_at(const char* src, size_t src_len, size_t index, size_t* next_index) {
    if (index >= src_len)
        return -1;
    size_t read;
    const char32_t c = utf8DecodeAt(src, src_len, index, &read);
    // The next index can lie beyond src_len after a cut-off sequence; passing it back in gives -1,
    // which ends a caller's loop.
    if (next_index)
        *next_index = index + read;
    return int32_t(c);
}

// dst needs utf8_to_utf32_length units plus one for the terminator. For null or empty input
// nothing is written, not even the terminator.
void utf8_to_utf32(const char* src, size_t src_len, char32_t* dst) {
    if (!src || src_len == 0 || !dst)
        return;
    size_t i = 0;
    while (i < src_len) {
        size_t read;
        *dst++ = utf8DecodeAt(src, src_len, i, &read);
        i += read;
    }
    *dst = 0;
}

ssize_t utf32_to_utf8_length(const char32_t* src, size_t src_len) {
    if (!src || src_len == 0)
        return -1;
    ssize_t ret = 0;
    // Surrogates and values above 0x10FFFF add 0, in step with utf32_to_utf8, which leaves them
    // out.
    for (size_t i = 0; i < src_len; ++i)
        ret += ssize_t(utf32EncodedLength(src[i]));
    return ret;
}

void utf32_to_utf8(const char32_t* src, size_t src_len, char* dst) {
    if (!src || src_len == 0 || !dst)
        return;
    for (size_t i = 0; i < src_len; ++i) {
        const size_t len = utf32EncodedLength(src[i]);
        utf32Encode(src[i], len, dst);
        dst += len;
    }
    *dst = '\0';
}

ssize_t utf16_to_utf8_length(const char16_t* src, size_t src_len) {
    if (!src || src_len == 0)
        return -1;
    ssize_t ret = 0;
    const char16_t* const end = src + src_len;
    while (src < end) {
        // The src + 1 < end test keeps a high surrogate in last place from reading beyond the
        // text. An unpaired surrogate takes the other branch and adds 0 bytes.
        if ((*src & 0xFC00) == 0xD800 && src + 1 < end && (src[1] & 0xFC00) == 0xDC00) {
            ret += 4; // surrogate pair
            src += 2;
        } else {
            ret += ssize_t(utf32EncodedLength(char32_t(*src)));
            ++src;
        }
    }
    return ret;
}

void utf16_to_utf8(const char16_t* src, size_t src_len, char* dst) {
    if (!src || src_len == 0 || !dst)
        return;
    const char16_t* const end = src + src_len;
    while (src < end) {
        char32_t c;
        if ((*src & 0xFC00) == 0xD800 && src + 1 < end && (src[1] & 0xFC00) == 0xDC00) {
            // Each half carries ten bits: D83D DE00 gives (0x3D << 10 | 0x200) + 0x10000 =
            // 0x1F600.
            c = ((char32_t(*src) - 0xD800) << 10 | (char32_t(src[1]) - 0xDC00)) + 0x10000;
            src += 2;
        } else {
            c = char32_t(*src++);
        }
        const size_t len = utf32EncodedLength(c);
        utf32Encode(c, len, dst);
        dst += len;
    }
    *dst = '\0';
}

ssize_t utf8_to_utf16_length(const uint8_t* src, size_t srcLen) {
    const uint8_t* const end = src + srcLen;
    ssize_t u16count = 0;
    while (src < end) {
        const size_t len = utf8SequenceLength(*src);
        // A sequence that runs over the end rejects the whole text, so a converter called after a
        // successful measurement meets complete sequences only.
        if (len > size_t(end - src))
            return -1;
        // The value is tested as well as the length, since a four-byte sequence can encode a value
        // that fits one unit, and utf8ToUtf16 chooses by value.
        if (len == 4 && utf8SequenceValue(src, len, end) > 0xFFFF)
            u16count += 2;
        else
            u16count += 1;
        src += len;
    }
    return u16count;
}

} // extern "C"

namespace {

// Converts into dst; dstEnd null means the caller measured the room beforehand.
char16_t* utf8ToUtf16(const uint8_t* src, size_t srcLen, char16_t* dst, char16_t* dstEnd) {
    const uint8_t* const end = src + srcLen;
    while (src < end && (!dstEnd || dst < dstEnd)) {
        const size_t len = utf8SequenceLength(*src);
        const char32_t codepoint = utf8SequenceValue(src, len, end);
        if (codepoint <= 0xFFFF) {
            *dst++ = char16_t(codepoint);
        } else {
            *dst++ = char16_t(((codepoint - 0x10000) >> 10) + 0xD800);
            if (!dstEnd || dst < dstEnd)
                *dst++ = char16_t(((codepoint - 0x10000) & 0x3FF) | 0xDC00);
            else
                return dst - 1; // the pair did not fit: not counted
        }
        src += len;
    }
    return dst;
}

} // namespace

extern "C" {

// Stops when dst is full and adds no terminator; the returned end is the only sign of how much was
// written.
char16_t* utf8_to_utf16_n(const uint8_t* src, size_t srcLen, char16_t* dst, size_t dstLen) {
    return utf8ToUtf16(src, srcLen, dst, dst + dstLen);
}

char16_t* utf8_to_utf16_no_null_terminator(const uint8_t* src, size_t srcLen, char16_t* dst) {
    return utf8ToUtf16(src, srcLen, dst, nullptr);
}

// dst needs one unit more than utf8_to_utf16_length reports. The returned pointer is at the
// terminator, so end - dst is the length.
char16_t* utf8_to_utf16(const uint8_t* src, size_t srcLen, char16_t* dst) {
    char16_t* end = utf8_to_utf16_no_null_terminator(src, srcLen, dst);
    *end = 0;
    return end;
}

} // extern "C"
