/*
 * Converts bytes to padded Base64 text and back, keeping no state between calls. The encoder needs
 * room for 4 characters per started group of 3 bytes plus a terminator, while the decoder checks
 * its output size itself. Decoding stops at the first character outside the alphabet, '='
 * included.
 */
#include "Base64.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

int Base64Encode(const unsigned char* data, int count, char* out) {
    int n = 0;
    for (int i = 0; i < count; i += 3) {
        const int left = count - i;
        const unsigned v = (unsigned(data[i]) << 16) | (left > 1 ? unsigned(data[i + 1]) << 8 : 0u) |
                           (left > 2 ? unsigned(data[i + 2]) : 0u);
        out[n++] = kAlphabet[(v >> 18) & 63];
        out[n++] = kAlphabet[(v >> 12) & 63];
        out[n++] = left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out[n++] = left > 2 ? kAlphabet[v & 63] : '=';
    }
    // The count returned includes the terminator: 4 bytes give 8 characters and a result of 9.
    out[n] = '\0';
    return n + 1;
}

int Base64Decode(const char* text, unsigned char* out, int outSize) {
    if (!text || !out || outSize < 0)
        return -1;
    int chars = 0;
    while (DecodeChar(static_cast<unsigned char>(text[chars])) >= 0)
        ++chars;
    // Leftover bits are dropped: 6 characters hold 36 bits, which make 4 bytes.
    const int bytes = static_cast<int>(static_cast<long long>(chars) * 6 / 8);
    if (bytes > outSize)
        return -1;
    int n = 0;
    unsigned acc = 0;
    int bits = 0;
    for (int i = 0; i < chars; ++i) {
        acc = (acc << 6) | static_cast<unsigned>(DecodeChar(static_cast<unsigned char>(text[i])));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[n++] = static_cast<unsigned char>((acc >> bits) & 0xFF);
        }
    }
    // The terminator is added only when there is room, and the returned length does not count it.
    if (n < outSize)
        out[n] = 0;
    return n;
}
