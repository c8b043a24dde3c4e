#pragma once

// The live module over a scratch installation with the test adapter and the test play library of
// maker 2: devices in the store, a collecting router, an injected clock and free-space probe, and
// helpers that send the module one message and read back what it answered.

#include "CRealPlayMdl.h"
#include "CollectingRouter.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "NetSdkInterface.h"
#include "NewPlayer.h"
#include "PlayInstallation.h"
#include "RecordingRenderer.h"
#include "ScratchStore.h"
#include "TestAdapterControl.h"

#include "TestTime.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <memory>

class LiveModuleFixture {
public:
    static constexpr int kFac = 2;
    // A second copy of the test adapter, decoded by the play library of kFac: it numbers its
    // handles as the first one does.
    static constexpr int kOtherFac = 7;
    static constexpr int kLogin = 5150;

    static void* Window(int n) { return reinterpret_cast<void*>(uintptr_t(0x50000 + 16 * n)); }

    // Once per test program: the store with the installation's data.xml, the library installation.
    bool SetUpProgram() {
        NewPlayer::GetInstance(); // on the GUI thread, as the main window does
        RecordingRenderer::Install();
        if (!SignInScratchStore(m_user))
            return false;
        m_install = std::make_unique<PlayInstallation>(std::vector<int>{kFac},
                                                       std::map<int, int>{{kFac, kFac}, {kOtherFac, kFac}});
        if (!m_install->Registry()->GetNetSdk(kFac))
            return false;
        m_adapter = std::make_unique<TestAdapterControl>(m_install->Registry()->GetNetSdk(kFac)->Module());
        return m_adapter->Valid();
    }
    void TearDownProgram() {
        m_install.reset();
        RecordingRenderer::Uninstall();
        DataCenter::ReleaseInstance();
    }

    // Per test: fresh libraries, decode channels, folders and module (threads off unless asked).
    void SetUp(bool threadsOnDemand = false) {
        m_install->ResetAll();
        m_adapter->Reset();
        m_folders = std::make_unique<QTemporaryDir>();
        DataCenter::GetInstance()->EditSystemSettings([&](SystemSettings& settings) {
            settings.Storage.HandleRecordPath = m_folders->filePath(QStringLiteral("records"));
            settings.Storage.PicturePath = m_folders->filePath(QStringLiteral("pictures"));
            settings.Storage.HandlePackInterval = 0;
            settings.Storage.isCover = false;
            settings.Storage.PictureFormat = 0;
        });
        m_now = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)).toSecsSinceEpoch();
        m_freeMiB = 1000;
        m_channels = std::make_unique<DecodeChannelManager>(m_install->Registry());
        m_channels->CreateChannels(DecodeChannelManager::kChannels);
        m_module = std::make_unique<CRealPlayMdl>(&m_router, m_install->Registry(), m_channels.get());
        m_module->SetClock([this] { return m_now.load(); });
        m_module->SetFreeSpaceProbe([this](const QString& folder, qint64* freeMiB) {
            m_probedFolder = folder;
            *freeMiB = m_freeMiB;
            return m_freeMiB >= 0;
        });
        m_module->SetThreadsOnDemand(threadsOnDemand);
    }
    void TearDown() {
        m_module.reset();
        m_channels.reset();
        // The play-window registry's hand-overs still queued for this thread hold a reference to
        // their window binding each: deliver them, so that every binding is given back.
        QCoreApplication::sendPostedEvents();
        m_router.TakeAll();
        m_folders.reset();
    }

    // A device of maker fac with a login handle and a status (2 online).
    int AddDevice(const char* name, int status = 2, const char* address = "10.7.0.1", int fac = kFac) {
        DEVICE_INFO d;
        std::strncpy(d.DevName, name, sizeof d.DevName - 1);
        std::strncpy(d.Adress, address, sizeof d.Adress - 1);
        d.Port = ++m_port;
        d.DevFac = fac;
        d.OrgID = 0;
        DataCenter* store = DataCenter::GetInstance();
        store->AddDevice(&d);
        store->SetDeviceLoginHandle(d.ID, kLogin);
        store->SetDeviceStatus(d.ID, status);
        return d.ID;
    }

    static CommandMessage Message(int code, int deviceId, int channel = 0) {
        CommandMessage m;
        m.code = code;
        m.deviceId = deviceId;
        m.param1 = channel;
        return m;
    }
    static RoutedMessage Routed(CommandMessage m, int kind) {
        RoutedMessage r;
        r.message = m;
        r.message.kind = kind;
        r.source = kModuleUi;
        r.destination = kModuleRealPlay;
        return r;
    }
    // Handles what the module's queue holds now, on this thread.
    void StepAll() {
        while (m_module->Step() == 0) {
        }
    }
    // Runs the module's queue dry on this thread, the answers of the device starts under way and the
    // device calls on the module's lanes included (for at most ten scaled seconds).
    void Drain() {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            StepAll();
            if (m_module->OpensUnderWay() == 0 && m_module->AwaitDeviceCalls(0)) {
                StepAll();
                return;
            }
            if (waited.elapsed() > velmotest::ScaledMs(10000))
                return;
            QThread::msleep(1);
        }
    }
    // Sends a request and returns the result of its one answer (99 when not exactly one came).
    int Request(const CommandMessage& m) {
        m_module->Enqueue(Routed(m, kMessageRequest));
        Drain();
        const QList<CommandMessage> replies = m_router.Take(m.code);
        return replies.size() == 1 && replies.first().kind == kMessageResponse ? replies.first().result : 99;
    }
    void Notify(const CommandMessage& m) {
        m_module->Enqueue(Routed(m, kMessageNotify));
        Drain();
    }
    QList<CommandMessage> Events(int code) { return m_router.Take(code); }
    // Events of code taken as they come, until count have come or ten (scaled) seconds have passed.
    QList<CommandMessage> WaitEvents(int code, int count) {
        QList<CommandMessage> events;
        QElapsedTimer waited;
        waited.start();
        while (events.size() < count && waited.elapsed() < velmotest::ScaledMs(10000)) {
            events += m_router.Take(code);
            if (events.size() < count)
                QThread::msleep(2);
        }
        return events;
    }

    // Opens channel in a pane of kind (160) and returns the result of the one event 3 (99: none).
    int Open(int deviceId, int channel, int kind, void* window, int streamType = 0, int pane = 0) {
        CommandMessage m = Message(CRealPlayMdl::kCodeOpenVideo, deviceId, channel);
        m.param2 = streamType;
        m.param3 = kind;
        m.param5 = reinterpret_cast<intptr_t>(window);
        m.param8 = pane;
        Notify(m);
        const QList<CommandMessage> events = Events(kEventOpenVideo);
        return events.size() == 1 ? events.first().param2 : 99;
    }
    // Lets a pane go (152).
    int Close(int deviceId, int channel, int kind, void* window, int stopRecording = 0) {
        CommandMessage m = Message(CRealPlayMdl::kCodeCloseByPane, deviceId, channel);
        m.param3 = stopRecording;
        m.param4 = kind;
        m.param5 = reinterpret_cast<intptr_t>(window);
        return Request(m);
    }
    ChannelPlayState State(int deviceId, int channel) {
        ChannelPlayState state;
        DataCenter::GetInstance()->GetChannelPlayState(CRealPlayMdl::SessionKey(deviceId, channel), &state);
        return state;
    }
    RealPlaySession* Session(int deviceId, int channel) {
        return m_module->FindSession(CRealPlayMdl::SessionKey(deviceId, channel));
    }
    TestPlayControl& Play() { return m_install->Play(kFac); }
    TestAdapterControl& Adapter() { return *m_adapter; }
    int StreamStarts() { return int(m_adapter->Calls("Korv_StartRealPlay").size()); }
    int StreamStops() { return int(m_adapter->Calls("Korv_StopRealPlay").size()); }

    QTemporaryDir m_user;
    std::unique_ptr<PlayInstallation> m_install;
    std::unique_ptr<TestAdapterControl> m_adapter;
    std::unique_ptr<DecodeChannelManager> m_channels;
    std::unique_ptr<QTemporaryDir> m_folders;
    CollectingRouter m_router;
    std::unique_ptr<CRealPlayMdl> m_module;
    std::atomic<int64_t> m_now{0};
    std::atomic<qint64> m_freeMiB{1000}; // below 0: the probe cannot read the volume
    QString m_probedFolder;
    int m_port = 9400;
};
