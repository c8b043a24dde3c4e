#pragma once

#include <cstdint>

// One channel of a monitor pane's cycle.
class XMLChannel {
public:
    // What the monitor plan page can give: the main (1) or sub (2) stream, a stay from 10 seconds to
    // 23:59:59.
    static constexpr int32_t kMainStream = 1;
    static constexpr int32_t kSubStream = 2;
    static constexpr int32_t kShortestStay = 10;
    static constexpr int32_t kLongestStay = 23 * 3600 + 59 * 60 + 59;

    virtual ~XMLChannel() = default;
    XMLChannel* Clone() const { return new XMLChannel(*this); }

    int32_t deviceId = 0;
    int32_t channelNo = -1;
    int32_t subStream = 0;
    int32_t timeSpan = 0; // seconds shown before the next channel
    int32_t presetPos = -1;
};
