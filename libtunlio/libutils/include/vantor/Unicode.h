// Measuring, comparing, copying and converting text in UTF-8, UTF-16 and UTF-32.
// The converters are tolerant: they do not reject malformed input unless -1 is listed.
#pragma once

#include "vantor/Export.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

extern "C" {

typedef uint16_t char16_t_v;

VANTOR_EXPORT size_t strlen16(const char16_t* s);
VANTOR_EXPORT size_t strnlen16(const char16_t* s, size_t maxlen);
VANTOR_EXPORT size_t strlen32(const char32_t* s);
VANTOR_EXPORT size_t strnlen32(const char32_t* s, size_t maxlen);
VANTOR_EXPORT int strcmp16(const char16_t* s1, const char16_t* s2);
VANTOR_EXPORT int strncmp16(const char16_t* s1, const char16_t* s2, size_t n);
VANTOR_EXPORT char16_t* strcpy16(char16_t* dst, const char16_t* src);
// Copies at most n units and always writes one zero unit behind the last unit written.
VANTOR_EXPORT char16_t* strncpy16(char16_t* dst, const char16_t* src, size_t n);
VANTOR_EXPORT int strzcmp16(const char16_t* s1, size_t n1, const char16_t* s2, size_t n2);
// As strzcmp16; s2 is in network byte order.
VANTOR_EXPORT int strzcmp16_h_n(const char16_t* s1H, size_t n1, const char16_t* s2N, size_t n2);

// Length in bytes of valid zero-terminated UTF-8, or -1.
VANTOR_EXPORT ssize_t utf8_length(const char* src);
VANTOR_EXPORT size_t utf8_to_utf32_length(const char* src, size_t src_len);
VANTOR_EXPORT int32_t utf32_from_utf8_at(const char* src, size_t src_len, size_t index, size_t* next_index);
VANTOR_EXPORT void utf8_to_utf32(const char* src, size_t src_len, char32_t* dst);
VANTOR_EXPORT ssize_t utf32_to_utf8_length(const char32_t* src, size_t src_len);
VANTOR_EXPORT void utf32_to_utf8(const char32_t* src, size_t src_len, char* dst);
VANTOR_EXPORT ssize_t utf16_to_utf8_length(const char16_t* src, size_t src_len);
VANTOR_EXPORT void utf16_to_utf8(const char16_t* src, size_t src_len, char* dst);
VANTOR_EXPORT ssize_t utf8_to_utf16_length(const uint8_t* src, size_t srcLen);
VANTOR_EXPORT char16_t* utf8_to_utf16_no_null_terminator(const uint8_t* src, size_t srcLen, char16_t* dst);
VANTOR_EXPORT char16_t* utf8_to_utf16(const uint8_t* src, size_t srcLen, char16_t* dst);
VANTOR_EXPORT char16_t* utf8_to_utf16_n(const uint8_t* src, size_t srcLen, char16_t* dst, size_t dstLen);
}
