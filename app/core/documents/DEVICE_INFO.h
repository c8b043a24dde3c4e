#pragma once

#include <atomic>
#include <cstdint>

// The persistent and login fields of a device record, without its reference count.
struct DeviceFields {
    int32_t ID = 0;
    char DevName[64] = {};
    char Adress[256] = {}; // IP address (mode 0), host name (1), peer-to-peer id (3)
    char UserName[64] = {};
    char PassWord[64] = {}; // plain in memory; enciphered in data.xml
    char MAC[40] = {};      // MAC or serial; the DDNS id in mode 2
    int32_t TotalChannel = 0;
    int32_t AlarmChannel = 0;
    int32_t AlarmOutChannel = 0;
    int32_t AudioChannel = 0;
    int32_t DigitChannel = 0;
    int32_t DeviceValue = 0;
    int32_t LoginHandle = 0;
    int32_t Port = 0;
    int32_t OrgID = 0;
    void* TreeItem = nullptr; // owned by the device tree
    int32_t DevType = 0;      // 4: video decoder
    int32_t DevFac = 0;       // maker number, selects the adapter
    int32_t bIp = 0;          // 0 IP, 1 host name, 2 DDNS id, 3 peer-to-peer id, 4 and 5 further paths
    uint8_t CallerByte1 = 0;
    uint8_t CallerByte0 = 0;
    // The maker whose adapter gave LoginHandle (-1: none known, the device's own maker): an edit
    // that changes DevFac leaves the login to be closed through the adapter it came from.
    int32_t LoginFac = -1;
};

// The device record shared by the whole client. Records handed out by DataCenter carry one
// reference for the receiver, who gives it back with Release exactly once. The count is atomic:
// Release runs on whatever thread holds the record.
struct DEVICE_INFO : DeviceFields {
    // Aligned past the end of the fields: left in their tail padding, the count would share the
    // last word that a copy of the fields reads whole, while another thread changes it.
    alignas(8) std::atomic<int32_t> RefCount{0};

    DEVICE_INFO() = default;
    // A by-value copy: every field and the count's current value.
    DEVICE_INFO(const DEVICE_INFO& other) : DeviceFields(other), RefCount(other.RefCount.load()) {}
    // Assignment copies the fields and keeps this record's count (as CopyDeviceInfo).
    DEVICE_INFO& operator=(const DEVICE_INFO& other) {
        CopyDeviceInfo(other);
        return *this;
    }

    // Copies every field of other, leaving RefCount as it was.
    void CopyDeviceInfo(const DEVICE_INFO& other) {
        if (&other != this)
            static_cast<DeviceFields&>(*this) = other;
    }
    // Zeroes the whole record, RefCount included.
    void ClearDeviceInfo() {
        static_cast<DeviceFields&>(*this) = DeviceFields();
        RefCount.store(0);
    }

    // The maker whose adapter holds the login: the one to log it out through.
    int32_t LoginMaker() const { return LoginFac >= 0 ? LoginFac : DevFac; }

    int32_t AddRef() { return RefCount.fetch_add(1) + 1; }
    // Drops one reference; deletes the record when the count falls below 1. Returns the count
    // after the decrement (0 or less: the record is gone).
    int32_t Release() {
        const int32_t left = RefCount.fetch_sub(1) - 1;
        if (left < 1)
            delete this;
        return left;
    }
};
