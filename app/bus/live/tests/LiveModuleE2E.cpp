// Live video end to end on an X server: the installation's LumeSDK and play library, the simulator's
// DVR logged in by the login module, the live module on its own thread and a live grid of panes. An
// open shows the moving test picture; an alarm pane shares the one stream; a recording plays back
// through the play library its maker prefix names; a capture decodes to the stream's size; the device
// going offline ends the recording and drops the sessions. Captures stay in bus_live_module_e2e/.
#include "BusCodes.h"
#include "CDecodeChannel.h"
#include "CLogicMdl.h"
#include "CLoginDeviceMdl.h"
#include "CRealPlayMdl.h"
#include "CVideoPane.h"
#include "CollectingRouter.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "DevsimFixture.h"
#include "NewPlayer.h"
#include "PaneTestEnv.h"
#include "RealPlaySession.h"
#include "ScratchStore.h"
#include "ScreenSamples.h"
#include "SdkRegistry.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

class LiveModuleE2E : public QObject {
    Q_OBJECT

    QTemporaryDir m_user;
    QTemporaryDir m_folders;
    QTemporaryDir m_program;
    devsim::DevsimFixture m_sim;
    std::unique_ptr<SdkRegistry> m_registry;
    std::unique_ptr<DecodeChannelManager> m_channels;
    CollectingRouter m_router;
    std::unique_ptr<CLoginDeviceMdl> m_login;
    std::unique_ptr<CRealPlayMdl> m_live;
    QList<CommandMessage> m_seen;

    QImage Capture(const QString& name) { return ScreenSamples::CaptureScreen(QStringLiteral("live-") + name); }

    void Login(int code, int kind, int deviceId) {
        RoutedMessage m;
        m.message.code = code;
        m.message.kind = kind;
        m.message.deviceId = deviceId;
        m.source = kModuleUi;
        m.destination = kModuleLoginDevice;
        m_login->Enqueue(m);
        while (m_login->Step() == 0) {
        }
        QVERIFY(m_login->AwaitCalls(20000)); // a login answers from its maker's worker
    }

    // Posts to the live module's thread.
    void Post(CommandMessage m, int kind) {
        RoutedMessage r;
        r.message = m;
        r.message.kind = kind;
        r.source = kModuleUi;
        r.destination = kModuleRealPlay;
        m_live->Enqueue(r);
    }
    // The first message of code (and kind) to reach the router, waiting while the GUI thread runs.
    CommandMessage WaitFor(int code, int kind = kMessageNotify) {
        CommandMessage found;
        found.code = -1;
        const bool came = QTest::qWaitFor(
            [&] {
                m_seen += m_router.TakeAll();
                for (int i = 0; i < m_seen.size(); ++i) {
                    if (m_seen[i].code == code && m_seen[i].kind == kind) {
                        found = m_seen.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            20000);
        if (!came)
            qWarning("no message of code %d and kind %d came", code, kind);
        return found;
    }
    CommandMessage Open(int deviceId, int kind, QWidget* surface) {
        CommandMessage m;
        m.code = CRealPlayMdl::kCodeOpenVideo;
        m.deviceId = deviceId;
        m.param3 = kind;
        m.param5 = reinterpret_cast<intptr_t>(surface);
        m.param6 = intptr_t(surface->winId());
        Post(m, kMessageNotify);
        return WaitFor(kEventOpenVideo);
    }
    int Request(int code, int deviceId, int param2 = 0) {
        CommandMessage m;
        m.code = code;
        m.deviceId = deviceId;
        m.param2 = param2;
        Post(m, kMessageRequest);
        return WaitFor(code, kMessageResponse).result;
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        PaneTestEnv::Install(QStringLiteral(VELMO_INSTALLTREE_RESOURCES));
        std::string error;
        QVERIFY2(m_sim.start(&error), error.c_str());
        m_sim.exportPorts();
        QVERIFY(SignInScratchStore(m_user));
        DataCenter* store = DataCenter::GetInstance();
        store->EditSystemSettings([&](SystemSettings& settings) {
            settings.Storage.HandleRecordPath = m_folders.filePath(QStringLiteral("records"));
            settings.Storage.PicturePath = m_folders.filePath(QStringLiteral("pictures"));
        });
        // A program folder whose SDK folder holds the built libraries and a catalogue of the native
        // adapter and the play library alone.
        QVERIFY(QDir(m_program.path()).mkpath(QStringLiteral("SDK")));
        const QString sdk = m_program.filePath(QStringLiteral("SDK"));
        for (const QFileInfo& library : QDir(QStringLiteral(VELMO_DIST_SDK)).entryInfoList({QStringLiteral("*.so")}))
            QVERIFY(QFile::copy(library.filePath(), sdk + QLatin1Char('/') + library.fileName()));
        QFile catalogue(sdk + QStringLiteral("/SDKInfo.xml"));
        QVERIFY(catalogue.open(QIODevice::WriteOnly));
        catalogue.write("<NetSDK><Total Number=\"1\"><NetSDKName path=\"libLumeSDK.so\" fac=\"0\" Dirpath=\".\" "
                        "Info=\"LumeSDK\" decode=\"0\"/></Total></NetSDK><PlaySDK><Total Number=\"1\"><PlaySDKName "
                        "path=\"libVelmoPlay.so\" fac=\"0\" Dirpath=\".\"/></Total></PlaySDK>");
        catalogue.close();
        m_registry = std::make_unique<SdkRegistry>(m_program.path().toStdString());
        m_registry->LoadAll();
        QVERIFY(m_registry->IsNetSdkLoaded(0));
        QVERIFY(m_registry->IsPlaySdkLoaded(0));
        NewPlayer::GetInstance();
        m_channels = std::make_unique<DecodeChannelManager>(m_registry.get());
        QVERIFY(m_channels->CreateChannels(DecodeChannelManager::kChannels));
        m_login = std::make_unique<CLoginDeviceMdl>(&m_router, m_registry.get(), false);
        m_live = std::make_unique<CRealPlayMdl>(&m_router, m_registry.get(), m_channels.get());
        m_live->Start(QThread::InheritPriority);
    }
    void cleanupTestCase() {
        m_live.reset();
        m_login.reset();
        m_channels.reset();
        QTRY_COMPARE(NewPlayer::GetInstance()->WindowCount(), 0);
        DataCenter::ReleaseInstance();
        m_sim.stop();
    }

    void liveVideo() {
        DEVICE_INFO d;
        std::strcpy(d.Adress, "127.0.0.1");
        std::strcpy(d.DevName, "Gate");
        std::strcpy(d.UserName, "admin");
        std::strcpy(d.PassWord, "admin");
        d.Port = m_sim.devicePort("dvr");
        d.OrgID = 0;
        const int id = DataCenter::GetInstance()->AddDevice(&d);
        Login(kCodeQueueDevice, kMessageNotify, id);
        Login(kCodeLoginDevice, kMessageRequest, id);
        QCOMPARE(DataCenter::GetInstance()->GetDeviceStatus(id), 2);
        m_router.TakeAll();

        CVideoPane grid(nullptr, WND_TYPE_MONITOR, 64);
        grid.setGeometry(20, 20, 1000, 720);
        grid.SetShowWndNo(4);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTest::qWait(200);
        auto* live = static_cast<QWidget*>(grid.GetHWND(0));
        auto* alarm = static_cast<QWidget*>(grid.GetHWND(1));
        auto* playback = static_cast<QWidget*>(grid.GetHWND(2));
        const QImage idle = Capture(QStringLiteral("idle"));

        // Channel 0 in a live pane: the moving test picture.
        QCOMPARE(Open(id, 1, live).param2, 0);
        QImage first;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         first = Capture(QStringLiteral("first"));
                         return ScreenSamples::ShowsVideo(first, idle, live);
                     },
                     20000),
                 "the live pane shows the stream");
        QTest::qWait(1000);
        const QImage second = Capture(QStringLiteral("second"));
        QVERIFY(ScreenSamples::ShowsVideo(second, idle, live));
        QVERIFY2(ScreenSamples::Moved(first, second, live), "the picture moves");

        // The same channel in an alarm pane shares the stream.
        RealPlaySession* session = m_live->FindSession(CRealPlayMdl::SessionKey(id, 0));
        QVERIFY(session);
        const int stream = session->StreamHandle();
        QCOMPARE(Open(id, 2, alarm).param2, 0);
        QCOMPARE(m_live->SessionCount(), 1);
        QCOMPARE(session->StreamHandle(), stream);
        QCOMPARE(session->WindowCount(), 2);
        QImage both;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         both = Capture(QStringLiteral("two-panes"));
                         return ScreenSamples::ShowsVideo(both, idle, alarm) &&
                                ScreenSamples::ShowsVideo(both, idle, live);
                     },
                     20000),
                 "both panes show the one stream");

        // A recording of three seconds with AVI chosen, played back into a third pane by the library its
        // prefix names. The play library records the stream as it comes (a key frame's private header
        // first), and the file is named for that, not ".avi".
        QCOMPARE(Request(CRealPlayMdl::kCodeStartRecord, id, 1), 0);
        QTest::qWait(3000);
        QCOMPARE(Request(CRealPlayMdl::kCodeStopRecord, id), 0);
        const CommandMessage recorded = WaitFor(kEventRecordFinished);
        QCOMPARE(recorded.param2, 0);
        const QString file = QString::fromUtf8(recorded.text2) + QLatin1Char('/') + QString::fromUtf8(recorded.text);
        QVERIFY(QString::fromUtf8(recorded.text).startsWith(QStringLiteral("00_Gate_1_")));
        QVERIFY(file.endsWith(QStringLiteral(".h264")));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.read(4), QByteArray("\x00\x00\x01\xFD", 4));
        written.close();
        QVERIFY(QFileInfo(file).size() > 0);
        CDecodeChannel* local = m_channels->GetChannel(64);
        QVERIFY(local->OpenFileEx(0, 0, file.toUtf8().constData()));
        local->AddWindow(playback, playback->winId());
        QVERIFY(local->StartPlay(playback->winId()));
        QImage played;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         played = Capture(QStringLiteral("playback"));
                         return ScreenSamples::ShowsVideo(played, idle, playback);
                     },
                     20000),
                 "the recording plays back to frames");
        local->StopPlay(0, 0);
        local->CloseFile(0);
        local->RemoveAllWindows();

        // A capture: a JPEG of the stream's size.
        CommandMessage capture;
        capture.code = CRealPlayMdl::kCodeCapture;
        capture.deviceId = id;
        capture.param2 = CRealPlayMdl::kCaptureByOperator;
        Post(capture, kMessageNotify);
        const CommandMessage captured = WaitFor(kEventCaptureDone);
        QCOMPARE(captured.result, 0);
        const QImage picture(QString::fromUtf8(captured.text), "JPG");
        QCOMPARE(picture.size(), QSize(704, 576));

        // The device goes offline while recording: the router turns 101 into the live module's drop, which
        // ends the recording with reason 3 and drops the device's sessions.
        QCOMPARE(Request(CRealPlayMdl::kCodeStartRecord, id, 0), 0);
        CommandMessage offline;
        offline.code = kCodeDeviceOffline;
        offline.kind = kMessageNotify;
        offline.deviceId = id;
        CLogicMdl router(false);
        router.PostFromUi(offline);
        router.Step();
        const QList<RoutedMessage> drops = static_cast<CProcessBase*>(router.RealPlayMdl())->QueuedMessages();
        QCOMPARE(drops.size(), 1);
        QCOMPARE(drops.first().message.code, int(kCodeLiveDropDevice));
        QCOMPARE(drops.first().message.deviceId, id);
        m_live->Enqueue(drops.first());
        QCOMPARE(WaitFor(kEventRecordFinished).param2, 3);
        QCOMPARE(m_live->SessionCount(), 0);
        Capture(QStringLiteral("closed"));
    }
};

QTEST_MAIN(LiveModuleE2E)
#include "LiveModuleE2E.moc"
