#pragma once

#include <cstdint>

// One entry of a monitor project: a task placed at a time.
class XMLItemTask {
public:
    virtual ~XMLItemTask() = default;
    XMLItemTask* Clone() const { return new XMLItemTask(*this); }

    int32_t taskId = 0;
    int32_t beginTime = 0;
    int32_t endTime = 0;
};
