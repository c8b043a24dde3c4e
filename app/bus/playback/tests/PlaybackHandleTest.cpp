// The playback facade over the playback module, the test adapter and the test play library: the requests
// it posts (kept by a recording router), the pane records it keeps, the answers it handles, the day
// timeline, sound and volume, speed steps and local files that advance at their end.
#include "PlaybackFixture.h"

#include "CInitLanguage.h"
#include "CPlaybackHandle.h"
#include "CommonHelpers.h"
#include "DownloadFailure.h"
#include "IPlaybackPage.h"
#include "MainWindowHost.h"
#include "RealPlaySession.h"
#include "RuntimeState.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

#include <mutex>
#include <string>

namespace {

constexpr int kPort0 = CPlaybackHandle::kFirstChannel;

// The page as the facade sees it: what it was told, in order.
class RecordingPage : public IPlaybackPage {
public:
    struct Status {
        int session;
        int state;
        QString text;
    };
    void EmitFlushDownLoadStatus(int sessionId, int state, const QString& text) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_states.push_back(Status{sessionId, state, text});
    }
    void EmitResetWndBtnStatus(int pane) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_resets.push_back(pane);
    }
    std::vector<Status> States() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_states;
    }
    std::vector<int> Resets() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_resets;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_states.clear();
        m_resets.clear();
    }

private:
    std::mutex m_lock;
    std::vector<Status> m_states;
    std::vector<int> m_resets;
};

// Seconds since 1970 of a local date and time.
int LocalTime(int year, int month, int day, int hour, int minute, int second) {
    return int(QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toSecsSinceEpoch());
}

RecordFileEntry TypedRecord(int start, int end, int type) {
    RecordFileEntry r = PlaybackFixture::Record(0, start, end);
    r.recordType = uint8_t(type);
    return r;
}

// The painted seconds of a timeline as runs [from, to) of one colour.
struct Run {
    int from;
    int to;
    uint32_t colour;
    bool operator==(const Run& o) const { return from == o.from && to == o.to && colour == o.colour; }
};
std::vector<Run> Runs(const DayTimeline& t) {
    std::vector<Run> runs;
    for (int s = 0; s < int(t.size()); ++s) {
        if (t[size_t(s)] == 0x80808080u)
            continue;
        if (!runs.empty() && runs.back().to == s && runs.back().colour == t[size_t(s)])
            ++runs.back().to;
        else
            runs.push_back(Run{s, s + 1, t[size_t(s)]});
    }
    return runs;
}

std::vector<std::string> Names(const std::vector<TestPlayCall>& calls) {
    std::vector<std::string> names;
    for (const TestPlayCall& c : calls)
        names.push_back(c.name);
    return names;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<RecordFileEntry>)
Q_DECLARE_METATYPE(std::vector<Run>)

namespace QTest {
template <> char* toString(const std::vector<Run>& runs) {
    QByteArray text;
    for (const Run& r : runs)
        text +=
            QByteArray::number(r.from) + "-" + QByteArray::number(r.to) + ":" + QByteArray::number(r.colour, 16) + " ";
    return qstrdup(text.constData());
}
} // namespace QTest

class PlaybackHandleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PlaybackFixture> m_f;
    std::unique_ptr<CPlaybackHandle> m_facade;
    CollectingRouter m_posts; // every request the facade posts
    // The main window as the facade sees it: its posts get their ids and go to the router above.
    class RouterHost : public MainWindowHost {
    public:
        explicit RouterHost(CollectingRouter* router) : m_router(router) {}
        int Post(CommandMessage* m) override {
            RuntimeState::GetInstance()->RegisterRequest(m);
            RoutedMessage routed;
            routed.message = *m;
            routed.source = kModuleUi;
            routed.destination = DestinationOfCode(m->code);
            m_router->Enqueue(routed);
            return 0;
        }

    private:
        CollectingRouter* m_router;
    } m_host{&m_posts};
    RecordingPage m_page;
    QWidget m_panes[CPlaybackHandle::kPanes];

    PlaybackFixture& F() { return *m_f; }
    CPlaybackHandle& H() { return *m_facade; }

    static CPlayWndInfo* Pane(int pane) { return RuntimeState::GetInstance()->GetPlaybackWndInfo(pane); }

    // Puts a pane into a mode as if it played a session; a playing pane's decode channel has its
    // stream open with the play library of the test maker.
    void SetPane(int pane, int mode, int session, int speed = 1024, int state = 1, bool byTime = false) {
        if (mode == 2 || mode == 3)
            QVERIFY(F().Channels().GetChannel(kPort0 + pane)->OpenStreamEx(0, PlaybackFixture::kFac, 0));
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        CPlayWndInfo* p = Pane(pane);
        p->m_nMode = mode;
        p->m_nSessionId = session;
        p->m_nSpeed = speed;
        p->m_nPlayStatus = state;
        p->m_bTimePlayback = byTime ? 1 : 0;
        p->m_nPlaybackKind = byTime ? 1 : 0;
    }

    QList<CommandMessage> Posted(int code) { return m_posts.Take(code); }
    QList<CommandMessage> AllPosted() { return m_posts.TakeAll(); }

    // Hands a posted request to the module and its one answer to the facade; the answer's result.
    int Deliver(const CommandMessage& request) {
        const std::vector<CommandMessage> answers = F().Send(request);
        if (answers.size() != 1)
            return 99;
        H().OnResponse(request, answers[0]);
        return answers[0].result;
    }
    // Delivers every posted request of code in order; their results.
    std::vector<int> DeliverAll(int code) {
        std::vector<int> results;
        for (const CommandMessage& m : Posted(code))
            results.push_back(Deliver(m));
        return results;
    }

    static CommandMessage Answer(const CommandMessage& request, int result) {
        CommandMessage answer = request;
        answer.kind = kMessageResponse;
        answer.result = result;
        return answer;
    }

    Series_Play_Info_t FileSelection(int device, int pane, const std::vector<RecordFileEntry>& files) {
        Series_Play_Info_t r;
        r.nDevId = device;
        r.nChannel = 0;
        r.nWndNo = pane;
        r.pPlayWnd = &m_panes[pane];
        r.hPlayWnd = WId(0x200 + pane);
        r.vecFiles = files;
        return r;
    }
    TimePlaybackEntry TimeEntry(int device, int pane, int start, int end) {
        TimePlaybackEntry t;
        t.nDevId = device;
        t.nChannel = 0;
        t.nWndNo = pane;
        t.tStart = t.tPlayFrom = start;
        t.tEnd = end;
        return t;
    }

private slots:
    void initTestCase() {
        m_f = std::make_unique<PlaybackFixture>();
        QVERIFY(m_f->Valid());
        for (int pane = 0; pane < CPlaybackHandle::kPanes; ++pane)
            RuntimeState::GetInstance()->BindPlaybackWnd(&m_panes[pane], uint64_t(0x200 + pane), pane);
    }
    void init() {
        F().Renew();
        m_posts.TakeAll();
        m_page.Clear();
        for (int pane = 0; pane < CPlaybackHandle::kPanes; ++pane) {
            auto lock = RuntimeState::GetInstance()->LockPlayWnds();
            Pane(pane)->Reset();
        }
        RuntimeState::GetInstance()->m_nTalkingDevice = 0;
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = 0;
        m_facade = std::make_unique<CPlaybackHandle>(F().Registry(), &F().Channels(), &F().Store());
        MainWindowHost::Install(&m_host);
        m_facade->SetPage(&m_page);
    }
    void cleanup() {
        MainWindowHost::Install(nullptr);
        m_facade.reset();
        F().EndModule();
    }
    void cleanupTestCase() {
        m_f.reset();
        DataCenter::ReleaseInstance();
    }

    // ---- speed ----

    void speedSteps_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("faster");
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("newSpeed");
        QTest::addColumn<int>("code"); // -1: nothing posted
        QTest::addColumn<int>("value");
        QTest::newRow("faster to the top") << 2 << 4096 << 1 << true << true << 8192 << 1 << 3;
        QTest::newRow("faster at the top") << 2 << 8192 << 1 << true << false << 8192 << -1 << 0;
        QTest::newRow("slower from normal") << 2 << 1024 << 1 << false << true << 512 << 0 << 1;
        QTest::newRow("slower back to normal") << 2 << 2048 << 1 << false << true << 1024 << 1 << 0;
        QTest::newRow("slower to the bottom") << 2 << 256 << 1 << false << true << 128 << 0 << 3;
        QTest::newRow("slower at the bottom") << 2 << 128 << 1 << false << false << 128 << -1 << 0;
        QTest::newRow("faster while paused") << 2 << 1024 << 2 << true << false << 1024 << -1 << 0;
        QTest::newRow("slower while paused") << 2 << 1024 << 2 << false << false << 1024 << -1 << 0;
        QTest::newRow("local file faster") << 3 << 1024 << 1 << true << true << 2048 << -1 << 0;
        QTest::newRow("idle pane") << 0 << 1024 << 0 << true << false << 1024 << -1 << 0;
    }
    void speedSteps() {
        QFETCH(int, mode);
        QFETCH(int, speed);
        QFETCH(int, state);
        QFETCH(bool, faster);
        QFETCH(bool, done);
        QFETCH(int, newSpeed);
        QFETCH(int, code);
        QFETCH(int, value);
        SetPane(4, mode, 77, speed, state, true);
        QCOMPARE(faster ? H().PlayFaster(4) : H().PlaySlower(4), done);
        QCOMPARE(Pane(4)->m_nSpeed, newSpeed);
        const QList<CommandMessage> posted = Posted(CPlayBackMdl::kCodeSpeed);
        QCOMPARE(posted.size(), code == -1 ? 0 : 1);
        if (code != -1) {
            QCOMPARE(posted[0].param1, 77);
            QCOMPARE(posted[0].param2, 1); // the time-based flag
            QCOMPARE(posted[0].param3, code);
            QCOMPARE(posted[0].param7, value);
        }
        QVERIFY(AllPosted().isEmpty());
        const size_t decoderCalls =
            F().Play().Calls(faster ? "PlayApi_PlayFast" : "PlayApi_PlaySlow", kPort0 + 4).size();
        QCOMPARE(decoderCalls, size_t(done ? 1 : 0));
    }

    // ---- volume and sound ----

    void volume() {
        QCOMPARE(H().GetVolume(0), 1); // idle
        SetPane(0, 2, 5);
        CDecodeChannel* channel = F().Channels().GetChannel(kPort0);
        channel->SetVolume(0, 0);
        QCOMPARE(H().GetVolume(0), 1);
        channel->SetVolume(0, 65535);
        QCOMPARE(H().GetVolume(0), 10);
        channel->SetVolume(0, 6553 * 4);
        QCOMPARE(H().GetVolume(0), 4);
        QVERIFY(H().SetVolume(0, 10));
        QCOMPARE(F().Play().Calls("PlayApi_SetVolume", kPort0).back().args[0], int64_t(65530));
        QCOMPARE(H().GetVolume(0), 10);
        QVERIFY(!H().SetVolume(0, 11));
        QVERIFY(!H().SetVolume(1, 5)); // idle
        QCOMPARE(F().Play().Calls("PlayApi_SetVolume", kPort0 + 1).size(), size_t(0));
    }

    void soundOnePaneAtATime() {
        SetPane(0, 2, 5);
        SetPane(1, 3, 6);
        QVERIFY(H().SetSound(0, true));
        QVERIFY(Pane(0)->m_bSoundOn);
        F().Play().ClearCalls();
        QVERIFY(H().SetSound(1, true));
        // Every library's sound stops before the other pane's starts.
        QCOMPARE(Names(F().Play().Calls()), (std::vector<std::string>{"PlayApi_StopSound", "PlayApi_PlaySound"}));
        QCOMPARE(F().Play().Calls("PlayApi_PlaySound").back().port, kPort0 + 1);

        F().Play().ClearCalls();
        QVERIFY(!H().SetSound(1, false));
        QVERIFY(!Pane(1)->m_bSoundOn);
        QCOMPARE(Names(F().Play().Calls()), (std::vector<std::string>{"PlayApi_StopSound"}));

        // Never while a talk runs.
        F().Play().ClearCalls();
        RuntimeState::GetInstance()->m_nTalkingDevice = 3;
        QVERIFY(!H().SetSound(1, true));
        QVERIFY(!Pane(1)->m_bSoundOn);
        QVERIFY(F().Play().Calls().empty());
        RuntimeState::GetInstance()->m_nTalkingDevice = 0;

        // An idle pane only stops the sound.
        QVERIFY(!H().SetSound(2, true));
        QVERIFY(F().Play().Calls().empty());
        QVERIFY(!H().SetSound(2, false));
        QCOMPARE(Names(F().Play().Calls()), (std::vector<std::string>{"PlayApi_StopSound"}));
    }

    // ---- timeline ----

    void timeline_data() {
        QTest::addColumn<std::vector<RecordFileEntry>>("records");
        QTest::addColumn<std::vector<Run>>("runs");
        QTest::addColumn<int>("day"); // 0: each record in the day it starts
        const int day10 = LocalTime(2026, 3, 10, 0, 0, 0);
        const uint32_t green = 0xFF00FF00u;
        const uint32_t red = 0xFFFF0000u;
        const uint32_t blue = 0xFF0000FFu;
        QTest::newRow("past midnight") << std::vector<RecordFileEntry>{TypedRecord(LocalTime(2026, 3, 10, 23, 30, 0),
                                                                                   LocalTime(2026, 3, 11, 0, 30, 0), 0)}
                                       << std::vector<Run>{{84600, 86399, green}} << 0;
        QTest::newRow("past the month's end")
            << std::vector<RecordFileEntry>{TypedRecord(LocalTime(2026, 3, 31, 23, 0, 0),
                                                        LocalTime(2026, 4, 1, 1, 0, 0), 4)}
            << std::vector<Run>{{82800, 86399, blue}} << 0;
        QTest::newRow("ten seconds") << std::vector<RecordFileEntry>{TypedRecord(day10 + 36000, day10 + 36010, 0)}
                                     << std::vector<Run>{{36000, 36010, green}} << 0;
        QTest::newRow("type 1 is red") << std::vector<RecordFileEntry>{TypedRecord(day10 + 60, day10 + 62, 1)}
                                       << std::vector<Run>{{60, 62, red}} << 0;
        QTest::newRow("type 7 paints as type 0")
            << std::vector<RecordFileEntry>{TypedRecord(day10 + 60, day10 + 62, 7),
                                            TypedRecord(day10 + 100, day10 + 101, 255)}
            << std::vector<Run>{{60, 62, green}, {100, 101, green}} << 0;
        QTest::newRow("later overwrites earlier")
            << std::vector<RecordFileEntry>{TypedRecord(day10 + 100, day10 + 200, 1),
                                            TypedRecord(day10 + 150, day10 + 160, 4)}
            << std::vector<Run>{{100, 150, red}, {150, 160, blue}, {160, 200, red}} << 0;
        QTest::newRow("ends before it starts")
            << std::vector<RecordFileEntry>{TypedRecord(day10 + 200, day10 + 100, 1)} << std::vector<Run>{} << 0;
        // The file over midnight in the day after it started: its part from 00:00; in its own day
        // to the day's end; in neither, nothing.
        const std::vector<RecordFileEntry> overMidnight{
            TypedRecord(LocalTime(2026, 3, 10, 23, 55, 0), LocalTime(2026, 3, 11, 0, 5, 0), 0)};
        QTest::newRow("from the day before")
            << overMidnight << std::vector<Run>{{0, 300, green}} << LocalTime(2026, 3, 11, 12, 0, 0);
        QTest::newRow("into the day after")
            << overMidnight << std::vector<Run>{{86100, 86399, green}} << LocalTime(2026, 3, 10, 0, 0, 0);
        QTest::newRow("another day") << overMidnight << std::vector<Run>{} << LocalTime(2026, 3, 12, 0, 0, 0);
        QTest::newRow("the day shown of several")
            << std::vector<RecordFileEntry>{TypedRecord(day10 + 60, day10 + 62, 1), overMidnight[0],
                                            TypedRecord(LocalTime(2026, 3, 11, 1, 0, 0),
                                                        LocalTime(2026, 3, 11, 1, 0, 10), 4)}
            << std::vector<Run>{{0, 300, green}, {3600, 3610, blue}} << LocalTime(2026, 3, 11, 0, 0, 0);
    }
    void timeline() {
        QFETCH(std::vector<RecordFileEntry>, records);
        QFETCH(std::vector<Run>, runs);
        QFETCH(int, day);
        DayTimeline t;
        ClearDayTimeline(&t);
        CPlaybackHandle::FillRecordTimeline(t.data(), int(records.size()), day, records.data());
        QCOMPARE(Runs(t), runs);
        if (runs.empty() || runs.back().to < 86400)
            QCOMPARE(t[86399], 0x80808080u);
    }

    // ---- panes outside the grid ----

    void panesOutsideTheGridRefused() {
        const int device = F().AddDevice();
        for (int pane : {9, -1, 100}) {
            Series_Play_Info_t r = FileSelection(device, 0, {PlaybackFixture::Record(0, 1000, 2000)});
            r.nWndNo = pane;
            QVERIFY(!H().PlayByFile(r));
            QCOMPARE(r.nPlayId, 0u);
            TimePlaybackEntry t = TimeEntry(device, 0, 1000, 2000);
            t.nWndNo = pane;
            QVERIFY(!H().PlayByTime(t));
            QVERIFY(!H().PlayLocalFile(r, true));
            QVERIFY(!H().StopWindow(pane));
            QVERIFY(!H().TogglePause(pane));
            QVERIFY(!H().SeekPlayback(pane, 500));
            QVERIFY(!H().PlayFaster(pane));
            QVERIFY(!H().PlaySlower(pane));
            QVERIFY(!H().SetSound(pane, true));
            QVERIFY(!H().SetVolume(pane, 3));
            QCOMPARE(H().GetVolume(pane), 1);
            QCOMPARE(H().CapturePicture(pane, QStringLiteral("/tmp/x.bmp"), 0), 0);
            QCOMPARE(H().SetClipRecording(pane, QStringLiteral("/tmp/x.h264"), 0, true), 0);
        }
        QVERIFY(AllPosted().isEmpty());
        QVERIFY(F().Play().Calls().empty());
        Series_Play_Info_t copy;
        for (int session = 1; session < 100000; session *= 3)
            QVERIFY(!F().Store().GetFilePlaybackCopy(session, &copy));
    }

    // ---- remote playback ----

    void playByFileFillsThePane() {
        const int device = F().AddDevice();
        RecordFileEntry file = PlaybackFixture::Record(0, 5000, 5600, 7777);
        file.localFlag = 1;
        Series_Play_Info_t r = FileSelection(device, 2, {file});
        QVERIFY(H().PlayByFile(r));
        QVERIFY(r.nPlayId != 0);
        const QList<CommandMessage> starts = Posted(CPlayBackMdl::kCodeStart);
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0].param1, int(r.nPlayId));
        QCOMPARE(starts[0].param2, 0);
        QCOMPARE(starts[0].deviceId, 1);
        const CPlayWndInfo* p = Pane(2);
        QCOMPARE(p->m_nMode, 2);
        QCOMPARE(p->m_nPlayStatus, 1);
        QCOMPARE(p->m_nSessionId, int(r.nPlayId));
        QCOMPARE(p->m_nDevID, device);
        QCOMPARE(p->m_nFileSize, 7777);
        QCOMPARE(p->m_nFileType, 1);
        QCOMPARE(int(p->m_tStart), 5000);
        QCOMPARE(int(p->m_tPlayPos), 5000);
        QCOMPARE(int(p->m_tEnd), 5600);
        QCOMPARE(p->m_nPlaybackKind, 0);
        QVERIFY(!p->m_bTimePlayback);
        Series_Play_Info_t stored;
        QVERIFY(F().Store().GetFilePlaybackCopy(int(r.nPlayId), &stored));

        // The module starts it; the answer marks the pane and tells the page's active pane.
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = 2;
        QSignalSpy active(&H(), &CPlaybackHandle::sig_activeWnd);
        QCOMPARE(Deliver(starts[0]), 0);
        QVERIFY(Pane(2)->m_bPlaybackAnswered);
        QCOMPARE(active.size(), 1);
        QCOMPARE(active[0][0].toInt(), 2);

        // A second file playback in the same pane stops the first (404, only-stop) first.
        Series_Play_Info_t second = FileSelection(device, 2, {file});
        QVERIFY(H().PlayByFile(second));
        const QList<CommandMessage> all = AllPosted();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].code, CPlayBackMdl::kCodeStop);
        QCOMPARE(all[0].param1, int(r.nPlayId));
        QCOMPARE(all[0].deviceId, 1);
        QCOMPARE(all[0].param8, 2);
        QCOMPARE(all[0].param4, -1);
        QCOMPARE(all[1].code, CPlayBackMdl::kCodeStart);
        QCOMPARE(all[1].param1, int(second.nPlayId));
        QCOMPARE(Pane(2)->m_nSessionId, int(second.nPlayId));
    }

    // A next index past the end of the list: the module finds no file, answers -1, and the answer
    // resets the pane and removes the entry.
    void stopWithNextIndexPastTheEnd() {
        const int device = F().AddDevice();
        Series_Play_Info_t r = FileSelection(device, 1, {PlaybackFixture::Record(0, 5000, 5600)});
        QVERIFY(H().PlayByFile(r));
        QCOMPARE(DeliverAll(CPlayBackMdl::kCodeStart), std::vector<int>{0});
        const int session = int(r.nPlayId);

        QVERIFY(H().StopFilePlayback(session, false, 5, 0, false));
        const QList<CommandMessage> stops = Posted(CPlayBackMdl::kCodeStop);
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops[0].deviceId, 0);
        QCOMPARE(stops[0].param8, 1);
        QCOMPARE(Pane(1)->m_nMode, 2); // left as it is until the answer
        QCOMPARE(Deliver(stops[0]), 0);
        Series_Play_Info_t stored;
        QVERIFY(F().Store().GetFilePlaybackCopy(session, &stored)); // not an only-stop: kept
        QCOMPARE(stored.nFileIndex, 5);
        QCOMPARE(m_page.Resets(), (std::vector<int>{1, -1}));

        QCOMPARE(DeliverAll(CPlayBackMdl::kCodeStart), std::vector<int>{-1});
        QCOMPARE(Pane(1)->m_nMode, 0);
        QCOMPARE(Pane(1)->m_nSessionId, 0);
        QVERIFY(!F().Store().GetFilePlaybackCopy(session, &stored));
        // Stopping a session that is gone is refused.
        QVERIFY(!H().StopFilePlayback(session, true, -1, 0, false));
    }

    // Advancing to the following file moves the pane record to it at normal speed.
    void stopAdvancesToTheFollowingFile() {
        const int device = F().AddDevice();
        Series_Play_Info_t r = FileSelection(
            device, 0, {PlaybackFixture::Record(0, 5000, 5600, 10), PlaybackFixture::Record(0, 6000, 6600, 20)});
        QVERIFY(H().PlayByFile(r));
        QCOMPARE(DeliverAll(CPlayBackMdl::kCodeStart), std::vector<int>{0});
        QVERIFY(H().PlayFaster(0));
        QVERIFY(H().StopFilePlayback(int(r.nPlayId), false, -1, 0, false));
        QCOMPARE(Pane(0)->m_nSpeed, 1024);
        QCOMPARE(Pane(0)->m_nFileSize, 20);
        QCOMPARE(int(Pane(0)->m_tStart), 6000);
        QCOMPARE(int(Pane(0)->m_tEnd), 6600);
        QCOMPARE(DeliverAll(CPlayBackMdl::kCodeStop), std::vector<int>{0});
        QCOMPARE(DeliverAll(CPlayBackMdl::kCodeStart), std::vector<int>{0});
        QCOMPARE(F().Adapter().Calls("Korv_PlaybackByTime").back().args[2], int64_t(6000));
        QCOMPARE(Pane(0)->m_nMode, 2);
        // A session the pane no longer shows is not stopped through it.
        SetPane(0, 2, 4242);
        QVERIFY(!H().StopFilePlayback(int(r.nPlayId), true, -1, 0, false));
        QVERIFY(Posted(CPlayBackMdl::kCodeStop).isEmpty());
    }

    // A time playback paints the pane's timeline from the stored search result of its channel.
    void playByTimePaintsTheTimeline() {
        const int device = F().AddDevice();
        const int day = LocalTime(2026, 3, 10, 0, 0, 0);
        RQ_Record_Result_Info result;
        result.nCount = 2;
        result.pRecords = new RecordFileEntry[2];
        result.pRecords[0] = TypedRecord(day + 3600, day + 7200, 0);
        result.pRecords[1] = TypedRecord(day + 7200, day + 7300, 1);
        for (int i = 0; i < 2; ++i)
            result.pRecords[i].deviceId = device;
        F().Store().SetRecordResult(31, result);

        TimePlaybackEntry t = TimeEntry(device, 3, day + 3600, day + 7300);
        QVERIFY(H().PlayByTime(t));
        QCOMPARE(t.pPlayWnd, &m_panes[3]);
        QCOMPARE(uint64_t(t.hPlayWnd), uint64_t(0x203));
        const CPlayWndInfo* p = Pane(3);
        QCOMPARE(p->m_nMode, 2);
        QVERIFY(p->m_bTimePlayback && p->m_bTimePlaybackPending);
        QCOMPARE(p->m_nPlaybackKind, 1);
        QVERIFY(p->DayTimeline());
        DayTimeline painted;
        std::copy(p->DayTimeline(), p->DayTimeline() + painted.size(), painted.begin());
        QCOMPARE(Runs(painted), (std::vector<Run>{{3600, 7200, 0xFF00FF00u}, {7200, 7300, 0xFFFF0000u}}));
        const QList<CommandMessage> starts = Posted(CPlayBackMdl::kCodeStart);
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0].param1, t.nPlayId);
        QCOMPARE(starts[0].param2, 1);
        TimePlaybackEntry stored;
        QVERIFY(F().Store().GetTimePlaybackCopy(t.nPlayId, &stored));
        QCOMPARE(stored.pPlayWnd, &m_panes[3]);

        QCOMPARE(Deliver(starts[0]), 0);
        QVERIFY(Pane(3)->m_bPlaybackAnswered && !Pane(3)->m_bTimePlaybackPending);

        // Stopping: 404 with the pane, the pane idle at once, the entry gone with the answer.
        QVERIFY(H().StopWindow(3));
        QCOMPARE(Pane(3)->m_nMode, 0);
        const QList<CommandMessage> stops = Posted(CPlayBackMdl::kCodeStop);
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops[0].param2, 1);
        QCOMPARE(stops[0].param8, 3);
        QCOMPARE(Deliver(stops[0]), 0);
        QVERIFY(!F().Store().GetTimePlaybackCopy(t.nPlayId, &stored));
        QCOMPARE(m_page.Resets(), (std::vector<int>{3, -1}));
    }

    // A failed start leaves a pane alone that shows a newer session by then.
    void failedStartSparesANewerSession() {
        const int device = F().AddDevice();
        TimePlaybackEntry t = TimeEntry(device, 0, 1000, 2000);
        QVERIFY(H().PlayByTime(t));
        const QList<CommandMessage> starts = Posted(CPlayBackMdl::kCodeStart);
        SetPane(0, 2, t.nPlayId + 100, 1024, 1, true);
        H().OnResponse(starts[0], Answer(starts[0], -1));
        QCOMPARE(Pane(0)->m_nSessionId, t.nPlayId + 100);
        TimePlaybackEntry stored;
        QVERIFY(!F().Store().GetTimePlaybackCopy(t.nPlayId, &stored));
    }

    void pauseAndSeek() {
        const int device = F().AddDevice();
        TimePlaybackEntry t = TimeEntry(device, 1, 1000, 2000);
        QVERIFY(H().PlayByTime(t));
        m_posts.TakeAll();
        QVERIFY(H().TogglePause(1));
        QCOMPARE(Pane(1)->m_nPlayStatus, 2);
        QVERIFY(H().TogglePause(1));
        QCOMPARE(Pane(1)->m_nPlayStatus, 1);
        const QList<CommandMessage> pauses = Posted(CPlayBackMdl::kCodePause);
        QCOMPARE(pauses.size(), 2);
        QCOMPARE(pauses[0].deviceId, 1);
        QCOMPARE(pauses[1].deviceId, 0);
        QCOMPARE(pauses[0].param1, t.nPlayId);
        QCOMPARE(pauses[0].param2, 1);
        QCOMPARE(pauses[0].param8, 1);
        QCOMPARE(pauses[0].param4, -1);

        QVERIFY(H().SeekPlayback(1, 400));
        const QList<CommandMessage> seeks = Posted(CPlayBackMdl::kCodeSeek);
        QCOMPARE(seeks.size(), 1);
        QCOMPARE(seeks[0].param1, t.nPlayId);
        QCOMPARE(seeks[0].param2, 1);
        QCOMPARE(seeks[0].deviceId, 1);
        QCOMPARE(seeks[0].param7, 400);
        QCOMPARE(seeks[0].param8, 1);
        QCOMPARE(seeks[0].param4, -1);

        // A local pane seeks and pauses its own decoder; a refused pause keeps the state.
        SetPane(5, 3, 9);
        QVERIFY(H().SeekPlayback(5, 250));
        QCOMPARE(F().Play().Calls("PlayApi_SetPlayPos", kPort0 + 5).back().args[0], int64_t(250));
        F().Play().SetResult("PlayApi_PlayPause", 0, kPort0 + 5);
        QVERIFY(H().TogglePause(5));
        QCOMPARE(Pane(5)->m_nPlayStatus, 1);
        F().Play().SetResult("PlayApi_PlayPause", 1, kPort0 + 5);
        QVERIFY(H().TogglePause(5));
        QCOMPARE(Pane(5)->m_nPlayStatus, 2);
        QCOMPARE(F().Play().Calls("PlayApi_PlayPause", kPort0 + 5).back().args[0], int64_t(1));
        QVERIFY(AllPosted().isEmpty());
    }

    void synchronisedSeek() {
        const int device = F().AddDevice();
        std::vector<TimePlaybackEntry> entries{TimeEntry(device, 0, 1000, 9000), TimeEntry(device, 1, 1000, 9000)};
        entries[1].nChannel = 1;
        QVERIFY(H().PlayByTimeList(entries));
        QVERIFY(H().IsSynchronised());
        m_posts.TakeAll();
        TimePlaybackEntry moved = entries[0];
        moved.tPlayFrom = 5000;
        QVERIFY(H().SeekSynchronized(moved));
        const QList<CommandMessage> seeks = Posted(CPlayBackMdl::kCodeSeek);
        QCOMPARE(seeks.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(seeks[i].param1, entries[size_t(i)].nPlayId);
            QCOMPARE(seeks[i].param2, 1);
            QCOMPARE(seeks[i].deviceId, 1);
            TimePlaybackEntry stored;
            QVERIFY(F().Store().GetTimePlaybackCopy(entries[size_t(i)].nPlayId, &stored));
            QCOMPARE(stored.tPlayFrom, 5000);
        }
        QVERIFY(H().StopAllWindows());
        QVERIFY(!H().IsSynchronised());
        QCOMPARE(Posted(CPlayBackMdl::kCodeStop).size(), 2);
        // Not synchronised: only the entry's own session.
        TimePlaybackEntry single = TimeEntry(device, 2, 1000, 9000);
        QVERIFY(H().PlayByTime(single));
        m_posts.TakeAll();
        single.tPlayFrom = 3000;
        QVERIFY(H().SeekSynchronized(single));
        const QList<CommandMessage> one = Posted(CPlayBackMdl::kCodeSeek);
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0].param1, single.nPlayId);
    }

    // ---- downloads ----

    void downloadAnswers_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("existedBefore");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("fileKept");
        QTest::addColumn<bool>("entryKept");
        QTest::newRow("started") << 0 << false << 1 << true << true;
        QTest::newRow("channel busy") << -10 << false << 4 << true << false;
        // Only a device that is offline makes a download wait; every other refusal fails it.
        QTest::newRow("refused, new file") << -1 << false << 4 << false << false;
        QTest::newRow("refused, file there before") << -1 << true << 4 << true << false;
        QTest::newRow("no device, new file") << -7 << false << 4 << false << false;
        QTest::newRow("device offline") << DownloadFailure::kDeviceOffline << false << 0 << false << false;
        QTest::newRow("folder not writable") << DownloadFailure::kFolderNotWritable << false << 4 << false << false;
        QTest::newRow("disk full") << DownloadFailure::kDiskFull << false << 4 << false << false;
    }
    void downloadAnswers() {
        QFETCH(int, result);
        QFETCH(bool, existedBefore);
        QFETCH(int, state);
        QFETCH(bool, fileKept);
        QFETCH(bool, entryKept);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("ch01 download.h264"));
        auto write = [&target] {
            QFile f(target);
            return f.open(QIODevice::WriteOnly) && f.write("data") == 4;
        };
        if (existedBefore)
            QVERIFY(write());
        for (bool byTime : {false, true}) {
            int session;
            if (byTime) {
                TimePlaybackEntry t = TimeEntry(F().AddDevice(), -1, 1000, 2000);
                QVERIFY(H().DownloadByTime(t, target));
                session = t.nPlayId;
            } else {
                Series_Play_Info_t r = FileSelection(F().AddDevice(), 0, {PlaybackFixture::Record(0, 1, 2)});
                r.nWndNo = -1;
                QVERIFY(H().DownloadFile(r, target));
                session = int(r.nPlayId);
            }
            const QList<CommandMessage> starts = Posted(CPlayBackMdl::kCodeStart);
            QCOMPARE(starts.size(), 1);
            QCOMPARE(starts[0].param1, session);
            QCOMPARE(starts[0].param2, byTime ? 3 : 2);
            QCOMPARE(QString::fromUtf8(starts[0].text), target);
            QVERIFY(write()); // the module's (or another download's) writing
            m_page.Clear();
            H().OnResponse(starts[0], Answer(starts[0], result));
            const std::vector<RecordingPage::Status> states = m_page.States();
            QCOMPARE(states.size(), size_t(1));
            QCOMPARE(states[0].session, session);
            QCOMPARE(states[0].state, state);
            // The reason of a refusal, as the list shows it after the state.
            QCOMPARE(states[0].text,
                     state == 1 ? CInitLanguage::GetInstance()->GetText(QStringLiteral("Playback.Down Loading"))
                                : GetResultMessage(Answer(starts[0], result)));
            QCOMPARE(QFile::exists(target), fileKept);
            Series_Play_Info_t file;
            TimePlaybackEntry time;
            QCOMPARE(byTime ? F().Store().GetTimePlaybackCopy(session, &time)
                            : F().Store().GetFilePlaybackCopy(session, &file),
                     entryKept);
        }
    }

    // The module's own -10 for a channel that plays already.
    void downloadOfABusyChannel() {
        const int device = F().AddDevice();
        TimePlaybackEntry t = TimeEntry(device, 0, 1000, 2000);
        QVERIFY(H().PlayByTime(t));
        QCOMPARE(DeliverAll(CPlayBackMdl::kCodeStart), std::vector<int>{0});
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("busy.h264"));
        TimePlaybackEntry d = TimeEntry(device, -1, 1000, 2000);
        QVERIFY(H().DownloadByTime(d, target));
        QFile(target).open(QIODevice::WriteOnly);
        QCOMPARE(DeliverAll(CPlayBackMdl::kCodeStart), std::vector<int>{-10});
        QCOMPARE(m_page.States().size(), size_t(1));
        QCOMPARE(m_page.States()[0].state, 4);
        QVERIFY(QFile::exists(target));
        QCOMPARE(Pane(0)->m_nMode, 2); // the running playback is not touched
    }

    void longTargetRefused() {
        Series_Play_Info_t r = FileSelection(F().AddDevice(), 0, {PlaybackFixture::Record(0, 1, 2)});
        const QString longest = QStringLiteral("/tmp/") + QString(250, QLatin1Char('a'));
        QVERIFY(!H().DownloadFile(r, longest + QLatin1Char('b')));
        TimePlaybackEntry t = TimeEntry(F().AddDevice(), 0, 1, 2);
        QVERIFY(!H().DownloadByTime(t, longest + QStringLiteral("\u00e9"))); // 257 bytes in UTF-8
        QVERIFY(AllPosted().isEmpty());
        QCOMPARE(r.nPlayId, 0u);
        QVERIFY(H().DownloadFile(r, longest));
        QCOMPARE(QByteArray(Posted(CPlayBackMdl::kCodeStart)[0].text).size(), 255);
    }

    void downloadStopsAndQueries() {
        QVERIFY(H().StopDownload(12));
        QVERIFY(H().StopDownloadByTime(13));
        QVERIFY(H().QueryRecords(14));
        const QList<CommandMessage> all = AllPosted();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].code, CPlayBackMdl::kCodeStop);
        QCOMPARE(all[0].param1, 12);
        QCOMPARE(all[0].param2, 2);
        QCOMPARE(all[1].param1, 13);
        QCOMPARE(all[1].param2, 3);
        QCOMPARE(all[2].code, CPlayBackMdl::kCodeQueryRecords);
        QCOMPARE(all[2].param1, 14);
        for (const CommandMessage& m : all)
            QCOMPARE(m.kind, int(kMessageRequest));
        CommandMessage progress;
        progress.code = kEventPlaybackProgress;
        progress.kind = kMessageNotify;
        QCOMPARE(H().OnEvent(progress), 0);
    }

    // ---- local files ----

    // Recordings named as the live module names them play with the library their prefix names, one
    // after the other; at each end the page's buttons reset, and nothing calls the library from
    // inside its own callback.
    void localFilesAdvanceAtTheirEnd() {
        PlayInstallation install({5, 7}, {{5, 5}});
        DecodeChannelManager channels(install.Registry());
        channels.CreateChannels(DecodeChannelManager::kChannels);
        CPlaybackHandle facade(install.Registry(), &channels, &F().Store());
        facade.SetPage(&m_page);
        TestPlayControl& seven = install.Play(7);
        TestPlayControl& five = install.Play(5);

        const int start = LocalTime(2026, 3, 10, 9, 0, 0);
        std::vector<RecordFileEntry> files;
        for (int i = 0; i < 2; ++i) {
            RecordFileEntry f{};
            f.localFlag = 1;
            const QByteArray path =
                (QStringLiteral("/rec/") +
                 RealPlaySession::RecordFileName(7, QStringLiteral("Demo DVR"), 0, start + i * 600, 0))
                    .toUtf8();
            std::strncpy(f.localPath, path.constData(), sizeof f.localPath - 1);
            files.push_back(f);
        }
        Series_Play_Info_t r = FileSelection(0, 6, files);
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = 6;
        QSignalSpy active(&facade, &CPlaybackHandle::sig_activeWnd);
        QVERIFY(facade.PlayLocalFile(r, true));
        QCOMPARE(active.size(), 1);
        QVERIFY(seven.Valid() && five.Valid());
        const std::vector<TestPlayCall> opens = seven.Calls("PlayApi_OpenFileEx", kPort0 + 6);
        QCOMPARE(opens.size(), size_t(1));
        QCOMPARE(QByteArray(opens[0].text), QByteArray(files[0].localPath));
        QVERIFY(five.Calls().empty());
        QCOMPARE(Names(seven.Calls()),
                 (std::vector<std::string>{"PlayApi_OpenFileEx", "PlayApi_StartPlay", "PlayApi_SetFileEndCallBack"}));
        QCOMPARE(Pane(6)->m_nMode, 3);
        QCOMPARE(Pane(6)->m_nPlayStatus, 1);
        const int session = Pane(6)->m_nSessionId;
        QVERIFY(session != 0);
        Series_Play_Info_t stored;
        QVERIFY(F().Store().GetFilePlaybackCopy(session, &stored));
        QCOMPARE(stored.nReserved2, 7);
        QVERIFY(channels.GetChannel(kPort0 + 6)->HasWindow(&m_panes[6]));

        // The first file ends: the second one plays.
        seven.RaiseFileEnd(kPort0 + 6);
        QTRY_COMPARE(seven.Calls("PlayApi_OpenFileEx", kPort0 + 6).size(), size_t(2));
        QCOMPARE(QByteArray(seven.Calls("PlayApi_OpenFileEx", kPort0 + 6).back().text), QByteArray(files[1].localPath));
        QCOMPARE(m_page.Resets(), (std::vector<int>{6, -1}));
        QCOMPARE(Pane(6)->m_nMode, 3);
        QCOMPARE(Pane(6)->m_nSessionId, session);
        QVERIFY(F().Store().GetFilePlaybackCopy(session, &stored));
        QCOMPARE(stored.nFileIndex, 1);

        // The last file ends: the pane goes idle and nothing more opens.
        seven.RaiseFileEnd(kPort0 + 6);
        QTRY_COMPARE(Pane(6)->m_nMode, 0);
        QVERIFY(seven.WaitIdle(kPort0 + 6));
        QCoreApplication::processEvents();
        QCOMPARE(seven.Calls("PlayApi_OpenFileEx", kPort0 + 6).size(), size_t(2));
        QCOMPARE(seven.Calls("PlayApi_CloseFile", kPort0 + 6).size(), size_t(2));
        QCOMPARE(m_page.Resets(), (std::vector<int>{6, -1, 6, -1}));
        QCOMPARE(seven.CallsFromCallback(), 0);

        // An end reported after the pane moved on reaches nothing.
        SetPane(6, 2, 999);
        seven.RaiseFileEnd(kPort0 + 6);
        QVERIFY(seven.WaitIdle(kPort0 + 6));
        QCoreApplication::processEvents();
        QCOMPARE(Pane(6)->m_nSessionId, 999);
        QCOMPARE(seven.Calls("PlayApi_OpenFileEx", kPort0 + 6).size(), size_t(2));
    }

    void localPaneStopsItsClip() {
        SetPane(7, 3, 12);
        QCOMPARE(H().SetClipRecording(7, QStringLiteral("/tmp/clip.h264"), 1, true), 1);
        QVERIFY(F().Channels().GetChannel(kPort0 + 7)->m_bClipRecording);
        QCOMPARE(H().CapturePicture(7, QStringLiteral("/tmp/pic.bmp"), 1), 1);
        QCOMPARE(QByteArray(F().Play().Calls("PlayApi_CatchPic", kPort0 + 7).back().text), QByteArray("/tmp/pic.bmp"));
        F().Play().ClearCalls();
        QVERIFY(H().StopWindow(7));
        QCOMPARE(Names(F().Play().Calls()),
                 (std::vector<std::string>{"PlayApi_StopDataRecord", "PlayApi_StopPlay", "PlayApi_CloseFile"}));
        QVERIFY(!F().Channels().GetChannel(kPort0 + 7)->m_bClipRecording);
        QCOMPARE(Pane(7)->m_nMode, 0);
        QVERIFY(AllPosted().isEmpty());
        // A capture refused by the library is reported as such.
        F().Play().SetResult("PlayApi_CatchPic", 0);
        QCOMPARE(H().CapturePicture(7, QStringLiteral("/tmp/pic.bmp"), 1), 0);
    }

    // A stop answer with a local entry plays that entry's file, unless suppressed.
    void stopAnswerReplaysTheLocalEntry() {
        const int device = F().AddDevice();
        RecordFileEntry local{};
        local.localFlag = 1;
        std::strncpy(local.localPath, "/rec/05_cam_1_20260310_090000.h264", sizeof local.localPath - 1);
        Series_Play_Info_t localEntry = FileSelection(0, 4, {local});
        localEntry.nPlayId = 4711;
        F().Store().AddFilePlayback(4711, localEntry);

        for (bool suppress : {true, false}) {
            TimePlaybackEntry t = TimeEntry(device, 4, 1000, 2000);
            QVERIFY(H().PlayByTime(t));
            QCOMPARE(DeliverAll(CPlayBackMdl::kCodeStart), std::vector<int>{0});
            F().Play().ClearCalls();
            QVERIFY(H().StopTimePlayback(t.nPlayId, 4711, suppress));
            const QList<CommandMessage> stops = Posted(CPlayBackMdl::kCodeStop);
            QCOMPARE(stops.size(), 1);
            QCOMPARE(stops[0].param7, 4711);
            QCOMPARE(stops[0].param3, suppress ? 1 : 0);
            QCOMPARE(Deliver(stops[0]), 0);
            QCoreApplication::processEvents();
            QCOMPARE(F().Play().Calls("PlayApi_OpenFileEx", kPort0 + 4).size(), size_t(suppress ? 0 : 1));
            QCOMPARE(Pane(4)->m_nMode, suppress ? 0 : 3);
            QCOMPARE(Pane(4)->m_nSessionId, suppress ? 0 : 4711);
        }
    }
};

QTEST_MAIN(PlaybackHandleTest)
#include "PlaybackHandleTest.moc"
