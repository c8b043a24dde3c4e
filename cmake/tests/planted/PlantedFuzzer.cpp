// Feeds the planted parser; the fuzz pass must find its out-of-bounds read.
#include "PlantedParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    volatile unsigned sink = velmo_planted::plantedRecordSum(data, size);
    (void)sink;
    return 0;
}
