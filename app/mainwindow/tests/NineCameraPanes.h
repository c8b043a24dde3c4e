#pragma once

// The live page of the client on an X server with one camera of each of the demo installation's nine
// camera devices (seven makers) in a 9-pane layout: the installation's demo data.xml and SDK folder (the
// maker's own adapter and the six vendor adapters with their stand-ins, the play library) and the
// simulated demo devices. Whether a pane shows moving video is read from screen captures, which stay in
// captures/ of the test's folder. The test target defines VELMO_DIST_DIR and VELMO_CAPTURE_DIR.
#include "AppPaths.h"
#include "CDeviceTreeWidget.h"
#include "CDisplayWidget.h"
#include "CMainWidget.h"
#include "CMyFilterTreeView.h"
#include "CPlayWndInfo.h"
#include "CRTMonitorOption.h"
#include "CVideoPane.h"
#include "DataCenter.h"
#include "DevsimFixture.h"
#include "LiveViewHandle.h"
#include "RuntimeState.h"
#include "ScreenSamples.h"
#include "tests/DemoInstallation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QScreen>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

constexpr int kChannel = 0;
constexpr int kSubStream = 2; // every pane plays the sub stream, which a reopen must keep
constexpr int kOnline = 2;

// A loopback port nobody listens on at the moment.
inline int UnusedPort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

template <class Read> auto ReadPane(int pane, Read read) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    return read(state->GetPreviewWndInfo(pane));
}

// Polls done every 200 ms until it holds or limitMs passed; the time it took, -1 when it never held.
inline qint64 PollFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
        if (done())
            return clock.elapsed();
        QTest::qWait(200);
    }
    return done() ? clock.elapsed() : -1;
}

// The whole screen, kept in the capture folder as <n>-<name>.png with n counted up.
inline QImage CaptureScreen(const QString& name, int* count) {
    QCoreApplication::processEvents();
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(VELMO_CAPTURE_DIR));
    screen.save(QStringLiteral(VELMO_CAPTURE_DIR "/%1-%2.png").arg(++*count, 3, 10, QLatin1Char('0')).arg(name));
    return screen;
}

// The test class's base: the simulator, the installation, the main window and the panes' checks.
class NineCameraPanes : public QObject {
protected:
    devsim::DevsimFixture m_sim{DemoCameraDevices()};
    QTemporaryDir m_root;
    std::unique_ptr<CMainWidget> m_window;
    QImage m_idle;
    int m_captures = 0;

    QWidget* Surface(int pane) const { return static_cast<QWidget*>(m_window->LiveGrid()->GetHWND(pane)); }
    // The surface's message text, read through its property: the surface class stays inside its library.
    QString Message(int pane) const { return Surface(pane)->property("message").toString(); }
    QImage Capture(const QString& name) { return CaptureScreen(name, &m_captures); }
    static QString Name(int pane) { return QString::fromLatin1(kCameras[pane].key); }
    // The pane plays its channel with moving video: it differs from the idle grid and two captures a
    // moment apart differ.
    bool Moving(int pane, const QImage& earlier, const QImage& now) const {
        return ReadPane(pane, [](CPlayWndInfo* r) { return r->m_nMode == 1 && r->m_bAwaitReconnect == 0; }) &&
               ScreenSamples::ShowsVideo(now, m_idle, Surface(pane)) &&
               ScreenSamples::Moved(earlier, now, Surface(pane)) && Message(pane).isEmpty();
    }
    // Waits until every pane of the list shows moving video; the time it took or -1.
    qint64 WaitMoving(const QList<int>& panes, const QString& name, int limitMs) {
        QImage earlier = Capture(name + QStringLiteral("-first"));
        QSet<int> moving;
        const qint64 took = PollFor(
            [&] {
                QTest::qWait(500);
                const QImage now = Capture(name);
                for (int pane : panes)
                    if (Moving(pane, earlier, now))
                        moving.insert(pane);
                    else
                        moving.remove(pane);
                earlier = now;
                return moving.size() == panes.size();
            },
            limitMs);
        for (int pane : panes)
            if (!moving.contains(pane))
                qWarning(
                    "%s: pane %d (%s) does not show moving video (mode %d, awaits reconnection %d, message \"%s\")",
                    qPrintable(name), pane, qPrintable(Name(pane)),
                    ReadPane(pane, [](CPlayWndInfo* r) { return r->m_nMode; }),
                    int(ReadPane(pane, [](CPlayWndInfo* r) { return r->m_bAwaitReconnect; })),
                    qPrintable(Message(pane)));
        return took;
    }
    static QList<int> Panes(bool vendorsOnly) {
        QList<int> panes;
        for (int i = 0; i < kCameraCount; ++i)
            if (!vendorsOnly || qstrcmp(kCameras[i].maker, "native") != 0)
                panes << i;
        return panes;
    }

    // Starts the simulator (unless it runs), installs the client with each demo camera device at the port
    // portOf gives for the simulator's port, waits until every device is online and opens the nine panes;
    // they show moving video when it returns without a failure.
    void OpenNinePanes(const std::function<int(int simulatorPort)>& portOf) {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        std::string error;
        QVERIFY2(m_sim.running() || m_sim.start(&error), error.c_str());
        std::vector<std::pair<QByteArray, int>> ports;
        for (const Camera& camera : kCameras)
            ports.emplace_back(camera.shippedPort, portOf(m_sim.devicePort(camera.key)));
        ports.emplace_back("37011", UnusedPort()); // the decoder plays no part here
        QVERIFY(InstallDemoClient(m_root.path(), ports));
        m_window = std::make_unique<CMainWidget>();
        m_window->setGeometry(0, 0, 1180, 780);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->DisplayWidget()->setPageNum(9);
        QTest::qWait(500);
        m_idle = Capture(QStringLiteral("idle"));
        DataCenter* store = DataCenter::GetInstance();
        const qint64 online = PollFor(
            [store] {
                for (const Camera& camera : kCameras)
                    if (store->GetDeviceStatus(camera.deviceId) != kOnline)
                        return false;
                return true;
            },
            90000);
        for (const Camera& camera : kCameras)
            if (store->GetDeviceStatus(camera.deviceId) != kOnline)
                qWarning("%s is not online", camera.key);
        QVERIFY2(online >= 0, "every camera device logs in");
        // The captures show the devices' tree icons.
        m_window->MonitorOption()->DeviceTree()->View()->expandAll();
        for (int pane = 0; pane < kCameraCount; ++pane)
            LiveViewHandle::GetInstance()->OpenVideo(kCameras[pane].deviceId, kChannel, kSubStream, pane, 1);
        const qint64 took = WaitMoving(Panes(false), QStringLiteral("opened"), 60000);
        qInfo("every pane moves %lld ms after the opens", took);
        QVERIFY2(took >= 0, "every pane shows moving video");
    }
    void CloseNinePanes() {
        m_window.reset();
        m_sim.stop();
        AppPaths::SetProgramFolder(QString());
    }
};
