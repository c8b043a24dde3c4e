#pragma once

// What the Hikvision adapter keeps per login, under the SDK's login handle.

#include <cstring>

struct LoginRecord {
    static constexpr int kChannels = 64;
    // Per channel index: the SDK handle of the live stream open on it, -1 when none is open (the
    // SDK's handles count from 0).
    int liveHandles[kChannels];
    int alarmChannel = -1; // the SDK's alarm channel handle set up at login
    char address[32] = {}; // the address given at login, at most 31 characters
    int analogCount = 0;
    int digitalCount = 0;
    int firstAnalog = 0;  // SDK number of the first analog channel
    int firstDigital = 0; // SDK number of the first IP channel

    LoginRecord() {
        for (int& handle : liveHandles)
            handle = -1;
    }
};
