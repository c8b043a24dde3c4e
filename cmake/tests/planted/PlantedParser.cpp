#include "PlantedParser.h"

namespace velmo_planted {

unsigned plantedRecordSum(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    // One byte at a time: each match is a branch of its own, which only an instrumented build of
    // this library lets the fuzzer see.
    if (data[0] != 'V')
        return 0;
    if (data[1] != 'L')
        return 0;
    if (data[2] != 'M')
        return 0;
    if (data[3] != '!')
        return 0;
    unsigned sum = 0;
    const size_t length = data[4];
    for (size_t i = 0; i < length; ++i)
        sum += data[5 + i]; // planted: length is not checked against size
    return sum;
}

} // namespace velmo_planted
