// Opens of different devices side by side: the device's start of a stream held by the test adapter
// (a silent device) holds up only that device's panes, and what arrives about the device meanwhile
// (a close, a drop, the module's end) ends the stream once the device has answered.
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

constexpr int kSilentLogin = 7001;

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
};

QTEST_MAIN(LiveOpenLanesTest)
#include "LiveOpenLanesTest.moc"
