// Fixed-capacity receive buffer: the owner reads into the free end, reports the count, and the
// subclass cuts complete frames off the front.
#pragma once

#include "vantor/Export.h"

#include <stdint.h>

namespace vantor {

class VANTOR_EXPORT IParser {
public:
    explicit IParser(uint32_t size);
    virtual ~IParser();

    // A non-zero result stops the frame loop.
    virtual int onParse(const uint8_t* frame, uint32_t length) = 0;
    // Cuts frames from offset; leaves offset and length at the unconsumed bytes. Non-zero: the
    // subclass has reset the buffer itself.
    virtual int handling(uint32_t& offset, uint32_t& length) = 0;

    uint8_t* getDataBuffer() { return mBuffer; }
    void resetDataBuffer();
    void handleDataBytes(int n);

    uint32_t usedBytes() const { return mUsed; }
    uint32_t freeBytes() const { return mFree; }

protected:
    uint32_t mUsed;
    uint32_t mFree;
    uint32_t mCapacity;
    uint8_t* mBuffer;

private:
    IParser(const IParser&) = delete;
    IParser& operator=(const IParser&) = delete;
};

} // namespace vantor
