// The bytes the consumer echoes: they differ from position to position, so that lost, doubled or
// reordered data shows.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace consumer {

inline std::vector<uint8_t> echoPattern(size_t size) {
    std::vector<uint8_t> out(size);
    uint32_t state = 2463534242u;
    for (uint8_t& b : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = uint8_t(state);
    }
    return out;
}

} // namespace consumer
