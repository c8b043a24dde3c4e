#pragma once

#include <cstdint>

// One channel of a monitor pane's cycle.
class XMLChannel {
public:
    virtual ~XMLChannel() = default;
    XMLChannel* Clone() const { return new XMLChannel(*this); }

    int32_t deviceId = 0;
    int32_t channelNo = -1;
    int32_t subStream = 0;
    int32_t timeSpan = 0; // seconds shown before the next channel
    int32_t presetPos = -1;
};
