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
    void DeleteDevice(DEVICE_INFO device) override { m_window->DeleteDevice(device); }
    int AddGroup(OrgRecord* group) override { return m_window->AddGroup(group); }
    int DeleteGroup(OrgRecord group) override { return m_window->DeleteGroup(group); }
    void ShowTipMessage(const QString& text) override { m_window->ShowTipMessage(text, true); }

private:
    CMainWidget* m_window;
};
