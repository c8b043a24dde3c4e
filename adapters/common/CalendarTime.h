#pragma once

// Calendar fields in the computer's local time, as the vendor SDKs take and report times, and their
// conversion from and to seconds since 1970 (UTC), as the adapter interface carries times.

#include <cstdint>

struct CalendarTime {
    int32_t year;  // four digits
    int32_t month; // 1-12
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};
static_assert(sizeof(CalendarTime) == 24, "the SDKs' time record: six ints");

// The seconds since 1970 as local date and time.
void SecondsToCalendar(int seconds, CalendarTime* out);
// The local date and time as seconds since 1970; -1 when the fields name no time.
int CalendarToSeconds(const CalendarTime& in);

// An SDK's own calendar record (six int fields, year to second, in the same order) from and to
// seconds since 1970.
template <typename SdkTime> SdkTime ToSdkTime(int seconds) {
    CalendarTime c;
    SecondsToCalendar(seconds, &c);
    return SdkTime{c.year, c.month, c.day, c.hour, c.minute, c.second};
}

template <typename SdkTime> int FromSdkTime(const SdkTime& t) {
    return CalendarToSeconds(CalendarTime{t.year, t.month, t.day, t.hour, t.minute, t.second});
}
