// A reference-counted block of bytes with a movable valid range, optional metadata and a message
// posted when the buffer goes away.
#pragma once

#include "vantor/Export.h"
#include "vantor/RefCounted.h"

#include <stddef.h>
#include <stdint.h>

namespace vantor {

class VMessage;

// Reference-counted object of a buffer's user, held by the buffer; no implementation here.
class MediaBufferBase {
public:
    virtual void release() = 0;
    virtual void add_ref() = 0;

protected:
    virtual ~MediaBufferBase() {}
};

class VANTOR_EXPORT VBuffer : public RefCounted {
public:
    explicit VBuffer(size_t capacity);
    VBuffer(void* data, size_t capacity);

    static sp<VBuffer> CreateAsCopy(const void* data, size_t capacity);

    void setFarewellMessage(const sp<VMessage> msg);

    uint8_t* base() { return static_cast<uint8_t*>(mData); }
    uint8_t* data() { return static_cast<uint8_t*>(mData) + mRangeOffset; }
    size_t capacity() const { return mCapacity; }
    size_t size() const { return mRangeLength; }
    size_t offset() const { return mRangeOffset; }

    // Sets the valid range; a range outside the capacity is reported and ignored.
    void setRange(size_t offset, size_t size);

    void setInt32Data(int32_t data) { mInt32Data = data; }
    int32_t int32Data() const { return mInt32Data; }

    sp<VMessage> meta();

    MediaBufferBase* getMediaBufferBase();
    void setMediaBufferBase(MediaBufferBase* mediaBuffer);

protected:
    ~VBuffer() override;

private:
    VBuffer(const VBuffer&) = delete;
    VBuffer& operator=(const VBuffer&) = delete;

    sp<VMessage> mFarewell;
    sp<VMessage> mMeta;
    MediaBufferBase* mMediaBufferBase;
    void* mData;
    size_t mCapacity;
    size_t mRangeOffset;
    size_t mRangeLength;
    int32_t mInt32Data;
    bool mOwnsData;
};

} // namespace vantor
