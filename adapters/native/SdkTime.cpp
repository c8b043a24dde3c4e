/*
 * Both directions go through the C library's local time zone rules, and the offsets between
 * std::tm (years from 1900, months from 0) and the SDK's records are applied here.
 */
#include "SdkTime.h"

#include <ctime>

namespace {

std::tm LocalFields(int32_t time) {
    std::time_t t = time;
    std::tm fields{};
    localtime_r(&t, &fields);
    return fields;
}

int32_t FromLocalFields(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // With -1 mktime works out itself whether daylight saving applies; a fixed 0 would shift
    // summer times.
    fields.tm_isdst = -1;
    return static_cast<int32_t>(std::mktime(&fields));
}

} // namespace

void SplitTime(int32_t time, CorvaneTime* out) {
    const std::tm f = LocalFields(time);
    *out = CorvaneTime{f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec};
}

// The field between day and hour is filled with 0, and JoinTimeWithDay does not read it.
void SplitTimeWithDay(int32_t time, CorvaneTimeWithDay* out) {
    const std::tm f = LocalFields(time);
    *out = CorvaneTimeWithDay{f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, 0, f.tm_hour, f.tm_min, f.tm_sec};
}

int32_t JoinTime(const CorvaneTime& in) {
    return FromLocalFields(in.year, in.month, in.day, in.hour, in.minute, in.second);
}

int32_t JoinTimeWithDay(const CorvaneTimeWithDay& in) {
    return FromLocalFields(in.year, in.month, in.day, in.hour, in.minute, in.second);
}
