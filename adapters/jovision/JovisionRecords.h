#pragma once

// The records of the Jovision adapter: one per login and one per channel link that showed live
// video.

#include "DeviceAdapterTypes.h"
#include "PrivateFrameHeader.h"

#include <string>

struct JovisionLoginRecord {
    static constexpr int kChannels = 32;
    int links[kChannels]; // link of each channel, -1 where none; channel 0 is the login's own link
    int deviceType = 0;
    std::string address; // host text, or the device number
    int port = 0;        // 0 for a login by device number
    std::string user, password;
    int byNumber = 0;
    int connectChannel = 1;    // channel number of the login's link: 1, or 2 by device number
    bool lostReported = false; // the host was told the device is gone: once, whichever link saw it

    JovisionLoginRecord() {
        for (int& link : links)
            link = -1;
    }
};

struct JovisionStreamRecord {
    int handle = 0; // the stream handle handed to the host
    RealDataCallback callback = nullptr;
    void* user = nullptr;
    bool active = false;
    uint8_t header[kKeyFrameHeaderSize] = {};
    int frameRate = 0, width = 0, height = 0;
    bool readStreamInfo = true;
};
