/*
 * Reads one byte sequence as 16, 32 and 64-bit numbers in both byte orders, starting one byte into
 * an array, and checks the 64-bit order conversions.
 */
#include "vantor/ByteUtils.h"

#include <gtest/gtest.h>

using namespace vantor;

TEST(ByteUtils, BigAndLittleEndianAtAnyAlignment) {
    const uint8_t raw[] = {0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    const uint8_t* p = raw + 1; // unaligned
    EXPECT_EQ(U16_AT(p), 0x1234u);
    EXPECT_EQ(U32_AT(p), 0x12345678u);
    EXPECT_EQ(U64_AT(p), 0x123456789ABCDEF0ull);
    EXPECT_EQ(U16LE_AT(p), 0x3412u);
    EXPECT_EQ(U32LE_AT(p), 0x78563412u);
    EXPECT_EQ(U64LE_AT(p), 0xF0DEBC9A78563412ull);
    // These values expect a little-endian host, where the conversion reverses all eight bytes.
    EXPECT_EQ(ntoh64(0x0102030405060708ull), 0x0807060504030201ull);
    EXPECT_EQ(ntoh64(ntoh64(0x1122334455667788ull)), 0x1122334455667788ull);
    EXPECT_EQ(hton64(0x0102030405060708ull), 0x0807060504030201ull);
}
