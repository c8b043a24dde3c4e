/*
 * Assembles integers byte by byte, so the pointer needs no alignment and the host's byte order
 * does not matter; the caller must provide as many readable bytes as the width.
 */
#include "vantor/ByteUtils.h"

namespace vantor {

namespace {
// The bytes 01 02 give 0x0102.
template <int N> uint64_t readBE(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < N; ++i)
        v = (v << 8) | p[i];
    return v;
}
// Starting from the last byte, 01 02 gives 0x0201.
template <int N> uint64_t readLE(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = N - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
} // namespace

uint16_t U16_AT(const uint8_t* ptr) {
    return uint16_t(readBE<2>(ptr));
}
uint32_t U32_AT(const uint8_t* ptr) {
    return uint32_t(readBE<4>(ptr));
}
uint64_t U64_AT(const uint8_t* ptr) {
    return readBE<8>(ptr);
}
uint16_t U16LE_AT(const uint8_t* ptr) {
    return uint16_t(readLE<2>(ptr));
}
uint32_t U32LE_AT(const uint8_t* ptr) {
    return uint32_t(readLE<4>(ptr));
}
uint64_t U64LE_AT(const uint8_t* ptr) {
    return readLE<8>(ptr);
}

// Swaps unconditionally, which presumes a little-endian host.
uint64_t ntoh64(uint64_t x) {
    return __builtin_bswap64(x);
}

uint64_t hton64(uint64_t x) {
    return __builtin_bswap64(x);
}

} // namespace vantor
