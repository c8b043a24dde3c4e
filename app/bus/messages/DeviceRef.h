#pragma once

#include "DataCenter.h"

#include <QString>

// A device record taken from the store, given back when the holder goes.
class DeviceRef {
public:
    explicit DeviceRef(DEVICE_INFO* device) : m_device(device) {}
    ~DeviceRef() {
        if (m_device)
            DataCenter::ReleaseDevice(m_device);
    }
    DeviceRef(const DeviceRef&) = delete;
    DeviceRef& operator=(const DeviceRef&) = delete;
    DEVICE_INFO* operator->() const { return m_device; }
    DEVICE_INFO& operator*() const { return *m_device; }
    explicit operator bool() const { return m_device != nullptr; }

private:
    DEVICE_INFO* m_device;
};

// The device's label in titles and captions: its name, or its address when the name is empty.
inline QString DeviceTitleName(const DEVICE_INFO& device) {
    return device.DevName[0] ? QString::fromUtf8(device.DevName) : QString::fromUtf8(device.Adress);
}

// A channel of the device as a decoder's source list names it: "%1:%2" with the device's title name
// and the channel counted from 1.
inline QString DeviceChannelTitle(const DEVICE_INFO& device, int channel) {
    return QStringLiteral("%1:%2").arg(DeviceTitleName(device)).arg(channel + 1);
}

// The device as a log line names it: its name and its address and port, "Gate (127.0.0.1:9101)",
// or only the address and port when it has no name.
inline QString DeviceLogName(const DEVICE_INFO& device) {
    const QString where = QStringLiteral("%1:%2").arg(QString::fromUtf8(device.Adress)).arg(device.Port);
    return device.DevName[0] ? QStringLiteral("%1 (%2)").arg(QString::fromUtf8(device.DevName), where) : where;
}

// The same for a stored device; "device N" once it is gone.
inline QString DeviceLogName(int deviceId) {
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    return device ? DeviceLogName(*device) : QStringLiteral("device %1").arg(deviceId);
}
