#pragma once

// Conversion between the local code page of the devices served (Chinese, GBK) and UTF-16 units,
// in place of the operating system's code-page functions; and between wide text and UTF-8, the
// form of file names here.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Converts length bytes of local text to UTF-16 units (at most maxUnits); the number of units
// written, or -1 when the bytes are not whole characters of the code page or do not fit.
int LocalToUtf16(const char* bytes, size_t length, uint16_t* units, size_t maxUnits);
// Converts count UTF-16 units to local text (at most outSize bytes, no NUL added); the number of
// bytes written, or -1 when a unit has no form in the code page or the result does not fit.
int Utf16ToLocal(const uint16_t* units, size_t count, char* out, size_t outSize);

// Wide text (NUL-terminated) as UTF-8 and back; false, with out empty, when the text holds a
// value that is no character, or bytes that are not UTF-8.
bool WideToUtf8(const wchar_t* text, std::string& out);
bool Utf8ToWide(const std::string& text, std::wstring& out);

} // namespace platform
