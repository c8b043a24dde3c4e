// The calendar-time records of the maker SDKs (year, month, day, hour, minute, second, local
// time) to and from seconds since 1970.
#pragma once

#include "PrivateFrame.h"

#include <cstdint>
#include <ctime>

namespace devsim {

// Seconds since 1970 of an SDK calendar record (year, month, day, hour, minute, second, local time).
template <typename T> time_t secondsOf(const T& t) {
    return fromLocalFields(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The SDK calendar record of seconds since 1970, in local time.
template <typename T> T calendarOf(uint32_t seconds) {
    const time_t t = seconds;
    tm f{};
    localtime_r(&t, &f);
    return {f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec};
}

// The period two calendar records name; false when either is missing, the end is not after the
// start, or the period does not fit 32-bit seconds.
template <typename T> bool periodOf(const T* start, const T* end, uint32_t* from, uint32_t* to) {
    if (!start || !end)
        return false;
    const time_t a = secondsOf(*start), b = secondsOf(*end);
    if (a < 0 || b <= a || b > UINT32_MAX)
        return false;
    *from = static_cast<uint32_t>(a);
    *to = static_cast<uint32_t>(b);
    return true;
}

} // namespace devsim
