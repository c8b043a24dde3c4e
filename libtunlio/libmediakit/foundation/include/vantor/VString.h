// A growable 8-bit string that allocates nothing while empty; copies always copy the bytes.
#pragma once

#include "vantor/Export.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

namespace vantor {

class Utf8String;

class VANTOR_EXPORT VString {
public:
    VString();
    // Not explicit, so a literal can stand where a VString is expected, as in s == "text", at the
    // price of a temporary copy.
    VString(const char* s);
    VString(const char* s, size_t size);
    explicit VString(const Utf8String& from);
    VString(const VString& from);
    VString(const VString& from, size_t offset, size_t n);
    ~VString();

    VString& operator=(const VString& from);

    // The length is stored, not measured: text set with an explicit size may hold zero bytes,
    // which count here although readers of c_str() stop at the first one.
    size_t size() const { return mSize; }
    // Points into the string's current storage; a later change or the string's destruction can
    // leave the pointer dangling.
    const char* c_str() const { return mData; }
    bool empty() const { return mSize == 0; }

    void setTo(const char* s);
    void setTo(const char* s, size_t size);
    void setTo(const VString& from, size_t offset, size_t n);
    void clear();

    void append(const char* s);
    void append(const char* s, size_t size);
    void append(const VString& from);
    void append(const VString& from, size_t offset, size_t n);
    // A char argument also lands here by integer promotion, so append('A') adds a number and not
    // the letter.
    void append(int x);
    void append(unsigned x);
    void append(long x);
    void append(unsigned long x);
    void append(long long x);
    void append(unsigned long long x);
    void append(float x);
    void append(double x);
    // Any non-const object pointer other than char* converts to this overload, so passing a
    // uint8_t* adds the address and not the bytes it points to.
    void append(void* x);

    void insert(const VString& from, size_t insertionPos);
    void insert(const char* from, size_t size, size_t insertionPos);
    void erase(size_t start, size_t n);

    // Index of the first occurrence of substring at or after start, or -1.
    ssize_t find(const char* substring, size_t start = 0) const;

    size_t hash() const;

    bool operator==(const VString& other) const;
    bool operator!=(const VString& other) const { return !operator==(other); }
    bool operator<(const VString& other) const;
    bool operator>(const VString& other) const;
    int compare(const VString& other) const;
    int compareIgnoreCase(const VString& other) const;
    bool equalsIgnoreCase(const VString& other) const;

    bool startsWith(const char* prefix) const;
    bool endsWith(const char* suffix) const;
    bool startsWithIgnoreCase(const char* prefix) const;
    bool endsWithIgnoreCase(const char* suffix) const;

    void tolower();
    void trim();

    size_t allocSize() const { return mAllocSize; }

private:
    // Constant text, while mData is a plain char*; a string that refers to it must get storage of
    // its own before any byte is written.
    static const char* kEmptyString;

    // Makes room for n more bytes behind the text; false when memory is short.
    bool reserveMore(size_t n);
    void makeMutable();
    template <typename T> void appendNumber(const char* format, T x, size_t scratch);

    char* mData;
    size_t mSize;
    size_t mAllocSize;
};

// The attribute makes the compiler check the arguments from the second on against the format in
// the first.
VANTOR_EXPORT VString StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace vantor
