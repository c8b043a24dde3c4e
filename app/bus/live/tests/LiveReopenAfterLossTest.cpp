// A device is lost at each step of a pane's open and logged in again: the pane shows its channel again
// (or, when the device does not come back, keeps saying that it waits for it). The bus runs with the
// test adapter, its modules stepped by this test; the live-view facade answers as the main window's
// dispatcher hands it the answers and events, and the reconnect pass runs as its timer would.
#include "BusCodes.h"
#include "CLogicMdl.h"
#include "CLoginDeviceMdl.h"
#include "CPlayWndInfo.h"
#include "CRealPlayMdl.h"
#include "DecodeChannelManager.h"
#include "HeldCall.h"
#include "LiveViewHandle.h"
#include "NewPlayer.h"
#include "PlayInstallation.h"
#include "RealPlaySession.h"
#include "RecordingHost.h"
#include "RecordingRenderer.h"
#include "RuntimeState.h"
#include "ScratchStore.h"
#include "TestAdapterControl.h"
#include "TestTime.h"

#include "AppPaths.h"
#include "DataCenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Used both to build the installation's adapter and as the device's DevFac, so the device is
// served by the adapter that m_adapter controls.
constexpr int kFac = 2;
constexpr int kPane = 0;

// Made-up window values 16 apart, so each pane gets its own: pane 0 is 0x100000, pane 1 is
// 0x100010. No widget stands behind them, so they may be compared and passed on but not
// dereferenced.
QWidget* Render(int pane) {
    return reinterpret_cast<QWidget*>(uintptr_t(0x100000 + 16 * pane));
}

// Where the loss comes in the pane's open.
enum Step {
    kBeforeTheModuleTakesTheOpen,
    kWhileTheDeviceStartsTheStream,
    kAfterTheStartBeforeItsAnswerIsTaken,
    kAfterTheAnswerBeforeThePaneHearsIt,
    // Has no case of its own in the test's switch; the default branch handles it.
    kWhileThePaneShowsTheStream,
};

// What the bus hands to the user interface, kept until the test dispatches it.
class UiQueue {
public:
    // The user pointer must be the UiQueue given to SetUiCallback. The message is copied under the
    // lock, so nothing here depends on how long the sender keeps it.
    static int Callback(const CommandMessage* message, void* user) {
        auto* self = static_cast<UiQueue*>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_messages.append(*message);
        return 0;
    }
    // Swaps the list out under the lock, so the messages are handled with the mutex free. What
    // arrives meanwhile waits for the next Take.
    QList<CommandMessage> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        QList<CommandMessage> taken;
        taken.swap(m_messages);
        return taken;
    }

private:
    std::mutex m_mutex;
    QList<CommandMessage> m_messages;
};

// Holds the device's starts of streams until released, as a device that takes its time does.
class HeldStart : public HeldCall {
public:
    HeldStart() : HeldCall(15) {}
    // The context must be the HeldStart passed to SetStartHook. The call stays inside Hold until
    // the test releases it.
    static void Hook(int, int, void* context) { static_cast<HeldStart*>(context)->Hold(); }
};

} // namespace

// Each data row starts with a new bus, store and logged-in device from init, while the
// installation and the adapter are shared by all rows. The test function moves messages by hand up
// to the chosen step, cuts the connection there, and then lets RunUntil turn everything until the
// expected end state or a time-out.
class LiveReopenAfterLossTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_user;
    std::unique_ptr<PlayInstallation> m_install;
    std::unique_ptr<TestAdapterControl> m_adapter;
    std::unique_ptr<DecodeChannelManager> m_channels;
    // Owned here: created in init and deleted in cleanup, before m_channels, which it holds as a
    // plain pointer.
    CLogicMdl* m_bus = nullptr;
    RecordingHost m_host;
    UiQueue m_ui;
    std::map<int, CommandMessage> m_requests; // posted requests by id, until answered
    int m_device = 0;
    int m_port = 9600;

    DataCenter* Store() const { return DataCenter::GetInstance(); }
    CPlayWndInfo* Pane() const { return RuntimeState::GetInstance()->GetPreviewWndInfo(kPane); }
    // Gives 0 when the device is unknown or has no login. The handle is read before ReleaseDevice,
    // because the device must not be used after it.
    int Login() const {
        DEVICE_INFO* device = Store()->GetDevice(m_device);
        const int login = device ? device->LoginHandle : 0;
        DataCenter::ReleaseDevice(device);
        return login;
    }
    // Looks up channel 0 of the device, the one the test opens; the result can be null, so callers
    // check it.
    RealPlaySession* Session() const {
        return m_bus->RealPlayMdl()->FindSession(CRealPlayMdl::SessionKey(m_device, 0));
    }
    // Streams the device runs now: started and not stopped.
    int StreamsAtTheDevice() const {
        // A difference of recorded calls, not a list of handles. A stream started, stopped after
        // the loss and started again gives 2 - 1 = 1.
        return int(m_adapter->Calls("Korv_StartRealPlay").size()) - int(m_adapter->Calls("Korv_StopRealPlay").size());
    }

    // The main window's part: posts reach the bus; the bus's answers and events reach the facade.
    bool PostToBus() {
        const QList<CommandMessage> posts = m_host.TakePosts();
        for (const CommandMessage& m : posts) {
            if (m.kind == kMessageRequest)
                m_requests[m.requestId] = m;
            m_bus->PostFromUi(m);
        }
        return !posts.isEmpty();
    }
    bool Dispatch() {
        const QList<CommandMessage> messages = m_ui.Take();
        for (const CommandMessage& m : messages) {
            if (m.kind == kMessageResponse) {
                const auto request = m_requests.find(m.requestId);
                // An answer whose id is not in the map, for example a second answer to the same
                // request, is dropped.
                if (request == m_requests.end())
                    continue;
                // Copied because erasing the entry destroys the original, and OnResponse needs the
                // request beside the answer.
                const CommandMessage kept = request->second;
                m_requests.erase(request);
                LiveViewHandle::GetInstance()->OnResponse(kept, m);
            } else {
                LiveViewHandle::GetInstance()->OnEvent(m);
            }
        }
        return !messages.isEmpty();
    }
    // Step returns 0 as long as it had something to do, so this runs the module on the test's
    // thread until its queue is empty, including what it queues for itself on the way.
    static bool StepAll(CProcessBase* module) {
        bool moved = false;
        while (module->Step() == 0)
            moved = true;
        return moved;
    }
    // One round of everything; true when something moved.
    bool Turn() {
        bool moved = PostToBus();
        // The stages are joined with |= and not ||, so each one runs even when an earlier one has
        // already moved something.
        moved |= StepAll(m_bus);
        moved |= StepAll(m_bus->RealPlayMdl());
        moved |= StepAll(m_bus->LoginDeviceMdl());
        // The router is stepped a second time so that what the two modules have just sent it
        // reaches the user interface queue before this turn's dispatch.
        moved |= StepAll(m_bus);
        moved |= Dispatch();
        // The reconnect timer's pass.
        LiveViewHandle::GetInstance()->ReopenWaitingPanes();
        // The reconnect pass does not count as movement; what it posts is picked up by PostToBus
        // in the next turn.
        return moved;
    }
    // The condition is tested before the first turn, so one that already holds returns true
    // without moving any message. The sleep comes only after an idle turn and gives the device's
    // lane time to finish.
    bool RunUntil(const std::function<bool()>& done, int ms = 15000) {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > velmotest::ScaledMs(ms))
                return false;
            if (!Turn())
                QThread::msleep(2);
        }
        return true;
    }
    bool PaneShowsTheStream() const {
        bool shows = false;
        {
            // The lock covers just the reading of the pane's fields and is released before the
            // session is looked up.
            auto lock = RuntimeState::GetInstance()->LockPlayWnds();
            shows = Pane()->IsChannel(m_device, 0) && Pane()->m_nMode == 1 && Pane()->m_bAwaitReconnect == 0;
        }
        RealPlaySession* session = Session();
        // The pane's fields alone are not enough: the session must also hold a stream, and a
        // handle of 0 means that it has none.
        return shows && session && session->StreamHandle() != 0;
    }
    // The pane must still be bound to the channel: one that lost its channel along with the device
    // would have nothing to reopen.
    bool PaneWaits() const {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        return Pane()->IsChannel(m_device, 0) && Pane()->m_bAwaitReconnect != 0;
    }
    // The text the pane shows last, or "(none)": a message over the picture, or the one a lost device's
    // pane shows in place of its picture.
    QString LastMessage() {
        // Take removes the calls it returns, so a second call sees only newer texts. "(none)"
        // means that no text was set at all, while an empty result means that the last call
        // cleared it.
        const QList<HostCall> messages =
            m_host.Take(QStringList{QStringLiteral("SetWndMessage"), QStringLiteral("SetWndPictureGone")});
        QString last = QStringLiteral("(none)");
        for (const HostCall& call : messages)
            if (call.args.value(0) == kPane && call.args.value(1) == 0)
                last = call.text;
        return last;
    }

private slots:
    void initTestCase() {
        NewPlayer::GetInstance();
        RecordingRenderer::Install();
        QDir root(m_root.path());
        QVERIFY(root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("User")));
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
        m_install = std::make_unique<PlayInstallation>(std::vector<int>{kFac}, std::map<int, int>{{kFac, kFac}});
        // Checked first because the next line goes through this pointer to get the adapter's
        // module.
        QVERIFY(m_install->Registry()->GetNetSdk(kFac));
        m_adapter = std::make_unique<TestAdapterControl>(m_install->Registry()->GetNetSdk(kFac)->Module());
        QVERIFY(m_adapter->Valid());
    }
    void cleanupTestCase() {
        m_install.reset();
        RecordingRenderer::Uninstall();
        AppPaths::SetProgramFolder(QString());
    }
    void init() {
        m_user = std::make_unique<QTemporaryDir>();
        QVERIFY(SignInScratchStore(*m_user));
        RuntimeState* state = RuntimeState::GetInstance();
        for (int i = 0; i < RuntimeState::kLivePanes; ++i)
            state->BindPreviewWnd(Render(i), 0x7000 + i, i);
        MainWindowHost::Install(&m_host);
        LiveViewHandle::GetInstance();
        m_install->ResetAll();
        // Keeps results set by one row, such as the refused login, from reaching the next row's
        // login.
        m_adapter->Reset();
        m_channels = std::make_unique<DecodeChannelManager>(m_install->Registry());
        m_channels->CreateChannels(DecodeChannelManager::kChannels);
        m_bus = new CLogicMdl(false, m_install->Registry(), m_channels.get());
        m_bus->SetUiCallback(&UiQueue::Callback, &m_ui);

        DEVICE_INFO d;
        std::strncpy(d.DevName, "Gate", sizeof d.DevName - 1);
        std::strncpy(d.Adress, "10.7.0.9", sizeof d.Adress - 1);
        std::strncpy(d.UserName, "admin", sizeof d.UserName - 1);
        std::strncpy(d.PassWord, "admin", sizeof d.PassWord - 1);
        // Counted up for each row, so no two rows use the same address and port: the first row
        // gets 9601, the second 9602.
        d.Port = ++m_port;
        d.DevFac = kFac;
        d.OrgID = 0;
        Store()->AddDevice(&d);
        // Read only after AddDevice, which gives the device its id.
        m_device = d.ID;
        // Logged in through the login module, as at the start of the program.
        CommandMessage queue;
        queue.code = kCodeQueueDevice;
        queue.kind = kMessageNotify;
        queue.deviceId = m_device;
        m_bus->PostFromUi(queue);
        // Both conditions are needed: the test later passes the login handle to Disconnect, so
        // being online is not enough without a handle.
        QVERIFY(RunUntil([this] { return Store()->GetDeviceStatus(m_device) == 2 && Login() != 0; }));
    }
    void cleanup() {
        // The hook's context is a local of the test function, so the hook is taken off before
        // anything else is torn down.
        m_adapter->SetStartHook(nullptr, nullptr);
        delete m_bus;
        m_bus = nullptr;
        m_channels.reset();
        // Runs before the queues are emptied, so that whatever these events still add is thrown
        // away with the rest.
        QCoreApplication::sendPostedEvents();
        m_requests.clear();
        m_ui.Take();
        m_host.TakePosts();
        m_host.TakeCalls();
        MainWindowHost::Install(nullptr);
        LiveViewHandle::ReleaseInstance();
        RuntimeState::ReleaseInstance();
        DataCenter::ReleaseInstance();
        // The scratch folder goes last, after the store that was signed in on it has been
        // released.
        m_user.reset();
    }

    void lossAtEachStepOfAnOpen_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("comesBack");
        QTest::newRow("before the module takes the open") << int(kBeforeTheModuleTakesTheOpen) << true;
        QTest::newRow("while the device starts the stream") << int(kWhileTheDeviceStartsTheStream) << true;
        QTest::newRow("after the start, before its answer is taken")
            << int(kAfterTheStartBeforeItsAnswerIsTaken) << true;
        QTest::newRow("after the answer, before the pane hears it") << int(kAfterTheAnswerBeforeThePaneHearsIt) << true;
        QTest::newRow("while the pane shows the stream") << int(kWhileThePaneShowsTheStream) << true;
        // The same step as the second row, but with logins refused after the loss, so the pane
        // must go on waiting.
        QTest::newRow("while the device starts the stream, not back") << int(kWhileTheDeviceStartsTheStream) << false;
    }
    void lossAtEachStepOfAnOpen() {
        QFETCH(int, step);
        QFETCH(bool, comesBack);
        // Taken before the loss, as Disconnect needs the handle the device was logged in under.
        const int login = Login();
        HeldStart held;
        if (step == kWhileTheDeviceStartsTheStream)
            m_adapter->SetStartHook(&HeldStart::Hook, &held);
        // Starts the open, which goes no further than the host's posts until the steps below carry
        // it on.
        LiveViewHandle::GetInstance()->OpenVideo(m_device, 0, 0, kPane, 1);
        CRealPlayMdl* live = m_bus->RealPlayMdl();
        switch (step) {
        case kBeforeTheModuleTakesTheOpen:
            PostToBus();
            StepAll(m_bus); // the open waits in the live module's queue
            QCOMPARE(live->QueuedMessages().size(), 1);
            break;
        case kWhileTheDeviceStartsTheStream:
            PostToBus();
            StepAll(m_bus);
            StepAll(live);
            // The start is now inside the device call and stays there, so the loss falls between
            // the start and its answer.
            QVERIFY(held.AwaitInside());
            break;
        case kAfterTheStartBeforeItsAnswerIsTaken:
            PostToBus();
            StepAll(m_bus);
            StepAll(live); // the start runs on the device's lane and reports to the module's queue
            QTRY_VERIFY_WITH_TIMEOUT(!live->QueuedMessages().isEmpty(), velmotest::ScaledMs(10000));
            break;
        case kAfterTheAnswerBeforeThePaneHearsIt: {
            PostToBus();
            StepAll(m_bus);
            StepAll(live);
            QTRY_VERIFY_WITH_TIMEOUT(!live->QueuedMessages().isEmpty(), velmotest::ScaledMs(10000));
            StepAll(live); // the answer waits in the router's queue, beside what the login may still post
            const QList<RoutedMessage> queued = m_bus->QueuedMessages();
            QCOMPARE(std::count_if(queued.cbegin(), queued.cend(),
                                   [](const RoutedMessage& m) { return m.source == kModuleRealPlay; }),
                     1);
            break;
        }
        default:
            QVERIFY(RunUntil([this] { return PaneShowsTheStream(); }));
            break;
        }
        // Set before the disconnect, so that the very first attempt to log in again is already
        // refused.
        if (!comesBack)
            m_adapter->SetResult("Korv_LoginDevice", 0);
        // Lets the wait below tell a new attempt from the login made in init.
        const int loginsBefore = m_adapter->LoginCount();
        m_adapter->Disconnect(login);
        // Compared without a turn in between: the loss must be in the store by the time Disconnect
        // returns.
        QCOMPARE(Store()->GetDeviceStatus(m_device), 3);
        if (step == kWhileTheDeviceStartsTheStream) {
            // The pane hears of the loss while the device still answers the start.
            QVERIFY(RunUntil([this] { return PaneWaits(); }));
            // The start is answered only now, when the pane already waits, so its late answer
            // meets a device that is lost.
            held.Release();
        }
        if (!comesBack) {
            // Waits for at least one refused login after the loss; without that, the checks below
            // could pass before any reconnect was tried.
            QVERIFY(RunUntil([&] { return m_adapter->LoginCount() > loginsBefore && live->OpensUnderWay() == 0; }));
            // Polled with no waiting time, so that the turns go on while the device's calls
            // finish. A stop still under way would make the stream count below wrong.
            QVERIFY(RunUntil([live] { return live->AwaitDeviceCalls(0); }));
            QVERIFY(PaneWaits());
            QCOMPARE(LastMessage(), LiveViewHandle::OfflineText(m_device, 0));
            // The start that was held back must have been matched by a stop: 1 - 1 = 0.
            QCOMPARE(StreamsAtTheDevice(), 0);
            return;
        }
        // The status is part of the condition because right after the loss the pane can still look
        // as it did before: its fields change only when a turn brings it the news.
        const bool back = RunUntil([this] { return Store()->GetDeviceStatus(m_device) == 2 && PaneShowsTheStream(); });
        // The failure text is built only when the wait failed, because LastMessage uses up the
        // recorded texts that the last check needs.
        QVERIFY2(back, back ? ""
                            : qPrintable(QStringLiteral("status %1, pane mode %2, waiting %3, last text %4")
                                             .arg(Store()->GetDeviceStatus(m_device))
                                             .arg(Pane()->m_nMode)
                                             .arg(Pane()->m_bAwaitReconnect)
                                             .arg(LastMessage())));
        QVERIFY(RunUntil([this] { return m_bus->RealPlayMdl()->AwaitDeviceCalls(0); }));
        // Exactly one: 2 would mean that the stream from before the loss still runs beside the new
        // one, 0 that the pane shows a stream the device no longer sends.
        QCOMPARE(StreamsAtTheDevice(), 1);
        // An empty text, not "(none)": the last call for the pane must have cleared its waiting
        // message.
        QCOMPARE(LastMessage(), QString());
    }
};

QTEST_MAIN(LiveReopenAfterLossTest)
#include "LiveReopenAfterLossTest.moc"
