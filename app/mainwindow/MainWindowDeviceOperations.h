#pragma once

#include "CMainWidget.h"
#include "DeviceOperations.h"

#include <QObject>

// The main window's device operations as the device pages reach them, installed while the window
// exists: a child of the window, it gives the installation back when the window goes.
class MainWindowDeviceOperations : public QObject, public DeviceOperations {
public:
    explicit MainWindowDeviceOperations(CMainWidget* window) : QObject(window), m_window(window) { Install(this); }
    ~MainWindowDeviceOperations() override {
        if (Get() == this)
            Install(nullptr);
    }
    int AddDevice(DEVICE_INFO device) override { return m_window->AddDevice(device); }
    int UpdateDevice(DEVICE_INFO device) override { return m_window->UpdateDevice(device); }

private:
    CMainWidget* m_window;
};
