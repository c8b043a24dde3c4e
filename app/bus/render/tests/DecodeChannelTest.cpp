// Decode channels over copies of the test play library: window bindings, the choice of play library,
// the pass-through operations with their special cases, the manager's ports, sound ports and
// decode-password events, and frames from the library's threads reaching the windows.
#include "BusCodes.h"
#include "CDecodeSoftChannel.h"
#include "ChannelDecodeInfo.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "NewPlayer.h"
#include "PlayInstallation.h"
#include "RecordingRenderer.h"
#include "RuntimeState.h"

#include <QTimerEvent>
#include <QtTest>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Maker 7 is decoded by the play library of maker 5; every other maker by its own.
const std::vector<int> kPlays = {0, 3, 4, 5, 9, 11, 12};
// Maker 7 has no library of its own in kPlays and works only through this entry. Maker 13 is in
// neither list and serves the tests as the maker that cannot be decoded.
const std::map<int, int> kDecodes = {{7, 5}};

// Keeps the order of the calls, so a test can compare a whole sequence and not just its members.
std::vector<std::string> Names(const std::vector<TestPlayCall>& calls) {
    std::vector<std::string> names;
    for (const TestPlayCall& c : calls)
        names.push_back(c.name);
    return names;
}

// Makes distinct values, never null for the numbers used here, that serve as window handles:
// Key(1) is 0x20010 and Key(2) is 0x20020. No window stands behind them; the recording renderer
// keeps its records under these values.
void* Key(int n) {
    return reinterpret_cast<void*>(uintptr_t(0x20000 + 16 * n));
}

// Empties the event queue, which is shared by the whole process, and returns the events in the
// order they were taken. init uses it just to throw away what an earlier test left.
QList<CommandMessage> TakeEvents() {
    QList<CommandMessage> events;
    CommandMessage m;
    while (RuntimeState::GetInstance()->TakeFirstEvent(&m) == 0)
        events.append(m);
    return events;
}

} // namespace

// The tests drive a channel from the manager and look at both of its ends. On one side the test
// play libraries log the calls they receive and deliver frames and decode errors from their own
// threads; on the other the recording renderer counts what reaches each window. The installation
// lives for the whole run, while the manager and its channels are made anew for each test and data
// row. As the callbacks come from other threads, the tests wait with WaitIdle before they read the
// counts.
class DecodeChannelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PlayInstallation> m_install;
    // Declared after the installation, whose registry it uses, so it is also destroyed before it.
    std::unique_ptr<DecodeChannelManager> m_manager;
    // The manager's clock in seconds, which stands still unless a test moves it. It is atomic
    // because it may be read on a library's thread while the test writes it.
    std::atomic<int64_t> m_now{1700000000};

    // The manager gives null for a port out of range, and the cast passes that on.
    CDecodeSoftChannel* Channel(int port) { return static_cast<CDecodeSoftChannel*>(m_manager->GetChannel(port)); }
    // Takes the number of the play library, not of the maker: the calls for maker 7 are found at
    // Play(5).
    TestPlayControl& Play(int fac) { return m_install->Play(fac); }

    // Opens a live stream of maker fac on port, starts it and binds the windows.
    CDecodeSoftChannel* Playing(int port, int fac, std::initializer_list<void*> windows) {
        CDecodeSoftChannel* c = Channel(port);
        // The last argument of OpenStreamEx marks the stream as live. If opening or starting fails
        // the result is null, so the tests check it before going on.
        if (!c->OpenStreamEx(0, fac, 1) || !c->StartPlay(0))
            return nullptr;
        for (void* w : windows)
            c->AddWindow(w, 0);
        return c;
    }
    // The states of the registry's windows, in the order of their making.
    static QList<int> WindowStates() {
        // The window records are children of NewPlayer, which is why they can be found without
        // going through a channel.
        QList<int> states;
        for (CWndInfo* w : NewPlayer::GetInstance()->findChildren<CWndInfo*>())
            states << w->State();
        return states;
    }
    // Stops before closing, and the stop unbinds the windows. The results are not checked; tests
    // that care about them call the two steps themselves.
    void Close(CDecodeSoftChannel* c) {
        c->StopPlay(0, 0);
        c->CloseStream(0);
    }

private slots:
    void initTestCase() {
        NewPlayer::GetInstance(); // on the GUI thread, as the main window does
        m_install = std::make_unique<PlayInstallation>(kPlays, kDecodes);
        // Stops the run early if a library is missing, as the tests address them by number.
        QCOMPARE(int(m_install->Plays().size()), int(kPlays.size()));
        RecordingRenderer::Install();
    }
    void init() {
        // The libraries are reset before the manager is made. The registrations made by
        // CreateChannels therefore stay in library 0's log, where manager() counts them; a test
        // that needs an empty log has to clear it itself.
        m_install->ResetAll();
        m_manager = std::make_unique<DecodeChannelManager>(m_install->Registry());
        m_manager->SetClock([this] { return m_now.load(); });
        QVERIFY(m_manager->CreateChannels(DecodeChannelManager::kChannels));
        TakeEvents();
    }
    // Runs after each test function and data row. The manager goes first, then the events it left
    // behind are handled, and only then are the windows counted: none may outlive the channels.
    void cleanup() {
        m_manager.reset();
        QCoreApplication::processEvents();
        QCOMPARE(NewPlayer::GetInstance()->WindowCount(), 0);
        // The client never calls a library from inside one of its callbacks.
        for (auto& play : m_install->Plays())
            QCOMPARE(play.second.CallsFromCallback(), 0);
    }
    void cleanupTestCase() {
        RecordingRenderer::Uninstall();
        RuntimeState::ReleaseInstance();
    }

    void manager() {
        // 80 channels are the limit. The refused call leaves the existing ones alone, as the
        // lookups below show, with valid ports running from 0 to 79.
        QVERIFY(!m_manager->CreateChannels(81));
        QVERIFY(!m_manager->GetChannel(-1));
        QVERIFY(!m_manager->GetChannel(80));
        QCOMPARE(m_manager->GetChannel(79)->Port(), 79);
        // Each channel registered the decode-password callback with its own port.
        QCOMPARE(int(Play(0).Calls("PlayApi_SetNeedDecodePasswordCallbackFun").size()), 80);
        Play(0).ClearCalls();
        // A second manager on the same registry, so its registrations can be counted from zero.
        // The third one carries port 2: the channels are made in the order of their ports.
        DecodeChannelManager fresh(m_install->Registry());
        QVERIFY(fresh.CreateChannels(3));
        QVERIFY(!fresh.GetChannel(3));
        const auto registered = Play(0).Calls("PlayApi_SetNeedDecodePasswordCallbackFun");
        QCOMPARE(int(registered.size()), 3);
        QCOMPARE(registered[2].port, 2);
        QVERIFY(fresh.CreateChannels(5)); // only the missing ones
        QCOMPARE(int(Play(0).Calls("PlayApi_SetNeedDecodePasswordCallbackFun").size()), 5);
        QVERIFY(fresh.GetChannel(4));
    }

    // State 0 marks a port as taken and state 1 as free. The search returns the lowest free port
    // and takes nothing, so the caller has to mark the port before searching again.
    void freePorts() {
        int port = -1;
        QCOMPARE(m_manager->FindFreePort(&port), 0);
        QCOMPARE(port, 0);
        QCOMPARE(m_manager->FindFreePort(&port), 0); // not marked by finding
        QCOMPARE(port, 0);
        m_manager->SetPortState(0, 0);
        m_manager->SetPortState(1, 0);
        m_manager->SetPortState(3, 0);
        QCOMPARE(m_manager->FindFreePort(&port), 0);
        // Ports 0, 1 and 3 are taken, so the gap at 2 is found first.
        QCOMPARE(port, 2);
        for (int p = 0; p < DecodeChannelManager::kLivePorts; ++p)
            m_manager->SetPortState(p, 0);
        port = 77;
        // Only the ports below kLivePorts were marked, and the search already fails: it does not
        // go on to higher ports.
        QCOMPARE(m_manager->FindFreePort(&port), -1);
        m_manager->SetPortState(63, 1);
        QCOMPARE(m_manager->FindFreePort(&port), 0);
        QCOMPARE(port, 63);
    }

    void windowBindings() {
        CDecodeSoftChannel* c = Playing(4, 0, {Key(1), Key(1), Key(2)});
        QVERIFY(c);
        QCOMPARE(c->WindowCount(), 2); // the second binding of Key(1) changed nothing
        QCOMPARE(NewPlayer::GetInstance()->WindowCount(), 2);
        Play(0).DeliverFrames(4, 64, 48, 2);
        // The frames arrive on a thread of the library, so the counts are final only once it is
        // idle.
        QVERIFY(Play(0).WaitIdle(4));
        // Two frames give two draws, not four, although the window was added twice, and one
        // renderer served both.
        QCOMPARE(RecordingRenderer::Of(Key(1)).draws, 2);
        QCOMPARE(RecordingRenderer::Of(Key(1)).renderers, 1);
        QCOMPARE(RecordingRenderer::Of(Key(2)).draws, 2);

        QCOMPARE(c->RemoveWindow(Key(1), 0), 1);
        QVERIFY(!c->HasWindow(Key(1)));
        QVERIFY(c->HasWindow(Key(2)));
        Play(0).DeliverFrames(4, 64, 48, 3);
        QVERIFY(Play(0).WaitIdle(4));
        QCOMPARE(RecordingRenderer::Of(Key(1)).draws, 2);
        // Two draws from before and three more. The removed window stays at two.
        QCOMPARE(RecordingRenderer::Of(Key(2)).draws, 5);
        // Removing a window that is not bound also returns 1, so the result does not tell whether
        // there was something to remove.
        QCOMPARE(c->RemoveWindow(Key(1), 0), 1); // not bound any more

        // Stopping unbinds every window.
        c->AddWindow(Key(3), 0);
        QVERIFY(c->StopPlay(0, 0));
        QCOMPARE(c->WindowCount(), 0);
        QCOMPARE(NewPlayer::GetInstance()->WindowCount(), 0);
        QVERIFY(c->CloseStream(0));
        QVERIFY(!c->IsOpen());
        QVERIFY(c->CloseStream(0)); // nothing open: true at once
        // The second close never reached the library.
        QCOMPARE(int(Play(0).Calls("PlayApi_CloseStream", 4).size()), 1);
        // Drops the recorder's entries, so that a later test with the same keys starts counting
        // from zero.
        for (int n : {1, 2, 3})
            RecordingRenderer::Forget(Key(n));
    }

    // The digits before the underscore in the file name give the maker, which is then looked up in
    // the decode entries: "07_x.h264" gives 7 and so library 5. If that part is missing or not
    // purely digits, the maker is 0; "12ab_" does not count as 12. A directory such as "12_day" is
    // ignored. The last column tells whether the frames come back to the client or the library
    // draws them itself.
    void playTypeOfFiles_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("playType");
        QTest::addColumn<bool>("display");
        QTest::newRow("07_: maker 7, decoded by 5") << "/rec/07_x.h264" << 5 << true;
        QTest::newRow("12_: maker 12") << "12_x.h264" << 12 << true;
        QTest::newRow("no _") << "/rec/x.h264" << 0 << true;
        QTest::newRow("not a number") << "/rec/ab_x.h264" << 0 << true;
        QTest::newRow("digits then letters") << "/rec/12ab_x.h264" << 0 << true;
        QTest::newRow("only the file name counts") << "/rec/12_day/x.h264" << 0 << true;
        QTest::newRow("maker 3 draws itself") << "/rec/03_x.h264" << 3 << false;
        QTest::newRow("maker 11 draws itself") << "/rec/11_x.h264" << 11 << false;
    }
    void playTypeOfFiles() {
        QFETCH(QString, path);
        QFETCH(int, playType);
        QFETCH(bool, display);
        CDecodeSoftChannel* c = Channel(65);
        QVERIFY(c->OpenFileEx(0, 0, path.toUtf8().constData()));
        QCOMPARE(c->PlayType(), playType);
        const auto opens = Play(playType).Calls("PlayApi_OpenFileEx", 65);
        QCOMPARE(int(opens.size()), 1);
        // The library gets the full path unchanged, including the maker's prefix.
        QCOMPARE(QString::fromUtf8(opens[0].text), path);
        QCOMPARE(opens[0].args[1] != 0, display);
        QVERIFY(c->CloseFile(0));
        QCOMPARE(int(Play(playType).Calls("PlayApi_CloseFile", 65).size()), 1);
    }

    void fileOpenFailures() {
        CDecodeSoftChannel* c = Channel(66);
        Play(12).SetResult("PlayApi_OpenFileEx", 0);
        QVERIFY(!c->OpenFileEx(0, 0, "12_x.h264"));
        QVERIFY(!c->IsOpen());
        QVERIFY(!c->OpenFileEx(0, 0, "13_x.h264")); // no library for maker 13
        // A name without an underscore would go to library 0, which exists, so it is the length of
        // 300 characters that is refused.
        QVERIFY(!c->OpenFileEx(0, 0, std::string(300, 'a').c_str()));
    }

    // A maker with a decode entry goes to the library named there, one without goes to the library
    // of its own number.
    void playTypeOfStreams_data() {
        QTest::addColumn<int>("fac");
        QTest::addColumn<int>("playType");
        QTest::newRow("maker 7 has a decode entry") << 7 << 5;
        QTest::newRow("maker 12 has none") << 12 << 12;
        QTest::newRow("maker 0") << 0 << 0;
    }
    void playTypeOfStreams() {
        QFETCH(int, fac);
        QFETCH(int, playType);
        CDecodeSoftChannel* c = Channel(6);
        QVERIFY(c->OpenStreamEx(0, fac, 0));
        QCOMPARE(c->PlayType(), playType);
        const auto opens = Play(playType).Calls("PlayApi_OpenStreamEx", 6);
        QCOMPARE(int(opens.size()), 1);
        QCOMPARE(opens[0].args[0], int64_t(7680000));
        QCOMPARE(opens[0].args[1], int64_t(1)); // playback
        QVERIFY(opens[0].args[2] != 0);         // display callback
        QVERIFY(c->CloseStream(0));
    }

    void openStreamKeepsTheLibraryThatHoldsIt() {
        CDecodeSoftChannel* c = Channel(7);
        QVERIFY(c->OpenStreamEx(0, 12, 1));
        // Opening an open channel returns true but does nothing: library 0 is never asked, and the
        // data below still goes to library 12.
        QVERIFY(c->OpenStreamEx(0, 0, 1));
        QCOMPARE(c->PlayType(), 12);
        QVERIFY(Play(0).Calls("PlayApi_OpenStreamEx").empty());
        const uint8_t data[4] = {0, 0, 1, 0xFD};
        QVERIFY(c->InputData(0, data, 4, 3));
        QCOMPARE(int(Play(12).Calls("PlayApi_InputData", 7).size()), 1);
        QVERIFY(c->CloseStream(0));
        // A failed open changes nothing either.
        Play(0).SetResult("PlayApi_OpenStreamEx", 0);
        QVERIFY(!c->OpenStreamEx(0, 0, 1));
        // The play type stays at 12 after the close and after both failed opens. It changes only
        // when another library has accepted the stream.
        QCOMPARE(c->PlayType(), 12);
        QVERIFY(!c->OpenStreamEx(0, 13, 1)); // no library
        QCOMPARE(c->PlayType(), 12);
    }

    // The expected value is what the library receives. Libraries 0 and 12 leave the drawing to the
    // client and get 0, while 4 and 9 get the handle cut to its low 32 bits: 0x123456789 becomes
    // 0x23456789.
    void startPlayPassesTheWindowOnlyWhereTheLibraryDraws_data() {
        QTest::addColumn<int>("fac");
        QTest::addColumn<qint64>("window");
        QTest::newRow("0") << 0 << qint64(0);
        QTest::newRow("4") << 4 << qint64(0x23456789);
        QTest::newRow("9") << 9 << qint64(0x23456789);
        QTest::newRow("12") << 12 << qint64(0);
    }
    void startPlayPassesTheWindowOnlyWhereTheLibraryDraws() {
        QFETCH(int, fac);
        QFETCH(qint64, window);
        CDecodeSoftChannel* c = Channel(8);
        QVERIFY(c->OpenStreamEx(0, fac, 1));
        c->AddWindow(Key(8), 0);
        QVERIFY(c->StartPlay(0x123456789ULL));
        const auto starts = Play(fac).Calls("PlayApi_StartPlay", 8);
        QCOMPARE(int(starts.size()), 1);
        QCOMPARE(qint64(starts[0].args[0]), window);
        // Pause reaches the windows except where the library draws itself.
        QVERIFY(c->PlayPause(0, 1));
        QCOMPARE(c->PauseState(), 1);
        // An expected handle other than 0 means that the library draws. Its window then stays in
        // the playing state, although the channel itself reports the pause.
        QCOMPARE(WindowStates(), QList<int>{window ? int(CWndInfo::kPlaying) : int(CWndInfo::kPaused)});
        Close(c);
        // Stopping clears the pause, so the next start does not begin as paused.
        QCOMPARE(c->PauseState(), 0);
        RecordingRenderer::Forget(Key(8));
    }

    // A set flag toggles the windows instead of pausing them, and a clear flag leaves them as they
    // are. After the calls 1, 0, 1 the windows are playing again while PauseState is 1, so the two
    // must not be taken for the same thing.
    void pauseTogglesEveryWindow() {
        CDecodeSoftChannel* c = Playing(9, 0, {Key(10), Key(11)});
        QVERIFY(c);
        const QList<int> playing{CWndInfo::kPlaying, CWndInfo::kPlaying};
        const QList<int> paused{CWndInfo::kPaused, CWndInfo::kPaused};
        QCOMPARE(WindowStates(), playing);
        QVERIFY(c->PlayPause(0, 1));
        QCOMPARE(WindowStates(), paused);
        QVERIFY(c->PlayPause(0, 0)); // a clear flag reaches the library only
        QCOMPARE(c->PauseState(), 0);
        QCOMPARE(WindowStates(), paused);
        QVERIFY(c->PlayPause(0, 1));
        QCOMPARE(WindowStates(), playing);
        Play(0).SetResult("PlayApi_PlayPause", 0);
        QVERIFY(!c->PlayPause(0, 1)); // refused: nothing changes
        QCOMPARE(c->PauseState(), 1);
        QCOMPARE(WindowStates(), playing);
        // Three accepted calls and the refused one: the library is asked first, and the channel
        // changes only after it has agreed.
        QCOMPARE(int(Play(0).Calls("PlayApi_PlayPause", 9).size()), 4);
        Close(c);
        RecordingRenderer::Forget(Key(10));
        RecordingRenderer::Forget(Key(11));
    }

    // A reset asks for kind 3 and then for kind 1. A failure at kind 3 ends it, so the second
    // answer in that row is never used.
    void resetBuffer_data() {
        QTest::addColumn<QList<int>>("results"); // the library's answers, call by call
        QTest::addColumn<QList<int>>("kinds");   // the kinds asked for
        QTest::addColumn<bool>("result");
        QTest::newRow("both") << QList<int>{1, 1} << QList<int>{3, 1} << true;
        QTest::newRow("kind 3 fails") << QList<int>{0, 1} << QList<int>{3} << false;
        QTest::newRow("kind 1 fails") << QList<int>{1, 0} << QList<int>{3, 1} << false;
    }
    void resetBuffer() {
        QFETCH(QList<int>, results);
        QFETCH(QList<int>, kinds);
        QFETCH(bool, result);
        CDecodeSoftChannel* c = Channel(10);
        QVERIFY(c->OpenStreamEx(0, 0, 0));
        // The answers are given out one for each call, and just for port 10.
        Play(0).QueueResults("PlayApi_ResetBuffer", std::vector<int>(results.begin(), results.end()), 10);
        QCOMPARE(c->ResetBuffer(0), result);
        QList<int> seen;
        for (const TestPlayCall& call : Play(0).Calls("PlayApi_ResetBuffer", 10))
            seen << int(call.args[0]);
        QCOMPARE(seen, kinds);
        QVERIFY(c->CloseStream(0));
    }

    void passThrough() {
        Play(0).ClearCalls(); // the channels' registrations
        CDecodeSoftChannel* c = Channel(11);
        QVERIFY(c->OpenStreamEx(0, 12, 0));
        QVERIFY(c->SetColor(0, 1, 2, 3, 4));
        // Starts at -1, which is none of the values set, so reading back 1 to 4 shows that the
        // outputs were written.
        int b = -1, k = -1, s = -1, h = -1;
        QVERIFY(c->GetColor(0, &b, &k, &s, &h));
        QCOMPARE(QList<int>({b, k, s, h}), QList<int>({1, 2, 3, 4}));
        QVERIFY(c->SetVolume(0, 4242));
        QCOMPARE(int(c->GetVolume(0)), 4242);
        Play(12).SetResult("PlayApi_GetPlayPos", 250);
        // The library counts the position in thousandths: 250 becomes 0.25.
        QCOMPARE(c->GetPlayPos(0), 0.25f);
        Play(12).SetResult("PlayApi_GetBufferValue", 17);
        QCOMPARE(c->GetBufferValue(0, 1), 17);
        QVERIFY(c->CatchPic(0, "/tmp/x.bmp", 1));
        QVERIFY(c->StartDataRecord(0, "/tmp/x.h264", 0));
        QVERIFY(c->StopDataRecord(0));
        QVERIFY(c->PlayFast(0) && c->PlaySlow(0) && c->PlayOneByOneForhead(0) && c->PlayOneByOneBack(0));
        QVERIFY(c->RefreshPlay(0) && c->ResetSourceBuffer(0) && c->PlaySound(0) && c->StopSoundShare(0));
        QVERIFY(c->SetPlayPos(0, 0.5f));
        char block[24];
        int length = 0;
        QVERIFY(c->QueryInfo(0, 1, block, 24, &length));
        const int32_t mode[2] = {1, 0};
        QVERIFY(c->SetParam(0, 10, mode));
        QVERIFY(c->SetFileEndCallBack(0, nullptr, nullptr));
        // Whatever was called, the library must have been given the channel's own port.
        for (const TestPlayCall& call : Play(12).Calls())
            QCOMPARE(call.port, 11);
        QCOMPARE(Play(12).Calls("PlayApi_SetColor")[0].args[0], int64_t(0)); // region 0
        // A call that went to the default library 0 by mistake would appear here.
        QVERIFY(Play(0).Calls().empty());
        QVERIFY(c->CloseStream(0));

        // Without a library of the play type everything fails and changes nothing.
        CDecodeSoftChannel* none = Channel(12);
        QVERIFY(!none->OpenFileEx(0, 0, "13_x.h264"));
        QVERIFY(!none->StartPlay(0) && !none->StopPlay(0, 0) && !none->PlayPause(0, 1) && !none->ResetBuffer(0));
        QCOMPARE(none->GetPlayPos(0), 0.0f);
        QCOMPARE(int(none->GetVolume(0)), 0);
        QVERIFY(!none->GetColor(0, &b, &k, &s, &h));
        // b was 1 from the successful call above, so the 0 shows that a failed GetColor still
        // writes its outputs.
        QCOMPARE(b, 0);
    }

    // A paused window redraws its last frame once a second; live video is never paused, so its windows
    // keep no copy of the frame.
    void pausedRedrawOfTheLastFrame_data() {
        QTest::addColumn<int>("live");
        QTest::addColumn<int>("redraws");
        QTest::newRow("playback stream: the last frame is redrawn") << 0 << 1;
        QTest::newRow("live stream: nothing kept, nothing redrawn") << 1 << 0;
    }
    void pausedRedrawOfTheLastFrame() {
        QFETCH(int, live);
        QFETCH(int, redraws);
        CDecodeSoftChannel* c = Channel(15);
        // The flag under test: 1 opens the stream as live, 0 as playback.
        QVERIFY(c->OpenStreamEx(0, 0, uint8_t(live)));
        QVERIFY(c->StartPlay(0));
        c->AddWindow(Key(16), 0);
        Play(0).DeliverFrames(15, 64, 48, 3);
        QVERIFY(Play(0).WaitIdle(15));
        const RendererRecord before = RecordingRenderer::Of(Key(16));
        QCOMPARE(before.draws, 3);
        QVERIFY(c->PlayPause(0, 1));
        const QList<CWndInfo*> windows = NewPlayer::GetInstance()->findChildren<CWndInfo*>();
        QCOMPARE(windows.size(), 1);
        // The snapshot holds the state together with the id of the timer that drives the redraw.
        const CWndInfo::Snapshot paused = windows.first()->Take();
        QCOMPARE(paused.state, int(CWndInfo::kPaused));
        // The timer's tick is sent by hand, so the test need not wait a second. sendEvent returns
        // after the window has handled it, and the record can be read at once.
        QTimerEvent tick(paused.timerId);
        QCoreApplication::sendEvent(windows.first(), &tick);
        const RendererRecord after = RecordingRenderer::Of(Key(16));
        QCOMPARE(after.draws, 3 + redraws);
        // The redraw must show the last frame's own luma. In the live row nothing was drawn, so
        // the record is simply unchanged.
        QCOMPARE(after.luma, before.luma);
        QCOMPARE(after.width, 64);
        Close(c);
        RecordingRenderer::Forget(Key(16));
    }

    void reportedFrameSizes_data() {
        QTest::addColumn<int>("reported");
        QTest::addColumn<bool>("drawn");
        // The size of a 4:2:0 frame: 64 x 48 = 3072 bytes of luma and two chroma planes of 768
        // bytes, 4608 in all. One byte less is too short to hold the picture the dimensions
        // promise, so such a frame must be dropped.
        const int length = 64 * 48 * 3 / 2;
        QTest::newRow("exact") << length << true;
        QTest::newRow("larger: passed on") << length + 100 << true;
        QTest::newRow("one byte short: dropped") << length - 1 << false;
        QTest::newRow("luma only: dropped") << 64 * 48 << false;
    }
    void reportedFrameSizes() {
        QFETCH(int, reported);
        QFETCH(bool, drawn);
        CDecodeSoftChannel* c = Playing(13, 0, {Key(13)});
        QVERIFY(c);
        Play(0).DeliverFrames(13, 64, 48, reported, 2, 0);
        QVERIFY(Play(0).WaitIdle(13));
        // The library delivered both frames in each row, so a missing draw means that the client
        // dropped them.
        QCOMPARE(Play(0).DeliveredFrames(13), 2);
        const RendererRecord r = RecordingRenderer::Of(Key(13));
        QCOMPARE(r.draws, drawn ? 2 : 0);
        if (drawn) {
            // The size comes from the dimensions reported with the frame; the 100 surplus bytes do
            // not change it.
            QCOMPARE(r.width, 64);
            QCOMPARE(r.height, 48);
        }
        Close(c);
        RecordingRenderer::Forget(Key(13));
    }

    void stopPlayWithFramesInFlightReturns() {
        CDecodeSoftChannel* c = Playing(14, 0, {Key(14), Key(15)});
        QVERIFY(c);
        // With a count of -1 the library goes on delivering until it is stopped.
        Play(0).DeliverFrames(14, 64, 48, 64 * 48 * 3 / 2, -1, 0);
        // Waits until frames are really flowing, so that the stop meets the library's thread at
        // work. If the stop and a frame waited for each other, the test would hang at StopPlay.
        QTRY_VERIFY(Play(0).DeliveredFrames(14) > 20);
        QVERIFY(c->StopPlay(0, 0));
        // Read after StopPlay has returned. A frame that arrived during the next 20 ms would raise
        // the count.
        const int after = Play(0).DeliveredFrames(14);
        QTest::qWait(20);
        QCOMPARE(Play(0).DeliveredFrames(14), after); // no frame after the stop
        QVERIFY(c->CloseStream(0));
        RecordingRenderer::Forget(Key(14));
        RecordingRenderer::Forget(Key(15));
    }

    // Each row lets one call fail and lists what the library then sees, the failing call included.
    // Opening undoes what was already done, in reverse: nothing if the open itself fails,
    // CloseStream once the stream is open, and StopPlay before CloseStream once playing has
    // started.
    void soundPort_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("calls");
        const QString o = "PlayApi_OpenStream", m = "PlayApi_SetStreamOpenMode", d = "PlayApi_SetDisplayBuf",
                      s = "PlayApi_StartPlay", p = "PlayApi_PlaySound", t = "PlayApi_StopPlay",
                      c = "PlayApi_CloseStream";
        QTest::newRow("all succeed") << QString() << true << QStringList{o, m, d, s, p};
        QTest::newRow("open") << o << false << QStringList{o};
        QTest::newRow("open mode") << m << false << QStringList{o, m, c};
        QTest::newRow("display buffer") << d << false << QStringList{o, m, d, c};
        QTest::newRow("start") << s << false << QStringList{o, m, d, s, c};
        QTest::newRow("sound") << p << false << QStringList{o, m, d, s, p, t, c};
    }
    void soundPort() {
        QFETCH(QString, failing);
        QFETCH(bool, result);
        QFETCH(QStringList, calls);
        if (!failing.isEmpty())
            Play(5).SetResult(failing.toLatin1().constData(), 0, 99);
        // Maker 7's sound goes to the library of its decode entry.
        QCOMPARE(m_manager->OpenSoundPort(99, 7), result);
        QStringList seen;
        for (const std::string& name : Names(Play(5).Calls()))
            seen << QString::fromStdString(name);
        QCOMPARE(seen, calls);
        QCOMPARE(Play(5).Calls("PlayApi_OpenStream")[0].args[1], int64_t(1024000));
    }

    // This differs from OpenStreamEx, which sends a maker without a decode entry to the library of
    // its own number.
    void soundPortWithoutDecodeEntry() {
        // Maker 12 has no decode entry: the sound operations do not fall back to maker 12's library.
        QVERIFY(!m_manager->OpenSoundPort(100, 12));
        QVERIFY(!m_manager->CloseSoundPort(100, 12));
        QVERIFY(Play(12).Calls().empty());
    }

    void closeSoundPortAndCapture() {
        // Nothing was opened on this port. The manager does not check that; it makes the three
        // calls and reports what the library answers.
        QVERIFY(m_manager->CloseSoundPort(100, 7));
        QCOMPARE(Names(Play(5).Calls()),
                 (std::vector<std::string>{"PlayApi_StopSound", "PlayApi_StopPlay", "PlayApi_CloseStream"}));
        Play(5).ClearCalls();
        Play(5).SetResult("PlayApi_StopPlay", 0, 100);
        // One refusal makes the whole result false but does not end the sequence, so the stream is
        // still closed.
        QVERIFY(!m_manager->CloseSoundPort(100, 7));
        QCOMPARE(int(Play(5).Calls().size()), 3); // all three are tried
        const uint8_t data[3] = {1, 2, 3};
        QVERIFY(m_manager->InputSoundData(100, 7, data, 3, 2));
        QCOMPARE(Play(5).Calls("PlayApi_InputData", 100)[0].args[0], int64_t(3));
        QVERIFY(m_manager->OpenAudioRecord([](const char*, int, void*) {}, 16, 8000, 640, 0, this, 7));
        const TestPlayCall open = Play(5).Calls("PlayApi_OpenAudioRecord")[0];
        QCOMPARE(open.args[1], int64_t(16));
        QCOMPARE(open.args[2], int64_t(8000));
        // The library receives this argument shifted left by 8 bits: 640 arrives as 163840.
        QCOMPARE(open.args[3], int64_t(640) << 8);
        QVERIFY(m_manager->CloseAudioRecord(7));
        // Maker 12 has no decode entry, so capture is refused just as the sound ports are.
        QVERIFY(!m_manager->CloseAudioRecord(12));
    }

    void stopSoundOfEveryLibrary() {
        // Each library gets one StopSound, whether or not it was playing. Without libraries the
        // result is false.
        QVERIFY(StopSoundAllPlaySdks(m_install->Registry()));
        for (auto& play : m_install->Plays())
            QCOMPARE(int(play.second.Calls("PlayApi_StopSound").size()), 1);
        PlayInstallation empty({}, {});
        QVERIFY(!StopSoundAllPlaySdks(empty.Registry()));
    }

    // Port 5 decodes a live stream of device 9 channel 3, encrypted or not, or nothing.
    void decodePasswordEvents_data() {
        QTest::addColumn<QList<int>>("codes");   // raised in turn on port 5
        QTest::addColumn<QList<int>>("seconds"); // the clock at each
        QTest::addColumn<int>("stream");         // 1 encrypted, 0 plain, -1 none on the port
        QTest::addColumn<QList<int>>("events");  // the codes that became events
        // A repeated code is dropped for up to and including 10 seconds after the last event: at
        // 10 it is dropped, at 11 it passes. Only the previous code is compared, so 7, 8, 7 within
        // two seconds gives three events. The window counts from the last event and not from the
        // first: with 0, 11 and 20 the third comes 9 seconds after the second and is dropped.
        QTest::newRow("same code within 10 s") << QList<int>{7, 7} << QList<int>{0, 10} << 1 << QList<int>{7};
        QTest::newRow("same code after 11 s") << QList<int>{7, 7} << QList<int>{0, 11} << 1 << QList<int>{7, 7};
        QTest::newRow("another code at once") << QList<int>{7, 8, 7} << QList<int>{0, 1, 2} << 1
                                              << QList<int>{7, 8, 7};
        QTest::newRow("the window starts again") << QList<int>{7, 7, 7} << QList<int>{0, 11, 20} << 1
                                                 << QList<int>{7, 7};
        QTest::newRow("a stream that is not encrypted") << QList<int>{7, 8} << QList<int>{0, 11} << 0 << QList<int>{};
        QTest::newRow("no stream on the port") << QList<int>{7, 8} << QList<int>{0, 11} << -1 << QList<int>{};
    }
    void decodePasswordEvents() {
        QFETCH(QList<int>, codes);
        QFETCH(QList<int>, seconds);
        QFETCH(int, stream);
        QFETCH(QList<int>, events);
        ChannelDecodeInfo decode;
        decode.deviceId = 9;
        decode.channel = 3;
        // This field decides whether the stream counts as encrypted. With 0 no decode error
        // becomes an event.
        decode.supportSvac = stream == 1 ? 1 : 0;
        DataCenter::GetInstance()->SetChannelDecodeInfo(9, 3, decode);
        // Frees the port first. In the row with no stream it stays that way, so the error finds no
        // owner, although the data centre knows the device.
        m_manager->SetPortState(5, 1);
        if (stream >= 0) {
            m_manager->SetPortState(5, 0);
            m_manager->SetPortOwner(5, 9, 3);
        }
        // Moves on by 1000 seconds, far more than the 10 second window, and keeps the new time as
        // the zero point of this row.
        const int64_t start = m_now += 1000;
        QList<int> seen;
        for (int i = 0; i < codes.size(); ++i) {
            m_now = start + seconds[i];
            Play(0).RaiseDecodeError(5, codes[i]);
            // The error is raised on the library's thread, so the queue is read only after that
            // thread is idle. Reading it after each code also keeps the events in step with the
            // codes.
            QVERIFY(Play(0).WaitIdle(5));
            for (const CommandMessage& e : TakeEvents()) {
                QCOMPARE(e.code, int(kEventDecodePassword));
                QCOMPARE(e.kind, int(kMessageNotify));
                QCOMPARE(e.param1, 5);
                QCOMPARE(e.param2, 9); // the stream's device and channel
                QCOMPARE(e.param3, 3);
                // In this event deviceId carries the decode error's code; the device itself is in
                // param2.
                seen << e.deviceId;
            }
        }
        QCOMPARE(seen, events);
        m_manager->SetPortState(5, 1);
    }
};

// Supplies main with an application object. The moc file follows because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(DecodeChannelTest)
#include "DecodeChannelTest.moc"
