#pragma once

#include "DDrawTypes.h"

#include <mutex>
#include <vector>

// The display devices with their monitors, listed once per process, and the monitor a window is on.
class MonitorRegistry {
public:
    // Created on first use, never deleted.
    static MonitorRegistry* GetInstance();

    // Lists the attached display devices that have a GUID (the primary display driver has none), once.
    void Enumerate();
    // The device and monitor origin of window's monitor. Returns false for the default device (the first
    // listed one, or a monitor not listed); the origin is 0, 0 when no listed device matches.
    bool FindMonitor(ddlayer::HWND window, ddlayer::Guid* guid, int* originX, int* originY);

private:
    struct DisplayDevice {
        ddlayer::Guid guid;
        ddlayer::HMONITOR monitor;
    };

    MonitorRegistry() = default;
    static bool OnDevice(ddlayer::Guid* guid, const wchar_t* description, const wchar_t* driverName, void* context,
                         ddlayer::HMONITOR monitor);

    std::mutex m_mutex;
    bool m_enumerated = false;
    std::vector<DisplayDevice> m_devices;
};
