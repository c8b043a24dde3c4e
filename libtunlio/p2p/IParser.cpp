#define LOG_TAG "IParser"
#include "vantor/IParser.h"

#include "vantor/log.h"

#include <stdlib.h>
#include <string.h>

namespace vantor {

IParser::IParser(uint32_t size)
    : mUsed(0), mFree(size), mCapacity(size), mBuffer(static_cast<uint8_t*>(calloc(size ? size : 1, 1))) {
    if (mBuffer == nullptr)
        mFree = mCapacity = 0;
}

IParser::~IParser() {
    free(mBuffer);
}

void IParser::resetDataBuffer() {
    mUsed = 0;
    mFree = mCapacity;
}

void IParser::handleDataBytes(int n) {
    if (n < 0 || uint32_t(n) > mFree) {
        if (n > 0)
            VLOGE("Increase \"handleDataByte\"");
        resetDataBuffer();
        return;
    }
    mUsed += uint32_t(n);
    mFree -= uint32_t(n);
    uint32_t offset = 0;
    uint32_t length = mUsed;
    if (handling(offset, length) != 0)
        return;
    if (offset > mUsed || length > mUsed - offset) {
        resetDataBuffer(); // a subclass that lost track of the buffer
        return;
    }
    if (offset != 0 && length != 0)
        memmove(mBuffer, mBuffer + offset, length);
    mUsed = length;
    mFree = mCapacity - length;
}

} // namespace vantor
