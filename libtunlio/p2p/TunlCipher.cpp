/*
 * Provides the RC4 stream cipher, padded Base64, and two helpers that join them to carry encrypted
 * bytes as text. rc4_init has to prepare a state before rc4_crypt uses it, and because encryption
 * reorders the permutation, decryption needs a state freshly prepared with the same key. The
 * joined helpers work through a fixed scratch buffer, which bounds the message size.
 */
#include "vantor/TunlCipher.h"

#include <string.h>

namespace vantor {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

void swap_bytes(uint8_t* a, uint8_t* b) {
    const uint8_t t = *a;
    *a = *b;
    *b = t;
}

// Starts from the identity permutation and mixes the key in by swaps. An empty key returns before
// the loop, which would otherwise take a remainder by zero.
void rc4_init(rc4_state* state, const uint8_t* key, size_t keyLength) {
    for (int i = 0; i < 256; ++i)
        state->perm[i] = uint8_t(i);
    state->index1 = state->index2 = 0;
    if (keyLength == 0)
        return;
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // The cast wraps the sum at 256, so j stays inside the table. Short keys repeat: with 5
        // bytes, step 7 uses key[2].
        j = uint8_t(j + state->perm[i] + key[size_t(i) % keyLength]);
        swap_bytes(&state->perm[i], &state->perm[j]);
    }
}

// XOR makes this both encrypt and decrypt. Input and output may be the same buffer, as each byte
// is read before it is written. The indices restart on each call while the permutation carries on,
// so both ends must divide the data into the same calls.
void rc4_crypt(rc4_state* state, const uint8_t* input, uint8_t* output, size_t length) {
    state->index1 = state->index2 = 0;
    for (size_t n = 0; n < length; ++n) {
        state->index1 = uint8_t(state->index1 + 1);
        state->index2 = uint8_t(state->index2 + state->perm[state->index1]);
        swap_bytes(&state->perm[state->index1], &state->perm[state->index2]);
        const uint8_t k = state->perm[uint8_t(state->perm[state->index1] + state->perm[state->index2])];
        output[n] = input[n] ^ k;
    }
}

int base64_index(char c) {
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

// The caller provides room for four characters per started group of three, plus the terminator: 5
// bytes need 8 + 1 = 9.
void base64_enc(const uint8_t* input, char* output, size_t length) {
    size_t o = 0;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t v = uint32_t(input[i]) << 16 | uint32_t(input[i + 1]) << 8 | input[i + 2];
        output[o++] = kAlphabet[v >> 18];
        output[o++] = kAlphabet[(v >> 12) & 63];
        output[o++] = kAlphabet[(v >> 6) & 63];
        output[o++] = kAlphabet[v & 63];
    }
    // One byte left over gives two characters and two pads: 0x4D becomes "TQ==".
    if (length - i == 1) {
        const uint32_t v = uint32_t(input[i]) << 16;
        output[o++] = kAlphabet[v >> 18];
        output[o++] = kAlphabet[(v >> 12) & 63];
        output[o++] = '=';
        output[o++] = '=';
    } else if (length - i == 2) {
        const uint32_t v = uint32_t(input[i]) << 16 | uint32_t(input[i + 1]) << 8;
        output[o++] = kAlphabet[v >> 18];
        output[o++] = kAlphabet[(v >> 12) & 63];
        output[o++] = kAlphabet[(v >> 6) & 63];
        output[o++] = '=';
    }
    output[o] = '\0';
}

// Returns the byte count, or -1 for null, empty or badly sized text, a foreign character or too
// little room. On a bad character, output may already hold the earlier groups.
int base64_dec(const char* text, uint8_t* output, size_t capacity) {
    if (text == nullptr || output == nullptr || capacity == 0)
        return -1;
    const size_t length = strlen(text);
    if (length == 0 || length % 4 != 0)
        return -1;
    size_t padding = 0;
    if (text[length - 1] == '=')
        padding = text[length - 2] == '=' ? 2 : 1;
    // For "TQ==" this is 3 - 2 = 1; the check below asks for one more byte for the terminator.
    const size_t decoded = length / 4 * 3 - padding;
    if (decoded + 1 > capacity)
        return -1;
    size_t o = 0;
    for (size_t i = 0; i < length; i += 4) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            // Only the final one or two characters count as padding. In "A===" the second
            // character is looked up as data and rejected.
            const bool pad = i + k >= length - padding;
            const int x = pad ? 0 : base64_index(text[i + k]);
            if (x < 0)
                return -1;
            v = v << 6 | uint32_t(x);
        }
        const uint8_t bytes[3] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        for (size_t k = 0; k < 3 && o < decoded; ++k)
            output[o++] = bytes[k];
    }
    output[o] = '\0';
    return int(o);
}

int rc4_base64_encrypt(rc4_state* state, const uint8_t* input, char* output, size_t length) {
    // Checked before the cipher runs, so a message that is too long leaves the state unchanged.
    if (length > kCipherScratch)
        return -1;
    uint8_t scratch[kCipherScratch];
    rc4_crypt(state, input, scratch, length);
    base64_enc(scratch, output, length);
    return 0;
}

int base64_rc4_decrypt(rc4_state* state, const char* text, uint8_t* output) {
    // The extra byte holds the terminator that base64_dec appends.
    uint8_t scratch[kCipherScratch + 1] = {};
    if (base64_dec(text, scratch, sizeof(scratch)) < 0)
        return -1;
    const size_t n = strnlen(reinterpret_cast<const char*>(scratch), kCipherScratch);
    rc4_crypt(state, scratch, output, n);
    return int(n);
}

} // namespace vantor
