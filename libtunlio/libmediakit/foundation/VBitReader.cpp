/*
 * Reads bit fields, highest bit first, through a 32-bit reservoir whose unread bits sit at the
 * top. getBits() drains the reservoir and refills it with fillReservoir(), which NALBitReader
 * replaces to drop emulation-prevention bytes, the 3 in 0 0 3. Reading past the end yields zero
 * bits and sets mOverrun.
 */
#include "vantor/VBitReader.h"

#include "vantor/NALBitReader.h"
#include "vantor/VDebug.h"

namespace vantor {

VBitReader::VBitReader(const uint8_t* data, size_t size)
    : mStart(data), mData(data), mSize(size), mReservoir(0), mNumBitsLeft(0), mOverrun(false) {}

VBitReader::~VBitReader() {}

void VBitReader::fillReservoir() {
    CHECK_GT(mSize, 0u);
    mReservoir = 0;
    size_t i;
    for (i = 0; mSize > 0 && i < 4; ++i) {
        mReservoir = (mReservoir << 8) | *mData;
        ++mData;
        --mSize;
    }
    mNumBitsLeft = 8 * i;
    mReservoir <<= 32 - mNumBitsLeft;
}

uint32_t VBitReader::getBits(size_t n) {
    CHECK_LE(n, 32u);
    if (n > 32)
        n = 32;
    uint32_t result = 0;
    while (n > 0) {
        if (mNumBitsLeft == 0) {
            if (mSize == 0) {
                // Past the end: report once per read, the missing bits are zeros.
                CHECK_GT(mSize, 0u);
                mOverrun = true;
                // If 3 bits 101 were read of 8 wanted, n is now 5 and the result is 10100000.
                result = n >= 32 ? 0 : result << n;
                break;
            }
            fillReservoir();
            if (mNumBitsLeft == 0) { // only emulation-prevention bytes were left
                mOverrun = true;
                result = n >= 32 ? 0 : result << n;
                break;
            }
        }
        const size_t m = n < mNumBitsLeft ? n : mNumBitsLeft;
        // m is at least 1 here, so 32 - m stays below 32. The m == 32 case is separate because
        // shifting a 32-bit value by 32 is undefined.
        result = (m == 32 ? 0 : result << m) | (mReservoir >> (32 - m));
        mReservoir = m == 32 ? 0 : mReservoir << m;
        mNumBitsLeft -= m;
        n -= m;
    }
    return result;
}

void VBitReader::skipBits(size_t n) {
    while (n > 32) {
        getBits(32);
        n -= 32;
        if (mOverrun)
            return;
    }
    if (n > 0)
        getBits(n);
}

void VBitReader::putBits(uint32_t x, size_t n) {
    CHECK_LE(n, 32u);
    if (n > 32)
        return;
    // Makes room by handing whole unread bytes back to the input: with 28 bits held and n = 8, one
    // byte goes back, leaving 20, and the put brings the count to 28 again.
    while (mNumBitsLeft + n > 32 && mNumBitsLeft >= 8 && mData > mStart) {
        mNumBitsLeft -= 8;
        --mData;
        ++mSize;
    }
    CHECK_LE(mNumBitsLeft + n, 32u);
    if (mNumBitsLeft + n > 32)
        return; // bits that never came from the data, or part of a byte, cannot be given back
    mReservoir = n == 32 ? 0 : mReservoir >> n;
    if (n > 0)
        mReservoir |= (n == 32 ? x : (x & ((1u << n) - 1))) << (32 - n);
    mNumBitsLeft += n;
}

size_t VBitReader::numBitsLeft() const {
    return mSize * 8 + mNumBitsLeft;
}

const uint8_t* VBitReader::data() const {
    return mData - (mNumBitsLeft + 7) / 8;
}

NALBitReader::NALBitReader(const uint8_t* data, size_t size) : VBitReader(data, size), mNumZeros(0) {}

bool NALBitReader::atLeastNumBitsLeft(size_t n) const {
    // The raw count still includes emulation-prevention bytes, so it can only rule a request out.
    // The loop below then does a dry run on copies: for 24 bits, an empty reservoir and the bytes
    // 0 0 3, it ends with 8 bits missing and returns false.
    if (n > numBitsLeft())
        return false;
    ssize_t numBitsRemaining = ssize_t(n) - ssize_t(mNumBitsLeft);
    size_t size = mSize;
    const uint8_t* data = mData;
    int32_t numZeros = mNumZeros;
    while (size > 0 && numBitsRemaining > 0) {
        const bool isEmulationPreventionByte = (numZeros >= 2 && *data == 3);
        if (*data == 0)
            ++numZeros;
        else
            numZeros = 0;
        if (!isEmulationPreventionByte)
            numBitsRemaining -= 8;
        ++data;
        --size;
    }
    return numBitsRemaining <= 0;
}

void NALBitReader::fillReservoir() {
    CHECK_GT(mSize, 0u);
    mReservoir = 0;
    size_t i = 0;
    while (mSize > 0 && i < 4) {
        // mNumZeros lives across refills, so a 0 0 3 split between two of them is still found.
        const bool isEmulationPreventionByte = (mNumZeros >= 2 && *mData == 3);
        if (*mData == 0)
            ++mNumZeros;
        else
            mNumZeros = 0;
        if (!isEmulationPreventionByte) {
            mReservoir = (mReservoir << 8) | *mData;
            ++i;
        }
        ++mData;
        --mSize;
    }
    mNumBitsLeft = 8 * i;
    mReservoir = mNumBitsLeft == 0 ? 0 : mReservoir << (32 - mNumBitsLeft);
}

} // namespace vantor
