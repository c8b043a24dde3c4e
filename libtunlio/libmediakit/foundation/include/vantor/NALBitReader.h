// A bit reader over an H.264 NAL unit payload that skips emulation-prevention bytes
// (a 0x03 that follows two 0x00).
#pragma once

#include "vantor/VBitReader.h"

namespace vantor {

class VANTOR_EXPORT NALBitReader : public VBitReader {
public:
    NALBitReader(const uint8_t* data, size_t size);

    // Whether n more payload bits can be read.
    bool atLeastNumBitsLeft(size_t n) const;

private:
    int32_t mNumZeros;

    void fillReservoir() override;
};

} // namespace vantor
