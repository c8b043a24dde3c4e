#pragma once

// The records of the Jovision adapter: one per login (a link without video) and one per live
// stream (a link of its own, main or sub-stream of one channel).

#include "DeviceAdapterTypes.h"
#include "PrivateFrameHeader.h"
#include "WholeFrame.h"

#include <string>

struct JovisionLoginRecord {
    static constexpr int kChannels = 32;
    int link = -1; // the login's own link, which carries no video
    int deviceType = 0;
    std::string address; // host text, or the device number
    int port = 0;        // 0 for a login by device number
    std::string user, password;
    int byNumber = 0;
    int connectChannel = 1;    // channel number of the login's link: 1, or 2 by device number
    bool lostReported = false; // the host was told the device is gone (once per login)
};

struct JovisionStreamRecord {
    int handle = 0; // the stream handle handed to the host
    int login = 0;  // the login it was opened on
    RealDataCallback callback = nullptr;
    void* user = nullptr;
    bool active = false;
    uint8_t header[kKeyFrameHeaderSize] = {};
    int frameRate = 0, width = 0, height = 0;
    bool readStreamInfo = true;
    WholeFrame frame; // the frame handed to the host
};
