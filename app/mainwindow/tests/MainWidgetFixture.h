#pragma once

// A main window over the device-tree tests' scratch installation, for the main window's QtTest
// classes (QObject first, this second): the data installed, then the window with a recorder on it;
// the window closed before the data store goes.

#include "CMainWidget.h"
#include "DeviceTreeFixture.h"
#include "WindowRecorder.h"

#include <QCoreApplication>

#include <memory>

class MainWidgetFixture {
protected:
    // A fresh scratch installation of data (the device-tree data unless given) with the data store
    // signed in over it.
    bool InstallData(const char* data = kDeviceTreeData) {
        m_fixture = std::make_unique<DeviceTreeFixture>();
        return m_fixture->Install(data);
    }
    // The window with the recorder on it, the calls of its own start (the login's operation entry)
    // already taken.
    void OpenWindow() {
        m_window = std::make_unique<CMainWidget>();
        m_heard.Watch(m_window.get());
        QCoreApplication::processEvents();
        m_heard.TakeCalls();
    }
    void CloseAll() {
        m_window.reset();
        m_fixture.reset();
    }

    std::unique_ptr<DeviceTreeFixture> m_fixture;
    WindowRecorder m_heard; // made before the window, gone after it
    std::unique_ptr<CMainWidget> m_window;
};
