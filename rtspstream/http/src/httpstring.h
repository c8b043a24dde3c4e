#pragma once

#include <string>

// Text helpers of the message codec. All work on NUL-terminated text and return
// results in storage owned by the caller, so several threads may parse at once.

// First position of word in text, or -1; with ignoreCase both sides are compared upper-cased.
int FindNoCase(const char* text, const char* word, bool ignoreCase);
// First position of c in text, or -1; with fold an ASCII letter matches in either case.
int FindChar(const char* text, char c, bool fold);
// Position of the n-th occurrence of c (counting from 1), or -1.
int FindNthChar(int n, const char* text, char c, bool fold);
// The text up to the first c or CR LF, whichever comes first; false when neither is there.
bool GetLine(const char* text, char c, std::string& line);
// GetLine of what follows the n-th occurrence of c; false when there is none.
bool GetField(const char* text, char c, int n, std::string& field);
// The text after the first ':'; false when there is none.
bool GetValue(const char* line, std::string& value);
// Removes leading and trailing space, tab, CR, LF, backspace and form feed.
void Trim(std::string& text);
// True when text starts with word, ignoring case.
bool StartsWithNoCase(const char* text, const char* word);
// Decimal value of a text made of digits only (surrounding blanks trimmed); -1 for an
// empty text, any other character, or a value above 999,999,999.
int ParseDecimal(const char* text);
// Copies src into dst of the given storage, cut to fit and always terminated.
void CopyCut(char* dst, int dstSize, const char* src);
