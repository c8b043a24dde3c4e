// A reference-counted heap block with copy-on-write editing: a header followed by the data.
#pragma once

#include "vantor/Export.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

namespace vantor {

class VANTOR_EXPORT SharedBuffer {
public:
    enum { eKeepStorage = 0x00000001 };

    // A buffer with one owner and size bytes of uninitialised data; null when memory is short.
    static SharedBuffer* alloc(size_t size);
    // Frees a buffer that nobody owns any more: 0, or -1 (nothing freed) while it has owners.
    static ssize_t dealloc(const SharedBuffer* released);

    static inline const SharedBuffer* bufferFromData(const void* data) {
        return data ? static_cast<const SharedBuffer*>(data) - 1 : nullptr;
    }
    static inline SharedBuffer* bufferFromData(void* data) {
        return data ? static_cast<SharedBuffer*>(data) - 1 : nullptr;
    }
    static inline size_t sizeFromData(const void* data) { return data ? bufferFromData(data)->mSize : 0; }

    inline const void* data() const { return this + 1; }
    inline void* data() { return this + 1; }
    inline size_t size() const { return mSize; }

    // A buffer the caller owns alone: this one, or a copy (one reference on this one released).
    SharedBuffer* edit() const;
    // An owned buffer of newSize bytes keeping the first min(old, new) bytes.
    SharedBuffer* editResize(size_t newSize) const;
    // This buffer when the caller is its only owner, else null.
    SharedBuffer* attemptEdit() const;
    // A new buffer of newSize bytes with undefined contents (one reference on this one released).
    SharedBuffer* reset(size_t newSize) const;

    void acquire() const;
    // Drops one owner; returns the count before. The last owner frees the block unless eKeepStorage.
    int32_t release(uint32_t flags = 0) const;

    inline bool onlyOwner() const;

private:
    SharedBuffer() = delete;
    ~SharedBuffer() = delete;
    SharedBuffer(const SharedBuffer&) = delete;
    SharedBuffer& operator=(const SharedBuffer&) = delete;

    mutable int32_t mRefs;
    size_t mSize;
    uint32_t mReserved[2];
};

} // namespace vantor

#include "vantor/atomic.h"

namespace vantor {
inline bool SharedBuffer::onlyOwner() const {
    return vantor_atomic_acquire_load(&mRefs) == 1;
}
} // namespace vantor
