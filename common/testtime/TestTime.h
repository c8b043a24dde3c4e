// How long tests wait for what another thread or process brings about. Builds that run slower (the
// sanitizer builds) set VELMO_TEST_TIME_SCALE in the tests' environment, and every such limit grows
// by that factor there; elsewhere the limits stay as written. The stand-ins' requests to the
// simulated devices (outside/devsim) grow by the same factor, since the simulator runs that much slower.
#ifndef VELMO_COMMON_TESTTIME_H
#define VELMO_COMMON_TESTTIME_H

#include <chrono>
#include <cstdlib>
#include <thread>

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

// Asks until() every 10 ms until it holds or the (scaled) limit has passed; its last answer.
template <typename Until> bool WaitUntil(Until until, int timeoutMs = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMs(timeoutMs));
    while (!until()) {
        if (std::chrono::steady_clock::now() >= end)
            return until();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace velmotest

#endif
