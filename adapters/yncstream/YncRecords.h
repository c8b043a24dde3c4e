#pragma once

// The records of the ync stream adapter: one per login (a prepared connection of the SDK) and one
// per running stream.

#include "DeviceAdapterTypes.h"
#include "YNCStreamSDK.h"
#include "YncFrameRate.h"

#include <string>

struct YncLoginRecord {
    std::string address;
    int port = 0;
    YNC_HANDLE connection = nullptr;
};

struct YncStreamRecord {
    int handle = 0; // the stream handle handed to the host
    RealDataCallback callback = nullptr;
    void* user = nullptr;
    YNC_HANDLE connection = nullptr;
    YncFrameRate frameRate;
    bool keyFrameSeen = false;
};
