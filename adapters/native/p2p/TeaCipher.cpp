/*
 * Turns byte counts into 8-byte blocks and runs the cipher over them one by one. Each buffer
 * function picks a rounding and a direction, and runBlocks does the walk and returns the bytes
 * processed. Blocks do not affect each other, so equal blocks under one key give equal output.
 */
#include "TeaCipher.h"

namespace {
constexpr uint32_t kDelta = 0x9E3779B9u;

// Built from single bytes, so neither host byte order nor alignment of p matters.
uint32_t load(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void store(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

int runBlocks(uint8_t* data, int blocks, const uint8_t key[16], void (*one)(uint8_t*, const uint8_t*)) {
    if (!data || blocks <= 0)
        return 0;
    for (int i = 0; i < blocks; ++i)
        one(data + 8 * i, key);
    return blocks * 8;
}
} // namespace

void Tea_EncipherBlock(uint8_t block[8], const uint8_t key[16]) {
    uint32_t v0 = load(block), v1 = load(block + 4), sum = 0;
    const uint32_t k0 = load(key), k1 = load(key + 4), k2 = load(key + 8), k3 = load(key + 12);
    for (int i = 0; i < 32; ++i) {
        sum += kDelta;
        v0 += ((v1 << 4) + k0) ^ (v1 + sum) ^ ((v1 >> 5) + k1);
        v1 += ((v0 << 4) + k2) ^ (v0 + sum) ^ ((v0 >> 5) + k3);
    }
    store(block, v0);
    store(block + 4, v1);
}

void Tea_DecipherBlock(uint8_t block[8], const uint8_t key[16]) {
    // Starts at the sum enciphering ends with, 0xC6EF3720 modulo 2^32.
    uint32_t v0 = load(block), v1 = load(block + 4), sum = kDelta * 32u;
    const uint32_t k0 = load(key), k1 = load(key + 4), k2 = load(key + 8), k3 = load(key + 12);
    for (int i = 0; i < 32; ++i) {
        // v1 goes first because enciphering changed it last, using the new v0; sum drops only
        // after both halves.
        v1 -= ((v0 << 4) + k2) ^ (v0 + sum) ^ ((v0 >> 5) + k3);
        v0 -= ((v1 << 4) + k0) ^ (v1 + sum) ^ ((v1 >> 5) + k1);
        sum -= kDelta;
    }
    store(block, v0);
    store(block + 4, v1);
}

int Tea_Encipher(uint8_t* data, int n, const uint8_t key[16]) {
    // n = 9 gives 2 blocks, so 16 bytes change.
    return runBlocks(data, (n + 7) / 8, key, Tea_EncipherBlock);
}

int Tea_Decipher(uint8_t* data, int n, const uint8_t key[16]) {
    return runBlocks(data, (n + 7) / 8, key, Tea_DecipherBlock);
}

int Tea_EncipherWhole(uint8_t* data, int n, const uint8_t key[16]) {
    // n = 15 gives 1 block; the last 7 bytes stay unchanged.
    return runBlocks(data, n / 8, key, Tea_EncipherBlock);
}

int Tea_DecipherWhole(uint8_t* data, int n, const uint8_t key[16]) {
    return runBlocks(data, n / 8, key, Tea_DecipherBlock);
}
