// The error codes a maker stand-in reports the simulator's results as.
#pragma once

#include <cstdint>

namespace devsim {

// The SDK's error codes for the simulator's results; anything else counts as refused.
struct ResultErrors {
    int64_t ok, password, refused, timeout, connect, unsupported, argument;
    int64_t of(int32_t result) const;
};

} // namespace devsim
