// Live video in the running client under a private X server: the placeholder main window over the
// installation's demo data.xml, the real LumeSDK and play library (bin/SDK beside this program is the
// installation's) and the simulated demo devices. An open for a device that is queued but not yet
// logged in waits for the login and then shows the moving picture with its title; a lost connection
// marks the pane for reconnection; once the device is back, the live grid's reconnect pass shows video
// in the same pane again without a new open.
#include "AppPaths.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "WindowRecorder.h"
#include "CPlayWndInfo.h"
#include "CVideoPane.h"
#include "DataCenter.h"
#include "DevsimFixture.h"
#include "LiveViewHandle.h"
#include "RuntimeState.h"
#include "tests/DemoInstallation.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int kDvr = 2;     // "Demo DVR 4ch" in the shipped data.xml
constexpr int kChannel = 1; // its second channel, named "CH2" by the device
constexpr int kPane = 0;

// The number of pixels that differ between two pictures of the same area.
int DifferentPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < qMin(a.height(), b.height()); ++y)
        for (int x = 0; x < qMin(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

// The number of distinct colours in a picture, up to limit.
int Colours(const QImage& image, int limit) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height() && seen.size() < limit; y += 2)
        for (int x = 0; x < image.width() && seen.size() < limit; x += 2)
            seen.insert(image.pixel(x, y));
    return seen.size();
}

} // namespace

class LiveViewE2ETest : public QObject {
    Q_OBJECT
private:
    devsim::DevsimFixture m_sim{DemoNativeDevices()};
    QTemporaryDir m_root;
    WindowRecorder m_heard;
    std::unique_ptr<CMainWidget> m_window;
    QList<MainWindowCall> m_calls;

    // The pane's surface on the X screen, kept in the captures folder under name.
    QImage CapturePane(const QString& name) {
        QCoreApplication::processEvents();
        auto* surface = static_cast<QWidget*>(m_window->LiveGrid()->GetHWND(kPane));
        const QRect area(surface->mapToGlobal(QPoint(0, 0)), surface->size());
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QDir().mkpath(QStringLiteral(VELMO_CAPTURE_DIR));
        screen.save(QStringLiteral(VELMO_CAPTURE_DIR "/") + name + QStringLiteral(".png"));
        return screen.copy(area);
    }
    // Waits for a kept call of the name whose arguments begin with args; its text.
    bool WaitForCall(const QString& name, const QList<qint64>& args, QString* text, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            m_calls += m_heard.TakeCalls();
            for (int i = 0; i < m_calls.size(); ++i) {
                const MainWindowCall& call = m_calls[i];
                if (call.name == name && call.args.mid(0, args.size()) == args) {
                    if (text)
                        *text = call.text;
                    m_calls.removeAt(i);
                    return true;
                }
            }
        }
        return false;
    }
    // The pane shows a picture, and two captures of it a second apart differ (the clock moves).
    void VerifyMovingPicture(const QString& name) {
        QImage first, second;
        bool moving = false;
        for (int attempt = 0; attempt < 20 && !moving; ++attempt) {
            first = CapturePane(name + QStringLiteral("_a"));
            QTest::qWait(1000);
            second = CapturePane(name + QStringLiteral("_b"));
            moving = Colours(first, 50) >= 50 && Colours(second, 50) >= 50 && DifferentPixels(first, second) > 20;
        }
        QVERIFY2(moving, qPrintable(name));
    }
    CPlayWndInfo* Pane() { return RuntimeState::GetInstance()->GetPreviewWndInfo(kPane); }
    template <class Read> auto ReadPane(Read read) {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        return read(Pane());
    }

private slots:
    void initTestCase() {
        std::string error;
        QVERIFY2(m_sim.start(&error), error.c_str());
        QVERIFY(InstallDemoUser(m_root.path(), m_sim, {{"37001", "dvr"}, {"37002", "ipc"}, {"37003", "nvr"}}));
        m_window = std::make_unique<CMainWidget>();
        m_heard.Watch(m_window.get());
        m_window->setGeometry(0, 0, 1000, 760);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanupTestCase() {
        m_window.reset();
        AppPaths::SetProgramFolder(QString());
        m_sim.stop();
    }

    void openWaitsForTheLoginAndShowsVideo() {
        // The sign-in logs the recorder in. The operator's logout takes it out of the schedule; queue
        // it again as the start did, so that the open finds it offline and is parked behind a login.
        // (No refused login is held meanwhile: one still under way when the open asks would answer
        // the open with its refusal.)
        LiveViewHandle* live = LiveViewHandle::GetInstance();
        QTRY_COMPARE_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(kDvr), 2, 30000);
        live->LogoutDevice(kDvr, 0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(kDvr) != 2, 20000);
        live->AddReconnectDevice(kDvr);
        live->OpenVideo(kDvr, kChannel, 0, kPane, 1);
        QCOMPARE(ReadPane([](CPlayWndInfo* r) { return r->m_nMode; }), 0);

        QString title;
        QVERIFY(WaitForCall(QStringLiteral("SetWndTitle"), {kPane, 0}, &title, 30000));
        QCOMPARE(title, QStringLiteral("Demo DVR 4ch:CH2"));
        QCOMPARE(DataCenter::GetInstance()->GetDeviceStatus(kDvr), 2);
        QCOMPARE(ReadPane([](CPlayWndInfo* r) { return r->m_strTitle; }), title);
        QVERIFY(ReadPane([](CPlayWndInfo* r) { return r->IsChannel(kDvr, kChannel) && r->m_nMode == 1; }));
        VerifyMovingPicture(QStringLiteral("live_first_open"));
    }

    void lostConnectionMarksThePaneAndVideoComesBack() {
        QVERIFY(m_sim.refuseLogins("dvr", true));
        QVERIFY(m_sim.dropAll("dvr"));
        QVERIFY(WaitForCall(QStringLiteral("InsertAlarmInfo"), {kDvr, 0, 7}, nullptr, 30000));
        QVERIFY(ReadPane([](CPlayWndInfo* r) { return r->m_bAwaitReconnect == 1 && r->IsChannel(kDvr, kChannel); }));
        QVERIFY(WaitForCall(QStringLiteral("StartReconnectTimer"), {}, nullptr, 5000));

        // The device comes back: the live grid's reconnect pass reopens the pane by itself.
        m_calls.clear();
        m_heard.TakeCalls();
        QVERIFY(m_sim.refuseLogins("dvr", false));
        QTRY_COMPARE_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(kDvr), 2, 30000);
        QString title;
        QVERIFY(WaitForCall(QStringLiteral("SetWndTitle"), {kPane, 0}, &title, 30000));
        QCOMPARE(title, QStringLiteral("Demo DVR 4ch:CH2"));
        QCOMPARE(ReadPane([](CPlayWndInfo* r) { return int(r->m_bAwaitReconnect); }), 0);
        VerifyMovingPicture(QStringLiteral("live_after_reconnect"));
    }
};

QTEST_MAIN(LiveViewE2ETest)
#include "LiveViewE2ETest.moc"
