#pragma once

// The records of the ync stream adapter: one per login (a connection of the SDK logged in to the
// device) and one per running stream (a connection of its own).

#include "DeviceAdapterTypes.h"
#include "WholeFrame.h"
#include "YNCStreamSDK.h"
#include "YncFrameRate.h"

#include <string>

struct YncLoginRecord {
    YNCConnectInfo connect{}; // what each stream's connection is given
    YNC_HANDLE connection = nullptr;
};

struct YncStreamRecord {
    int handle = 0; // the stream handle handed to the host
    int login = 0;  // the login it was opened on
    RealDataCallback callback = nullptr;
    void* user = nullptr;
    YNC_HANDLE connection = nullptr;
    YncFrameRate frameRate;
    bool keyFrameSeen = false;
    WholeFrame frame; // the frame handed to the host
};
