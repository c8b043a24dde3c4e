// How long tests wait for what another thread or process brings about. Builds that run slower (the
// sanitizer builds) set VELMO_TEST_TIME_SCALE in the tests' environment, and every such limit grows
// by that factor there; elsewhere the limits stay as written.
#ifndef VELMO_COMMON_TESTTIME_H
#define VELMO_COMMON_TESTTIME_H

#include <chrono>
#include <cstdlib>

namespace velmotest {

inline int TimeScale() {
    const char* text = std::getenv("VELMO_TEST_TIME_SCALE");
    const int scale = text ? std::atoi(text) : 1;
    return scale > 1 ? scale : 1;
}

inline int ScaledMs(int ms) {
    return ms * TimeScale();
}

template <typename Rep, typename Period>
std::chrono::duration<Rep, Period> Scaled(std::chrono::duration<Rep, Period> limit) {
    return limit * TimeScale();
}

} // namespace velmotest

#endif
