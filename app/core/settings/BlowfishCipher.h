#pragma once

#include <cstddef>
#include <cstdint>

// One 64-bit cipher block as two 32-bit halves.
struct CipherBlock {
    uint32_t left = 0;
    uint32_t right = 0;
};

// The Blowfish block cipher. Bytes map to blocks big-endian: bytes 0..3 form the left half and
// bytes 4..7 the right half, the byte order of the published test vectors.
class BlowfishCipher {
public:
    enum Mode { ECB = 0, CBC = 1, CFB = 2 };

    BlowfishCipher();

    // Runs the key schedule; keys longer than 56 bytes are cut to 56.
    void Initialize(const uint8_t* key, size_t keyLength, CipherBlock chain = CipherBlock());

    // Process whole 8-byte blocks; a length of 0 or one not a multiple of 8 does nothing.
    void Encrypt(const uint8_t* in, uint8_t* out, size_t length, int mode = ECB);
    void Decrypt(const uint8_t* in, uint8_t* out, size_t length, int mode = ECB);
    void Encrypt(uint8_t* buffer, size_t length, int mode = ECB) { Encrypt(buffer, buffer, length, mode); }
    void Decrypt(uint8_t* buffer, size_t length, int mode = ECB) { Decrypt(buffer, buffer, length, mode); }

    void EncryptBlock(CipherBlock* block) const;
    void DecryptBlock(CipherBlock* block) const;

private:
    uint32_t F(uint32_t x) const;

    CipherBlock m_initialChain;
    CipherBlock m_chain;
    uint32_t m_p[18];
    uint32_t m_s[4][256];
};
