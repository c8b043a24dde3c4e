#pragma once
// MD5 message digest (RFC 1321).
#include <cstddef>
#include <cstdint>

namespace velmo {

// The initial chaining values.
void Md5Start(uint32_t abcd[4]);
// Runs one 64-byte block through the compression function.
void Md5Transform(uint32_t abcd[4], const uint8_t block[64]);
// The digest of a whole buffer.
void Md5Digest(const void* data, size_t length, uint8_t digest[16]);
// The digest as 32 lower-case hexadecimal characters and a NUL.
void Md5DigestHex(const void* data, size_t length, char text[33]);

} // namespace velmo
