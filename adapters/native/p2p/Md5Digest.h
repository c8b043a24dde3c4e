#pragma once
// MD5 digest (RFC 1321).
#include <cstddef>
#include <cstdint>

void Md5_Digest(const void* data, size_t length, uint8_t digest[16]);
// The digest as 32 lower-case hexadecimal characters and a NUL (text holds 33 bytes).
void Md5_DigestText(const void* data, size_t length, char text[33]);
