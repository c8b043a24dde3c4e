// Reads bits, most significant first, from bytes it does not own. Reading past the end is
// reported and yields zero bits; the reader never reads beyond its data.
#pragma once

#include "vantor/Export.h"

#include <stddef.h>
#include <stdint.h>

namespace vantor {

class VANTOR_EXPORT VBitReader {
public:
    VBitReader(const uint8_t* data, size_t size);
    virtual ~VBitReader();

    uint32_t getBits(size_t n);
    void skipBits(size_t n);
    // Pushes the n low bits of x back in front of the unread bits.
    void putBits(uint32_t x, size_t n);

    size_t numBitsLeft() const;
    const uint8_t* data() const;

    // True once a read ran past the end of the data (the missing bits read as zeros).
    bool overrun() const { return mOverrun; }

protected:
    const uint8_t* const mStart; // putBits never gives bytes back before it
    const uint8_t* mData;
    size_t mSize;
    uint32_t mReservoir; // left-aligned
    size_t mNumBitsLeft;
    bool mOverrun;

    virtual void fillReservoir();

    VBitReader(const VBitReader&) = delete;
    VBitReader& operator=(const VBitReader&) = delete;
};

} // namespace vantor
