/*
 * Converts between bytes and base64 text, four characters for every three bytes. Decoding is
 * strict: a length that is not a multiple of four, a foreign character or misplaced padding gives
 * null, so line breaks are rejected too. Encoding replaces the contents of the output string and
 * pads the last group with '='.
 */
#include "vantor/base64.h"

#include "vantor/VBuffer.h"
#include "vantor/VString.h"

namespace vantor {

sp<VBuffer> decodeBase64(const VString& s) {
    const size_t n = s.size();
    if ((n % 4) != 0)
        return nullptr;

    size_t padding = 0;
    if (n >= 1 && s.c_str()[n - 1] == '=') {
        padding = 1;
        if (n >= 2 && s.c_str()[n - 2] == '=') {
            padding = 2;
            if (n >= 3 && s.c_str()[n - 3] == '=')
                padding = 3;
        }
    }
    // A group holds at least one whole byte (two characters): three pad characters are no text
    // that encoding makes.
    if (padding == 3)
        return nullptr;
    // Each pad character stands for one missing byte: "TWE=" gives 3 - 1 = 2 bytes, and empty text
    // gives an empty buffer.
    const size_t outLen = (n / 4) * 3 - padding;
    sp<VBuffer> buffer = new VBuffer(outLen);
    // A capacity other than the one requested is treated as a failed allocation, before anything
    // is written.
    if (buffer->capacity() != outLen)
        return nullptr;

    uint8_t* out = buffer->data();
    size_t j = 0;
    uint32_t accum = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = s.c_str()[i];
        unsigned value;
        if (c >= 'A' && c <= 'Z')
            value = unsigned(c - 'A');
        else if (c >= 'a' && c <= 'z')
            value = 26 + unsigned(c - 'a');
        else if (c >= '0' && c <= '9')
            value = 52 + unsigned(c - '0');
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c != '=')
            return nullptr;
        else {
            // '=' is accepted only within the trailing padding counted above; there it adds six
            // zero bits.
            if (i < n - padding)
                return nullptr;
            value = 0;
        }
        accum = (accum << 6) | value;
        if (((i + 1) % 4) == 0) {
            for (int shift = 16; shift >= 0; shift -= 8) {
                // The bound drops the filler bytes of a padded group. "TWE=" accumulates to
                // 0x4D6100, of which 0x4D and 0x61 are stored.
                if (j < outLen)
                    out[j++] = uint8_t(accum >> shift);
            }
            accum = 0;
        }
    }
    return buffer;
}

namespace {
char encode6Bit(unsigned x) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The mask lets callers pass shifted values without trimming their upper bits first.
    return kAlphabet[x & 63];
}
} // namespace

void encodeBase64(const void* _data, size_t size, VString* out) {
    out->clear();
    const uint8_t* data = static_cast<const uint8_t*>(_data);
    size_t i;
    // Written as i + 2 < size because size - 2 would wrap for inputs shorter than two bytes.
    for (i = 0; i + 2 < size; i += 3) {
        const uint8_t x1 = data[i], x2 = data[i + 1], x3 = data[i + 2];
        const char group[4] = {encode6Bit(x1 >> 2), encode6Bit((x1 << 4) | (x2 >> 4)),
                               encode6Bit((x2 << 2) | (x3 >> 6)), encode6Bit(x3)};
        out->append(group, 4);
    }
    if (i + 1 == size) {
        const uint8_t x1 = data[i];
        // One left-over byte fills two characters: 0x4D gives 19 and 16, so the text is "TQ==".
        const char group[4] = {encode6Bit(x1 >> 2), encode6Bit(x1 << 4), '=', '='};
        out->append(group, 4);
    } else if (i + 2 == size) {
        const uint8_t x1 = data[i], x2 = data[i + 1];
        const char group[4] = {encode6Bit(x1 >> 2), encode6Bit((x1 << 4) | (x2 >> 4)), encode6Bit(x2 << 2), '='};
        out->append(group, 4);
    }
}

} // namespace vantor
