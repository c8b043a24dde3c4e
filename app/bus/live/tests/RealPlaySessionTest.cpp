// Live sessions over copies of the test adapter and the test play library: one stream shared by panes,
// the order of closing, refused and failed opens, blocks after a stop, recording file names, volume
// and decode parameters.
#include "RealPlaySession.h"
#include "CDecodeChannel.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "NetSdkInterface.h"
#include "NewPlayer.h"
#include "PlayInstallation.h"
#include "RecordingRenderer.h"
#include "ScratchStore.h"
#include "TestAdapterControl.h"

#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Makers 0, 2, 3 and 9, each decoded by its own play library.
const std::vector<int> kPlays = {0, 2, 3, 9};
// Maps a maker to the play library that decodes it. The pairs are one to one, so a call recorded
// by Play(2) can only come from a session of a maker 2 device, and the tests may count calls per
// maker.
const std::map<int, int> kDecodes = {{0, 0}, {2, 2}, {3, 3}, {9, 9}};
// Base of the fake login handles. AddDevice adds the maker, so the maker 2 device is logged in as
// 4323, and a session that used another device's login would show up in the recorded arguments.
constexpr int kLogin = 4321;

// Makes distinct pane handles that point at no real object: Key(1) is 0x30010, Key(2) is 0x30020.
// None is null, because CloseVideo reads a null pane as "whatever panes are bound".
void* Key(int n) {
    return reinterpret_cast<void*>(uintptr_t(0x30000 + 16 * n));
}

} // namespace

// The play libraries, adapters and stored devices live for the whole run, while the port manager
// is built anew for each test. Sessions hold a raw pointer to that manager, so they must stay
// local to a test slot and be gone before cleanup() destroys it.
class RealPlaySessionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_user;
    // Loaded once in initTestCase and only reset between tests, so control objects and scripted
    // results always refer to the same loaded modules.
    std::unique_ptr<PlayInstallation> m_install;
    // Replaced in init(), which gives each test a full set of free ports; this is why the tests
    // can expect the first open to land on port 0.
    std::unique_ptr<DecodeChannelManager> m_manager;
    // Maker to device id. Session() looks it up with at(), which throws for a maker that has no
    // device here.
    std::map<int, int> m_deviceOfFac;
    // Injected clock in seconds since the epoch. Sessions read it through a lambda at the time of
    // use, so changing it moves the time of a session that already exists.
    int64_t m_now = 0;

    // Builds a fresh control around the maker's loaded module on each call. GetNetSdk's result is
    // dereferenced unchecked, so the maker must be one of kPlays.
    TestAdapterControl Adapter(int fac) { return TestAdapterControl(m_install->Registry()->GetNetSdk(fac)->Module()); }
    TestPlayControl& Play(int fac) { return m_install->Play(fac); }
    // Returns a session with no port and no stream; both come with OpenVideo. The default channel
    // 1 counts from 0, so it appears as "channel 2" in texts meant for people.
    std::unique_ptr<RealPlaySession> Session(int fac, int channel = 1) {
        auto s =
            std::make_unique<RealPlaySession>(m_deviceOfFac.at(fac), channel, m_manager.get(), m_install->Registry());
        s->SetClock([this] { return m_now; });
        return s;
    }
    // Returns -1 when the manager finds no port. Tests compare the number itself: 1 while a
    // session holds port 0, and 0 again once that session has let it go.
    int FreePort() {
        int port = -1;
        return m_manager->FindFreePort(&port) == 0 ? port : -1;
    }
    // Returns the new id for the caller to check: QVERIFY contains a plain return and so cannot be
    // used in a function that returns a value.
    int AddDevice(int fac, const char* name, const char* address) {
        DEVICE_INFO d;
        std::strncpy(d.DevName, name, sizeof d.DevName - 1);
        std::strncpy(d.Adress, address, sizeof d.Adress - 1);
        d.Port = 9000;
        d.DevFac = fac;
        d.OrgID = 0;
        const int id = DataCenter::GetInstance()->AddDevice(&d);
        // The login handle is written into the stored record, not into the local copy, since
        // sessions look the device up by id. What GetDevice hands out is given back with
        // ReleaseDevice.
        DEVICE_INFO* stored = DataCenter::GetInstance()->GetDevice(id);
        if (stored) {
            stored->LoginHandle = kLogin + fac;
            DataCenter::ReleaseDevice(stored);
        }
        return id;
    }
    // A failing QVERIFY here leaves only this helper; the calling test carries on with the old
    // name.
    void RenameDevice(int id, const char* name) {
        DEVICE_INFO* stored = DataCenter::GetInstance()->GetDevice(id);
        QVERIFY(stored);
        // strncpy adds no terminator when the name fills the space it is given. Clearing the whole
        // field first keeps the last byte zero for a name of any length.
        std::memset(stored->DevName, 0, sizeof stored->DevName);
        std::strncpy(stored->DevName, name, sizeof stored->DevName - 1);
        DataCenter::ReleaseDevice(stored);
    }

private slots:
    void initTestCase() {
        NewPlayer::GetInstance(); // on the GUI thread, as the main window does
        RecordingRenderer::Install();
        QVERIFY(SignInScratchStore(m_user));
        m_deviceOfFac[0] = AddDevice(0, "Lobby", "10.9.0.1");
        m_deviceOfFac[2] = AddDevice(2, "Yard", "10.9.0.2");
        m_deviceOfFac[3] = AddDevice(3, "Gate", "10.9.0.3");
        m_deviceOfFac[9] = AddDevice(9, "Dock", "10.9.0.4");
        // Checks the ids that AddDevice could not check itself. A failure in initTestCase keeps
        // QtTest from running the tests at all.
        for (const auto& d : m_deviceOfFac)
            QVERIFY(d.second > 0);
        m_install = std::make_unique<PlayInstallation>(kPlays, kDecodes);
        // One adapter for each of the four makers. Adapter() relies on this, as it does not test
        // for a missing one.
        QCOMPARE(m_install->Registry()->NetSdkCount(), 4);
    }
    // Clears what the previous test recorded or scripted, then builds a manager with unused ports.
    // Tests that expect exactly one call, or none, depend on this.
    void init() {
        m_install->ResetAll();
        for (int fac : kPlays)
            Adapter(fac).Reset();
        m_manager = std::make_unique<DecodeChannelManager>(m_install->Registry());
        QVERIFY(m_manager->CreateChannels(DecodeChannelManager::kChannels));
        // QDateTime built from a date and a time means local time, so the file names read
        // 20240102_030405 in any time zone.
        m_now = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)).toSecsSinceEpoch();
    }
    void cleanup() {
        m_manager.reset();
        // Delivers events still queued on this thread before the count, so that a window let go
        // through the event loop is not taken for one left behind.
        QCoreApplication::processEvents();
        QCOMPARE(NewPlayer::GetInstance()->WindowCount(), 0);
    }
    void cleanupTestCase() {
        m_install.reset();
        RecordingRenderer::Uninstall();
        DataCenter::ReleaseInstance();
    }

    // A second pane shares the stream; closing one of two keeps it; the last close stops the device
    // stream, then the decoder, frees the port and resets the session.
    void panesShareOneStream() {
        auto s = Session(2, 1);
        // Set before the open so that the start can carry it; after the last close the test
        // expects it back at 0.
        s->SetStreamType(1);
        QCOMPARE(s->OpenVideo(Key(1), 0), 0);
        QCOMPARE(s->Port(), 0);
        QCOMPARE(FreePort(), 1);
        const auto starts = Adapter(2).Calls("Korv_StartRealPlay");
        QCOMPARE(int(starts.size()), 1);
        QCOMPARE(starts[0].args[0], int64_t(kLogin + 2));
        QCOMPARE(starts[0].args[1], int64_t(1));
        QCOMPARE(starts[0].args[2], int64_t(1));
        QVERIFY(s->StreamHandle() != 0);
        QCOMPARE(s->Fac(), 2);
        QCOMPARE(s->LoginHandle(), kLogin + 2);

        // Binds a pane to the stream already running. Only OpenVideo asks the device for a stream,
        // so the count of starts stays at one.
        s->AddWindow(Key(2), 0);
        QCOMPARE(s->WindowCount(), 2);
        QVERIFY(s->HasWindow(Key(2)));
        QCOMPARE(int(Adapter(2).Calls("Korv_StartRealPlay").size()), 1);

        // The result tells the two cases apart: 1 while another pane still uses the stream, 0 for
        // the close that ends it.
        QCOMPARE(s->CloseVideo(Key(1), 0), 1);
        QVERIFY(Adapter(2).Calls("Korv_StopRealPlay").empty());
        // Three blocks of type 2 with five bytes each: the decoder should get three inputs with
        // size 5 and type 2. The adapter hands them over on its own thread, so WaitIdle must come
        // before the count.
        QVERIFY(Adapter(2).DeliverRealData(s->StreamHandle(), 2, {1, 2, 3, 4, 5}, 3));
        QVERIFY(Adapter(2).WaitIdle());
        const auto inputs = Play(2).Calls("PlayApi_InputData", 0);
        QCOMPARE(int(inputs.size()), 3);
        QCOMPARE(inputs[0].args[0], int64_t(5));
        QCOMPARE(inputs[0].args[1], int64_t(2));

        // Kept aside because the last close sets the session's handle to 0, while the recorded
        // stop has to be compared with the old one.
        const int stream = s->StreamHandle();
        // Leaves only the calls of the coming close, as CallNames is compared as a whole list and
        // an extra call would fail it.
        Play(2).ClearCalls();
        QCOMPARE(s->CloseVideo(Key(2), 0), 0);
        const auto stops = Adapter(2).Calls("Korv_StopRealPlay");
        QCOMPARE(int(stops.size()), 1);
        QCOMPARE(stops[0].args[0], int64_t(stream));
        QCOMPARE(stops[0].args[1], int64_t(kLogin + 2));
        QCOMPARE(stops[0].args[2], int64_t(1));
        const std::vector<std::string> order = {"PlayApi_StopPlay", "PlayApi_CloseStream"};
        QCOMPARE(Play(2).CallNames(), order);
        QCOMPARE(FreePort(), 0);
        QCOMPARE(s->Port(), -1);
        QCOMPARE(s->StreamHandle(), 0);
        QCOMPARE(s->StreamType(), 0);
        QCOMPARE(s->Fac(), 0);
        QCOMPARE(s->WindowCount(), 0);
    }

    void closeWithoutPaneUnbindsAll() {
        auto s = Session(3);
        QCOMPARE(s->OpenVideo(Key(1), 0), 0);
        s->AddWindow(Key(2), 0);
        // Port 0, the one the open took. The channel belongs to the manager, so the pointer stays
        // good after the session has closed.
        CDecodeChannel* channel = m_manager->GetChannel(0);
        QCOMPARE(s->CloseVideo(nullptr, 0), 0);
        QCOMPARE(int(Adapter(3).Calls("Korv_StopRealPlay").size()), 1);
        QCOMPARE(channel->WindowCount(), 0);
        QVERIFY(!channel->IsOpen());
        QCOMPARE(FreePort(), 0);
    }

    // State 0 marks a port as taken. With every live port taken the open gives up before it
    // touches the decoder or the device, which the empty call lists show.
    void noFreePort() {
        for (int p = 0; p < DecodeChannelManager::kLivePorts; ++p)
            m_manager->SetPortState(p, 0);
        auto s = Session(2);
        QCOMPARE(s->OpenVideo(Key(1), 0), -10009);
        QVERIFY(Adapter(2).Calls().empty());
        QVERIFY(Play(2).Calls("PlayApi_OpenStreamEx").empty());
        QCOMPARE(s->Port(), -1);
    }

    void unknownDevice() {
        // Built directly, since Session() only knows the devices in the map. An id without a
        // stored device gives the same -10009 as a missing port, and port 0 stays free.
        RealPlaySession s(987654, 0, m_manager.get(), m_install->Registry());
        QCOMPARE(s.OpenVideo(Key(1), 0), -10009);
        QCOMPARE(s.Port(), -1);
        QCOMPARE(FreePort(), 0);
    }

    // Each row pairs the adapter's error value with the result of OpenVideo. Values below zero
    // pass through unchanged; 0 becomes -1, because a caller takes 0 from OpenVideo as an open
    // stream.
    void refusedStream_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("result");
        QTest::newRow("general") << -1 << -1;
        QTest::newRow("password") << -2 << -2;
        QTest::newRow("offline") << -3 << -3;
        QTest::newRow("channel") << -17 << -17;
        QTest::newRow("no error value") << 0 << -1; // never success
    }
    // The adapter's error value comes back, the decoder is closed again and the port stays free.
    void refusedStream() {
        QFETCH(int, error);
        QFETCH(int, result);
        // A handle of 0 is how the adapter refuses a stream. The reason comes separately, through
        // the stream error set next.
        Adapter(2).SetResult("Korv_StartRealPlay", 0);
        Adapter(2).SetStreamError(error);
        auto s = Session(2);
        QCOMPARE(s->OpenVideo(Key(1), 0), result);
        // The decoder is started before the device is asked, so a refusal has to undo it: both the
        // stop and the close must appear among the calls.
        const auto names = Play(2).CallNames();
        QVERIFY(std::find(names.begin(), names.end(), "PlayApi_CloseStream") != names.end());
        QVERIFY(std::find(names.begin(), names.end(), "PlayApi_StopPlay") != names.end());
        QVERIFY(!m_manager->GetChannel(0)->IsOpen());
        QCOMPARE(m_manager->GetChannel(0)->WindowCount(), 0);
        QCOMPARE(FreePort(), 0);
        QCOMPARE(s->Port(), -1);
        QCOMPARE(s->StreamHandle(), 0);
    }

    // Either step of starting the decoder can fail. Both rows expect -10009 and no start at the
    // device, as the device is asked only once the decoder runs.
    void decoderFails_data() {
        QTest::addColumn<QString>("exportName");
        QTest::newRow("open stream") << QStringLiteral("PlayApi_OpenStreamEx");
        QTest::newRow("start play") << QStringLiteral("PlayApi_StartPlay");
    }
    // A decoder that cannot open or start leaves no pane bound, no stream and the port free.
    void decoderFails() {
        QFETCH(QString, exportName);
        Play(2).SetResult(exportName.toUtf8().constData(), 0);
        auto s = Session(2);
        QCOMPARE(s->OpenVideo(Key(1), 0), -10009);
        QVERIFY(Adapter(2).Calls("Korv_StartRealPlay").empty());
        QCOMPARE(m_manager->GetChannel(0)->WindowCount(), 0);
        QVERIFY(!m_manager->GetChannel(0)->IsOpen());
        QCOMPARE(s->WindowCount(), 0);
        QCOMPARE(FreePort(), 0);
        QCOMPARE(s->Port(), -1);
    }

    // Blocks a faulty adapter sends after the stop reach neither a closed nor a destroyed session.
    void blocksAfterStopDropped() {
        auto s = Session(2);
        QCOMPARE(s->OpenVideo(Key(1), 0), 0);
        const int first = s->StreamHandle();
        QCOMPARE(s->CloseVideo(Key(1), 0), 0);
        QCOMPARE(s->OpenVideo(Key(2), 0), 0);
        const int second = s->StreamHandle();
        // Destroys the session with its second stream still open and no CloseVideo before it, so
        // the destructor has to end that stream. Both late blocks arrive after this point.
        s.reset();
        Play(2).ClearCalls();
        QVERIFY(Adapter(2).DeliverAfterStop(first, 1, {9, 9, 9}));
        QVERIFY(Adapter(2).DeliverAfterStop(second, 1, {9, 9, 9}));
        QVERIFY(Play(2).Calls("PlayApi_InputData").empty());
    }

    // Closing while the adapter's thread hands blocks over: the close waits for the block in hand and
    // no block reaches the decoder afterwards.
    void closeWhileBlocksFlow() {
        // Repeated because the moment at which the close meets a block differs from round to
        // round.
        for (int round = 0; round < 20; ++round) {
            auto s = Session(2);
            QCOMPARE(s->OpenVideo(Key(1), 0), 0);
            QVERIFY(Adapter(2).DeliverRealData(s->StreamHandle(), 1, std::vector<uint8_t>(512, 7), 100000, 1));
            // Waits until the first block has reached the decoder, so that the close falls into a
            // running delivery and not before it.
            while (Play(2).Calls("PlayApi_InputData").empty())
                QThread::yieldCurrentThread();
            QCOMPARE(s->CloseVideo(nullptr, 0), 0);
            // Counted as soon as the close returns. WaitIdle then lets the adapter finish its
            // remaining blocks, and an unchanged count proves that none got through after the
            // close.
            const size_t delivered = Play(2).Calls("PlayApi_InputData").size();
            QVERIFY(Adapter(2).WaitIdle());
            QCOMPARE(Play(2).Calls("PlayApi_InputData").size(), delivered);
            // Without this the next round's wait would end at once on the calls of this round.
            Play(2).ClearCalls();
        }
    }

    // A name is the maker in two digits, the device, the channel counted from 1, then date and
    // time. Channel 6 of maker 3 "Gate" gives 03_Gate_7_20240102_030405.h264.
    void recordFileNames_data() {
        QTest::addColumn<int>("fac");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        // The play library records the stream as it comes whatever the record type: never ".avi".
        QTest::newRow("avi chosen, maker 2") << 2 << "Yard" << 0 << 1 << "02_Yard_1_20240102_030405.h264";
        QTest::newRow("maker 9 writes h264") << 9 << "Dock" << 0 << 1 << "09_Dock_1_20240102_030405.h264";
        // Maker 4 has no device or library here; the row works because RecordFileName is static
        // and needs neither.
        QTest::newRow("maker 4 writes h264") << 4 << "Dock" << 0 << 1 << "04_Dock_1_20240102_030405.h264";
        QTest::newRow("raw mode") << 2 << "Yard" << 0 << 0 << "02_Yard_1_20240102_030405.h264";
        QTest::newRow("gate") << 3 << "Gate" << 0 << 0 << "03_Gate_1_20240102_030405.h264";
        QTest::newRow("channel from 1") << 3 << "Gate" << 6 << 0 << "03_Gate_7_20240102_030405.h264";
        QTest::newRow("utf-8 name") << 3 << QString::fromUtf8("Tor Süd") << 0 << 0
                                    << QString::fromUtf8("03_Tor Süd_1_20240102_030405.h264");
        // Both leading dots and the slash turn into underscores, which with the separator after
        // "03" makes four in a row. A dot inside a name, as in "Cam.1", is kept.
        QTest::newRow("separators") << 3 << "../x/y" << 0 << 0 << "03____x_y_1_20240102_030405.h264";
        QTest::newRow("dot") << 3 << "." << 0 << 0 << "03___1_20240102_030405.h264";
        QTest::newRow("dots kept apart") << 3 << "Cam.1" << 0 << 0 << "03_Cam.1_1_20240102_030405.h264";
        QTest::newRow("backslash and control") << 3 << "a\\b\nc" << 0 << 0 << "03_a_b_c_1_20240102_030405.h264";
    }
    void recordFileNames() {
        QFETCH(int, fac);
        QFETCH(QString, device);
        QFETCH(int, channel);
        QFETCH(int, mode);
        QFETCH(QString, name);
        QCOMPARE(RealPlaySession::RecordFileName(fac, device, channel, m_now, mode), name);
    }

    // The folder is made, the file stays inside it whatever the device is called, mode -1 repeats the
    // last mode, and a stop stores its time.
    void recording() {
        QTemporaryDir records;
        // Two levels that do not exist yet, so the recording has to create the whole path.
        const QString folder = records.filePath(QStringLiteral("deep/records"));
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.HandleRecordPath = folder; });
        // Renamed before the recording starts, as the file name is made from the device's name.
        // Unchanged, "../x/y" would lead out of the record folder.
        RenameDevice(m_deviceOfFac[3], "../x/y");
        auto s = Session(3, 0);
        QCOMPARE(s->OpenVideo(Key(1), 0), 0);
        QVERIFY(s->StartRecord(1));
        QVERIFY(QDir(folder).exists());
        QVERIFY(s->IsRecording());
        QCOMPARE(s->RecordFolder(), folder);
        QCOMPARE(s->RecordPath(), folder + QStringLiteral("/03____x_y_1_20240102_030405.h264"));
        QCOMPARE(QFileInfo(s->RecordPath()).absolutePath(), QDir(folder).absolutePath());
        QCOMPARE(s->RecordStartTime(), int(m_now));
        auto starts = Play(3).Calls("PlayApi_StartDataRecord", 0);
        QCOMPARE(int(starts.size()), 1);
        QCOMPARE(QString::fromUtf8(starts[0].text), s->RecordPath());
        QCOMPARE(starts[0].args[0], int64_t(1));

        // Half an hour on, 03:04:05 becomes 03:34:05. The stop time and the name of the next file
        // are both checked against the moved clock.
        m_now += 1800;
        QVERIFY(s->StopRecord());
        QVERIFY(!s->IsRecording());
        QCOMPARE(s->RecordStopTime(), int(m_now));
        // Mode -1 takes over mode 1 from the recording before, but the path is made anew from the
        // current time.
        QVERIFY(s->StartRecord(-1));
        QCOMPARE(s->RecordMode(), 1);
        QVERIFY(s->RecordPath().endsWith(QStringLiteral("_1_20240102_033405.h264")));

        // Only the next start is affected. The running recording is stopped first, so the false
        // from IsRecording afterwards belongs to the failed start.
        Play(3).SetResult("PlayApi_StartDataRecord", 0);
        s->StopRecord();
        QVERIFY(!s->StartRecord(0));
        QVERIFY(!s->IsRecording());
        QCOMPARE(s->CloseVideo(nullptr, 0), 0);
        // The device record outlives this test, so later tests would otherwise meet the changed
        // name.
        RenameDevice(m_deviceOfFac[3], "Gate");
    }

    void volume_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("reported");
        QTest::newRow("10") << 10 << 10;
        // Level 0 is sent to the library as 0 but reads back as 1, so a level that was set and
        // then read is not always the same number.
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("5") << 5 << 5;
    }
    void volume() {
        QFETCH(int, level);
        QFETCH(int, reported);
        auto s = Session(2);
        int out = -1;
        QVERIFY(!s->SetVolume(level)); // no channel yet
        QVERIFY(!s->GetVolume(&out));
        QCOMPARE(s->OpenVideo(Key(1), 0), 0);
        QVERIFY(s->SetVolume(level));
        // A level is multiplied by 6553 for the library: 5 becomes 32765 and 10 becomes 65530,
        // just below the 16-bit limit of 65535. back() looks at the newest call only.
        QCOMPARE(Play(2).Calls("PlayApi_SetVolume", 0).back().args[0], int64_t(level * 6553));
        QVERIFY(s->GetVolume(&out));
        QCOMPARE(out, reported);
    }

    // Only modes 2 and 3 have a decoder value of their own, 1 and 2. The others tried, including
    // -1 and 4, fall back to 0.
    void displayModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("decoded");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("2") << 2 << 1;
        QTest::newRow("3") << 3 << 2;
        QTest::newRow("4") << 4 << 0;
        QTest::newRow("-1") << -1 << 0;
    }
    // Blocks 10 (the display mode) and 11 (the key at byte 8), the pane bound or unbound on the way.
    void displayModes() {
        QFETCH(int, mode);
        QFETCH(int, decoded);
        QCOMPARE(RealPlaySession::DecodeDisplayMode(mode), decoded);
        auto s = Session(2);
        QCOMPARE(s->OpenVideo(Key(1), 0), 0);
        // The play library's lines about the stream name the device and channel.
        const auto named = Play(2).Calls("PlayApi_SetParam", 0);
        QCOMPARE(int(named.size()), 1);
        QCOMPARE(named[0].args[0], int64_t(PLAYAPI_PARAM_LOG_NAME));
        QCOMPARE(QByteArray(named[0].text), QByteArray("Yard (10.9.0.2:9000) channel 2"));
        Play(2).ClearCalls();
        char key[256] = {};
        std::strcpy(key, "secret-key");
        // A last argument other than 0 binds the pane and 0 unbinds it, as the two HasWindow
        // checks show. Key(1) stays bound throughout, so the stream has a pane in both cases.
        QVERIFY(s->SetDecodeParam(mode, key, Key(2), 77));
        QVERIFY(s->HasWindow(Key(2)));
        auto params = Play(2).Calls("PlayApi_SetParam", 0);
        QCOMPARE(int(params.size()), 2);
        QCOMPARE(params[0].args[0], int64_t(10));
        QCOMPARE(params[0].args[1], int64_t(decoded));
        QCOMPARE(params[1].args[0], int64_t(11));
        QCOMPARE(params[1].args[1], int64_t(0));
        QCOMPARE(QByteArray(params[1].text), QByteArray("secret-key"));
        Play(2).ClearCalls();
        // A null key still sends parameter 11, with empty text, so two parameters go out here as
        // well.
        QVERIFY(s->SetDecodeParam(mode, nullptr, Key(2), 0));
        QVERIFY(!s->HasWindow(Key(2)));
        params = Play(2).Calls("PlayApi_SetParam", 0);
        QCOMPARE(int(params.size()), 2);
        QCOMPARE(QByteArray(params[1].text), QByteArray());
    }

    // Colours only while open; sound of maker 0 also switches the device's audio.
    void colourAndSound() {
        auto s = Session(0);
        int b = 0, c = 0, sat = 0, h = 0;
        // Without an open channel the colour calls return false; the session has nothing to pass
        // them to.
        QVERIFY(!s->SetColor(1, 2, 3, 4));
        QVERIFY(!s->GetColor(&b, &c, &sat, &h));
        QCOMPARE(s->OpenVideo(Key(1), 0), 0);
        QVERIFY(s->SetColor(1, 2, 3, 4));
        QVERIFY(s->OpenSound(0));
        auto enables = Adapter(0).Calls("KORV_AudioEnableSend");
        QCOMPARE(int(enables.size()), 1);
        QCOMPARE(enables[0].args[0], int64_t(s->StreamHandle()));
        QCOMPARE(enables[0].args[1], int64_t(1));
        // Succeeds without a second call to the device: the count of audio switches stays at one.
        QVERIFY(s->OpenSound(1));
        QCOMPARE(int(Adapter(0).Calls("KORV_AudioEnableSend").size()), 1);
        QVERIFY(s->CloseSound());
        QCOMPARE(Adapter(0).Calls("KORV_AudioEnableSend").back().args[1], int64_t(0));

        // The first session is still open and holds port 0, so this one runs on another port. The
        // calls below are therefore read without naming a port.
        auto other = Session(2);
        QCOMPARE(other->OpenVideo(Key(2), 0), 0);
        QVERIFY(other->OpenSound(0));
        // CloseSound answers false for maker 2 and true for maker 0, though sound was opened on
        // both. No audio switch reaches the maker 2 adapter.
        QVERIFY(!other->CloseSound());
        QVERIFY(Adapter(2).Calls("KORV_AudioEnableSend").empty());
        QVERIFY(other->Capture(QStringLiteral("/tmp/none.jpg"), 0));
        QCOMPARE(QString::fromUtf8(Play(2).Calls("PlayApi_CatchPic").back().text), QStringLiteral("/tmp/none.jpg"));
    }

    // With a runner set, the calls to the device after the start (the native adapter's audio switch,
    // the stream's stop) go to the runner in order, with their maker, and none is made by the caller;
    // the decoder ends at once.
    void deviceCallsGoThroughTheRunner() {
        struct Queued {
            int fac;
            QString what;
            std::function<void()> call;
        };
        // Declared before the session, so it is destroyed after it. The runner holds a reference
        // to this list and may still be called while the session ends.
        std::vector<Queued> queued;
        auto s = Session(0);
        // This runner only stores the calls, which lets the test see what the session would have
        // done itself. The start is not among them: OpenVideo needs its handle at once, and the
        // handle is there right after the open.
        s->SetDeviceCalls([&queued](int fac, const QString& what, std::function<void()> call) {
            queued.push_back(Queued{fac, what, std::move(call)});
        });
        QCOMPARE(s->OpenVideo(Key(1), 0), 0);
        const int stream = s->StreamHandle();
        QVERIFY(stream != 0);
        QVERIFY(s->OpenSound(0));
        QVERIFY(s->CloseSound());
        QCOMPARE(s->CloseVideo(nullptr, 0), 0);
        // The port is free although the device's stop still waits in the queue, so another session
        // may take it before the device has been told.
        QCOMPARE(FreePort(), 0);
        QVERIFY(Adapter(0).Calls("KORV_AudioEnableSend").empty());
        QVERIFY(Adapter(0).Calls("Korv_StopRealPlay").empty());

        // Audio on, audio off, then the stop.
        QCOMPARE(int(queued.size()), 3);
        // Runs only the two audio calls, so that the check for no stop afterwards proves the stop
        // is the third entry and not part of an earlier one.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(queued[i].fac, 0);
            queued[i].call();
        }
        const auto enables = Adapter(0).Calls("KORV_AudioEnableSend");
        QCOMPARE(int(enables.size()), 2);
        QCOMPARE(enables[0].args[0], int64_t(stream));
        QCOMPARE(enables[0].args[1], int64_t(1));
        QCOMPARE(enables[1].args[1], int64_t(0));
        QVERIFY(Adapter(0).Calls("Korv_StopRealPlay").empty());
        QCOMPARE(queued[2].fac, 0);
        // The session has already closed and cleared its handle, so the queued call must carry its
        // own copy of the stream handle.
        queued[2].call();
        const auto stops = Adapter(0).Calls("Korv_StopRealPlay");
        QCOMPARE(int(stops.size()), 1);
        QCOMPARE(stops[0].args[0], int64_t(stream));
    }
};

QTEST_MAIN(RealPlaySessionTest)
#include "RealPlaySessionTest.moc"
