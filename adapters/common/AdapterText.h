#pragma once

// Text between the local code page of the devices (GBK) and UTF-8, character by character.
// Every function stops at the terminating NUL of its input; a multi-byte sequence cut short (by the
// NUL, or by a byte that cannot continue it) counts as invalid; no output passes its buffer.

#include <cstddef>

// UTF-8 of local text into out (outSize bytes, zero-filled first; 2 x strlen(text) + 2 always
// hold the whole text). ASCII bytes are copied; a byte with the high bit set and the byte after it
// are one local character, written as its UTF-8 bytes (nothing for a pair the code page lacks).
// A lead byte without its second byte ends the text.
void LocalToUtf8(const char* text, char* out, size_t outSize);
// Local text of UTF-8 text into out (outSize bytes, zero-filled first; strlen(text) + 1 always
// hold the whole text). A byte that cannot lead a sequence, and an invalid sequence, skip one byte;
// a character without a local form becomes '?'.
void Utf8ToLocal(const unsigned char* text, char* out, size_t outSize);

// One UTF-8 sequence: the code unit (payload bits kept in 16 bits) and the sequence length 1..6;
// -1 for a null pointer; 8 (and nothing written) for a byte that cannot lead a sequence or a
// sequence cut short.
int Utf8DecodeChar(unsigned short* unit, const unsigned char* seq);
// The UTF-8 bytes of one unit (1 to 3, out holds 3); -1 for unit 0.
int Utf8EncodeChar(char* out, unsigned short unit);
// Exactly two local bytes as one UTF-16 unit: 1, or -1 when the code page has no such character.
int LocalCharToWide(const char* twoBytes, unsigned short* unit);
// One UTF-16 unit as local bytes (out holds 2): the number written, 1 or 2 ('?' when the code page
// lacks the character).
int WideCharToLocal(const unsigned short* unit, char* out);
