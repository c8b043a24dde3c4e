/*
 * Holds UTF-16 text in reference-counted SharedBuffers, where mString points at the units and
 * copies of a string share one buffer. Constructors and whole-string assignment take a reference,
 * and the destructor gives one back. Edits obtain a buffer through edit or editResize, store its
 * possibly new address in mString and then write. Since a resize can move the units, source text
 * that may lie in the string's own buffer is first copied or kept alive. mString is not left null:
 * empty text and failed constructions fall back to a shared empty buffer.
 */
#include "vantor/Utf16String.h"

#include "vantor/Utf8String.h"
#include "vantor/log.h"

#include <cstring>

namespace vantor {

namespace {

char16_t* emptyStringData() {
    // The static pointer keeps the reference that came with alloc, so releases by empty strings do
    // not bring the count to zero.
    static char16_t* const sEmpty = [] {
        SharedBuffer* buf = SharedBuffer::alloc(sizeof(char16_t));
        char16_t* str = static_cast<char16_t*>(buf->data());
        *str = 0;
        return str;
    }();
    return sEmpty;
}

char16_t* getEmptyString() {
    char16_t* str = emptyStringData();
    // One reference per empty string lets the destructor release mString without a special case.
    SharedBuffer::bufferFromData(str)->acquire();
    return str;
}

char16_t* allocUnits(size_t len) {
    // Keeps (len + 1) * sizeof(char16_t) from wrapping round to a small allocation.
    if (len >= SIZE_MAX / sizeof(char16_t) - 1)
        return nullptr;
    SharedBuffer* buf = SharedBuffer::alloc((len + 1) * sizeof(char16_t));
    return buf ? static_cast<char16_t*>(buf->data()) : nullptr;
}

char16_t* allocFromUTF16(const char16_t* in, size_t len) {
    if (len == 0)
        return getEmptyString();
    char16_t* str = allocUnits(len);
    if (!str) {
        __vantor_log_assert("!(buf)", nullptr, "Unable to allocate shared buffer");
        return getEmptyString();
    }
    std::memcpy(str, in, len * sizeof(char16_t));
    str[len] = 0;
    return str;
}

char16_t* allocFromUTF8(const char* in, size_t len) {
    if (len == 0)
        return getEmptyString();
    const uint8_t* u8 = reinterpret_cast<const uint8_t*>(in);
    const ssize_t u16len = utf8_to_utf16_length(u8, len);
    // Text that ends inside a multi-byte sequence measures as -1 and becomes the empty string, not
    // a shortened one.
    if (u16len < 0)
        return getEmptyString();
    char16_t* str = allocUnits(size_t(u16len));
    if (!str)
        return getEmptyString();
    utf8_to_utf16(u8, len, str);
    return str;
}

} // namespace

Utf16String::Utf16String() : mString(getEmptyString()) {}

// Allocates an empty buffer of its own and turns to the shared one only if that fails.
Utf16String::Utf16String(StaticLinkage) {
    char16_t* str = allocUnits(0);
    if (str)
        *str = 0;
    mString = str ? str : getEmptyString();
}

Utf16String::Utf16String(const Utf16String& o) : mString(o.mString) {
    SharedBuffer::bufferFromData(mString)->acquire();
}

// mString must be valid before setTo runs, because setTo releases or resizes the buffer it finds
// there.
Utf16String::Utf16String(const Utf16String& o, size_t len, size_t begin) : mString(getEmptyString()) {
    setTo(o, len, begin);
}

Utf16String::Utf16String(const char16_t* o) : mString(allocFromUTF16(o, o ? strlen16(o) : 0)) {}

Utf16String::Utf16String(const char16_t* o, size_t len) : mString(allocFromUTF16(o, o ? len : 0)) {}

Utf16String::Utf16String(const Utf8String& o) : mString(allocFromUTF8(o.string(), o.size())) {}

Utf16String::Utf16String(const char* o) : mString(allocFromUTF8(o, o ? std::strlen(o) : 0)) {}

Utf16String::Utf16String(const char* o, size_t len) : mString(allocFromUTF8(o, o ? len : 0)) {}

Utf16String::~Utf16String() {
    SharedBuffer::bufferFromData(mString)->release();
}

bool Utf16String::inOwnBuffer(const char16_t* p) const {
    // The upper bound is inclusive, so a pointer to the terminator also counts as inside.
    return size() > 0 && p >= mString && p <= mString + size();
}

// Resizes to len units plus a terminator, which the caller has to write. On failure mString is
// unchanged, so the old text is still held.
char16_t* Utf16String::editResize(size_t len) {
    if (len >= SIZE_MAX / sizeof(char16_t) - 1)
        return nullptr;
    SharedBuffer* buf = SharedBuffer::bufferFromData(mString)->editResize((len + 1) * sizeof(char16_t));
    if (!buf)
        return nullptr;
    char16_t* str = static_cast<char16_t*>(buf->data());
    mString = str;
    return str;
}

// Cuts *len to what is available from begin: with 10 units, begin 7 and length 5 it becomes 3.
// When begin is at or beyond the end, this string becomes empty and false tells the caller that
// its work is done.
bool Utf16String::clampRange(size_t available, size_t begin, size_t* len) {
    if (begin >= available) {
        SharedBuffer::bufferFromData(mString)->release();
        mString = getEmptyString();
        return false;
    }
    if (*len > available - begin)
        *len = available - begin;
    return true;
}

void Utf16String::setTo(const Utf16String& other) {
    // Acquire comes before release so that assigning a string to itself cannot free the buffer in
    // between.
    SharedBuffer::bufferFromData(other.mString)->acquire();
    SharedBuffer::bufferFromData(mString)->release();
    mString = other.mString;
}

status_t Utf16String::setTo(const Utf16String& other, size_t len, size_t begin) {
    const size_t N = other.size();
    if (!clampRange(N, begin, &len))
        return NO_ERROR;
    // The whole of other is shared by reference; only a true part is copied unit by unit.
    if (begin == 0 && len == N) {
        setTo(other);
        return NO_ERROR;
    }
    if (&other == this)
        __vantor_log_assert(nullptr, nullptr, "Not implemented");
    return setTo(other.string() + begin, len);
}

status_t Utf16String::setTo(const char16_t* other) {
    return setTo(other, other ? strlen16(other) : 0);
}

status_t Utf16String::setTo(const char16_t* other, size_t len) {
    // Units from this string's own buffer are copied aside first: the resize may move them.
    if (inOwnBuffer(other)) {
        const Utf16String copy(other, len);
        // Recurses once at most, since the copy lies outside this string's buffer.
        return setTo(copy.string(), len);
    }
    char16_t* str = editResize(len);
    if (!str)
        return NO_MEMORY;
    // other may be null when len is 0, and then the string just becomes empty.
    if (len)
        std::memmove(str, other, len * sizeof(char16_t));
    str[len] = 0;
    return NO_ERROR;
}

status_t Utf16String::append(const Utf16String& other) {
    if (size() == 0) {
        // Appending to an empty string shares other's buffer and copies no units.
        setTo(other);
        return NO_ERROR;
    }
    if (other.size() == 0)
        return NO_ERROR;
    // keep adds a reference without copying units. If other is this string, the pointer passed on
    // lies in its own buffer and the overload below copies it aside.
    const Utf16String keep(other); // other may be this string
    return append(keep.string(), keep.size());
}

status_t Utf16String::append(const char16_t* chrs, size_t otherLen) {
    const size_t myLen = size();
    if (myLen == 0)
        return setTo(chrs, otherLen);
    if (otherLen == 0)
        return NO_ERROR;
    if (inOwnBuffer(chrs)) {
        const Utf16String copy(chrs, otherLen);
        return append(copy.string(), otherLen);
    }
    char16_t* str = editResize(myLen + otherLen);
    if (!str)
        return NO_MEMORY;
    // Starts on the old terminator, so a new one has to be written after the added units.
    std::memcpy(str + myLen, chrs, otherLen * sizeof(char16_t));
    str[myLen + otherLen] = 0;
    return NO_ERROR;
}

status_t Utf16String::insert(size_t pos, const char16_t* chrs) {
    return insert(pos, chrs, strlen16(chrs));
}

status_t Utf16String::insert(size_t pos, const char16_t* chrs, size_t len) {
    const size_t myLen = size();
    if (myLen == 0)
        return setTo(chrs, len);
    if (len == 0)
        return NO_ERROR;
    if (inOwnBuffer(chrs)) {
        const Utf16String copy(chrs, len);
        return insert(pos, copy.string(), len);
    }
    // A position beyond the end means append.
    if (pos > myLen)
        pos = myLen;
    char16_t* str = editResize(myLen + len);
    if (!str)
        return NO_MEMORY;
    // The tail moves up before the gap is filled, and may overlap itself. Inserting "cd" at 2 in
    // "abef" moves "ef" to 4, giving "abcdef"; the terminator is not moved and is set afterwards.
    std::memmove(str + pos + len, str + pos, (myLen - pos) * sizeof(char16_t));
    std::memcpy(str + pos, chrs, len * sizeof(char16_t));
    str[myLen + len] = 0;
    return NO_ERROR;
}

ssize_t Utf16String::findFirst(char16_t c) const {
    const size_t n = size();
    for (size_t i = 0; i < n; ++i)
        if (mString[i] == c)
            return ssize_t(i);
    return -1;
}

ssize_t Utf16String::findLast(char16_t c) const {
    // i stays one above the tested index, so the unsigned counter can stop at 0 without wrapping.
    for (size_t i = size(); i > 0; --i)
        if (mString[i - 1] == c)
            return ssize_t(i - 1);
    return -1;
}

bool Utf16String::startsWith(const Utf16String& prefix) const {
    const size_t ps = prefix.size();
    // The length test comes first so that the comparison stays within this string.
    if (ps > size())
        return false;
    return strzcmp16(mString, ps, prefix.string(), ps) == 0;
}

bool Utf16String::startsWith(const char16_t* prefix) const {
    const size_t ps = strlen16(prefix);
    if (ps > size())
        return false;
    return strncmp16(mString, prefix, ps) == 0;
}

namespace {

// Maps every unit through f on a private buffer, made private only at the first change.
template <typename F> status_t mapUnits(const char16_t*& string, size_t len, F f) {
    char16_t* edit = nullptr;
    for (size_t i = 0; i < len; ++i) {
        const char16_t v = string[i];
        const char16_t mapped = f(v);
        if (mapped == v)
            continue;
        if (!edit) {
            SharedBuffer* buf = SharedBuffer::bufferFromData(string)->edit();
            if (!buf)
                return NO_MEMORY;
            edit = static_cast<char16_t*>(buf->data());
            // string refers to the caller's mString, so the new buffer has to be stored there at
            // once. If no unit changes, no edit is made and the buffer stays shared.
            string = edit;
        }
        edit[i] = mapped;
    }
    return NO_ERROR;
}

} // namespace

status_t Utf16String::makeLower() {
    // Maps only A to Z, by adding 32 ('A' 65 to 'a' 97); other letters stay as they are.
    return mapUnits(mString, size(), [](char16_t v) { return (v >= 'A' && v <= 'Z') ? char16_t(v + 32) : v; });
}

status_t Utf16String::replaceAll(char16_t replaceThis, char16_t withThis) {
    return mapUnits(mString, size(), [=](char16_t v) { return v == replaceThis ? withThis : v; });
}

// Keeps the len units from begin and drops everything else: on "abcdef", length 2 and begin 3
// leave "de". A begin at or beyond the end leaves the empty string.
status_t Utf16String::remove(size_t len, size_t begin) {
    const size_t N = size();
    if (!clampRange(N, begin, &len))
        return NO_ERROR;
    if (begin == 0 && len == N)
        return NO_ERROR;
    if (begin > 0) {
        // Asks for the full old size, because the units to keep are still at the back; the string
        // may shrink only after they have moved to the front.
        SharedBuffer* buf = SharedBuffer::bufferFromData(mString)->editResize((N + 1) * sizeof(char16_t));
        if (!buf)
            return NO_MEMORY;
        char16_t* str = static_cast<char16_t*>(buf->data());
        // The extra unit carries the terminator along with the tail.
        std::memmove(str, str + begin, (N - begin + 1) * sizeof(char16_t));
        mString = str;
    }
    char16_t* str = editResize(len);
    if (!str)
        return NO_MEMORY;
    str[len] = 0;
    return NO_ERROR;
}

} // namespace vantor
