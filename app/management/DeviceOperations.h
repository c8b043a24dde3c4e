#pragma once

#include "DEVICE_INFO.h"

// The main window's device operations as the device pages call them: AddDevice stores a new
// device (ID 0) and queues it for login, UpdateDevice replaces a stored one; both answer 0, or -1
// when the store refused the record. The main window installs itself while it exists; tests
// install a double.
class DeviceOperations {
public:
    virtual ~DeviceOperations() = default;
    virtual int AddDevice(DEVICE_INFO device) = 0;
    virtual int UpdateDevice(DEVICE_INFO device) = 0;

    // The installed operations, or null when none is installed.
    static DeviceOperations* Get();
    // Makes operations the program's (null: none); the caller keeps them alive meanwhile.
    static void Install(DeviceOperations* operations);
};
