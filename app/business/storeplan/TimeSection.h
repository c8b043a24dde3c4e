#pragma once

#include <array>
#include <cstdint>

// One recording section of a weekday: begin and end as hour, minute and second. An end of 24:00:00
// is the end of the day. A section whose end is not after its begin is empty.
struct TimeSection {
    uint8_t reserved = 0; // copied with the section, never read
    int beginHour = 0;
    int beginMinute = 0;
    int beginSecond = 0;
    int endHour = 0;
    int endMinute = 0;
    int endSecond = 0;

    int BeginSeconds() const { return beginHour * 3600 + beginMinute * 60 + beginSecond; }
    int EndSeconds() const { return endHour * 3600 + endMinute * 60 + endSecond; }
    bool IsEmpty() const { return EndSeconds() <= BeginSeconds(); }

    // The section from seconds since midnight (86400 the end of the day).
    static TimeSection FromSeconds(int begin, int end) {
        TimeSection s;
        s.beginHour = begin / 3600;
        s.beginMinute = begin % 3600 / 60;
        s.beginSecond = begin % 60;
        s.endHour = end / 3600;
        s.endMinute = end % 3600 / 60;
        s.endSecond = end % 60;
        return s;
    }
};

// Days 0 (Sunday) to 6 (Saturday), six sections each.
constexpr int kPlanDays = 7;
constexpr int kDaySections = 6;
using DaySections = std::array<TimeSection, kDaySections>;
using WeekSections = std::array<DaySections, kPlanDays>;
