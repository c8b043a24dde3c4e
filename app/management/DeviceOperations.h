#pragma once

#include "DEVICE_INFO.h"
#include "OrgRecord.h"

#include <QString>

// The main window's device and group operations as the device pages call them: AddDevice stores a
// new device (ID 0) and queues it for login, UpdateDevice replaces a stored one; both answer 0, or
// -1 when the store refused the record. DeleteDevice removes a device (logging it out), AddGroup
// adds a group under its parent (0 with the record's new id written, or -1 for a name in use or a
// refused record), DeleteGroup
// removes a group with everything below it, and ShowTipMessage pops up the slide-up notice. The
// main window installs itself while it exists; tests install a double.
class DeviceOperations {
public:
    virtual ~DeviceOperations() = default;
    virtual int AddDevice(DEVICE_INFO device) = 0;
    virtual int UpdateDevice(DEVICE_INFO device) = 0;
    virtual void DeleteDevice(DEVICE_INFO device) = 0;
    virtual int AddGroup(OrgRecord* group) = 0;
    virtual int DeleteGroup(OrgRecord group) = 0;
    virtual void ShowTipMessage(const QString& text) = 0;

    // The installed operations, or null when none is installed.
    static DeviceOperations* Get();
    // Makes operations the program's (null: none); the caller keeps them alive meanwhile.
    static void Install(DeviceOperations* operations);
};
