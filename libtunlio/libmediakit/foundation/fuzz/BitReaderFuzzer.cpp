// Reads arbitrary bit patterns from arbitrary data with both readers: nothing may be read
// outside the data, and every read must end.
#include "vantor/NALBitReader.h"
#include "vantor/VBitReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const size_t split = data[0] % size;
    const uint8_t* plan = data + 1;
    const size_t planSize = split;
    const uint8_t* payload = data + 1 + split;
    const size_t payloadSize = size - 1 - split;

    vantor::VBitReader plain(payload, payloadSize);
    vantor::NALBitReader nal(payload, payloadSize);
    for (size_t i = 0; i < planSize; ++i) {
        const size_t n = plan[i] % 34;
        switch (plan[i] >> 6) {
        case 0:
            plain.getBits(n);
            nal.getBits(n);
            break;
        case 1:
            plain.skipBits(n * 3);
            nal.skipBits(n * 3);
            break;
        case 2:
            plain.putBits(plan[i], n);
            nal.atLeastNumBitsLeft(n * 2);
            break;
        default:
            plain.numBitsLeft();
            nal.data();
            break;
        }
    }
    return 0;
}
