/*
 * Implements a growable byte string that tracks its length and also keeps a terminating zero, so C
 * functions can read it. An empty string points at the shared literal kEmptyString; makeMutable
 * swaps in a heap copy before any write, and clear() returns to the literal. Assignments run
 * through setTo, which clears and then appends, and growth for append and insert happens in
 * reserveMore. When memory cannot be had, those two leave the text as it was.
 */
#include "vantor/VString.h"

#include "vantor/Shims.h"
#include "vantor/Utf8String.h"
#include "vantor/VDebug.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace vantor {

const char* VString::kEmptyString = "";

VString::VString() : mData(const_cast<char*>(kEmptyString)), mSize(0), mAllocSize(1) {}

// Delegating to the default constructor first matters: setTo calls clear(), which inspects mData
// and would otherwise see an uninitialised pointer.
VString::VString(const char* s) : VString() {
    setTo(s);
}

VString::VString(const char* s, size_t size) : VString() {
    setTo(s, size);
}

VString::VString(const Utf8String& from) : VString() {
    setTo(from.string(), from.length());
}

VString::VString(const VString& from) : VString() {
    setTo(from, 0, from.size());
}

VString::VString(const VString& from, size_t offset, size_t n) : VString() {
    setTo(from, offset, n);
}

VString::~VString() {
    clear();
}

VString& VString::operator=(const VString& from) {
    if (&from != this)
        setTo(from, 0, from.size());
    return *this;
}

void VString::setTo(const char* s) {
    setTo(s, s ? std::strlen(s) : 0);
}

void VString::setTo(const char* s, size_t size) {
    clear();
    append(s, size);
}

void VString::setTo(const VString& from, size_t offset, size_t n) {
    CHECK(&from != this);
    // Clearing would destroy the source, so a self-assignment of a range works from a copy. The
    // nested call sees a different object and does not come back here.
    if (&from == this) {
        const VString copy(*this);
        setTo(copy, offset, n);
        return;
    }
    clear();
    append(from, offset, n);
}

void VString::clear() {
    // The literal is not heap memory and must not reach free.
    if (mData && mData != kEmptyString)
        std::free(mData);
    mData = const_cast<char*>(kEmptyString);
    mSize = 0;
    mAllocSize = 1;
}

// The duplicate of the empty literal takes one byte, which agrees with the mAllocSize of 1 that
// goes with the literal. If strdup fails, mData still equals kEmptyString, and reserveMore detects
// that.
void VString::makeMutable() {
    if (mData == kEmptyString) {
        char* copy = strdup(kEmptyString);
        if (copy)
            mData = copy;
    }
}

bool VString::reserveMore(size_t n) {
    makeMutable();
    // The second test keeps the rounding below from wrapping around.
    if (mData == kEmptyString || n > SIZE_MAX - mAllocSize - 32)
        return false;
    if (mSize + n + 1 > mAllocSize) {
        // Rounds up to a multiple of 32. A new string taking 5 bytes gets (1 + 5 + 31) & ~31 = 32;
        // with 5 bytes held and 30 more to come it grows to 64. Since mAllocSize is at least mSize
        // + 1, the result has room for the terminator.
        const size_t allocSize = (mAllocSize + n + 31) & ~size_t(31);
        char* grown = static_cast<char*>(std::realloc(mData, allocSize));
        CHECK(grown != nullptr);
        if (!grown)
            return false;
        mData = grown;
        mAllocSize = allocSize;
    }
    return true;
}

void VString::append(const char* s) {
    append(s, s ? std::strlen(s) : 0);
}

void VString::append(const char* s, size_t size) {
    if (size == 0 || !s)
        return;
    // s may lie inside this string, which the growth may move.
    const bool inside = s >= mData && s < mData + mSize;
    const size_t offset = inside ? size_t(s - mData) : 0;
    if (!reserveMore(size))
        return;
    // The offset is applied to the current mData, because the old pointer may be stale after
    // realloc.
    std::memmove(&mData[mSize], inside ? mData + offset : s, size);
    mSize += size;
    mData[mSize] = '\0';
}

void VString::append(const VString& from) {
    append(from.c_str(), from.size());
}

void VString::append(const VString& from, size_t offset, size_t n) {
    // Out-of-range requests are clamped: offset 3 and n 10 on "hello" append "lo", and an offset
    // past the end appends nothing.
    if (offset > from.size())
        offset = from.size();
    if (n > from.size() - offset)
        n = from.size() - offset;
    append(from.c_str() + offset, n);
}

// scratch must not exceed the 32 bytes of s. snprintf reports the length the full text would have
// had, so the count is limited to what was really written.
template <typename T> void VString::appendNumber(const char* format, T x, size_t scratch) {
    char s[32];
    const int result = std::snprintf(s, scratch, format, x);
    CHECK((result) > 0 && (unsigned)(result) < scratch);
    if (result > 0)
        append(s, size_t(result) < scratch ? size_t(result) : scratch - 1);
}

void VString::append(int x) {
    appendNumber("%d", x, 16);
}
void VString::append(unsigned x) {
    appendNumber("%u", x, 16);
}
void VString::append(long x) {
    appendNumber("%ld", x, 32);
}
void VString::append(unsigned long x) {
    appendNumber("%lu", x, 32);
}
void VString::append(long long x) {
    appendNumber("%lld", x, 32);
}
void VString::append(unsigned long long x) {
    appendNumber("%llu", x, 32);
}
void VString::append(float x) {
    appendNumber("%f", double(x), 16);
}
void VString::append(double x) {
    appendNumber("%f", x, 16);
}
void VString::append(void* x) {
    appendNumber("%p", x, 32);
}

// The result counts from the start of the string, not from start: finding "bc" in "abcabc" from 2
// gives 4. A miss gives -1.
ssize_t VString::find(const char* substring, size_t start) const {
    CHECK_LE(start, size());
    if (start > size())
        return -1;
    const char* match = std::strstr(mData + start, substring);
    return match ? match - mData : -1;
}

void VString::insert(const VString& from, size_t insertionPos) {
    if (&from == this) {
        const VString copy(*this);
        insert(copy.c_str(), copy.size(), insertionPos);
        return;
    }
    insert(from.c_str(), from.size(), insertionPos);
}

void VString::insert(const char* from, size_t size, size_t insertionPos) {
    CHECK_LE(insertionPos, mSize);
    if (insertionPos > mSize || size == 0)
        return;
    // Both the growth and the shift below would move the source bytes, so text from inside this
    // string is copied out first.
    if (from >= mData && from < mData + mSize) {
        const VString copy(from, size);
        insert(copy.c_str(), size, insertionPos);
        return;
    }
    if (!reserveMore(size))
        return;
    // The extra byte carries the terminator along. Inserting "bc" at 1 into "ad" moves "d" and its
    // zero to index 3, then fills indexes 1 and 2.
    std::memmove(&mData[insertionPos + size], &mData[insertionPos], mSize - insertionPos + 1);
    std::memcpy(&mData[insertionPos], from, size);
    mSize += size;
}

void VString::erase(size_t start, size_t n) {
    CHECK_LT(start, mSize);
    CHECK_LE(start + n, mSize);
    // Once start is below mSize the subtraction cannot wrap, whatever n is.
    if (start >= mSize || n > mSize - start)
        return;
    makeMutable();
    // Erasing 2 bytes at 1 from "abcdef" moves the last 3 bytes down and leaves "adef".
    std::memmove(&mData[start], &mData[start + n], mSize - start - n);
    mSize -= n;
    mData[mSize] = '\0';
}

size_t VString::hash() const {
    uint32_t x = 0;
    for (size_t i = 0; i < mSize; ++i)
        x = x * 31 + uint32_t(int32_t(int8_t(mData[i])));
    return x;
}

bool VString::operator==(const VString& other) const {
    return mSize == other.mSize && std::memcmp(mData, other.mData, mSize) == 0;
}

bool VString::operator<(const VString& other) const {
    return compare(other) < 0;
}

bool VString::operator>(const VString& other) const {
    return compare(other) > 0;
}

// Ordering stops at the first zero byte, whereas operator== compares the full lengths.
int VString::compare(const VString& other) const {
    return std::strcmp(mData, other.mData);
}

int VString::compareIgnoreCase(const VString& other) const {
    return strcasecmp(mData, other.mData);
}

bool VString::equalsIgnoreCase(const VString& other) const {
    return compareIgnoreCase(other) == 0;
}

bool VString::startsWith(const char* prefix) const {
    return std::strncmp(mData, prefix, std::strlen(prefix)) == 0;
}

bool VString::endsWith(const char* suffix) const {
    const size_t suffixLen = std::strlen(suffix);
    // Guards the subtraction below, which would wrap for a suffix longer than the string.
    if (mSize < suffixLen)
        return false;
    return std::strcmp(mData + mSize - suffixLen, suffix) == 0;
}

bool VString::startsWithIgnoreCase(const char* prefix) const {
    return strncasecmp(mData, prefix, std::strlen(prefix)) == 0;
}

bool VString::endsWithIgnoreCase(const char* suffix) const {
    const size_t suffixLen = std::strlen(suffix);
    if (mSize < suffixLen)
        return false;
    return strcasecmp(mData + mSize - suffixLen, suffix) == 0;
}

void VString::tolower() {
    if (mSize == 0)
        return;
    makeMutable();
    for (size_t i = 0; i < mSize; ++i)
        mData[i] = char(std::tolower(static_cast<unsigned char>(mData[i])));
}

void VString::trim() {
    if (mSize == 0)
        return;
    makeMutable();
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // For "  a b " i stops at 2 and j at 5, leaving "a b". If everything is blank, i reaches
    // mSize, j stays there and the result is empty.
    size_t i = 0;
    while (i < mSize && space(mData[i]))
        ++i;
    size_t j = mSize;
    while (j > i && space(mData[j - 1]))
        --j;
    std::memmove(mData, &mData[i], j - i);
    mSize = j - i;
    mData[mSize] = '\0';
}

// vasprintf allocates the text, which is copied and then freed here. A formatting failure yields
// an empty string.
VString StringPrintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    char* buffer = nullptr;
    const int n = vantor::vasprintf(&buffer, format, ap);
    va_end(ap);
    VString result;
    if (n >= 0 && buffer)
        result.setTo(buffer, size_t(n));
    std::free(buffer);
    return result;
}

} // namespace vantor
