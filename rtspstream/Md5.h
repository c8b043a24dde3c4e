#pragma once

// MD5 message digest (RFC 1321) as 32 lowercase hexadecimal characters and a NUL in
// out (33 bytes); returns out.
char* Md5Hex(const unsigned char* data, int count, char* out);
