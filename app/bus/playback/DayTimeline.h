#pragma once

#include "CPlayWndInfo.h"

#include <array>
#include <cstdint>
#include <cstring>

// One colour (QRgb, alpha in the top byte) per second of a day, from which the playback time bar
// is drawn.
using DayTimeline = std::array<uint32_t, CPlayWndInfo::kTimelineEntries>;

// Every byte 0x80: grey with alpha 0x80, the colour of a second without records.
inline void ClearDayTimeline(DayTimeline* timeline) {
    std::memset(timeline->data(), 0x80, sizeof(uint32_t) * timeline->size());
}
