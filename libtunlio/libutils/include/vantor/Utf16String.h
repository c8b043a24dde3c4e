// The 16-bit (UTF-16) text type over the same shared, copy-on-write buffers as Utf8String.
// Lengths and positions count 16-bit units.
#pragma once

#include "vantor/Errors.h"
#include "vantor/Export.h"
#include "vantor/SharedBuffer.h"
#include "vantor/Unicode.h"

namespace vantor {

class Utf8String;

class VANTOR_EXPORT Utf16String {
public:
    enum StaticLinkage { kEmptyString };

    Utf16String();
    explicit Utf16String(StaticLinkage);
    Utf16String(const Utf16String& o);
    Utf16String(const Utf16String& o, size_t len, size_t begin = 0);
    explicit Utf16String(const char16_t* o);
    Utf16String(const char16_t* o, size_t len);
    explicit Utf16String(const Utf8String& o);
    explicit Utf16String(const char* o);
    Utf16String(const char* o, size_t len);
    ~Utf16String();

    inline const char16_t* string() const { return mString; }
    inline size_t size() const { return SharedBuffer::sizeFromData(mString) / sizeof(char16_t) - 1; }
    inline bool isEmpty() const { return size() == 0; }
    inline const SharedBuffer* sharedBuffer() const { return SharedBuffer::bufferFromData(mString); }

    void setTo(const Utf16String& other);
    status_t setTo(const char16_t* other);
    status_t setTo(const char16_t* other, size_t len);
    status_t setTo(const Utf16String& other, size_t len, size_t begin = 0);

    status_t append(const Utf16String& other);
    status_t append(const char16_t* other, size_t len);
    status_t insert(size_t pos, const char16_t* chrs);
    status_t insert(size_t pos, const char16_t* chrs, size_t len);

    ssize_t findFirst(char16_t c) const;
    ssize_t findLast(char16_t c) const;
    bool startsWith(const Utf16String& prefix) const;
    bool startsWith(const char16_t* prefix) const;

    status_t makeLower();
    status_t replaceAll(char16_t replaceThis, char16_t withThis);
    // Keeps only the range [begin, begin + len).
    status_t remove(size_t len, size_t begin = 0);

    inline int compare(const Utf16String& o) const { return strzcmp16(mString, size(), o.mString, o.size()); }
    inline bool operator==(const Utf16String& o) const { return compare(o) == 0; }
    inline bool operator!=(const Utf16String& o) const { return compare(o) != 0; }
    inline bool operator<(const Utf16String& o) const { return compare(o) < 0; }
    inline Utf16String& operator=(const Utf16String& o) {
        setTo(o);
        return *this;
    }
    inline Utf16String& operator+=(const Utf16String& o) {
        append(o);
        return *this;
    }

private:
    // Private buffer of len + 1 units keeping the old units that fit, or null.
    char16_t* editResize(size_t len);
    bool inOwnBuffer(const char16_t* p) const;
    // Cuts [begin, begin + *len) to available units; false (and this string emptied) when begin
    // is past them.
    bool clampRange(size_t available, size_t begin, size_t* len);

    const char16_t* mString;
};

} // namespace vantor
