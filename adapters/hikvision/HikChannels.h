#pragma once

// How the Hikvision adapter names devices and channels to the SDK.

#include "LoginRecord.h"

#include <cstdint>

// The interface's device kind of the SDK's device type code: 4 for 20, 27-29, 96 (the NVRs),
// 701-704 and 2201-2206; 2 for 30-69; 1 for any other code.
int DeviceKindOfTypeCode(int typeCode);

// The SDK channel number of a host channel (from 0, analog channels first, then IP channels):
// below the analog count: first analog + channel; below analog + IP count: first IP + the rest;
// any other channel unchanged, or 0 for live video.
int ToVendorChannel(const LoginRecord& login, int channel, bool live);

// The link mode of a stream type: the main stream for 0 and 1 (and any type outside 0-4), the
// sub-stream for 2, 3 and 4.
uint32_t LinkModeOfStreamType(int streamType);
