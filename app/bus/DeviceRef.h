#pragma once

#include "DataCenter.h"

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
