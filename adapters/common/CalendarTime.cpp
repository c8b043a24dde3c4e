/*
 * Converts between epoch seconds and local calendar fields through the C library, using the
 * process's time zone both ways.
 */
#include "CalendarTime.h"

#include <ctime>

void SecondsToCalendar(int seconds, CalendarTime* out) {
    if (!out)
        return;
    const std::time_t t = seconds;
    std::tm f{};
    localtime_r(&t, &f);
    *out = CalendarTime{f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec};
}

int CalendarToSeconds(const CalendarTime& in) {
    if (in.month < 1 || in.month > 12 || in.day < 1 || in.day > 31 || in.hour < 0 || in.hour > 23 ||
        in.minute < 0 || in.minute > 59 || in.second < 0 || in.second > 60)
        return -1;
    std::tm f{};
    f.tm_year = in.year - 1900;
    f.tm_mon = in.month - 1;
    f.tm_mday = in.day;
    f.tm_hour = in.hour;
    f.tm_min = in.minute;
    f.tm_sec = in.second;
    // A negative value makes mktime work out whether summer time applies; 0 would shift summer
    // dates by the offset.
    f.tm_isdst = -1;
    const std::time_t t = std::mktime(&f);
    // A mktime failure, a time before 1970 and one past INT32_MAX all give -1.
    return t < 0 || t > INT32_MAX ? -1 : static_cast<int>(t);
}
