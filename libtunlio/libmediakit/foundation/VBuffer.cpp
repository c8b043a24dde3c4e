/*
 * Wraps a block of bytes with an active range inside it. The memory is either allocated here and
 * freed with the buffer, or borrowed from the caller and left alone. On destruction, owned memory
 * is freed first, then the farewell message is posted, then the attached media buffer is released.
 */
#include "vantor/VBuffer.h"

#include "vantor/VDebug.h"
#include "vantor/VMessage.h"

#include <cstdlib>
#include <cstring>

namespace vantor {

VBuffer::VBuffer(size_t capacity)
    : mMediaBufferBase(nullptr), mData(std::malloc(capacity)), mCapacity(capacity), mRangeOffset(0),
      mRangeLength(capacity), mInt32Data(0), mOwnsData(true) {
    if (!mData) { // out of memory: an empty buffer, never a dangling range
        mCapacity = 0;
        mRangeLength = 0;
    }
}

VBuffer::VBuffer(void* data, size_t capacity)
    : mMediaBufferBase(nullptr), mData(data), mCapacity(capacity), mRangeOffset(0), mRangeLength(capacity),
      mInt32Data(0), mOwnsData(false) {}

sp<VBuffer> VBuffer::CreateAsCopy(const void* data, size_t capacity) {
    sp<VBuffer> res = new VBuffer(capacity);
    // A failed allocation shows as capacity 0, so the copy is skipped and the caller gets an empty
    // buffer.
    if (res->capacity() == capacity && capacity > 0)
        std::memcpy(res->data(), data, capacity);
    return res;
}

VBuffer::~VBuffer() {
    if (mOwnsData) {
        std::free(mData);
        mData = nullptr;
    }
    if (mFarewell != nullptr)
        mFarewell->post();
    setMediaBufferBase(nullptr);
}

void VBuffer::setRange(size_t offset, size_t size) {
    CHECK_LE(offset, mCapacity);
    CHECK_LE(offset + size, mCapacity);
    // Subtracting avoids the wrap that offset + size could have. With capacity 100 and offset 40,
    // size 60 fits, while 61 leaves the old range in place.
    if (offset > mCapacity || size > mCapacity - offset)
        return;
    mRangeOffset = offset;
    mRangeLength = size;
}

void VBuffer::setFarewellMessage(const sp<VMessage> msg) {
    mFarewell = msg;
}

sp<VMessage> VBuffer::meta() {
    if (mMeta == nullptr)
        mMeta = new VMessage;
    return mMeta;
}

MediaBufferBase* VBuffer::getMediaBufferBase() {
    if (mMediaBufferBase)
        mMediaBufferBase->add_ref();
    return mMediaBufferBase;
}

// Takes over the caller's reference without add_ref(), whereas getMediaBufferBase() adds one that
// its caller must release.
void VBuffer::setMediaBufferBase(MediaBufferBase* mediaBuffer) {
    if (mMediaBufferBase)
        mMediaBufferBase->release();
    mMediaBufferBase = mediaBuffer;
}

} // namespace vantor
