#pragma once
// TEA (32 cycles) in ECB mode over byte buffers, in place. Blocks are two little-endian 32-bit words,
// the 16-byte key four little-endian words.
#include <cstdint>

void Tea_EncipherBlock(uint8_t block[8], const uint8_t key[16]);
void Tea_DecipherBlock(uint8_t block[8], const uint8_t key[16]);
// Enciphers n bytes raised to the next multiple of 8; returns that count. The buffer must hold it.
int Tea_Encipher(uint8_t* data, int n, const uint8_t key[16]);
// Deciphers (n + 7) / 8 blocks; the buffer must hold them.
int Tea_Decipher(uint8_t* data, int n, const uint8_t key[16]);
// Whole blocks only: n / 8 blocks, nothing when n is below 8.
int Tea_EncipherWhole(uint8_t* data, int n, const uint8_t key[16]);
int Tea_DecipherWhole(uint8_t* data, int n, const uint8_t key[16]);
