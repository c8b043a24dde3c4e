#pragma once

#include <cstdint>

// One entry of a group's device states.
struct OrgDeviceState {
    int32_t deviceId = 0;
    int32_t orgId = 0;
    int32_t loginHandle = 0;
    int32_t devFac = 0; // the maker its login came through (DEVICE_INFO::LoginMaker)
    int32_t status = 0;
};
