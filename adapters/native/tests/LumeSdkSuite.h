#pragma once

// What an end-to-end suite of LumeSDK holds for all its tests: the simulated devices and the plug-in,
// loaded from LUMESDK_PATH and initialised.

#include "LumeSdkLibrary.h"
#include "SimulatedDevices.h"

#include <gtest/gtest.h>

inline void StartLumeSdkSuite(SimulatedDevices** sim, LumeSdkLibrary** sdk, int fac) {
    *sim = new SimulatedDevices();
    ASSERT_TRUE((*sim)->Start()) << "the device simulator did not start";
    *sdk = new LumeSdkLibrary();
    ASSERT_TRUE((*sdk)->Load(LUMESDK_PATH)) << dlerror();
    ASSERT_TRUE((*sdk)->Korv_InitSDK(fac));
}

inline void StopLumeSdkSuite(SimulatedDevices** sim, LumeSdkLibrary** sdk) {
    if (*sdk && (*sdk)->Korv_UnInitSDK)
        (*sdk)->Korv_UnInitSDK();
    delete *sdk;
    *sdk = nullptr;
    delete *sim;
    *sim = nullptr;
}
