// The live module on its own thread stepped by the test, over the test adapter and the test play
// library: opens and closes per window kind, the channel states, the answers of 152-159, the events of
// 160-171 with and without a session, stream exceptions, captures and recording on an injected clock.
#include "AppPaths.h"
#include "ChannelPlayState.h"
#include "DeviceRef.h"
#include "LiveModuleFixture.h"
#include "RealPlaySession.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <thread>

namespace {

int Bit(int kind) {
    return 1 << (kind - 1);
}

} // namespace

class RealPlayModuleTest : public QObject {
    Q_OBJECT

    LiveModuleFixture f;
    int m_gate = 0;    // online device "Gate"
    int m_yard = 0;    // online device "Yard"
    int m_offline = 0; // known, not online
    int m_other = 0;   // online through the second adapter, under the same login handle as Gate

    void StartRecord(int deviceId, int channel, int mode, int expected) {
        CommandMessage m = LiveModuleFixture::Message(CRealPlayMdl::kCodeStartRecord, deviceId, channel);
        m.param2 = mode;
        QCOMPARE(f.Request(m), expected);
    }
    int StopRecord(int deviceId, int channel) {
        return f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeStopRecord, deviceId, channel));
    }

private slots:
    void initTestCase() {
        QVERIFY(f.SetUpProgram());
        m_gate = f.AddDevice("Gate");
        m_yard = f.AddDevice("Yard");
        m_offline = f.AddDevice("Shed", 0);
        m_other = f.AddDevice("Pier", 2, "10.7.0.2", LiveModuleFixture::kOtherFac);
    }
    void init() { f.SetUp(); }
    void cleanup() {
        f.TearDown();
        QCOMPARE(NewPlayer::GetInstance()->WindowCount(), 0);
    }
    void cleanupTestCase() { f.TearDownProgram(); }

    // Every loaded adapter gets the stream-exception callback when the module is built.
    void registersExceptionCallback() {
        f.m_module.reset();
        f.Adapter().ClearCalls();
        f.m_module = std::make_unique<CRealPlayMdl>(&f.m_router, f.m_install->Registry(), f.m_channels.get());
        const auto calls = f.Adapter().Calls("Korv_SetMessageCallback");
        QCOMPARE(int(calls.size()), 1);
        QCOMPARE(calls[0].args[0], int64_t(10));
        QVERIFY(f.Adapter().RealPlayEvent(1, 1));
        f.m_module.reset();
        QVERIFY(!f.Adapter().RealPlayEvent(1, 1)); // taken back when the module goes
    }

    // Results of a series of opens of channel 1 of Gate: (window kind, stream type) each, one pane each.
    void opens_data() {
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<int>("mask");
        QTest::newRow("live twice") << QList<int>{1, 1} << QList<int>{0, 0} << QList<int>{0, -14} << 1;
        QTest::newRow("live then alarm") << QList<int>{1, 2} << QList<int>{0, 0} << QList<int>{0, 0} << 3;
        QTest::newRow("alarm twice") << QList<int>{2, 2} << QList<int>{0, 0} << QList<int>{0, -14} << 2;
        QTest::newRow("plan any number") << QList<int>{3, 3, 3} << QList<int>{0, 0, 0} << QList<int>{0, 0, 0} << 4;
        QTest::newRow("other stream type") << QList<int>{1, 2} << QList<int>{0, 1} << QList<int>{0, 0} << 3;
    }
    void opens() {
        QFETCH(QList<int>, kinds);
        QFETCH(QList<int>, types);
        QFETCH(QList<int>, results);
        QFETCH(int, mask);
        for (int i = 0; i < kinds.size(); ++i)
            QCOMPARE(f.Open(m_gate, 1, kinds[i], LiveModuleFixture::Window(i), types[i], 10 + i), results[i]);
        QCOMPARE(f.StreamStarts(), 1); // one stream whatever the number of panes
        QCOMPARE(f.Adapter().Calls("Korv_StartRealPlay")[0].args[2], int64_t(types[0]));
        const ChannelPlayState s = f.State(m_gate, 1);
        QCOMPARE(s.opened, 1);
        QCOMPARE(s.streamType, types[0]);
        QCOMPARE(s.windowKinds, mask);
        QCOMPARE(s.openAnswered, 1);
        RealPlaySession* session = f.Session(m_gate, 1);
        QVERIFY(session);
        QCOMPARE(session->WindowCount(), results.count(0));
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseDevice, m_gate)), 0);
    }

    // The fields of event 3, and the results for an unknown device, a device not online and a port
    // shortage.
    void openFailures() {
        CommandMessage m = LiveModuleFixture::Message(CRealPlayMdl::kCodeOpenVideo, m_gate, 3);
        m.param3 = 2;
        m.param8 = 17;
        m.param5 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(1));
        f.Notify(m);
        const QList<CommandMessage> events = f.Events(kEventOpenVideo);
        QCOMPARE(events.size(), 1);
        const CommandMessage& e = events.first();
        QCOMPARE(e.kind, int(kMessageNotify));
        QCOMPARE(e.deviceId, m_gate);
        QCOMPARE(e.param1, 3);
        QCOMPARE(e.param2, 0);
        QCOMPARE(e.param3, 0);
        QCOMPARE(e.param4, 17);
        QCOMPARE(e.param7, 2);
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseDevice, m_gate)), 0);

        QCOMPARE(f.Open(987654, 0, 1, LiveModuleFixture::Window(1)), -7);
        QCOMPARE(f.Open(m_offline, 0, 1, LiveModuleFixture::Window(1)), -3);
        QCOMPARE(f.m_module->SessionCount(), 0);
        for (int p = 0; p < DecodeChannelManager::kLivePorts; ++p)
            f.m_channels->SetPortState(p, 0);
        // No decoder free: its own answer, so that the pane says so and waits for one.
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), -15);
        QCOMPARE(f.StreamStarts(), 1);
    }

    // The adapter's refusals become the results of the user interface; the session stays for the
    // next open, which reuses it. A refusal for a login the device no longer knows reports the
    // device to the login module as lost (205), so that it logs in again, and is answered as an open
    // of a device that is not online (-3), so that the pane waits for the device.
    void openErrorMapping_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("lost");
        QTest::newRow("no camera on the digital channel") << -11204 << -13 << false;
        QTest::newRow("camera connection") << -11202 << -12 << false;
        QTest::newRow("channel error") << -11200 << -11 << false;
        QTest::newRow("time-out") << -10005 << -5 << false;
        QTest::newRow("port shortage") << -10009 << -15 << false;
        QTest::newRow("general") << -1 << -1 << false;
        QTest::newRow("no error value") << 0 << -1 << false;
        QTest::newRow("login gone") << int(StreamErrorLoginLost) << -3 << true;
    }
    void openErrorMapping() {
        QFETCH(int, error);
        QFETCH(int, result);
        QFETCH(bool, lost);
        f.Adapter().SetResult("Korv_StartRealPlay", 0);
        f.Adapter().SetStreamError(error);
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), result);
        const QList<CommandMessage> reported = f.m_router.Take(kCodeReconnectDevice);
        QCOMPARE(reported.size(), lost ? 1 : 0);
        if (lost)
            QCOMPARE(reported[0].deviceId, m_gate);
        QCOMPARE(f.m_module->SessionCount(), 1);
        QCOMPARE(f.Session(m_gate, 0)->StreamHandle(), 0);
        QCOMPARE(f.State(m_gate, 0).opened, 0);
        f.Adapter().Reset();
        RealPlaySession* kept = f.Session(m_gate, 0);
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        QCOMPARE(f.Session(m_gate, 0), kept);
        QCOMPARE(f.Close(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
    }

    // Closing one of two panes keeps the stream and clears the pane's kind; the last close stops the
    // stream, drops the session and stores the closed state.
    void closes() {
        QCOMPARE(f.Close(m_gate, 0, 1, LiveModuleFixture::Window(1)), -1); // no session
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        QCOMPARE(f.Open(m_gate, 0, 2, LiveModuleFixture::Window(2)), 0);
        QCOMPARE(f.Close(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        QCOMPARE(f.StreamStops(), 0);
        QCOMPARE(f.State(m_gate, 0).windowKinds, Bit(2));
        QCOMPARE(f.State(m_gate, 0).opened, 1);
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(3)), 0);  // kind 1 is free again
        QCOMPARE(f.Close(m_gate, 0, 0, LiveModuleFixture::Window(3)), 0); // kind 0 counts as 1
        QCOMPARE(f.State(m_gate, 0).windowKinds, Bit(2));
        QCOMPARE(f.Close(m_gate, 0, 2, LiveModuleFixture::Window(2)), 0);
        QCOMPARE(f.StreamStops(), 1);
        QVERIFY(!f.Session(m_gate, 0));
        const ChannelPlayState s = f.State(m_gate, 0);
        QCOMPARE((QList<int>{s.opened, s.streamType, s.windowKinds, s.openAnswered}), (QList<int>{0, 0, 0, 1}));
        int port = -1;
        QCOMPARE(f.m_channels->FindFreePort(&port), 0);
        QCOMPARE(port, 0);
    }

    // 153 closes the stream and keeps the session; 154 closes every stream of the device and answers 0
    // even with nothing open; 171 drops the device's sessions and reports recordings with reason 3.
    void closeCameraAndDevice() {
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseDevice, m_gate)), 0);
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseByCamera, m_gate, 0)), -1);
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        QCOMPARE(f.Open(m_gate, 1, 1, LiveModuleFixture::Window(2)), 0);
        QCOMPARE(f.Open(m_yard, 0, 1, LiveModuleFixture::Window(3)), 0);
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseByCamera, m_gate, 1)), 0);
        QVERIFY(f.Session(m_gate, 1));
        QCOMPARE(f.Session(m_gate, 1)->StreamHandle(), 0);
        QCOMPARE(f.State(m_gate, 1).opened, 0);
        StartRecord(m_gate, 0, 0, 0);
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseDevice, m_gate)), 0);
        QList<CommandMessage> ends = f.Events(kEventRecordFinished);
        QCOMPARE(ends.size(), 1);
        QCOMPARE(ends[0].param2, 0);
        QVERIFY(!f.Session(m_gate, 0));
        QVERIFY(f.Session(m_gate, 1)); // had no stream open
        QVERIFY(f.Session(m_yard, 0));
        QCOMPARE(f.State(m_gate, 0).opened, 0);
        QCOMPARE(f.State(m_yard, 0).opened, 1);

        StartRecord(m_yard, 0, 0, 0);
        CommandMessage offline = LiveModuleFixture::Message(kCodeLiveDropDevice, m_yard);
        f.Notify(offline);
        ends = f.Events(kEventRecordFinished);
        QCOMPARE(ends.size(), 1);
        QCOMPARE(ends[0].param2, 3);
        QVERIFY(!f.Session(m_yard, 0));
        QCOMPARE(f.State(m_yard, 0).opened, 1); // left to the login module
        DataCenter::GetInstance()->SetChannelPlayState(CRealPlayMdl::SessionKey(m_yard, 0), ChannelPlayState());
    }

    // A device's logout passes the live module on its way to the login module: the device's streams
    // stop first (its recording ends as for a lost device), those of other devices run on, and the
    // logout then goes on unchanged; the adapter's logout is not the live module's to call.
    void logoutStopsTheDevicesStreamsThenGoesOn() {
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        QCOMPARE(f.Open(m_yard, 0, 1, LiveModuleFixture::Window(2)), 0);
        const int gateStream = f.Session(m_gate, 0)->StreamHandle();
        StartRecord(m_gate, 0, 0, 0);
        f.Adapter().ClearCalls();
        CommandMessage logout = LiveModuleFixture::Message(kCodeLogoutDevice, m_gate);
        logout.param7 = LiveModuleFixture::kLogin;
        logout.param2 = kLogoutConnectionLost;
        f.Notify(logout);
        const std::vector<TestAdapterCall> stops = f.Adapter().Calls("Korv_StopRealPlay");
        QCOMPARE(int(stops.size()), 1);
        QCOMPARE(int(stops[0].args[0]), gateStream);
        QVERIFY(f.Adapter().Calls("Korv_Logout").empty());
        QVERIFY(!f.Session(m_gate, 0));
        QVERIFY(f.Session(m_yard, 0) && f.Session(m_yard, 0)->StreamHandle() != 0);
        const QList<CommandMessage> ends = f.Events(kEventRecordFinished);
        QCOMPARE(ends.size(), 1);
        QCOMPARE(ends[0].param2, int(CRealPlayMdl::kRecordDeviceOffline));
        const QList<RoutedMessage> onward = f.m_router.TakeRouted(kCodeLogoutDevice);
        QCOMPARE(onward.size(), 1);
        QCOMPARE(onward[0].destination, int(kModuleLoginDevice));
        QCOMPARE(onward[0].source, int(kModuleRealPlay));
        QCOMPARE(onward[0].message.deviceId, m_gate);
        QCOMPARE(onward[0].message.param7, LiveModuleFixture::kLogin);
        QCOMPARE(onward[0].message.param2, kLogoutConnectionLost);
        DataCenter::GetInstance()->SetChannelPlayState(CRealPlayMdl::SessionKey(m_gate, 0), ChannelPlayState());
    }

    // When closing a pane ends the channel's recording: the flag, or the last pane.
    void stopRecordingFlag_data() {
        QTest::addColumn<int>("panes");
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("ends");
        QTest::newRow("flag clear, another pane left") << 2 << 0 << false;
        QTest::newRow("flag set, another pane left") << 2 << 1 << true;
        QTest::newRow("flag clear, last pane") << 1 << 0 << true;
        QTest::newRow("flag set, last pane") << 1 << 1 << true;
    }
    void stopRecordingFlag() {
        QFETCH(int, panes);
        QFETCH(int, flag);
        QFETCH(bool, ends);
        for (int i = 0; i < panes; ++i)
            QCOMPARE(f.Open(m_gate, 0, 3, LiveModuleFixture::Window(i)), 0);
        StartRecord(m_gate, 0, 0, 0);
        QCOMPARE(f.Close(m_gate, 0, 3, LiveModuleFixture::Window(0), flag), 0);
        const QList<CommandMessage> events = f.Events(kEventRecordFinished);
        QCOMPARE(events.size(), ends ? 1 : 0);
        if (ends)
            QCOMPARE(events[0].param2, 0);
        if (RealPlaySession* s = f.Session(m_gate, 0))
            QCOMPARE(s->IsRecording(), !ends);
        if (panes > 1)
            QCOMPARE(f.Close(m_gate, 0, 3, LiveModuleFixture::Window(1), 0), 0);
        f.Events(kEventRecordFinished);
    }

    // 156 swaps the panes of two sessions and answers 0 also when one is missing.
    void swapPanes() {
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        QCOMPARE(f.Open(m_yard, 0, 1, LiveModuleFixture::Window(2)), 0);
        CommandMessage m = LiveModuleFixture::Message(CRealPlayMdl::kCodeSwapPanes, 0, m_gate);
        m.param2 = m_yard;
        m.param3 = 0;
        m.param4 = 0;
        m.param5 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(1));
        m.param6 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(2));
        QCOMPARE(f.Request(m), 0);
        QVERIFY(f.Session(m_gate, 0)->HasWindow(LiveModuleFixture::Window(2)));
        QVERIFY(!f.Session(m_gate, 0)->HasWindow(LiveModuleFixture::Window(1)));
        QVERIFY(f.Session(m_yard, 0)->HasWindow(LiveModuleFixture::Window(1)));
        QVERIFY(!f.Session(m_yard, 0)->HasWindow(LiveModuleFixture::Window(2)));
        m.param4 = 5; // no session B
        QCOMPARE(f.Request(m), 0);
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseDevice, m_gate)), 0);
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseDevice, m_yard)), 0);
    }

    // Without a session only 162, 166 and 168 answer, with their empty events; 159 fails.
    void withoutSession() {
        CommandMessage m = LiveModuleFixture::Message(CRealPlayMdl::kCodeCapture, m_gate, 4);
        m.param2 = CRealPlayMdl::kCaptureByOperator;
        f.Notify(m);
        QList<CommandMessage> events = f.Events(kEventCaptureDone);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].result, -1);
        QCOMPARE(events[0].param1, 4);
        QCOMPARE(events[0].param2, CRealPlayMdl::kCaptureByOperator);
        QCOMPARE(events[0].param7, 0);
        QCOMPARE(QByteArray(events[0].text), QByteArray());
        m.deviceId = m_offline;
        f.Notify(m);
        QVERIFY(f.Events(kEventCaptureDone).isEmpty());

        f.Notify(LiveModuleFixture::Message(CRealPlayMdl::kCodeGetColor, m_gate, 4));
        events = f.Events(kEventColour);
        QCOMPARE(events.size(), 1);
        QCOMPARE((QList<int>{events[0].param2, events[0].param3, events[0].param4, events[0].param7}),
                 (QList<int>{64, 64, 64, 64}));
        f.Notify(LiveModuleFixture::Message(CRealPlayMdl::kCodeGetVolume, m_gate, 4));
        events = f.Events(kEventVolume);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].param2, 0);
        QCOMPARE(events[0].param1, 4);

        for (int code : {163, 164, 165, 167, 169, 170, 161})
            f.Notify(LiveModuleFixture::Message(code, m_gate, 4));
        QVERIFY(f.m_router.TakeAll().isEmpty());
        QVERIFY(f.Play().Calls().empty());
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeDecodeParam, m_gate, 4)), -1);
        QCOMPARE(f.Request(LiveModuleFixture::Message(155, m_gate, 4)), -1);
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeOpenVideo, m_gate, 4)), -1); // wrong kind
        f.Notify(LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseDevice, m_gate)); // wrong kind: ignored
        QVERIFY(f.m_router.TakeAll().isEmpty());
    }

    // Colour, volume, sound, overlay, zoom and decode parameters reach the session's decoder.
    void sessionNotifications() {
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        const int port = f.Session(m_gate, 0)->Port();
        CommandMessage colour = LiveModuleFixture::Message(CRealPlayMdl::kCodeSetColor, m_gate, 0);
        colour.param2 = 11;
        colour.param3 = 22;
        colour.linkId = 33;
        colour.requestId = 44;
        f.Notify(colour);
        f.Notify(LiveModuleFixture::Message(CRealPlayMdl::kCodeGetColor, m_gate, 0));
        QList<CommandMessage> events = f.Events(kEventColour);
        QCOMPARE(events.size(), 1);
        QCOMPARE((QList<int>{events[0].param2, events[0].param3, events[0].param4, events[0].param7}),
                 (QList<int>{11, 22, 33, 44}));

        CommandMessage volume = LiveModuleFixture::Message(CRealPlayMdl::kCodeSetVolume, m_gate, 0);
        volume.param2 = 7;
        f.Notify(volume);
        f.Notify(LiveModuleFixture::Message(CRealPlayMdl::kCodeGetVolume, m_gate, 0));
        events = f.Events(kEventVolume);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].param2, 7);

        f.Play().ClearCalls();
        f.Notify(LiveModuleFixture::Message(CRealPlayMdl::kCodeOpenSound, m_gate, 0));
        QCOMPARE(int(f.Play().Calls("PlayApi_PlaySound", port).size()), 1);

        CommandMessage zoom = LiveModuleFixture::Message(CRealPlayMdl::kCodeZoomRegion, m_gate, 0);
        zoom.param5 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(1));
        zoom.param3 = 1;
        const int32_t first[2] = {10, 20}, second[2] = {110, 220};
        std::memcpy(zoom.text, first, sizeof first);
        std::memcpy(zoom.text2, second, sizeof second);
        f.Notify(zoom);
        f.Notify(LiveModuleFixture::Message(CRealPlayMdl::kCodeDrawRect, m_gate, 0));
        QVERIFY(f.m_router.TakeAll().isEmpty());

        CommandMessage decode = LiveModuleFixture::Message(CRealPlayMdl::kCodeDecodeParam, m_gate, 0);
        decode.param2 = 3;
        std::strcpy(decode.text, "key");
        QCOMPARE(f.Request(decode), 0);
        const auto params = f.Play().Calls("PlayApi_SetParam", port);
        QCOMPARE(int(params.size()), 2);
        QCOMPARE(params[0].args[1], int64_t(2));
        QCOMPARE(QByteArray(params[1].text), QByteArray("key"));
        QCOMPARE(f.Close(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
    }

    // Reports of the adapters' kind-10 callback: queued by the adapter's thread, handed to the module's
    // thread one per pass, and acted on there.
    void streamExceptions_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("closed"); // event 6 param2; 0: dropped
        QTest::addColumn<int>("marked"); // event 6 param3
        QTest::newRow("0") << 0 << -2 << 0;
        for (int code = 1; code <= 6; ++code)
            QTest::newRow(qPrintable(QString::number(code))) << code << -1 << 0;
        QTest::newRow("7 dropped") << 7 << 0 << 0;
        QTest::newRow("8 broken connection") << int(RealPlayStreamBroken) << -2 << kVideoClosedBroken;
        QTest::newRow("9 dropped") << 9 << 0 << 0;
        QTest::newRow("negative dropped") << -1 << 0 << 0;
    }
    // A device moved to another maker while it is online keeps the login of its old maker until it is
    // logged in again: its streams are started and stopped through the adapter that login came from,
    // never under that handle at the new maker's adapter, where it can name another device's login.
    void makerEditOfAnOnlineDeviceKeepsItsStreamsAtTheLoginsAdapter() {
        TestAdapterControl& other = f.m_install->Adapter(LiveModuleFixture::kOtherFac);
        DataCenter* store = DataCenter::GetInstance();
        const int moved = f.AddDevice("Quay", 2, "10.7.0.9");
        DEVICE_INFO edited;
        {
            DeviceRef device(store->GetDevice(moved));
            QVERIFY(device);
            edited.CopyDeviceInfo(*device);
        }
        edited.DevFac = LiveModuleFixture::kOtherFac;
        QCOMPARE(store->ModifyDevice(moved, &edited), 0);
        other.ClearCalls();

        QCOMPARE(f.Open(moved, 1, 1, LiveModuleFixture::Window(3)), 0);
        QCOMPARE(f.StreamStarts(), 1);
        QCOMPARE(int(f.Adapter().Calls("Korv_StartRealPlay")[0].args[0]), LiveModuleFixture::kLogin);
        QVERIFY(other.Calls("Korv_StartRealPlay").empty());
        QCOMPARE(f.Close(moved, 1, 1, LiveModuleFixture::Window(3)), 0);
        f.Drain();
        QCOMPARE(f.StreamStops(), 1);
        QVERIFY(other.Calls("Korv_StopRealPlay").empty());
        store->DeleteDevice(moved);
    }

    // Both adapters hand out the same stream handle: a report of one closes only its own stream.
    void streamExceptionOfOneAdapter() {
        TestAdapterControl& other = f.m_install->Adapter(LiveModuleFixture::kOtherFac);
        f.Adapter().SetResult("Korv_StartRealPlay", 4242);
        other.SetResult("Korv_StartRealPlay", 4242);
        QCOMPARE(f.Open(m_gate, 3, 1, LiveModuleFixture::Window(1)), 0);
        QCOMPARE(f.Open(m_other, 3, 1, LiveModuleFixture::Window(2)), 0);
        QCOMPARE(f.Session(m_gate, 3)->StreamHandle(), 4242);
        QCOMPARE(f.Session(m_other, 3)->StreamHandle(), 4242);

        QVERIFY(other.RealPlayEvent(4242, 1));
        QVERIFY(f.m_module->ExceptionPass());
        f.Drain();
        QList<CommandMessage> events = f.Events(kEventVideoClosed);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].deviceId, m_other);
        QCOMPARE(f.Session(m_other, 3)->StreamHandle(), 0);
        QCOMPARE(f.Session(m_gate, 3)->StreamHandle(), 4242);
        QCOMPARE(f.StreamStops(), 0); // Gate's adapter stopped nothing

        QVERIFY(f.Adapter().RealPlayEvent(4242, 1));
        QVERIFY(f.m_module->ExceptionPass());
        f.Drain();
        events = f.Events(kEventVideoClosed);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].deviceId, m_gate);
        QCOMPARE(f.Session(m_gate, 3)->StreamHandle(), 0);
    }

    void streamExceptions() {
        QFETCH(int, code);
        QFETCH(int, closed);
        QCOMPARE(f.Open(m_gate, 2, 1, LiveModuleFixture::Window(1)), 0);
        QCOMPARE(f.Open(m_gate, 2, 2, LiveModuleFixture::Window(2)), 0);
        const int stream = f.Session(m_gate, 2)->StreamHandle();
        QVERIFY(f.Adapter().RealPlayEvent(stream + 1000, 1)); // no such handle
        QVERIFY(f.Adapter().RealPlayEvent(stream, code));
        // The exception thread only hands the report over; the session is the module thread's.
        QVERIFY(f.m_module->ExceptionPass());
        QCOMPARE(f.m_module->QueuedMessages().size(), 1);
        QVERIFY(f.m_module->ExceptionPass());
        QVERIFY(!f.m_module->ExceptionPass());
        QCOMPARE(f.Session(m_gate, 2)->StreamHandle(), stream);
        QCOMPARE(f.StreamStops(), 0);
        f.Drain();
        const QList<CommandMessage> events = f.Events(kEventVideoClosed);
        if (closed == 0) {
            QVERIFY(events.isEmpty());
            QCOMPARE(f.StreamStops(), 0);
            QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseDevice, m_gate)), 0);
            return;
        }
        QCOMPARE(events.size(), 1);
        const CommandMessage& e = events[0];
        QFETCH(int, marked);
        QCOMPARE((QList<int>{e.deviceId, e.param7, e.param1, e.param2, e.param3}),
                 (QList<int>{m_gate, 2, 1, closed, marked}));
        QCOMPARE(f.StreamStops(), 1);
        QVERIFY(f.Session(m_gate, 2)); // kept for the next open
        QCOMPARE(f.Session(m_gate, 2)->StreamHandle(), 0);
        QCOMPARE(f.Session(m_gate, 2)->WindowCount(), 0);
        const ChannelPlayState s = f.State(m_gate, 2);
        QCOMPARE((QList<int>{s.opened, s.streamType, s.windowKinds, s.openAnswered}), (QList<int>{0, 0, 0, 1}));
        // Handle 0 names no stream, not the closed session that now holds 0.
        QVERIFY(f.Adapter().RealPlayEvent(0, 1));
        QVERIFY(f.m_module->ExceptionPass());
        f.Drain();
        QVERIFY(f.Events(kEventVideoClosed).isEmpty());
        QCOMPARE(f.StreamStops(), 1);
        QCOMPARE(f.Open(m_gate, 2, 1, LiveModuleFixture::Window(1)), 0);
        QCOMPARE(f.Close(m_gate, 2, 1, LiveModuleFixture::Window(1)), 0);
    }

    // A stream whose key frames come later and later after the device clock in their heads (arrivals on
    // the injected steady clock): once more than a few seconds behind, each key frame drops what waits in
    // the play library's input before it, and event 16 tells the user interface once; back within the
    // limit, event 16 says so.
    void delayedStream() {
        int64_t now = 0;
        f.m_module->SetStallClock([&now] { return now; });
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        const int stream = f.Session(m_gate, 0)->StreamHandle();
        f.Play().SetResult("PlayApi_GetSourceBufferRemain", 4096); // pictures wait to be decoded
        // A key frame stamped 2026-01-01 12:00:second, four bytes of data; its head gives no frame rate,
        // so the device clock alone judges (these key frames come without the frames between them).
        auto keyFrame = [](int second) {
            const uint32_t packed = 26u << 26 | 1u << 22 | 1u << 17 | 12u << 12 | uint32_t(second);
            std::vector<uint8_t> frame{0, 0, 1, 0xFD, 2, 0, 88, 72};
            for (int shift = 0; shift < 32; shift += 8)
                frame.push_back(uint8_t(packed >> shift));
            frame.insert(frame.end(), {4, 0, 0, 0, 0, 0, 0, 1});
            return frame;
        };
        const int port = f.Session(m_gate, 0)->Port();
        auto arrives = [&](int64_t at, int second) {
            now = at;
            QVERIFY(f.Adapter().DeliverRealData(stream, 1, keyFrame(second)));
            QVERIFY(f.Adapter().WaitIdle());
            f.Play().DeliverFrames(port, 16, 16, 1); // its picture
            QVERIFY(f.Play().WaitIdle(port));
        };
        auto resets = [&] { return int(f.Play().Calls("PlayApi_ResetSourceBuffer").size()); };
        arrives(0, 0);
        arrives(1000, 1);
        arrives(7000, 3); // 4 s late: within the limit
        QCOMPARE(f.m_module->DelayPass(), 0);
        QVERIFY(f.Events(kEventLiveDelay).isEmpty());
        QCOMPARE(resets(), 0);

        arrives(9500, 4); // 5.5 s late
        QCOMPARE(resets(), 1);
        QCOMPARE(f.m_module->DelayPass(), 1);
        QList<CommandMessage> told = f.Events(kEventLiveDelay);
        QCOMPARE(told.size(), 1);
        QCOMPARE((QList<int>{told[0].deviceId, told[0].param1, told[0].param2}), (QList<int>{m_gate, 0, 1}));
        arrives(10500, 5);
        QCOMPARE(resets(), 2);
        QCOMPARE(f.m_module->DelayPass(), 1);
        QVERIFY(f.Events(kEventLiveDelay).isEmpty()); // told once

        arrives(11000, 10); // caught up: in time again
        QCOMPARE(resets(), 2);
        QCOMPARE(f.m_module->DelayPass(), 0);
        told = f.Events(kEventLiveDelay);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].param2, 0);
    }

    // A stream whose pictures stop coming is told so by event 16 after a couple of seconds, on the stall
    // watch's looks and its injected clock, whatever data still comes (the test play library makes no
    // picture of data), and stays open; the next picture tells it in time again. The same with the stall
    // time off.
    void stoppedPictures() {
        int64_t now = 0;
        f.m_module->SetStallClock([&now] { return now; });
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        const int stream = f.Session(m_gate, 0)->StreamHandle();
        const int port = f.Session(m_gate, 0)->Port();
        auto data = [&] {
            QVERIFY(f.Adapter().DeliverRealData(stream, 2, {0, 0, 1, 0xfc, 1, 2, 3, 4}));
            QVERIFY(f.Adapter().WaitIdle());
        };
        auto picture = [&] {
            f.Play().DeliverFrames(port, 16, 16, 1);
            QVERIFY(f.Play().WaitIdle(port));
        };
        auto look = [&](int64_t at) {
            now = at;
            f.m_module->StallPass();
            return f.m_module->DelayPass();
        };
        for (int seconds : {10, 0}) {
            f.m_module->SetStallSeconds(seconds);
            data();
            picture();
            QCOMPARE(look(now + 1000), 0);
            data();
            QCOMPARE(look(now + 1900), 0);
            QVERIFY(f.Events(kEventLiveDelay).isEmpty());
            data();
            QCOMPARE(look(now + 100), 1); // two seconds since the look that saw the last picture, whatever data
            QList<CommandMessage> told = f.Events(kEventLiveDelay);
            QCOMPARE(told.size(), 1);
            QCOMPARE((QList<int>{told[0].deviceId, told[0].param1, told[0].param2}),
                     (QList<int>{m_gate, 0, kLivePicturesStopped}));
            data();
            QCOMPARE(look(now + 1000), 1);
            QVERIFY(f.Events(kEventLiveDelay).isEmpty()); // told once
            QVERIFY(f.Events(kEventVideoClosed).isEmpty());
            QVERIFY(f.m_router.Take(kCodeReconnectDevice).isEmpty());
            QCOMPARE(f.Session(m_gate, 0)->StreamHandle(), stream); // the stream stays open

            picture();
            QCOMPARE(look(now + 500), 0);
            told = f.Events(kEventLiveDelay);
            QCOMPARE(told.size(), 1);
            QCOMPARE(told[0].param2, kLivePicturesInTime);
        }
    }

    // A stream that shows no picture from its open, with data or without, is told so two seconds after
    // the open, and so is each stream opened again after it; a stream opened again counts from its own
    // open, and its first picture tells it in time.
    void streamWithoutAPictureFromItsOpen_data() {
        QTest::addColumn<bool>("data");
        QTest::newRow("no data") << false;
        QTest::newRow("data that makes no picture") << true;
    }
    void streamWithoutAPictureFromItsOpen() {
        QFETCH(bool, data);
        int64_t now = 1000;
        f.m_module->SetStallClock([&now] { return now; });
        f.m_module->SetStallSeconds(0);
        auto feed = [&] {
            if (!data)
                return;
            QVERIFY(f.Adapter().DeliverRealData(f.Session(m_gate, 1)->StreamHandle(), 2, {0, 0, 1, 0xfc, 1, 2, 3, 4}));
            QVERIFY(f.Adapter().WaitIdle());
        };
        auto look = [&](int64_t at) {
            now = at;
            return f.m_module->DelayPass();
        };
        for (int open = 0; open < 3; ++open) {
            QCOMPARE(f.Open(m_gate, 1, 1, LiveModuleFixture::Window(2)), 0);
            const int64_t opened = now;
            feed();
            QCOMPARE(look(opened + 500), 0);
            feed();
            QCOMPARE(look(opened + 1999), 0);
            QVERIFY(f.Events(kEventLiveDelay).isEmpty());
            feed();
            QCOMPARE(look(opened + 2000), 1);
            const QList<CommandMessage> told = f.Events(kEventLiveDelay);
            QCOMPARE(told.size(), 1);
            QCOMPARE((QList<int>{told[0].deviceId, told[0].param1, told[0].param2}),
                     (QList<int>{m_gate, 1, kLivePicturesStopped}));
            if (open < 2) {
                // Closed and opened again a moment later, on the decoder port it had or another.
                QCOMPARE(f.Close(m_gate, 1, 1, LiveModuleFixture::Window(2)), 0);
                now += 300;
            }
        }
        const int port = f.Session(m_gate, 1)->Port();
        f.Play().DeliverFrames(port, 16, 16, 1);
        QVERIFY(f.Play().WaitIdle(port));
        QCOMPARE(look(now + 500), 0);
        const QList<CommandMessage> told = f.Events(kEventLiveDelay);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].param2, kLivePicturesInTime);
    }

    // Streams without data for the stall time, on the stall watch's injected clock: a device whose
    // every stream stalled is reported to the login module as lost (205, once while it is not online),
    // a stalled stream of a device that still delivers on another is closed with event 6 marked
    // stalled; a stream that delivers, or a stall time of 0, leaves everything open.
    void stalledStreams() {
        int64_t now = 0;
        f.m_module->SetStallClock([&now] { return now; });
        f.m_module->SetStallSeconds(10);
        QCOMPARE(f.m_module->StallSeconds(), 10);
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        QCOMPARE(f.Open(m_gate, 1, 1, LiveModuleFixture::Window(2), 1), 0);
        QCOMPARE(f.Open(m_yard, 0, 1, LiveModuleFixture::Window(3)), 0);
        QCOMPARE(f.m_module->StallPass(), 0); // the first look starts every wait
        const int delivering = f.Session(m_gate, 0)->StreamHandle();
        QVERIFY(f.Adapter().DeliverRealData(delivering, 2, {0, 0, 1, 0xfc, 1, 2, 3, 4}, 3));
        QVERIFY(f.Adapter().WaitIdle());
        QCOMPARE(f.Session(m_gate, 0)->DataBlocks(), uint64_t(3));
        now = 9999;
        QCOMPARE(f.m_module->StallPass(), 0);
        QVERIFY(f.m_router.TakeAll().isEmpty());

        now = 10000;
        QCOMPARE(f.m_module->StallPass(), 2);
        const QList<CommandMessage> lost = f.m_router.Take(kCodeReconnectDevice);
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost[0].deviceId, m_yard);
        QCOMPARE(lost[0].kind, int(kMessageNotify));
        QVERIFY(f.Session(m_yard, 0)); // dropped when the user interface reports the device offline
        const QList<CommandMessage> closed = f.Events(kEventVideoClosed);
        QCOMPARE(closed.size(), 1);
        const CommandMessage& e = closed[0];
        QCOMPARE((QList<int>{e.deviceId, e.param7, e.param1, e.param3}),
                 (QList<int>{m_gate, 1, 1, kVideoClosedStalled}));
        QVERIFY(!f.Session(m_gate, 1));
        QVERIFY(f.m_module->AwaitDeviceCalls(velmotest::ScaledMs(10000))); // the stop runs on the device's lane
        QCOMPARE(f.StreamStops(), 1);
        const ChannelPlayState s = f.State(m_gate, 1);
        QCOMPARE((QList<int>{s.opened, s.streamType, s.windowKinds, s.openAnswered}), (QList<int>{0, 0, 0, 1}));
        QVERIFY(f.Session(m_gate, 0)->StreamHandle() != 0);
        QVERIFY(f.m_router.TakeAll().isEmpty());

        // The lost device is not reported again while the login module has it; Gate's last stream now
        // stalled too, so Gate is reported.
        DataCenter::GetInstance()->SetDeviceStatus(m_yard, 3);
        now = 20000;
        QCOMPARE(f.m_module->StallPass(), 2);
        const QList<CommandMessage> second = f.m_router.Take(kCodeReconnectDevice);
        DataCenter::GetInstance()->SetDeviceStatus(m_yard, 2);
        QCOMPARE(second.size(), 1);
        QCOMPARE(second[0].deviceId, m_gate);
        QVERIFY(f.Events(kEventVideoClosed).isEmpty());

        // Off: nothing stalls.
        f.m_module->SetStallSeconds(0);
        now = 100000;
        QCOMPARE(f.m_module->StallPass(), 0);
        QVERIFY(f.m_router.TakeAll().isEmpty());
    }

    // The stall time comes from "[Video] StallSeconds" of the installation's Config.ini, 10 without it.
    void stallSecondsSetting() {
        QCOMPARE(f.m_module->StallSeconds(), CRealPlayMdl::kDefaultStallSeconds);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")) && QDir(root.path()).mkpath(QStringLiteral("User")));
        const QString before = AppPaths::ProgramFolder();
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
        const auto stallOf = [&](const char* value) {
            QSettings config(root.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
            config.setValue(QStringLiteral("Video/StallSeconds"), QString::fromLatin1(value));
            config.sync();
            return CRealPlayMdl(&f.m_router, f.m_install->Registry(), f.m_channels.get()).StallSeconds();
        };
        const int three = stallOf("3"), off = stallOf("0"), bad = stallOf("soon"), negative = stallOf("-4");
        AppPaths::SetProgramFolder(before);
        QCOMPARE(three, 3);
        QCOMPARE(off, 0);
        QCOMPARE(bad, CRealPlayMdl::kDefaultStallSeconds);
        QCOMPARE(negative, CRealPlayMdl::kDefaultStallSeconds);
    }

    // Picture names: the operator's and the alarm prefixes, BMP, the address for an empty name, and a
    // device name that would leave the folder.
    void captureNames_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("operator") << "Gate" << 14 << 0 << "[RealCapture][Gate_2]20240102_030405.jpg";
        QTest::newRow("operator, bmp") << "Gate" << 14 << 1 << "[RealCapture][Gate_2]20240102_030405.bmp";
        QTest::newRow("sensor 1") << "Gate" << 1 << 0 << "[Alarm.AlarmSensor][Gate_2]20240102_030405.jpg";
        QTest::newRow("sensor 11") << "Gate" << 11 << 0 << "[Alarm.AlarmSensor][Gate_2]20240102_030405.jpg";
        QTest::newRow("motion 2") << "Gate" << 2 << 0 << "[Alarm.Motion][Gate_2]20240102_030405.jpg";
        QTest::newRow("motion 12") << "Gate" << 12 << 1 << "[Alarm.Motion][Gate_2]20240102_030405.bmp";
        QTest::newRow("shelter") << "Gate" << 16 << 0 << "[Alarm.Shelter][Gate_2]20240102_030405.jpg";
        QTest::newRow("lost") << "Gate" << 15 << 0 << "[Alarm.Lost][Gate_2]20240102_030405.jpg";
        QTest::newRow("other") << "Gate" << 40 << 0 << "[Alarm.AlarmSensor][Gate_2]20240102_030405.jpg";
        QTest::newRow("empty name") << "" << 14 << 0 << "[RealCapture][10.7.0.9_2]20240102_030405.jpg";
        QTest::newRow("separators") << "../x/y" << 14 << 0 << "[RealCapture][___x_y_2]20240102_030405.jpg";
        QTest::newRow("dots only") << ".." << 14 << 0 << "[RealCapture][___2]20240102_030405.jpg";
    }
    void captureNames() {
        QFETCH(QString, device);
        QFETCH(int, reason);
        QFETCH(int, format);
        QFETCH(QString, name);
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.PictureFormat = format; });
        const int id = f.AddDevice(device.toUtf8().constData(), 2, "10.7.0.9");
        const QString folder = DataCenter::GetInstance()->GetSystemSettings().Storage.PicturePath;
        int64_t time = 0;
        const QString path = f.m_module->MakeCaptureFileName(id, 1, reason, &time);
        QCOMPARE(path, folder + QLatin1Char('/') + name);
        QCOMPARE(time, f.m_now.load());
        QVERIFY(QDir(folder).exists());
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(folder).absolutePath());
        time = 5;
        QCOMPARE(f.m_module->MakeCaptureFileName(987654, 1, reason, &time), QString());
        QCOMPARE(time, int64_t(5));
    }

    // Pictures of one channel taken within the same second keep each their own file.
    void capturesOfOneSecondKeepTheirOwnNames() {
        const QString folder = DataCenter::GetInstance()->GetSystemSettings().Storage.PicturePath;
        QStringList names;
        for (int n = 0; n < 3; ++n) {
            int64_t time = 0;
            const QString path = f.m_module->MakeCaptureFileName(m_gate, 1, CRealPlayMdl::kCaptureByOperator, &time);
            QFile taken(path);
            QVERIFY(taken.open(QIODevice::WriteOnly)); // the picture the play library wrote
            taken.close();
            names << QFileInfo(path).fileName();
        }
        QCOMPARE(names,
                 (QStringList{"[RealCapture][Gate_2]20240102_030405.jpg", "[RealCapture][Gate_2]20240102_030405_2.jpg",
                              "[RealCapture][Gate_2]20240102_030405_3.jpg"}));
        QDir(folder).removeRecursively();
    }

    // 162 and the capture after an open: event 14 with the name, the time and the outcome.
    void captures() {
        QCOMPARE(f.Open(m_gate, 1, 1, LiveModuleFixture::Window(1)), 0);
        const QString folder = DataCenter::GetInstance()->GetSystemSettings().Storage.PicturePath;
        const QString expected = folder + QStringLiteral("/[RealCapture][Gate_2]20240102_030405.jpg");
        CommandMessage m = LiveModuleFixture::Message(CRealPlayMdl::kCodeCapture, m_gate, 1);
        m.param2 = CRealPlayMdl::kCaptureByOperator;
        m.param7 = 1;
        f.Notify(m);
        QList<CommandMessage> events = f.Events(kEventCaptureDone);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].result, 0);
        QCOMPARE(events[0].param7, int(f.m_now.load()));
        QCOMPARE(QString::fromUtf8(events[0].text), expected);
        auto pics = f.Play().Calls("PlayApi_CatchPic");
        QCOMPARE(int(pics.size()), 1);
        QCOMPARE(QString::fromUtf8(pics[0].text), expected);
        QCOMPARE(pics[0].args[0], int64_t(1));

        f.Play().SetResult("PlayApi_CatchPic", 0);
        f.Notify(m);
        events = f.Events(kEventCaptureDone);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].result, -1);
        QCOMPARE(QString::fromUtf8(events[0].text), expected); // still reported

        // A picture folder that cannot be made (a file stands in its way): "no power" (-8).
        QTemporaryDir scratch;
        const QString blocker = scratch.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString keptFolder = DataCenter::GetInstance()->GetSystemSettings().Storage.PicturePath;
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.PicturePath = blocker + QStringLiteral("/pictures"); });
        f.Notify(m);
        events = f.Events(kEventCaptureDone);
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.PicturePath = keptFolder; });
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].result, -8);
        f.Play().SetResult("PlayApi_CatchPic", 1);

        // After an open with the capture flag, in the picture format of the settings.
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.PictureFormat = 1; });
        CommandMessage open = LiveModuleFixture::Message(CRealPlayMdl::kCodeOpenVideo, m_gate, 0);
        open.param3 = 2;
        open.param4 = 2;
        open.param7 = 1;
        open.param5 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(2));
        f.Notify(open);
        const QList<CommandMessage> order = f.m_router.TakeAll();
        QCOMPARE(order.size(), 2);
        QCOMPARE(order[0].code, int(kEventOpenVideo));
        QCOMPARE(order[1].code, int(kEventCaptureDone));
        QCOMPARE(order[1].result, 0);
        QCOMPARE(order[1].param2, 2);
        QCOMPARE(QString::fromUtf8(order[1].text),
                 folder + QStringLiteral("/[Alarm.Motion][Gate_1]20240102_030405.bmp"));
        QCOMPARE(f.Play().Calls("PlayApi_CatchPic").back().args[0], int64_t(1));
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseDevice, m_gate)), 0);
    }

    // 157 and 158: answers, the store's recording flag, and event 10 after the answer.
    void recordingRequests() {
        StartRecord(m_gate, 0, 1, -1); // no session
        QCOMPARE(StopRecord(m_gate, 0), -1);
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        QCOMPARE(StopRecord(m_gate, 0), -1); // not recording
        const QByteArray key = CRealPlayMdl::SessionKey(m_gate, 0);
        f.Play().SetResult("PlayApi_StartDataRecord", 0);
        StartRecord(m_gate, 0, 1, CRealPlayMdl::kRecordFileFailed); // the file cannot be opened
        QCOMPARE(DataCenter::GetInstance()->IsChannelRecording(key), 0);
        f.Play().SetResult("PlayApi_StartDataRecord", 1);
        StartRecord(m_gate, 0, 1, 0);
        QCOMPARE(DataCenter::GetInstance()->IsChannelRecording(key), 1);
        StartRecord(m_gate, 0, 1, -1); // twice
        f.m_now += 65;
        CommandMessage stop = LiveModuleFixture::Message(CRealPlayMdl::kCodeStopRecord, m_gate, 0);
        f.m_module->Enqueue(LiveModuleFixture::Routed(stop, kMessageRequest));
        f.Drain();
        const QList<CommandMessage> order = f.m_router.TakeAll();
        QCOMPARE(order.size(), 2);
        QCOMPARE(order[0].code, int(CRealPlayMdl::kCodeStopRecord));
        QCOMPARE(order[0].result, 0);
        const CommandMessage& e = order[1];
        QCOMPARE(e.code, int(kEventRecordFinished));
        QCOMPARE((QList<int>{e.deviceId, e.param1, e.param2}), (QList<int>{m_gate, 0, 0}));
        QCOMPARE(e.param8 - e.param7, 65);
        const QString folder = DataCenter::GetInstance()->GetSystemSettings().Storage.HandleRecordPath;
        // AVI chosen (1): the play library records the stream as it comes, and the name says so.
        QCOMPARE(QString::fromUtf8(e.text), QStringLiteral("02_Gate_1_20240102_030405.h264"));
        QCOMPARE(QString::fromUtf8(e.text2), folder);
        QCOMPARE(DataCenter::GetInstance()->IsChannelRecording(key), 1); // the facade clears it
        DataCenter::GetInstance()->SetChannelRecording(key, 0);
        QCOMPARE(f.Close(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
    }

    // A recording's start, refusal and end each leave one log line naming the device and channel.
    void recordingLogLines() {
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& line) { lines.append(line); });
        QCOMPARE(f.Open(m_gate, 2, 1, LiveModuleFixture::Window(1)), 0);
        f.Play().SetResult("PlayApi_StartDataRecord", 0);
        StartRecord(m_gate, 2, 1, CRealPlayMdl::kRecordFileFailed);
        f.Play().SetResult("PlayApi_StartDataRecord", 1);
        StartRecord(m_gate, 2, 1, 0);
        QCOMPARE(StopRecord(m_gate, 2), 0);
        f.Drain();
        qInstallMessageHandler(previous);
        DataCenter::GetInstance()->SetChannelRecording(CRealPlayMdl::SessionKey(m_gate, 2), 0);
        QCOMPARE(f.Close(m_gate, 2, 1, LiveModuleFixture::Window(1)), 0);
        const QString gate = DeviceLogName(m_gate) + QStringLiteral(" channel 3");
        QVERIFY(gate.startsWith(QStringLiteral("Gate (10.7.0.1:")));
        for (const char* what : {"recording refused: ", "recording started: ", "recording ended (stopped): "})
            QVERIFY2(lines.filter(QLatin1String(what) + gate).size() == 1,
                     qPrintable(QStringLiteral("%1 in %2").arg(QLatin1String(what), lines.join(QLatin1Char('|')))));
    }

    // With HandlePackInterval 0 a recording is cut every 30 minutes into consecutive files.
    void fileCuts() {
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        StartRecord(m_gate, 0, 1, 0);
        const int64_t start = f.m_now;
        f.m_now += 30 * 60 - 1;
        QVERIFY(f.m_module->RecordWatchPass());
        QVERIFY(f.Events(kEventRecordFinished).isEmpty());
        for (int cut = 1; cut <= 2; ++cut) {
            f.m_now = start + cut * 30 * 60;
            QVERIFY(f.m_module->RecordWatchPass());
            const QList<CommandMessage> ends = f.Events(kEventRecordFinished);
            QCOMPARE(ends.size(), 1);
            QCOMPARE(ends[0].param2, 1);
            QCOMPARE(int64_t(ends[0].param7), start + (cut - 1) * 30 * 60);
            QCOMPARE(int64_t(ends[0].param8), f.m_now.load());
            QVERIFY(f.Session(m_gate, 0)->IsRecording());
            QCOMPARE(f.Session(m_gate, 0)->RecordMode(), 1);
        }
        const auto starts = f.Play().Calls("PlayApi_StartDataRecord");
        QCOMPARE(int(starts.size()), 3);
        QVERIFY(QString::fromUtf8(starts[1].text).endsWith(QStringLiteral("_1_20240102_033405.h264")));
        QVERIFY(QString::fromUtf8(starts[2].text).endsWith(QStringLiteral("_1_20240102_040405.h264")));
        QCOMPARE(f.m_probedFolder, DataCenter::GetInstance()->GetSystemSettings().Storage.HandleRecordPath);

        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.HandlePackInterval = 5; });
        f.m_now += 5 * 60;
        QVERIFY(f.m_module->RecordWatchPass());
        QCOMPARE(f.Events(kEventRecordFinished).size(), 1);
        QCOMPARE(f.Close(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
    }

    // A recording whose file stops taking data ends at the next watch pass, once, with the reason of
    // its error: a full disk as 2, anything else as 4; the file written so far is reported for the
    // index. A file cut whose next file cannot be made ends the recording the same way.
    void recordingFileFailures_data() {
        QTest::addColumn<bool>("atCut");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("reason");
        QTest::newRow("write: disk full") << false << ENOSPC << int(CRealPlayMdl::kRecordDiskFull);
        QTest::newRow("write: file-size limit") << false << EFBIG << int(CRealPlayMdl::kRecordFailed);
        QTest::newRow("write: i/o error") << false << EIO << int(CRealPlayMdl::kRecordFailed);
        QTest::newRow("cut: read-only folder") << true << EROFS << int(CRealPlayMdl::kRecordFailed);
        QTest::newRow("cut: disk full") << true << ENOSPC << int(CRealPlayMdl::kRecordDiskFull);
    }
    void recordingFileFailures() {
        QFETCH(bool, atCut);
        QFETCH(int, error);
        QFETCH(int, reason);
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        StartRecord(m_gate, 0, 0, 0);
        const QString first = QFileInfo(f.Session(m_gate, 0)->RecordPath()).fileName();
        const int port = f.Session(m_gate, 0)->Port();
        QVERIFY(f.m_module->RecordWatchPass());
        QVERIFY(f.Events(kEventRecordFinished).isEmpty());
        // The error comes with the write that failed, or with the open of the cut's next file.
        struct Failing {
            LiveModuleFixture* f;
            int port, error;
        } failing{&f, port, error};
        if (atCut) {
            f.m_now += 30 * 60;
            f.Play().SetResult("PlayApi_StartDataRecord", 0);
            f.Play().SetCallHook(
                "PlayApi_StartDataRecord",
                [](void* context) {
                    auto* c = static_cast<Failing*>(context);
                    c->f->Play().SetRecordError(c->port, c->error);
                },
                &failing);
        } else {
            f.Play().SetRecordError(port, error);
        }
        QVERIFY(f.m_module->RecordWatchPass());
        f.Play().SetCallHook("PlayApi_StartDataRecord", nullptr, nullptr);
        const QList<CommandMessage> ends = f.Events(kEventRecordFinished);
        QCOMPARE(ends.size(), 1);
        QCOMPARE((QList<int>{ends[0].deviceId, ends[0].param1, ends[0].param2, ends[0].param3}),
                 (QList<int>{m_gate, 0, reason, error}));
        QCOMPARE(QString::fromUtf8(ends[0].text), first);
        QVERIFY(!f.Session(m_gate, 0)->IsRecording());
        // Told once: later passes say nothing more, and the stop finds nothing to stop.
        QVERIFY(f.m_module->RecordWatchPass());
        QVERIFY(f.Events(kEventRecordFinished).isEmpty());
        QCOMPARE(StopRecord(m_gate, 0), -1);
        f.Play().SetResult("PlayApi_StartDataRecord", 1);
        QCOMPARE(f.Close(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
    }

    // A start whose file cannot be made is refused with the reason: the open's error, or a full
    // path the local index could not hold (then the play library is not asked).
    void recordingStartRefusals_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("folderBytes");
        QTest::addColumn<int>("answer");
        QTest::newRow("read-only folder") << EROFS << 0 << CRealPlayMdl::kRecordFileFailed;
        QTest::newRow("disk full") << ENOSPC << 0 << CRealPlayMdl::kRecordNoSpace;
        QTest::newRow("path of 256 bytes")
            << 0 << 256 - int(sizeof "/02_Gate_1_20240102_030405.h264") + 1 << CRealPlayMdl::kRecordPathTooLong;
    }
    void recordingStartRefusals() {
        QFETCH(int, error);
        QFETCH(int, folderBytes);
        QFETCH(int, answer);
        if (folderBytes > 0) {
            const QString base = DataCenter::GetInstance()->GetSystemSettings().Storage.HandleRecordPath;
            const QString folder =
                base + QLatin1Char('/') + QString(folderBytes - base.toUtf8().size() - 1, QLatin1Char('d'));
            DataCenter::GetInstance()->EditSystemSettings(
                [&](SystemSettings& settings) { settings.Storage.HandleRecordPath = folder; });
            QCOMPARE(DataCenter::GetInstance()->GetSystemSettings().Storage.HandleRecordPath.toUtf8().size(),
                     folderBytes);
        }
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        const int port = f.Session(m_gate, 0)->Port();
        if (error != 0) {
            f.Play().SetResult("PlayApi_StartDataRecord", 0);
            f.Play().SetRecordError(port, error);
        }
        f.Play().ClearCalls();
        StartRecord(m_gate, 0, 0, answer);
        QCOMPARE(f.Play().Calls("PlayApi_StartDataRecord").empty(), error == 0);
        QCOMPARE(DataCenter::GetInstance()->IsChannelRecording(CRealPlayMdl::SessionKey(m_gate, 0)), 0);
        f.Play().SetResult("PlayApi_StartDataRecord", 1);
        QCOMPARE(f.Close(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
    }

    // The disk test: no more than the minimum free space of the settings (1 MiB when it is 0), or an
    // unreadable volume, fails.
    void diskTest_data() {
        QTest::addColumn<int>("minimumMiB");
        QTest::addColumn<qint64>("freeMiB");
        QTest::addColumn<int>("result");
        QTest::newRow("unreadable") << 1 << qint64(-1) << -1;
        QTest::newRow("0 MiB") << 1 << qint64(0) << -1;
        QTest::newRow("1 MiB") << 1 << qint64(1) << -1;
        QTest::newRow("2 MiB") << 1 << qint64(2) << 0;
        QTest::newRow("plenty") << 1 << qint64(500000) << 0;
        QTest::newRow("minimum 0: 1 MiB") << 0 << qint64(1) << -1;
        QTest::newRow("minimum 0: 2 MiB") << 0 << qint64(2) << 0;
        QTest::newRow("1 GiB minimum: 900 MiB") << 1024 << qint64(900) << -1;
        QTest::newRow("1 GiB minimum: 1 GiB") << 1024 << qint64(1024) << -1;
        QTest::newRow("1 GiB minimum: 1025 MiB") << 1024 << qint64(1025) << 0;
    }
    void diskTest() {
        QFETCH(int, minimumMiB);
        QFETCH(qint64, freeMiB);
        QFETCH(int, result);
        DataCenter* store = DataCenter::GetInstance();
        const int kept = store->GetSystemSettings().Storage.MiniLimitSpace;
        const auto setMinimum = [store](int minimum) {
            store->EditSystemSettings(
                [minimum](SystemSettings& settings) { settings.Storage.MiniLimitSpace = minimum; });
        };
        setMinimum(minimumMiB);
        f.m_freeMiB = freeMiB;
        const int checked = f.m_module->CheckRecordDisk();
        setMinimum(kept);
        QCOMPARE(checked, result);
    }

    // A full disk: with overwriting off every recording ends with reason 2 and the loop ends; with it
    // on, event 11 each pass and the recordings go on.
    void diskFull() {
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        QCOMPARE(f.Open(m_yard, 0, 1, LiveModuleFixture::Window(2)), 0);
        StartRecord(m_gate, 0, 0, 0);
        StartRecord(m_yard, 0, 0, 0);
        f.m_freeMiB = 1;
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.isCover = true; });
        for (int pass = 0; pass < 2; ++pass) {
            QVERIFY(f.m_module->RecordWatchPass());
            QCOMPARE(f.Events(kEventDiskLow).size(), 1);
            QVERIFY(f.Events(kEventRecordFinished).isEmpty());
        }
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.isCover = false; });
        QVERIFY(!f.m_module->RecordWatchPass());
        const QList<CommandMessage> ends = f.Events(kEventRecordFinished);
        QCOMPARE(ends.size(), 2);
        for (const CommandMessage& e : ends)
            QCOMPARE(e.param2, 2);
        QVERIFY(!f.Session(m_gate, 0)->IsRecording());
        QVERIFY(!f.Session(m_yard, 0)->IsRecording());
        QVERIFY(f.Events(kEventDiskLow).isEmpty());
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseDevice, m_gate)), 0);
        QCOMPARE(f.Request(LiveModuleFixture::Message(CRealPlayMdl::kCodeCloseDevice, m_yard)), 0);
    }

    // A stop request that arrives while the watch thread cuts the same recording waits for the cut,
    // then stops the new file: the recording does not run on after the operator stopped it.
    void stopMeetsFileCut() {
        QCOMPARE(f.Open(m_gate, 0, 1, LiveModuleFixture::Window(1)), 0);
        StartRecord(m_gate, 0, 0, 0);
        f.m_now += 30 * 60;
        f.m_module->Start(QThread::InheritPriority);
        struct Context {
            LiveModuleFixture* f;
            int device;
            bool answeredDuringCut;
        } context{&f, m_gate, false};
        // Inside the new file's start, with the cut half done, the operator's stop arrives.
        f.Play().SetCallHook(
            "PlayApi_StartDataRecord",
            [](void* c) {
                auto* ctx = static_cast<Context*>(c);
                ctx->f->m_module->Enqueue(LiveModuleFixture::Routed(
                    LiveModuleFixture::Message(CRealPlayMdl::kCodeStopRecord, ctx->device), kMessageRequest));
                QElapsedTimer waited;
                waited.start();
                while (waited.elapsed() < 300 && !ctx->answeredDuringCut) {
                    for (const RoutedMessage& m : ctx->f->m_router.QueuedMessages())
                        ctx->answeredDuringCut |= m.message.code == CRealPlayMdl::kCodeStopRecord;
                    QThread::msleep(5);
                }
            },
            &context);
        std::thread watch([this] { f.m_module->RecordWatchPass(); });
        watch.join();
        f.Play().SetCallHook("PlayApi_StartDataRecord", nullptr, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(f.m_router.QueuedMessages().size(), 3, velmotest::ScaledMs(10000));
        f.m_module->Stop(-1);
        QVERIFY(!context.answeredDuringCut);
        const QList<CommandMessage> order = f.m_router.TakeAll();
        QCOMPARE(order[0].code, int(kEventRecordFinished));
        QCOMPARE(order[0].param2, 1);
        QCOMPARE(order[1].code, int(CRealPlayMdl::kCodeStopRecord));
        QCOMPARE(order[1].result, 0);
        QCOMPARE(order[2].code, int(kEventRecordFinished));
        QCOMPARE(order[2].param2, 0);
        QVERIFY(!f.Session(m_gate, 0)->IsRecording());
        QCOMPARE(f.Play().Calls("PlayApi_StopDataRecord").size(), size_t(2));
    }
};

QTEST_MAIN(RealPlayModuleTest)
#include "RealPlayModuleTest.moc"
