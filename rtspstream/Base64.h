#pragma once

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).

// Writes the encoding and a NUL into out (room for 4 * ((count + 2) / 3) + 1 characters);
// returns the characters written plus one.
int Base64Encode(const unsigned char* data, int count, char* out);
// Decodes the leading characters of text that belong to the alphabet (it stops at "=",
// ";", a blank or the end). Returns the bytes written, or -1 without writing anything
// when they would not fit in outSize. A NUL follows the bytes when there is room.
int Base64Decode(const char* text, unsigned char* out, int outSize);
