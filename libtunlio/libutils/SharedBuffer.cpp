/*
 * Manages a reference-counted block whose header and bytes share one allocation. The editing calls
 * change the block in place for a sole owner; otherwise they make a new one and give up the
 * caller's reference to the old. If allocation fails they return null and the old reference stays
 * with the caller.
 */
#include "vantor/SharedBuffer.h"

#include <cstdlib>
#include <cstring>

namespace vantor {

SharedBuffer* SharedBuffer::alloc(size_t size) {
    // Header plus size must not wrap around, or malloc would return a block far too small.
    if (size >= SIZE_MAX - sizeof(SharedBuffer))
        return nullptr;
    SharedBuffer* sb = static_cast<SharedBuffer*>(std::malloc(sizeof(SharedBuffer) + size));
    if (sb) {
        sb->mRefs = 1;
        sb->mSize = size;
        sb->mReserved[0] = sb->mReserved[1] = 0;
    }
    return sb;
}

// Frees storage whose count is already 0, such as after a release with eKeepStorage; refuses with
// -1 while references remain.
ssize_t SharedBuffer::dealloc(const SharedBuffer* released) {
    if (vantor_atomic_acquire_load(&released->mRefs) != 0)
        return -1;
    std::free(const_cast<SharedBuffer*>(released));
    return 0;
}

SharedBuffer* SharedBuffer::edit() const {
    if (onlyOwner())
        return const_cast<SharedBuffer*>(this);
    SharedBuffer* sb = alloc(mSize);
    if (sb) {
        std::memcpy(sb->data(), data(), size());
        release();
    }
    return sb;
}

SharedBuffer* SharedBuffer::editResize(size_t newSize) const {
    if (onlyOwner()) {
        SharedBuffer* buf = const_cast<SharedBuffer*>(this);
        if (buf->mSize == newSize)
            return buf;
        if (newSize < SIZE_MAX - sizeof(SharedBuffer)) {
            // The block may move, so callers must go on with the returned pointer. If realloc
            // fails, the old block is intact and the copy below is tried.
            buf = static_cast<SharedBuffer*>(std::realloc(static_cast<void*>(buf), sizeof(SharedBuffer) + newSize));
            if (buf) {
                buf->mSize = newSize;
                return buf;
            }
        }
    }
    SharedBuffer* sb = alloc(newSize);
    if (sb) {
        std::memcpy(sb->data(), data(), newSize < mSize ? newSize : mSize);
        release();
    }
    return sb;
}

SharedBuffer* SharedBuffer::attemptEdit() const {
    return onlyOwner() ? const_cast<SharedBuffer*>(this) : nullptr;
}

// The contents are not carried over, unlike editResize.
SharedBuffer* SharedBuffer::reset(size_t newSize) const {
    SharedBuffer* sb = alloc(newSize);
    if (sb)
        release();
    return sb;
}

void SharedBuffer::acquire() const {
    vantor_atomic_inc(&mRefs);
}

int32_t SharedBuffer::release(uint32_t flags) const {
    int32_t prev = 1;
    // A sole owner skips the atomic decrement, and prev keeps its initial 1. A return value of 1
    // therefore means this was the last reference.
    if (onlyOwner() || ((prev = vantor_atomic_dec(&mRefs)) == 1)) {
        vantor_atomic_release_store(0, &mRefs);
        if ((flags & eKeepStorage) == 0)
            std::free(const_cast<SharedBuffer*>(this));
    }
    return prev;
}

} // namespace vantor
