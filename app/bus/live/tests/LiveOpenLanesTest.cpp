// Opens and stops of different devices side by side: the device's start or stop of a stream held by
// the test adapter (a silent device) holds up only that device's panes, and what arrives about the
// device meanwhile (a close, a drop, a pane swap with another device, a break of the stream, the
// device's loss, the module's end) is handled once the device has answered.
#include "BusCodes.h"
#include "ChannelPlayState.h"
#include "HeldCall.h"
#include "LiveModuleFixture.h"
#include "RealPlaySession.h"

#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A start hook that holds the starts of one login handle until released (at most 15 s), as a device
// that does not answer does.
class HeldStart : public HeldCall {
public:
    explicit HeldStart(int login) : HeldCall(15), m_login(login) {}
    static void Hook(int login, int, void* context) {
        auto* held = static_cast<HeldStart*>(context);
        if (login == held->m_login)
            held->Hold();
    }

private:
    const int m_login;
};

// A call hook that holds the stops of one login handle's streams, as a device that does not answer
// its stop does.
class HeldStop : public HeldCall {
public:
    explicit HeldStop(int login) : HeldCall(15), m_login(login) {}
    static void Hook(const int64_t* args, void* context) {
        auto* held = static_cast<HeldStop*>(context);
        if (args[1] == held->m_login)
            held->Hold();
    }

private:
    const int m_login;
};

constexpr int kSilentLogin = 7001;
// The stream handle the test adapter answers a start with where a test sets it.
constexpr int kSetStream = 4242;

} // namespace

class LiveOpenLanesTest : public QObject {
    Q_OBJECT

    LiveModuleFixture f;
    int m_silent = 0; // its starts are held
    int m_yard = 0;

    void Post(const CommandMessage& m, int kind) {
        f.m_module->Enqueue(LiveModuleFixture::Routed(m, kind));
        f.StepAll();
    }
    static CommandMessage OpenMessage(int deviceId, int pane) {
        CommandMessage m = LiveModuleFixture::Message(CRealPlayMdl::kCodeOpenVideo, deviceId, 0);
        m.param3 = 1;
        m.param5 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(pane));
        m.param8 = pane;
        return m;
    }
    // The events 3 that come (the module's queue handled meanwhile) until one of deviceId has.
    QList<CommandMessage> AwaitOpenEvent(int deviceId) {
        QList<CommandMessage> events;
        QElapsedTimer waited;
        waited.start();
        const auto has = [&] {
            for (const CommandMessage& e : events)
                if (e.deviceId == deviceId)
                    return true;
            return false;
        };
        while (!has() && waited.elapsed() < velmotest::ScaledMs(10000)) {
            f.StepAll();
            events += f.Events(kEventOpenVideo);
            if (!has())
                QThread::msleep(1);
        }
        return events;
    }
    // The stops of streams of a login handle.
    int StopsOf(int login) {
        int stops = 0;
        for (const TestAdapterCall& call : f.Adapter().Calls("Korv_StopRealPlay"))
            stops += call.args[1] == login ? 1 : 0;
        return stops;
    }
    bool FirstPortFree() {
        int port = -1;
        return f.m_channels->FindFreePort(&port) == 0 && port == 0;
    }

private slots:
    void initTestCase() {
        QVERIFY(f.SetUpProgram());
        m_silent = f.AddDevice("Gate");
        QVERIFY(DataCenter::GetInstance()->SetDeviceLoginHandle(m_silent, kSilentLogin));
        m_yard = f.AddDevice("Yard");
    }
    void init() { f.SetUp(); }
    void cleanup() {
        f.Adapter().SetStartHook(nullptr, nullptr);
        f.Adapter().SetCallHook("Korv_StopRealPlay", nullptr, nullptr);
        DataCenter::GetInstance()->SetDeviceStatus(m_silent, 2);
        DataCenter::GetInstance()->SetDeviceLoginHandle(m_silent, kSilentLogin);
        for (int device : {m_silent, m_yard})
            DataCenter::GetInstance()->SetChannelPlayState(CRealPlayMdl::SessionKey(device, 0), ChannelPlayState());
        f.TearDown();
        QCOMPARE(NewPlayer::GetInstance()->WindowCount(), 0);
    }
    void cleanupTestCase() { f.TearDownProgram(); }

    // Yard's pane opens while Gate's device has not answered; Gate's opens once it does.
    void silentDeviceHoldsOnlyItsOwnPanes() {
        HeldStart held(kSilentLogin);
        f.Adapter().SetStartHook(&HeldStart::Hook, &held);
        Post(OpenMessage(m_silent, 1), kMessageNotify);
        QVERIFY(held.AwaitInside());
        Post(OpenMessage(m_yard, 2), kMessageNotify);
        const QList<CommandMessage> first = AwaitOpenEvent(m_yard);
        QVERIFY(!held.Left());
        QCOMPARE(first.size(), 1);
        QCOMPARE(first[0].deviceId, m_yard);
        QCOMPARE(first[0].param2, 0);
        QCOMPARE(first[0].param4, 2);
        QVERIFY(f.Session(m_yard, 0)->StreamHandle() != 0);
        QCOMPARE(f.State(m_yard, 0).opened, 1);
        QCOMPARE(f.State(m_silent, 0).opened, 0);
        QCOMPARE(f.m_module->OpensUnderWay(), 1);

        held.Release();
        const QList<CommandMessage> second = AwaitOpenEvent(m_silent);
        QCOMPARE(second.size(), 1);
        QCOMPARE(second[0].param2, 0);
        QCOMPARE(second[0].param4, 1);
        QCOMPARE(f.m_module->OpensUnderWay(), 0);
        QVERIFY(f.Session(m_silent, 0)->StreamHandle() != 0);
        const ChannelPlayState state = f.State(m_silent, 0);
        QCOMPARE(state.opened, 1);
        QCOMPARE(state.windowKinds, 1);
        QCOMPARE(f.StreamStarts(), 2);
        QCOMPARE(f.StreamStops(), 0);
    }

    // A close, a drop or the device's logout that arrives while the device's start is under way is
    // handled once the device has answered: the open is answered, then its stream ends, its port is
    // free and the close is answered; the other device's pane is not held up meanwhile.
    void closeDuringOpen_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("storedOpen"); // the channel state the close leaves
        QTest::newRow("pane closed") << int(CRealPlayMdl::kCodeCloseByPane) << int(kMessageRequest) << 0;
        QTest::newRow("camera closed") << int(CRealPlayMdl::kCodeCloseByCamera) << int(kMessageRequest) << 0;
        QTest::newRow("device closed") << int(CRealPlayMdl::kCodeCloseDevice) << int(kMessageRequest) << 0;
        // The device login module resets the states of a device it lost.
        QTest::newRow("device dropped") << int(kCodeLiveDropDevice) << int(kMessageNotify) << 1;
    }
    void closeDuringOpen() {
        QFETCH(int, code);
        QFETCH(int, kind);
        QFETCH(int, storedOpen);
        HeldStart held(kSilentLogin);
        f.Adapter().SetStartHook(&HeldStart::Hook, &held);
        Post(OpenMessage(m_silent, 1), kMessageNotify);
        QVERIFY(held.AwaitInside());
        CommandMessage close = LiveModuleFixture::Message(code, m_silent, 0);
        close.param4 = 1;
        close.param5 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(1));
        Post(close, kind);
        Post(OpenMessage(m_yard, 2), kMessageNotify);
        QCOMPARE(AwaitOpenEvent(m_yard).size(), 1);
        QVERIFY(!held.Left());
        QVERIFY(f.m_router.Take(code).isEmpty()); // the close waits for the open

        held.Release();
        f.Drain();
        const QList<CommandMessage> order = f.m_router.TakeAll();
        QCOMPARE(order.size(), kind == kMessageRequest ? 2 : 1);
        QCOMPARE(order[0].code, int(kEventOpenVideo));
        QCOMPARE(order[0].deviceId, m_silent);
        QCOMPARE(order[0].param2, 0);
        if (kind == kMessageRequest) {
            QCOMPARE(order[1].code, code);
            QCOMPARE(order[1].kind, int(kMessageResponse));
            QCOMPARE(order[1].result, 0);
        }
        QCOMPARE(StopsOf(kSilentLogin), 1);
        QVERIFY(!f.Session(m_silent, 0) || f.Session(m_silent, 0)->StreamHandle() == 0);
        QCOMPARE(f.State(m_silent, 0).opened, storedOpen);
        QVERIFY(FirstPortFree());
        QVERIFY(f.Session(m_yard, 0)->StreamHandle() != 0);
        QCOMPARE(f.StreamStops(), 1);
    }

    // A pane swap between a playing and recording device (Yard, pane 1) and one whose open is under
    // way (Gate, pane 2) waits for Gate's answer, and so does every later message about Yard: a close of
    // the pane that now shows Yard, or the end of Yard's streams, comes after the swap, not before it.
    void swapThenTheOtherDevice_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("kind");
        QTest::newRow("pane closed") << int(CRealPlayMdl::kCodeCloseByPane) << int(kMessageRequest);
        QTest::newRow("camera closed") << int(CRealPlayMdl::kCodeCloseByCamera) << int(kMessageRequest);
        QTest::newRow("device closed") << int(CRealPlayMdl::kCodeCloseDevice) << int(kMessageRequest);
        QTest::newRow("device dropped") << int(kCodeLiveDropDevice) << int(kMessageNotify);
        QTest::newRow("logout") << int(kCodeLogoutDevice) << int(kMessageNotify);
    }
    void swapThenTheOtherDevice() {
        QFETCH(int, code);
        QFETCH(int, kind);
        QCOMPARE(f.Open(m_yard, 0, 1, LiveModuleFixture::Window(1), 0, 1), 0);
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeStartRecord, m_yard, 0)), 0);
        f.m_router.TakeAll();
        HeldStart held(kSilentLogin);
        f.Adapter().SetStartHook(&HeldStart::Hook, &held);
        Post(OpenMessage(m_silent, 2), kMessageNotify);
        QVERIFY(held.AwaitInside());

        CommandMessage swap = LiveModuleFixture::Message(CRealPlayMdl::kCodeSwapPanes, 0, 0);
        swap.param1 = m_yard;
        swap.param2 = m_silent;
        swap.param5 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(1));
        swap.param6 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(2));
        Post(swap, kMessageRequest);
        CommandMessage other = LiveModuleFixture::Message(code, m_yard, 0);
        other.param4 = 1;
        other.param5 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(2)); // Yard's pane since the swap
        Post(other, kind);
        QVERIFY(f.m_router.TakeAll().isEmpty()); // both wait for Gate's answer
        QVERIFY(!held.Left());

        held.Release();
        f.Drain();
        // Gate's answer, the swap's, then what the message about Yard brings: the end of its
        // recording and the message's answer or its way on to the login module.
        const QList<CommandMessage> order = f.m_router.TakeAll();
        QCOMPARE(order.size(), code == int(kCodeLiveDropDevice) ? 3 : 4);
        QCOMPARE(order[0].code, int(kEventOpenVideo));
        QCOMPARE(order[0].deviceId, m_silent);
        QCOMPARE(order[0].param2, 0);
        QCOMPARE(order[1].code, int(CRealPlayMdl::kCodeSwapPanes));
        QCOMPARE(order[1].kind, int(kMessageResponse));
        QCOMPARE(order[2].code, int(kEventRecordFinished));
        QCOMPARE(order[2].deviceId, m_yard);
        if (order.size() == 4) {
            QCOMPARE(order[3].code, code);
            QCOMPARE(order[3].deviceId, m_yard);
        }
        // Yard's stream is over and draws nowhere; Gate's shows in pane 1.
        QCOMPARE(StopsOf(LiveModuleFixture::kLogin), 1);
        QVERIFY(!f.Session(m_yard, 0) || f.Session(m_yard, 0)->StreamHandle() == 0);
        RealPlaySession* gate = f.Session(m_silent, 0);
        QVERIFY(gate && gate->StreamHandle() != 0);
        QVERIFY(gate->HasWindow(LiveModuleFixture::Window(1)));
        QVERIFY(!gate->HasWindow(LiveModuleFixture::Window(2)));
    }

    // The adapter reports the stream broken or closed before the module has taken the start's answer
    // (the report names a handle no session holds yet): the open is answered, and then its stream ends
    // as any stream the adapter reports ended, told once; a report of another stream changes nothing.
    void streamEndedBeforeTheOpenIsAnswered_data() {
        QTest::addColumn<int>("handle");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("reports");
        QTest::addColumn<int>("closedHow"); // param3 of event 6; -1: no event 6
        QTest::newRow("broken") << kSetStream << int(RealPlayStreamBroken) << 1 << int(kVideoClosedBroken);
        QTest::newRow("broken, told twice") << kSetStream << int(RealPlayStreamBroken) << 2 << int(kVideoClosedBroken);
        QTest::newRow("closed by the device") << kSetStream << 1 << 1 << 0;
        QTest::newRow("another stream") << kSetStream + 1 << int(RealPlayStreamBroken) << 1 << -1;
    }
    void streamEndedBeforeTheOpenIsAnswered() {
        QFETCH(int, handle);
        QFETCH(int, code);
        QFETCH(int, reports);
        QFETCH(int, closedHow);
        f.Adapter().SetResult("Korv_StartRealPlay", kSetStream);
        HeldStart held(kSilentLogin);
        f.Adapter().SetStartHook(&HeldStart::Hook, &held);
        Post(OpenMessage(m_silent, 1), kMessageNotify);
        QVERIFY(held.AwaitInside());
        for (int i = 0; i < reports; ++i) {
            QVERIFY(f.Adapter().RealPlayEvent(handle, code));
            QVERIFY(f.m_module->ExceptionPass());
        }
        f.StepAll();
        QVERIFY(f.Events(kEventVideoClosed).isEmpty());

        held.Release();
        f.Drain();
        const QList<CommandMessage> opened = f.Events(kEventOpenVideo);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].param2, 0);
        const QList<CommandMessage> closed = f.Events(kEventVideoClosed);
        if (closedHow < 0) {
            QVERIFY(closed.isEmpty());
            QCOMPARE(f.Session(m_silent, 0)->StreamHandle(), kSetStream);
            QCOMPARE(f.State(m_silent, 0).opened, 1);
            QCOMPARE(StopsOf(kSilentLogin), 0);
            return;
        }
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed[0].deviceId, m_silent);
        QCOMPARE(closed[0].param3, closedHow);
        QCOMPARE(StopsOf(kSilentLogin), 1);
        QVERIFY(!f.Session(m_silent, 0) || f.Session(m_silent, 0)->StreamHandle() == 0);
        QCOMPARE(f.State(m_silent, 0).opened, 0);
        QVERIFY(FirstPortFree());
    }

    // The device is lost while it answers the start (its login gone or replaced; or the adapter
    // answers that the login is lost): the open fails as for a device that is not online, so that
    // the pane waits for the device, and a stream the device started is stopped.
    void deviceLostWhileItAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("loginAfter");
        QTest::addColumn<int>("streamError"); // 0: the device starts the stream
        QTest::newRow("lost") << 3 << kSilentLogin << 0;
        QTest::newRow("lost, login dropped") << 3 << 0 << 0;
        QTest::newRow("logged in again") << 2 << kSilentLogin + 1 << 0;
        QTest::newRow("login lost at the device") << 2 << kSilentLogin << int(StreamErrorLoginLost);
    }
    void deviceLostWhileItAnswers() {
        QFETCH(int, status);
        QFETCH(int, loginAfter);
        QFETCH(int, streamError);
        if (streamError != 0) {
            f.Adapter().SetResult("Korv_StartRealPlay", 0);
            f.Adapter().SetStreamError(streamError);
        }
        HeldStart held(kSilentLogin);
        f.Adapter().SetStartHook(&HeldStart::Hook, &held);
        Post(OpenMessage(m_silent, 1), kMessageNotify);
        QVERIFY(held.AwaitInside());
        DataCenter::GetInstance()->SetDeviceStatus(m_silent, status);
        DataCenter::GetInstance()->SetDeviceLoginHandle(m_silent, loginAfter);
        held.Release();
        f.Drain();
        const QList<CommandMessage> opened = f.Events(kEventOpenVideo);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].param2, -3);
        QCOMPARE(StopsOf(kSilentLogin), streamError != 0 ? 0 : 1);
        QVERIFY(!f.Session(m_silent, 0) || f.Session(m_silent, 0)->StreamHandle() == 0);
        QCOMPARE(f.State(m_silent, 0).opened, 0);
        QVERIFY(FirstPortFree());
    }

    // The module ends while a device's start is under way: the stream the device answers with is
    // stopped, by whichever side is last.
    void moduleEndsDuringOpen() {
        HeldStart held(kSilentLogin);
        f.Adapter().SetStartHook(&HeldStart::Hook, &held);
        Post(OpenMessage(m_silent, 1), kMessageNotify);
        QVERIFY(held.AwaitInside());
        std::thread end([this] { f.m_module.reset(); });
        held.Release();
        end.join();
        QTRY_COMPARE_WITH_TIMEOUT(StopsOf(kSilentLogin), 1, velmotest::ScaledMs(10000));
        QCOMPARE(f.StreamStarts(), 1);
        QVERIFY(FirstPortFree());
        QVERIFY(f.Events(kEventOpenVideo).isEmpty());
    }

    // A device's logout goes on to the login module only once the device has answered the stops of
    // its streams (they share the device's lane), also when the device was deleted meanwhile: its
    // record is gone and the logout carries the maker it logged in through.
    void logoutWaitsForTheStreamStops_data() {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("device kept") << false;
        QTest::newRow("device deleted") << true;
    }
    void logoutWaitsForTheStreamStops() {
        QFETCH(bool, deleted);
        constexpr int kPorchLogin = 7002;
        DataCenter* store = DataCenter::GetInstance();
        const int porch = f.AddDevice("Porch");
        QVERIFY(store->SetDeviceLoginHandle(porch, kPorchLogin));
        QCOMPARE(f.Open(porch, 0, 1, LiveModuleFixture::Window(1), 0, 1), 0);
        f.m_router.TakeAll();
        HeldStop held(kPorchLogin);
        f.Adapter().SetCallHook("Korv_StopRealPlay", &HeldStop::Hook, &held);
        CommandMessage logout = LiveModuleFixture::Message(kCodeLogoutDevice, porch, 0);
        if (deleted) {
            store->DeleteDevice(porch);
            logout.param7 = kPorchLogin;
            logout.param2 = LiveModuleFixture::kFac;
        }
        Post(logout, kMessageNotify);
        QVERIFY(held.AwaitInside());
        f.StepAll();
        QVERIFY(f.m_router.TakeRouted(kCodeLogoutDevice).isEmpty()); // behind the held stop

        held.Release();
        f.Drain();
        QCOMPARE(StopsOf(kPorchLogin), 1);
        const QList<RoutedMessage> onward = f.m_router.TakeRouted(kCodeLogoutDevice);
        QCOMPARE(onward.size(), 1);
        QCOMPARE(onward[0].destination, int(kModuleLoginDevice));
        QCOMPARE(onward[0].message.deviceId, porch);
        QCOMPARE(onward[0].message.param7, logout.param7);
        QCOMPARE(onward[0].message.param2, logout.param2);
        if (!deleted)
            store->DeleteDevice(porch);
        store->SetChannelPlayState(CRealPlayMdl::SessionKey(porch, 0), ChannelPlayState());
    }

    // A device that does not answer the stop of its stream holds up nothing else: the close is
    // answered, another device's pane opens meanwhile, and the module ends within a few seconds,
    // leaving the stop behind (last: the maker stays marked as having a call left behind).
    void heldStopHoldsUpNothingElse() {
        QCOMPARE(f.Open(m_silent, 0, 1, LiveModuleFixture::Window(1), 0, 1), 0);
        f.m_router.TakeAll();
        HeldStop held(kSilentLogin);
        f.Adapter().SetCallHook("Korv_StopRealPlay", &HeldStop::Hook, &held);
        CommandMessage close = LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseByPane, m_silent, 0);
        close.param4 = 1;
        close.param5 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(1));
        Post(close, kMessageRequest);
        QVERIFY(held.AwaitInside());
        const QList<CommandMessage> closed = f.m_router.Take(CRealPlayMdl::kCodeCloseByPane);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed[0].result, 0);

        Post(OpenMessage(m_yard, 2), kMessageNotify);
        const QList<CommandMessage> opened = AwaitOpenEvent(m_yard);
        QVERIFY(!held.Left());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].param2, 0);

        QElapsedTimer exit;
        exit.start();
        f.m_module.reset();
        const qint64 took = exit.elapsed();
        QVERIFY(!held.Left());
        QVERIFY2(took < velmotest::ScaledMs(6000),
                 qPrintable(QStringLiteral("the module took %1 ms to end").arg(took)));
        QCOMPARE(StopsOf(LiveModuleFixture::kLogin), 1); // Yard's stream stopped at the end
        held.Release();
        QTRY_VERIFY_WITH_TIMEOUT(held.Left(), velmotest::ScaledMs(10000));
    }
};

QTEST_MAIN(LiveOpenLanesTest)
#include "LiveOpenLanesTest.moc"
