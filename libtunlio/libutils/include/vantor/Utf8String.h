// The 8-bit (UTF-8) text type: a shared, copy-on-write buffer holding the bytes and a terminator.
// Lengths come from the buffer, so embedded zero bytes are allowed. Paths use the backslash.
#pragma once

#include "vantor/Errors.h"
#include "vantor/Export.h"
#include "vantor/SharedBuffer.h"

#include <stdarg.h>
#include <string.h>
#include <sys/types.h>

namespace vantor {

// Holds text as a single pointer to the data part of a reference-counted block, whose header in
// front of the data gives the length. Constructors and setters accept UTF-8, UTF-16 and UTF-32
// input, while reading and comparing work on the stored bytes. The assignment and appending
// operators hand their work to setTo and append, and the forms that return a new string apply the
// change to a copy. Pointers handed out by string() or the conversion operator belong to the block
// and not to the caller.
class Utf16String;

class VANTOR_EXPORT Utf8String {
public:
    enum StaticLinkage { kEmptyString };

    Utf8String();
    explicit Utf8String(StaticLinkage);
    Utf8String(const Utf8String& o);
    // Not explicit, so a literal can be passed wherever a Utf8String is expected.
    Utf8String(const char* o);
    Utf8String(const char* o, size_t numChars);
    explicit Utf8String(const Utf16String& o);
    explicit Utf8String(const char16_t* o);
    Utf8String(const char16_t* o, size_t numChars);
    explicit Utf8String(const char32_t* o);
    Utf8String(const char32_t* o, size_t numChars);
    ~Utf8String();

    // The attribute lets the compiler check the arguments against fmt. A static method has no
    // hidden object argument, so fmt is number 1; in appendFormat it is number 2.
    static Utf8String format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static Utf8String formatV(const char* fmt, va_list args);

    inline const char* string() const { return mString; }
    inline size_t size() const { return length(); }
    // The block also holds the terminator: "abc" takes 4 bytes and gives 3. An empty string
    // therefore still needs a block of one byte; with a null mString the result would wrap to the
    // largest size_t.
    inline size_t length() const { return SharedBuffer::sizeFromData(mString) - 1; }
    inline size_t bytes() const { return length(); }
    inline bool isEmpty() const { return length() == 0; }
    // Takes no reference: a caller that wants to keep the block must acquire it.
    inline const SharedBuffer* sharedBuffer() const { return SharedBuffer::bufferFromData(mString); }

    void clear();
    void setTo(const Utf8String& other);
    status_t setTo(const char* other);
    status_t setTo(const char* other, size_t numChars);
    status_t setTo(const char16_t* other, size_t numChars);
    status_t setTo(const char32_t* other, size_t length);

    status_t append(const Utf8String& other);
    status_t append(const char* other);
    status_t append(const char* other, size_t numChars);
    status_t appendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    status_t appendFormatV(const char* fmt, va_list args);

    // A private buffer of size + 1 bytes holding the old text as far as it fits, or null.
    char* lockBuffer(size_t size);
    void unlockBuffer();
    status_t unlockBuffer(size_t size);

    // Index of the first occurrence of other at or after start, or -1.
    ssize_t find(const char* other, size_t start = 0) const;
    // Index 0 is a match at the very start, so only a negative result means absent.
    inline bool contains(const char* other) const { return find(other) >= 0; }
    // Removes every occurrence of the non-empty other; false when there is none.
    bool removeAll(const char* other);

    void toLower();
    void toLower(size_t start, size_t numChars);
    void toUpper();
    void toUpper(size_t start, size_t numChars);

    size_t getUtf32Length() const;
    int32_t getUtf32At(size_t index, size_t* next_index) const;
    void getUtf32(char32_t* dst) const;

    // strcmp compares bytes as unsigned char and ends at the first zero byte, so the order does
    // not depend on locale: "Z" (0x5A) sorts before "a" (0x61). The operators below that take a
    // Utf8String all rest on this result.
    inline int compare(const Utf8String& other) const { return strcmp(mString, other.mString); }
    inline bool operator<(const Utf8String& o) const { return compare(o) < 0; }
    inline bool operator<=(const Utf8String& o) const { return compare(o) <= 0; }
    inline bool operator==(const Utf8String& o) const { return compare(o) == 0; }
    inline bool operator!=(const Utf8String& o) const { return compare(o) != 0; }
    inline bool operator>=(const Utf8String& o) const { return compare(o) >= 0; }
    inline bool operator>(const Utf8String& o) const { return compare(o) > 0; }
    // Compares in place, without building a temporary Utf8String; o must not be null.
    inline bool operator==(const char* o) const { return strcmp(mString, o) == 0; }
    inline bool operator!=(const char* o) const { return strcmp(mString, o) != 0; }

    inline Utf8String& operator=(const Utf8String& other) {
        setTo(other);
        return *this;
    }
    inline Utf8String& operator=(const char* other) {
        // The status of setTo is dropped here, as that of append is in the += operators. Call
        // those methods directly where a failure must be noticed.
        setTo(other);
        return *this;
    }
    inline Utf8String& operator+=(const Utf8String& other) {
        append(other);
        return *this;
    }
    inline Utf8String operator+(const Utf8String& other) const {
        // The copy takes the change, so this string keeps its text.
        Utf8String tmp(*this);
        tmp += other;
        return tmp;
    }
    inline Utf8String& operator+=(const char* other) {
        append(other);
        return *this;
    }
    inline Utf8String operator+(const char* other) const {
        Utf8String tmp(*this);
        tmp += other;
        return tmp;
    }
    // The pointer is valid only as long as the block it points into; do not keep it across a
    // change of this string. Variadic calls such as printf do not apply this conversion, so pass
    // string() there.
    inline operator const char*() const { return mString; }

    // Path operations: the separator is the backslash, the resource separator the slash.
    void setPathName(const char* name);
    void setPathName(const char* name, size_t numChars);
    Utf8String getPathLeaf() const;
    Utf8String getPathDir() const;
    Utf8String walkPath(Utf8String* outRemains = nullptr) const;
    Utf8String getPathExtension() const;
    Utf8String getBasePath() const;
    Utf8String& appendPath(const char* leaf);
    inline Utf8String& appendPath(const Utf8String& leaf) { return appendPath(leaf.string()); }
    // Leaves this string alone and returns the joined path by value, whereas appendPath returns a
    // reference to the string it was called on.
    inline Utf8String appendPathCopy(const char* leaf) const {
        Utf8String p(*this);
        p.appendPath(leaf);
        return p;
    }
    Utf8String& convertToResPath();

private:
    status_t real_append(const char* other, size_t numChars);
    char* find_extension() const;
    // map has the signature of tolower and toupper from the C library.
    void mapBytes(size_t start, size_t numChars, int (*map)(int));

    // Points at the text, not at the SharedBuffer header, which bufferFromData finds one header
    // size earlier. It is const because other strings may share the block: get a private one
    // before writing.
    const char* mString;
};

// Sorting support for the containers.
inline int compare_type(const Utf8String& lhs, const Utf8String& rhs) {
    // As a non-template this is preferred to the generic compare_type, and needs one strcmp
    // instead of two uses of operator<. Only the sign of the result has a meaning.
    return lhs.compare(rhs);
}
inline int strictly_order_type(const Utf8String& lhs, const Utf8String& rhs) {
    // Gives 1 or 0, as the generic template does; key_value_pair_t uses it to order pairs that
    // have a Utf8String key.
    return lhs.compare(rhs) < 0;
}

} // namespace vantor
