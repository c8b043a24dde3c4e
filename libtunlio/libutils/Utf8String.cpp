/*
 * Holds UTF-8 text in reference-counted SharedBuffers and builds formatting, searching, case
 * mapping and path handling on top. Copies share a buffer, and mString falls back to a shared
 * empty text, so it can be released without a null test. In-place edits call lockBuffer for a
 * buffer of the wanted size, write into it, and call unlockBuffer with the final length if that
 * may have changed. Both can move the text, so pointers into the string do not outlive them. Wide
 * text is measured and converted by the Unicode functions.
 */
#include "vantor/Utf8String.h"

#include "vantor/Unicode.h"
#include "vantor/Utf16String.h"
#include "vantor/log.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace vantor {

namespace {

// Path methods split at the backslash only; a '/' is an ordinary character to them until
// convertToResPath produces it.
const char kPathSeparator = '\\';
const char kResSeparator = '/';

// The library-wide empty text: one terminator byte, shared by every empty string.
char* emptyStringData() {
    static char* const sEmpty = [] {
        SharedBuffer* buf = SharedBuffer::alloc(1);
        char* str = static_cast<char*>(buf->data());
        *str = 0;
        return str;
    }();
    return sEmpty;
}

char* getEmptyString() {
    char* str = emptyStringData();
    // Each empty string owns a reference, in balance with the release in the destructor and in the
    // setters.
    SharedBuffer::bufferFromData(str)->acquire();
    return str;
}

// Returns null on failure, unlike the wide-text variants, so that setTo can report NO_MEMORY; the
// constructors wrap the result in orEmpty.
char* allocFromUTF8(const char* in, size_t len) {
    if (len > 0) {
        // len + 1 would wrap to 0 here.
        if (len == SIZE_MAX)
            return nullptr;
        SharedBuffer* buf = SharedBuffer::alloc(len + 1);
        if (!buf) {
            __vantor_log_assert("!(buf)", nullptr, "Unable to allocate shared buffer");
            return nullptr;
        }
        char* str = static_cast<char*>(buf->data());
        std::memcpy(str, in, len);
        str[len] = 0;
        return str;
    }
    return getEmptyString();
}

// Converts wide text with its measuring and converting functions into a new buffer.
template <typename CHAR>
char* allocConverted(const CHAR* in, size_t len, ssize_t (*measure)(const CHAR*, size_t),
                     void (*convert)(const CHAR*, size_t, char*)) {
    if (len == 0)
        return getEmptyString();
    // measure must predict exactly what convert writes, since convert gets no limit. The result
    // can be 0 for non-empty input, such as a lone surrogate, and then the buffer holds just the
    // terminator.
    const ssize_t bytes = measure(in, len);
    if (bytes < 0)
        return getEmptyString();
    SharedBuffer* buf = SharedBuffer::alloc(size_t(bytes) + 1);
    if (!buf) {
        __vantor_log_assert("!(buf)", nullptr, "Unable to allocate shared buffer");
        return getEmptyString();
    }
    char* str = static_cast<char*>(buf->data());
    convert(in, len, str);
    return str;
}

char* allocFromUTF16(const char16_t* in, size_t len) {
    return allocConverted(in, len, utf16_to_utf8_length, utf16_to_utf8);
}

char* allocFromUTF32(const char32_t* in, size_t len) {
    return allocConverted(in, len, utf32_to_utf8_length, utf32_to_utf8);
}

inline const char* orEmpty(char* str) {
    return str ? str : getEmptyString();
}

size_t length32(const char32_t* s) {
    return s ? strlen32(s) : 0;
}

size_t length16(const char16_t* s) {
    return s ? strlen16(s) : 0;
}

} // namespace

Utf8String::Utf8String() : mString(getEmptyString()) {}

Utf8String::Utf8String(StaticLinkage) {
    // Usable before any other string exists: a fresh empty buffer of its own.
    SharedBuffer* buf = SharedBuffer::alloc(1);
    char* str = buf ? static_cast<char*>(buf->data()) : nullptr;
    if (str)
        *str = 0;
    mString = orEmpty(str);
}

Utf8String::Utf8String(const Utf8String& o) : mString(o.mString) {
    SharedBuffer::bufferFromData(mString)->acquire();
}

Utf8String::Utf8String(const char* o) : mString(orEmpty(allocFromUTF8(o, o ? std::strlen(o) : 0))) {}

Utf8String::Utf8String(const char* o, size_t len) : mString(orEmpty(allocFromUTF8(o, o ? len : 0))) {}

Utf8String::Utf8String(const Utf16String& o) : mString(allocFromUTF16(o.string(), o.size())) {}

Utf8String::Utf8String(const char16_t* o) : mString(allocFromUTF16(o, length16(o))) {}

Utf8String::Utf8String(const char16_t* o, size_t len) : mString(allocFromUTF16(o, o ? len : 0)) {}

Utf8String::Utf8String(const char32_t* o) : mString(allocFromUTF32(o, length32(o))) {}

Utf8String::Utf8String(const char32_t* o, size_t len) : mString(allocFromUTF32(o, o ? len : 0)) {}

Utf8String::~Utf8String() {
    SharedBuffer::bufferFromData(mString)->release();
}

Utf8String Utf8String::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // A formatting failure is not reported: appendFormatV's status is dropped in formatV and the
    // result is then an empty string.
    Utf8String result(formatV(fmt, args));
    va_end(args);
    return result;
}

Utf8String Utf8String::formatV(const char* fmt, va_list args) {
    Utf8String result;
    result.appendFormatV(fmt, args);
    return result;
}

void Utf8String::clear() {
    SharedBuffer::bufferFromData(mString)->release();
    mString = getEmptyString();
}

void Utf8String::setTo(const Utf8String& other) {
    // Taking the new reference first keeps the buffer alive when other is this string or shares
    // its buffer.
    SharedBuffer::bufferFromData(other.mString)->acquire();
    SharedBuffer::bufferFromData(mString)->release();
    mString = other.mString;
}

status_t Utf8String::setTo(const char* other) {
    return setTo(other, other ? std::strlen(other) : 0);
}

status_t Utf8String::setTo(const char* other, size_t len) {
    // The new text is built before the old buffer is released, so other may point into this
    // string.
    const char* newString = allocFromUTF8(other, other ? len : 0);
    SharedBuffer::bufferFromData(mString)->release();
    mString = newString;
    if (mString)
        return NO_ERROR;
    // On failure the old text is already gone and the string is left empty.
    mString = getEmptyString();
    return NO_MEMORY;
}

status_t Utf8String::setTo(const char16_t* other, size_t len) {
    // Comes back non-null even on failure, when it is the empty text; that is why NO_ERROR is the
    // only result here.
    const char* newString = allocFromUTF16(other, other ? len : 0);
    SharedBuffer::bufferFromData(mString)->release();
    mString = newString;
    return NO_ERROR;
}

status_t Utf8String::setTo(const char32_t* other, size_t len) {
    const char* newString = allocFromUTF32(other, other ? len : 0);
    SharedBuffer::bufferFromData(mString)->release();
    mString = newString;
    return NO_ERROR;
}

status_t Utf8String::append(const Utf8String& other) {
    const size_t otherLen = other.bytes();
    if (bytes() == 0) {
        // Shares other's buffer, so no bytes are copied.
        setTo(other);
        return NO_ERROR;
    }
    if (otherLen == 0)
        return NO_ERROR;
    // other may be this string; real_append copes with a source in its own buffer.
    return real_append(other.string(), otherLen);
}

status_t Utf8String::append(const char* other) {
    return append(other, other ? std::strlen(other) : 0);
}

status_t Utf8String::append(const char* other, size_t otherLen) {
    if (bytes() == 0)
        return setTo(other, otherLen);
    if (otherLen == 0)
        return NO_ERROR;
    return real_append(other, otherLen);
}

status_t Utf8String::real_append(const char* other, size_t otherLen) {
    const size_t myLen = bytes();
    // The appended text may lie inside this string's own buffer, which the resize may move.
    const char* own = mString;
    const bool inside = other >= own && other < own + myLen + 1;
    // An offset outlives the move where a pointer would not. If "abc" appends two bytes from its
    // own position 1, they are read at str + 1 after the resize, giving "abcbc".
    const size_t offset = inside ? size_t(other - own) : 0;
    // Written as a subtraction so that the check itself cannot overflow.
    if (otherLen > SIZE_MAX - myLen - 1)
        return NO_MEMORY;
    SharedBuffer* buf = SharedBuffer::bufferFromData(mString)->editResize(myLen + otherLen + 1);
    if (!buf)
        return NO_MEMORY;
    char* str = static_cast<char*>(buf->data());
    mString = str;
    // The source may be in the same buffer, hence memmove. It also overwrites the old terminator,
    // so a new one follows.
    std::memmove(str + myLen, inside ? str + offset : other, otherLen);
    str[myLen + otherLen] = '\0';
    return NO_ERROR;
}

status_t Utf8String::appendFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const status_t result = appendFormatV(fmt, args);
    va_end(args);
    return result;
}

status_t Utf8String::appendFormatV(const char* fmt, va_list args) {
    va_list measure;
    // A va_list can be walked only once, and the text is formatted twice: first to measure, then
    // to write.
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (n < 0)
        return UNKNOWN_ERROR;
    if (n == 0)
        return NO_ERROR;
    const size_t oldLength = length();
    // n leaves out the terminator, and lockBuffer adds the byte for it.
    char* buf = lockBuffer(oldLength + size_t(n));
    if (!buf)
        return NO_MEMORY;
    std::vsnprintf(buf + oldLength, size_t(n) + 1, fmt, args);
    return NO_ERROR;
}

// Gives a writable buffer for size bytes plus a terminator and makes it this string's text.
// Returns null on failure and leaves the string as it was.
char* Utf8String::lockBuffer(size_t size) {
    if (size == SIZE_MAX)
        return nullptr;
    SharedBuffer* buf = SharedBuffer::bufferFromData(mString)->editResize(size + 1);
    if (!buf)
        return nullptr;
    char* str = static_cast<char*>(buf->data());
    str[size] = '\0';
    mString = str;
    return str;
}

// For callers that wrote a zero-terminated text shorter than they locked: the length is taken from
// the first zero byte.
void Utf8String::unlockBuffer() {
    unlockBuffer(std::strlen(mString));
}

status_t Utf8String::unlockBuffer(size_t size) {
    // With the length unchanged nothing is written, so the terminator set by lockBuffer has to be
    // still in place.
    if (size != length()) {
        SharedBuffer* buf = SharedBuffer::bufferFromData(mString)->editResize(size + 1);
        if (!buf)
            return NO_MEMORY;
        char* str = static_cast<char*>(buf->data());
        str[size] = 0;
        mString = str;
    }
    return NO_ERROR;
}

// The result counts from the beginning of the string, not from start. A start at or beyond the end
// gives -1, even for an empty other.
ssize_t Utf8String::find(const char* other, size_t start) const {
    const size_t len = size();
    if (start >= len)
        return -1;
    const char* s = mString + start;
    const char* p = std::strstr(s, other);
    return p ? p - mString : -1;
}

bool Utf8String::removeAll(const char* other) {
    if (!other || !*other)
        return false;
    ssize_t index = find(other);
    if (index < 0)
        return false;

    // Locks at the present size: the text is compacted in place and shrinks only at the end. index
    // is an offset, so it stays valid if the buffer moves.
    char* buf = lockBuffer(size());
    if (!buf)
        return false;

    const size_t skip = std::strlen(other);
    const size_t len = size();
    size_t tail = size_t(index);
    // Each round moves the piece between two matches down to tail. For "a--b--c" without "--",
    // index 1 moves "b" to 1, index 4 moves "c" to 2, and tail ends at 3 for "abc". tail stays
    // below the part still to be searched, so find sees unmodified text.
    while (size_t(index) < len) {
        ssize_t next = find(other, size_t(index) + skip);
        // After the last match the remaining piece reaches to the end, and index = len then stops
        // the loop.
        if (next < 0)
            next = ssize_t(len);
        const size_t from = size_t(index) + skip;
        const size_t count = size_t(next) > from ? size_t(next) - from : 0;
        std::memmove(buf + tail, buf + from, count);
        tail += count;
        index = next;
    }
    unlockBuffer(tail);
    return true;
}

void Utf8String::mapBytes(size_t start, size_t numChars, int (*map)(int)) {
    const size_t len = length();
    if (start >= len)
        return;
    // The second test catches a sum that wrapped round. With length 5, start 3 and numChars 10,
    // two bytes are mapped.
    if (start + numChars > len || start + numChars < start)
        numChars = len - start;
    char* buf = lockBuffer(len);
    if (!buf)
        return;
    for (size_t i = start; i < start + numChars; ++i)
        buf[i] = char(map(static_cast<unsigned char>(buf[i])));
    unlockBuffer(len);
}

void Utf8String::toLower() {
    toLower(0, size());
}

void Utf8String::toLower(size_t start, size_t numChars) {
    mapBytes(start, numChars, [](int c) { return int(std::tolower(c)); });
}

void Utf8String::toUpper() {
    toUpper(0, size());
}

void Utf8String::toUpper(size_t start, size_t numChars) {
    mapBytes(start, numChars, [](int c) { return int(std::toupper(c)); });
}

size_t Utf8String::getUtf32Length() const {
    return utf8_to_utf32_length(mString, length());
}

int32_t Utf8String::getUtf32At(size_t index, size_t* next_index) const {
    return utf32_from_utf8_at(mString, length(), index, next_index);
}

// dst needs getUtf32Length() + 1 units. An empty string writes nothing, not even a terminator.
void Utf8String::getUtf32(char32_t* dst) const {
    utf8_to_utf32(mString, length(), dst);
}

void Utf8String::setPathName(const char* name) {
    setPathName(name, std::strlen(name));
}

void Utf8String::setPathName(const char* name, size_t len) {
    // Drops one trailing separator at most, so a name that is just a separator becomes empty. The
    // length test protects the read of name[len - 1].
    if (len > 0 && name[len - 1] == kPathSeparator)
        --len;
    setTo(name, len);
}

Utf8String Utf8String::getPathLeaf() const {
    const char* cp = std::strrchr(mString, kPathSeparator);
    if (!cp)
        return Utf8String(*this);
    // A path that ends in a separator has an empty leaf.
    return Utf8String(cp + 1);
}

Utf8String Utf8String::getPathDir() const {
    const char* cp = std::strrchr(mString, kPathSeparator);
    if (!cp)
        return Utf8String();
    // The separator itself is left out, so a path whose only separator comes first has an empty
    // directory, as does one without a separator.
    return Utf8String(mString, size_t(cp - mString));
}

// Splits off the first component: "\a\b\c" returns "a" and leaves "b\c" in outRemains. One leading
// separator is skipped, and outRemains may be null.
Utf8String Utf8String::walkPath(Utf8String* outRemains) const {
    const char* str = mString;
    if (*str == kPathSeparator)
        ++str;
    const char* cp = std::strchr(str, kPathSeparator);
    if (!cp) {
        Utf8String res = (str == mString) ? *this : Utf8String(str);
        if (outRemains)
            *outRemains = Utf8String();
        return res;
    }
    // Built before *outRemains is assigned, because str and cp point into this string's buffer.
    Utf8String res(str, size_t(cp - str));
    if (outRemains)
        *outRemains = Utf8String(cp + 1);
    return res;
}

char* Utf8String::find_extension() const {
    const char* lastSlash = std::strrchr(mString, kPathSeparator);
    // Searching from the last separator keeps a dot in a directory name from counting: "a.b\c" has
    // no extension.
    const char* start = lastSlash ? lastSlash : mString;
    const char* lastDot = std::strrchr(start, '.');
    // Points into mString at the dot itself, so it is valid only until the buffer changes.
    return lastDot ? const_cast<char*>(lastDot) : nullptr;
}

Utf8String Utf8String::getPathExtension() const {
    const char* ext = find_extension();
    // The dot is included and only the last one counts: "b.tar.gz" gives ".gz", and getBasePath
    // gives "b.tar".
    return ext ? Utf8String(ext) : Utf8String();
}

Utf8String Utf8String::getBasePath() const {
    const char* ext = find_extension();
    if (!ext)
        return Utf8String(*this);
    return Utf8String(mString, size_t(ext - mString));
}

Utf8String& Utf8String::appendPath(const char* name) {
    // A name that begins with a separator counts as absolute and replaces the whole path.
    if (name[0] == kPathSeparator) {
        setPathName(name);
        return *this;
    }
    const size_t len = length();
    if (len == 0) {
        setPathName(name);
        return *this;
    }
    const size_t newLen = std::strlen(name);
    if (newLen == 0)
        return *this;
    const bool needSep = mString[len - 1] != kPathSeparator;
    // name may point into this string: copy it before the buffer changes.
    const Utf8String leaf(name, newLen);
    // Adding "b" to "a" needs 1 + 1 + 1 = 3 bytes; if "a" already ended in a separator, none would
    // be added.
    char* buf = lockBuffer(len + (needSep ? 1 : 0) + newLen);
    if (!buf)
        return *this;
    size_t at = len;
    if (needSep)
        buf[at++] = kPathSeparator;
    // The extra byte copies leaf's terminator.
    std::memcpy(buf + at, leaf.string(), newLen + 1);
    unlockBuffer(at + newLen);
    return *this;
}

Utf8String& Utf8String::convertToResPath() {
    const size_t len = length();
    // Looks for a separator first, so a string without one is not locked and its buffer is left
    // alone.
    if (len > 0 && std::strchr(mString, kPathSeparator)) {
        char* buf = lockBuffer(len);
        if (!buf)
            return *this;
        // buf itself is advanced here; unlockBuffer works from mString, so the start is not needed
        // again.
        for (char* end = buf + len; buf < end; ++buf)
            if (*buf == kPathSeparator)
                *buf = kResSeparator;
        unlockBuffer(len);
    }
    return *this;
}

} // namespace vantor
