// RC4 and base64 of the peer-to-peer layer. The location exchange enciphers its bodies with RC4.
#pragma once

#include "vantor/Export.h"

#include <stddef.h>
#include <stdint.h>

namespace vantor {

struct rc4_state {
    uint8_t perm[256];
    uint8_t index1;
    uint8_t index2;
};

// The largest input rc4_base64_encrypt and base64_rc4_decrypt take, in bytes.
constexpr size_t kCipherScratch = 1024;

VANTOR_EXPORT void rc4_init(rc4_state* state, const uint8_t* key, size_t keyLength);
// Both stream indices restart at 0 on every call; the permutation carries over.
VANTOR_EXPORT void rc4_crypt(rc4_state* state, const uint8_t* input, uint8_t* output, size_t length);
VANTOR_EXPORT void swap_bytes(uint8_t* a, uint8_t* b);
VANTOR_EXPORT int base64_index(char c);
// output needs 4 * ((length + 2) / 3) + 1 bytes.
VANTOR_EXPORT void base64_enc(const uint8_t* input, char* output, size_t length);
// Decodes text whose length is a non-zero multiple of 4 into output (NUL-terminated); returns the
// decoded byte count, or -1 for text that is not base64 or decodes to more than capacity - 1 bytes.
VANTOR_EXPORT int base64_dec(const char* text, uint8_t* output, size_t capacity);
// At most kCipherScratch bytes of input; -1 when there are more.
VANTOR_EXPORT int rc4_base64_encrypt(rc4_state* state, const uint8_t* input, char* output, size_t length);
// output holds at least kCipherScratch bytes; -1 for bad or too long text.
VANTOR_EXPORT int base64_rc4_decrypt(rc4_state* state, const char* text, uint8_t* output);

} // namespace vantor
