#pragma once

// The placeholder client against the device simulator: a scratch installation whose data.xml lists
// the simulator's DVR (id 2, four channels and alarm inputs) and IP camera (id 3), and the SDK
// folder beside the test program, which the build fills with the native adapter and the play
// library. The main window made over it logs both devices in at start.

#include "DeviceTreeFixture.h"
#include "DevsimFixture.h"
#include "WindowRecorder.h"

#include "CMainWidget.h"
#include "DataCenter.h"

#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The user's data.xml that lists the simulator's DVR (id 2) and IP camera (id 3) at their ports.
inline QByteArray SimDevicesData(const devsim::DevsimFixture& sim) {
    return RootGroupData(
        QStringLiteral(
            R"(    <Device ID="2" bIp="0" MAC="" DevName="Test DVR" Adress="127.0.0.1" Port="%1" UserName="admin" PassWord="admin" TotalChannel="4" DigitChannel="0" AlarmChannel="4" DevFac="0" DevType="1" OrgID="0" />
    <Device ID="3" bIp="0" MAC="" DevName="Test IPC" Adress="127.0.0.1" Port="%2" UserName="admin" PassWord="admin" TotalChannel="1" DigitChannel="0" AlarmChannel="1" DevFac="0" DevType="2" OrgID="0" />)")
            .arg(sim.devicePort("dvr"))
            .arg(sim.devicePort("ipc")));
}

class ClientE2EFixture {
public:
    static constexpr int kDvr = 2;
    static constexpr int kCamera = 3;

    ClientE2EFixture() = default;
    // A simulator of the given devices only.
    explicit ClientE2EFixture(std::vector<devsim::DevsimDeviceSpec> devices) : m_sim(std::move(devices)) {}

    // The simulator and a scratch installation whose data.xml lists no device, only the root group.
    bool StartWithoutDevices(QString* error) {
        return StartSimulator(error) && Install(R"(<?xml version="1.0" encoding="UTF-8" ?>
<GlobalID ID="10" />
<DeviceInfo />
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" />
</OrgInfo>
)",
                                                error);
    }

    bool Start(QString* error) {
        if (!StartSimulator(error))
            return false;
        return Install(SimDevicesData(m_sim).constData(), error);
    }
    // The main window with the recorder on it, once both devices are online (false when they do not
    // come within 30 s).
    bool OpenWindow() {
        window = std::make_unique<CMainWidget>();
        recorder.Watch(window.get());
        DataCenter* store = DataCenter::GetInstance();
        return QTest::qWaitFor(
            [store] { return store->GetDeviceStatus(kDvr) == 2 && store->GetDeviceStatus(kCamera) == 2; }, 30000);
    }
    // On an X server: Start, then the window once both devices are online, shown on screen; prepare
    // runs after the sign-in's load, before the window is made. False with the reason.
    bool StartOnScreen(QString* error, const std::function<void()>& prepare = nullptr) {
        *error =
            QStringLiteral("runs on the platform ") + QGuiApplication::platformName() + QStringLiteral(", not xcb");
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !Start(error))
            return false;
        if (prepare)
            prepare();
        *error = QStringLiteral("both simulated devices log in");
        if (!OpenWindow())
            return false;
        *error = QStringLiteral("the window is shown on screen");
        return ShowOnScreen();
    }
    // Shows the main window where the captures expect it and lets it paint once.
    bool ShowOnScreen() {
        window->setGeometry(20, 20, 1100, 760);
        window->show();
        const bool exposed = QTest::qWaitForWindowExposed(window.get());
        QTest::qWait(300);
        return exposed;
    }
    ~ClientE2EFixture() {
        window.reset();
        m_sim.stop();
    }

    bool StartSimulator(QString* error) {
        std::string why;
        if (m_sim.start(&why))
            return true;
        *error = QString::fromStdString(why);
        return false;
    }
    bool Install(const char* data, QString* error) {
        if (m_tree.Install(data))
            return true;
        *error = QStringLiteral("the scratch installation could not be made");
        return false;
    }

    devsim::DevsimFixture m_sim;
    DeviceTreeFixture m_tree;
    WindowRecorder recorder; // on the window OpenWindow makes; gone after it
    std::unique_ptr<CMainWidget> window;
};

#ifdef VELMO_XDOTOOL
// A click of the mouse button at a point of the X screen, through the X server as the operator's
// mouse does; repeat 2 is a double click.
inline bool XClick(QPoint at, int button, int repeat = 1) {
    return QProcess::execute(QStringLiteral(VELMO_XDOTOOL),
                             {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                              QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
                              QString::number(button)}) == 0;
}
// The mouse button pressed (down) or released at a point of the X screen, through the X server.
inline bool XButton(QPoint at, int button, bool down) {
    return QProcess::execute(QStringLiteral(VELMO_XDOTOOL),
                             {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                              down ? QStringLiteral("mousedown") : QStringLiteral("mouseup"),
                              QString::number(button)}) == 0;
}
// The mouse moved to a point of the X screen, through the X server (a drag while a button is down).
inline bool XMove(QPoint to) {
    return QProcess::execute(QStringLiteral(VELMO_XDOTOOL),
                             {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())}) == 0;
}
#endif
