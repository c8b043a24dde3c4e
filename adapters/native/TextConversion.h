#pragma once

// Text conversions at the boundary to the maker's devices, whose texts are in the Chinese (GBK)
// local code page, while the rest of the system speaks UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>

// Local (GBK) text to UTF-8. Bytes below 0x80 are copied; a byte with the top bit set starts a
// two-byte character written as its two- or three-byte UTF-8 form. The result always ends with one
// NUL inside outSize bytes (outSize > 0); a character that does not fit is left out with the rest.
// An out buffer of twice the input length plus 2 always holds the whole text.
void LocalToUtf8(const char* text, char* out, size_t outSize);

// UTF-8 to local (GBK) text, character by character. A byte that cannot lead a sequence is skipped;
// a character without a local form becomes '?'. The result ends with two NULs inside outSize bytes
// (outSize >= 2); a character that does not fit is left out with the rest.
void Utf8ToLocal(const char* text, char* out, size_t outSize);

// UTF-8 to a wide string, and a wide string to Chinese (GBK) multibyte text; characters that have no
// form in the target are replaced by '?'.
std::wstring Utf8ToWide(const char* text);
std::string WideToChinese(const std::wstring& wide);

// Dotted IPv4 text to a 32-bit value with the first part in the lowest byte; each part is read as a
// decimal number from at most its first three characters. Text with fewer than three dots gives 0.
uint32_t DottedToIpv4(const char* text);
