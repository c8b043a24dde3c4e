// The playback module and its sessions over the test adapter and the test play library: record searches
// that accumulate, starts and their refusals, pause, seek, speed, and the monitor's reports on a clock
// the test turns.
#include "DebugLineCounter.h"
#include "DownloadFailure.h"
#include "PlaybackFixture.h"
#include "PlaybackSession.h"
#include "RefusingFolder.h"

#include <QtTest>

#include <algorithm>
#include <string>

namespace {

using Event = PlaybackFixture::Event;

std::vector<RecordFileEntry> Records(int channel, int count, int firstStart) {
    std::vector<RecordFileEntry> records;
    for (int i = 0; i < count; ++i)
        records.push_back(PlaybackFixture::Record(channel, firstStart + i * 600, firstStart + i * 600 + 599));
    return records;
}

std::vector<int> Values(const std::vector<Event>& events, int type) {
    std::vector<int> values;
    for (const Event& e : events)
        if (e.type == type)
            values.push_back(e.value);
    return values;
}

// The positions (type 3) from the first that is end on: {end} when the end came once and nothing after it.
std::vector<int> ValuesAfterEnd(const std::vector<Event>& events, int end) {
    std::vector<int> values = Values(events, 3);
    values.erase(values.begin(), std::find(values.begin(), values.end(), end));
    return values;
}

std::vector<std::string> CallNames(const std::vector<TestPlayCall>& calls) {
    std::vector<std::string> names;
    for (const TestPlayCall& c : calls)
        names.push_back(c.name);
    return names;
}

constexpr int kPort = PlaybackSession::kFirstPlaybackChannel; // pane 0

} // namespace

class PlaybackModuleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PlaybackFixture> m_f;
    PlaybackFixture& F() { return *m_f; }

    // A search of query id: the one answer (result, param1) once the adapter called back.
    std::pair<int, int> Search(int queryId) {
        CommandMessage m;
        m.code = CPlayBackMdl::kCodeQueryRecords;
        m.param1 = queryId;
        std::vector<CommandMessage> answers = F().Send(m);
        QElapsedTimer timer;
        timer.start();
        while (answers.empty() && timer.elapsed() < velmotest::ScaledMs(5000)) {
            QThread::msleep(2);
            answers = F().Answers(CPlayBackMdl::kCodeQueryRecords);
        }
        return answers.size() == 1 ? std::make_pair(answers[0].result, answers[0].param1) : std::make_pair(99, 99);
    }

    // Plays 100 s of the device's channel 0 from kNow (mode 0 a file's range, 1 a time range): data comes at
    // second dataAt and a picture decoded decodedAt seconds into the range; the session, 0 when it failed.
    // Slower is the number of speed steps below normal taken right after the start.
    int StartPlaying(int device, int mode, int64_t dataAt, int decodedAt, int slower = 0) {
        const int t0 = PlaybackFixture::kNow;
        const int session = mode == 0 ? F().AddFileEntry(device, 0, PlaybackFixture::Record(0, t0, t0 + 100))
                                      : F().AddTimeEntry(device, 0, t0, t0 + 100);
        // The clock is set before the start: a monitor pass that read the clock before a change and the
        // picture after it would report the first position twice, at two seconds.
        F().SetNow(dataAt);
        if (F().Request(CPlayBackMdl::kCodeStart, session, mode, 1) != 0)
            return 0;
        if (slower) {
            CommandMessage speed;
            speed.code = CPlayBackMdl::kCodeSpeed;
            speed.param1 = session;
            speed.param2 = mode;
            speed.param3 = 0;
            speed.param7 = slower;
            if (F().Send(speed).at(0).result != 0)
                return 0;
        }
        if (!F().Adapter().DeliverPlayData(F().HandleOf(device, 0), {1}))
            return 0;
        F().Play().SetDecodedTime(kPort, t0 + decodedAt);
        return session;
    }

private slots:
    void initTestCase() {
        m_f = std::make_unique<PlaybackFixture>();
        QVERIFY(m_f->Valid());
    }
    void init() { F().Renew(); }
    void cleanup() { F().EndModule(); }
    void cleanupTestCase() {
        m_f.reset();
        DataCenter::ReleaseInstance();
    }

    // 402 that cannot start is answered -1 at once, without a search.
    void searchRefusedAtOnce() {
        QCOMPARE(F().Request(CPlayBackMdl::kCodeQueryRecords, 777), -1); // no such query
        const int noLogin = F().AddDevice(0);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeQueryRecords, F().AddQuery(noLogin, 0)),
                 CPlayBackMdl::kQueryDeviceOffline);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeQueryRecords, F().AddQuery(99999, 0)),
                 CPlayBackMdl::kQueryDeviceOffline); // no device
        QVERIFY(F().Adapter().Calls("Korv_QueryRecrodFile").empty());
        // An adapter that refuses before it ever searched serves no search, and the request is not
        // left parked.
        const int device = F().AddDevice();
        F().Adapter().SetResult("Korv_QueryRecrodFile", -1);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeQueryRecords, F().AddQuery(device, 0)), CPlayBackMdl::kQueryNotServed);
        QCOMPARE(F().Module().TakeParkedRequest(1, nullptr), -1);
        // Once it has searched, a refusal is that of a busy adapter: its own result.
        F().Adapter().SetResult("Korv_QueryRecrodFile", 0);
        QCOMPARE(Search(F().AddQuery(device, 0)), std::make_pair(0, 0));
        F().Adapter().SetResult("Korv_QueryRecrodFile", -1);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeQueryRecords, F().AddQuery(device, 0)), -1);
    }

    // Searches under one query id accumulate; every answer's param1 is its result.
    void searchesAccumulate() {
        const int device = F().AddDevice();
        const int query = F().AddQuery(device, 1);
        F().Adapter().SetRecords(1, Records(1, 64, 1000));
        QCOMPARE(Search(query), std::make_pair(0, 0));
        const TestAdapterCall call = F().Adapter().Calls("Korv_QueryRecrodFile").at(0);
        QCOMPARE(int(call.args[0]), PlaybackFixture::kLogin); // the device's login handle in the condition
        QCOMPARE(int(call.args[1]), 1);

        F().Adapter().SetRecords(1, Records(1, 10, 900000));
        QCOMPARE(F().Store().SetRecordQueryStart(query, 900000), 0);
        QCOMPARE(Search(query), std::make_pair(0, 0));
        RQ_Record_Result_Info result;
        QCOMPARE(F().Store().GetRecordResult(query, &result), 0);
        QCOMPARE(result.nCount, 74);
        QCOMPARE(result.nNewCount, 10);
        QCOMPARE(result.pRecords[0].startTime, 1000);
        QCOMPARE(result.pRecords[63].startTime, 1000 + 63 * 600);
        QCOMPARE(result.pRecords[64].startTime, 900000);
        QCOMPARE(result.pRecords[73].deviceId, device);
        QVERIFY(F().Store().HasRecordResultFor(device, 1));

        // Nothing found: the stored records stay, added 0, answered 0.
        F().Adapter().SetRecords(1, {});
        QCOMPARE(Search(query), std::make_pair(0, 0));
        QCOMPARE(F().Store().GetRecordResult(query, &result), 0);
        QCOMPARE(result.nCount, 74);
        QCOMPARE(result.nNewCount, 0);

        // A failed search stores nothing and answers -1 (param1 too).
        F().Adapter().FailSearches(1);
        QCOMPARE(Search(query), std::make_pair(-1, -1));
        QCOMPARE(F().Store().GetRecordResult(query, &result), 0);
        QCOMPARE(result.nCount, 74);

        // A first search that finds nothing stores an empty result.
        const int empty = F().AddQuery(device, 2);
        QCOMPARE(Search(empty), std::make_pair(0, 0));
        QCOMPARE(F().Store().GetRecordResult(empty, &result), 0);
        QCOMPARE(result.nCount, 0);
        QCOMPARE(result.pRecords, nullptr);
    }

    // Refused starts answer their code and leave the channel closed; the channel starts again after.
    void startsAndRefusals() {
        const int device = F().AddDevice();
        const int session = F().AddTimeEntry(device, 0, PlaybackFixture::kNow, PlaybackFixture::kNow + 600);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, 4242, 1), -1); // no entry: nothing started
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, 4242, 0), -1);
        QCOMPARE(F().Module().SessionCount(), 0);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, F().AddTimeEntry(99999, 0, 1, 2), 1), -7);

        F().Adapter().SetResult("Korv_PlaybackByTime", 0);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 1), -1);
        QCOMPARE(CallNames(F().Play().Calls("PlayApi_StopPlay", kPort)).size(), size_t(1));
        QCOMPARE(CallNames(F().Play().Calls("PlayApi_CloseStream", kPort)).size(), size_t(1));
        QVERIFY(!F().Channels().GetChannel(kPort)->IsOpen());
        QCOMPARE(F().Module().SessionCount(), 1);                       // idle, kept for the next start
        QCOMPARE(F().Request(CPlayBackMdl::kCodePause, session, 1), 1); // idle: the toggle fails

        F().Adapter().SetResult("Korv_PlaybackByTime", 555);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 1), 0);
        QCOMPARE(F().HandleOf(device, 0), 555);
        QVERIFY(F().Channels().GetChannel(kPort)->IsOpen());
        const TestAdapterCall call = F().Adapter().Calls("Korv_PlaybackByTime").back();
        QCOMPARE(int(call.args[2]), PlaybackFixture::kNow);
        QCOMPARE(int(call.args[3]), PlaybackFixture::kNow + 600);
        // A second start on the running channel, by any entry of it.
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 1), -10);
        QCOMPARE(
            F().Request(CPlayBackMdl::kCodeStart, F().AddFileEntry(device, 0, PlaybackFixture::Record(0, 1, 2)), 0),
            -10);

        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, 1), 0);
        QCOMPARE(F().Adapter().Calls("Korv_StopPlayback").back().args[0], int64_t(555));
        QCOMPARE(F().Module().SessionCount(), 0);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, 1), -1); // no session any more
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, 4242, 1), -1);    // no entry
        QCOMPARE(F().Request(CPlayBackMdl::kCodeSeek, session, 1, 1), -1);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeSpeed, session, 1, 0, 2), -1);
    }

    // A file played as a file seeks to its byte offset right after the start; a failed seek undoes it.
    void fileStartSeeksToItsOffset() {
        const int device = F().AddDevice();
        const int session = F().AddFileEntry(device, 2, PlaybackFixture::Record(2, 5000, 5600, 9000));
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 0), 0);
        const int handle = F().HandleOf(device, 2);
        QVERIFY(handle != 0);
        const TestAdapterCall seek = F().Adapter().Calls("Korv_SeekPlayBack").at(0);
        QCOMPARE(seek.args[0], int64_t(handle));
        QCOMPARE(seek.args[1], int64_t(-1));
        QCOMPARE(seek.args[2], int64_t(0));

        // 406: a restart at the byte of the per mille given, only with the seek flag.
        QCOMPARE(F().Request(CPlayBackMdl::kCodeSeek, session, 0, 0, 500), -1);
        QCOMPARE(F().Adapter().Calls("Korv_SeekPlayBack").size(), size_t(1));
        QCOMPARE(F().Request(CPlayBackMdl::kCodeSeek, session, 0, 1, 500), 0);
        QCOMPARE(F().Adapter().Calls("Korv_StopPlayback").back().args[0], int64_t(handle));
        QCOMPARE(F().Adapter().Calls("Korv_SeekPlayBack").back().args[2], int64_t(4500));
        QVERIFY(F().HandleOf(device, 2) != handle);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, 0), 0);

        F().Adapter().SetResult("Korv_SeekPlayBack", 0);
        F().Play().ClearCalls();
        F().Adapter().ClearCalls();
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 0), -1);
        const int refused = int(F().Adapter().Calls("Korv_PlaybackByRecordFile").at(0).args[0]);
        QCOMPARE(refused, PlaybackFixture::kLogin);
        QCOMPARE(F().Adapter().Calls("Korv_StopPlayback").size(), size_t(1));
        QVERIFY(!F().Channels().GetChannel(kPort)->IsOpen());
        QCOMPARE(F().Play().Calls("PlayApi_CloseStream", kPort).size(), size_t(1));
        QCOMPARE(F().HandleOf(device, 2), 0);
    }

    // Pause, speed and the by-time flag of a file.
    void pauseSpeedAndFileRanges() {
        const int device = F().AddDevice();
        const int session = F().AddFileEntry(device, 1, PlaybackFixture::Record(1, 10000, 10600));
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 0, 1), 0); // plays the file's range
        QVERIFY(F().Adapter().Calls("Korv_SeekPlayBack").empty());
        const TestAdapterCall byTime = F().Adapter().Calls("Korv_PlaybackByTime").at(0);
        QCOMPARE(byTime.args[2], int64_t(10000));
        QCOMPARE(byTime.args[3], int64_t(10600));
        const int handle = F().HandleOf(device, 1);

        QCOMPARE(F().Request(CPlayBackMdl::kCodePause, session, 0), 0);
        QCOMPARE(F().Adapter().Calls("Korv_PausePlayback").back().args[1], int64_t(1));
        QCOMPARE(F().Play().Calls("PlayApi_PlayPause", kPort).back().args[0], int64_t(1));
        QCOMPARE(F().Request(CPlayBackMdl::kCodePause, session, 0), 0);
        QCOMPARE(F().Adapter().Calls("Korv_PausePlayback").back().args[1], int64_t(0));
        F().Adapter().SetResult("Korv_PausePlayback", 0);
        QCOMPARE(F().Request(CPlayBackMdl::kCodePause, session, 0), 1);

        CommandMessage speed;
        speed.code = CPlayBackMdl::kCodeSpeed;
        speed.param1 = session;
        speed.param3 = 1;
        speed.param7 = 1;
        QCOMPARE(F().Send(speed).at(0).result, 0);
        const TestAdapterCall control = F().Adapter().Calls("Korv_PlaybackControl").back();
        QCOMPARE(control.args[0], int64_t(handle));
        QCOMPARE(control.args[1], int64_t(1));
        QCOMPARE(control.args[2], int64_t(1));
        F().Adapter().SetResult("Korv_PlaybackControl", 0);
        QCOMPARE(F().Send(speed).at(0).result, -1);

        // A seek of the range restarts from the per mille of the range.
        QCOMPARE(F().Request(CPlayBackMdl::kCodeSeek, session, 0, 1, 250), 0);
        QCOMPARE(F().Adapter().Calls("Korv_PlaybackByTime").back().args[2], int64_t(10150));
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, 0), 0);
    }

    // A target path that filled the whole text field is refused, never cut into another name.
    void longTargetRefused() {
        const int device = F().AddDevice();
        const int file = F().AddFileEntry(device, 0, PlaybackFixture::Record(0, 1, 100));
        CommandMessage m;
        m.code = CPlayBackMdl::kCodeStart;
        m.param1 = file;
        m.param2 = 2;
        std::memset(m.text, 'a', sizeof m.text);
        QCOMPARE(F().Send(m).at(0).result, -1);
        m.param1 = F().AddTimeEntry(device, 1, 1, 100);
        m.param2 = 3;
        QCOMPARE(F().Send(m).at(0).result, -1);
        QVERIFY(F().Adapter().Calls("Korv_DownLoadByRecordFile").empty());
        QVERIFY(F().Adapter().Calls("KORV_DownLoadByTime").empty());

        // 255 bytes and the terminator fit; the file is written under a temporary name that fits too.
        m.param1 = file;
        m.param2 = 2;
        m.text[255] = '\0';
        QCOMPARE(F().Send(m).at(0).result, 0);
        QVERIFY(std::strlen(F().Adapter().Calls("Korv_DownLoadByRecordFile").at(0).text) < size_t(256));
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, file, 2), 0);
        m.param1 = F().AddTimeEntry(device, 1, 1, 100);
        m.param2 = 3;
        QCOMPARE(F().Send(m).at(0).result, 0);
        QVERIFY(std::strlen(F().Adapter().Calls("KORV_DownLoadByTime").at(0).text) < size_t(256));
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, m.param1, 3), 0);
    }

    // Positions of a file range in per mille and of a time range in seconds, at most one a second,
    // none while paused.
    void positionsOnTheClock() {
        const int device = F().AddDevice();
        const int t0 = PlaybackFixture::kNow;
        const int file = F().AddFileEntry(device, 0, PlaybackFixture::Record(0, t0, t0 + 100));
        // The clock is set before the start: a monitor pass that read the clock before a change and
        // the picture after it would report a second twice.
        F().SetNow(t0 + 1);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, file, 0, 1), 0);
        const int handle = F().HandleOf(device, 0);
        // Data first: a decoded picture without data would read as a finished stream.
        QVERIFY(F().Adapter().DeliverPlayData(handle, {0, 0, 1, 0xFC}));
        F().Play().SetDecodedTime(kPort, t0 + 25);
        std::vector<Event> events = F().Events(1);
        QCOMPARE(int(events.size()), 1);
        QCOMPARE(events[0].type, 3);
        QCOMPARE(events[0].kind, 0);
        QCOMPARE(events[0].session, file);
        QCOMPARE(events[0].value, 250);
        QCOMPARE(int(F().EventsAfterQuiet().size()), 1); // the same second: no further report
        F().Play().SetDecodedTime(kPort, t0 + 26);
        F().SetNow(t0 + 2);
        QCOMPARE(Values(F().Events(2), 3), (std::vector<int>{250, 260}));

        // Paused: nothing; resumed: positions again.
        QCOMPARE(F().Request(CPlayBackMdl::kCodePause, file, 0), 0);
        F().ClearEvents();
        F().SetNow(t0 + 3);
        QVERIFY(F().EventsAfterQuiet().empty());
        F().SetNow(t0 + 4); // before resuming: one new second, so exactly one report
        QCOMPARE(F().Request(CPlayBackMdl::kCodePause, file, 0), 0);
        QCOMPARE(Values(F().Events(1), 3), std::vector<int>{260});
        QCOMPARE(Values(F().EventsAfterQuiet(), 3), std::vector<int>{260});
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, file, 0), 0);

        // A time range reports the decoded time itself.
        F().ClearEvents();
        const int time = F().AddTimeEntry(device, 3, t0, t0 + 3600, 2);
        F().SetNow(t0 + 5);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, time, 1), 0);
        QVERIFY(F().Adapter().DeliverPlayData(F().HandleOf(device, 3), {1, 2, 3}));
        F().Play().SetDecodedTime(kPort + 2, t0 + 1234);
        events = F().Events(1);
        QCOMPARE(int(events.size()), 1);
        QCOMPARE(events[0].kind, 1);
        QCOMPARE(events[0].value, t0 + 1234);
        QCOMPARE(F().Play().Calls("PlayApi_InputData", kPort + 2).size(), size_t(1));
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, time, 1), 0);
    }

    // The end is reported once: by the decoded time, by 6 s without data near the end, by 10 s without
    // data before it, and by the adapter's done -1. Slowed down, the waits for data grow by as much.
    void endReportedOnce_data() {
        QTest::addColumn<int>("mode");      // 0 a file's range, 1 a time range
        QTest::addColumn<int>("slower");    // speed steps below normal (request 407 direction 0)
        QTest::addColumn<int>("decodedAt"); // seconds after the range start (range 100 s)
        QTest::addColumn<int>("quietFor");  // seconds without data when the end shows
        QTest::addColumn<int>("notYetAt");  // seconds without data that do not end it (0: none)
        QTest::addColumn<int>("end");       // the reported end
        const int t0 = PlaybackFixture::kNow;
        QTest::newRow("file: decoded at the end") << 0 << 0 << 100 << 1 << 0 << 10000;
        QTest::newRow("file: 3 s before, 6 s quiet") << 0 << 0 << 97 << 7 << 6 << 10000;
        QTest::newRow("file: early, 10 s quiet") << 0 << 0 << 50 << 11 << 10 << 10000;
        QTest::newRow("time: 3 s before, 6 s quiet") << 1 << 0 << 97 << 7 << 6 << t0 + 100;
        QTest::newRow("time: early, 10 s quiet") << 1 << 0 << 50 << 11 << 10 << t0 + 100;
        QTest::newRow("file at 1/8: early, 80 s quiet") << 0 << 3 << 50 << 81 << 80 << 10000;
        QTest::newRow("file at 1/8: 3 s before, 48 s quiet") << 0 << 3 << 97 << 49 << 48 << 10000;
        QTest::newRow("time at 1/2: early, 20 s quiet") << 1 << 1 << 50 << 21 << 20 << t0 + 100;
    }
    void endReportedOnce() {
        QFETCH(int, mode);
        QFETCH(int, slower);
        QFETCH(int, decodedAt);
        QFETCH(int, quietFor);
        QFETCH(int, notYetAt);
        QFETCH(int, end);
        const int device = F().AddDevice();
        const int t0 = PlaybackFixture::kNow;
        // Data first, then a decoded picture: the monitor's first position comes at the second of the data.
        const int64_t dataAt = t0 + 1000;
        const int session = StartPlaying(device, mode, dataAt, decodedAt, slower);
        QVERIFY(session != 0);
        const std::vector<Event> first = F().Events(1);
        QCOMPARE(int(first.size()), 1);
        if (notYetAt) {
            QVERIFY(first[0].value != end);
            F().ClearEvents();
            F().SetNow(dataAt + notYetAt);
            const std::vector<Event> before = F().Events(1);
            QCOMPARE(int(before.size()), 1);
            QVERIFY(before[0].value != end);
            F().ClearEvents();
        }
        // A position the monitor took before the clock moved may still come first: the end is waited for
        // as the event it is, and nothing follows it.
        F().SetNow(dataAt + quietFor);
        const auto isEnd = [&](const Event& e) { return e.type == 3 && e.value == end; };
        QVERIFY(!ValuesAfterEnd(F().EventsUntil(isEnd), end).empty());
        F().SetNow(dataAt + quietFor + 1);
        F().SetNow(dataAt + quietFor + 2);
        QCOMPARE(ValuesAfterEnd(F().EventsAfterQuiet(), end), std::vector<int>{end});
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, mode), 0);

        // The adapter's end of a playback (everything sent) ends it once the pane has shown what it was
        // given, however slow it plays and with the clock standing still: not while frames wait in the
        // play library, once at once when they are gone.
        F().ClearEvents();
        F().Play().SetDecodedTime(kPort, 0); // nothing decoded yet
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, mode, 1), 0);
        F().Play().SetResult("PlayApi_GetSourceBufferRemain", 4096);
        QVERIFY(F().Adapter().DeliverPlayData(F().HandleOf(device, 0), {1}));
        F().Play().SetDecodedTime(kPort, t0 + 50);
        QVERIFY(F().Adapter().DeliverPlayPos(F().HandleOf(device, 0), 500, -1));
        const int finished = mode == 0 ? 10000 : t0 + 100;
        const auto isFinished = [&](const Event& e) { return e.type == 3 && e.value == finished; };
        std::vector<Event> waiting = F().EventsAfterQuiet(300);
        QVERIFY(std::none_of(waiting.begin(), waiting.end(), isFinished));
        F().Play().SetResult("PlayApi_GetSourceBufferRemain", 0);
        QVERIFY(!ValuesAfterEnd(F().EventsUntil(isFinished), finished).empty());
        QCOMPARE(ValuesAfterEnd(F().EventsAfterQuiet(), finished), std::vector<int>{finished});
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, mode), 0);
    }

    // A playback whose data stops is told (event 7, param1 9) as bringing no pictures once none came for
    // two seconds by the monitor's milliseconds clock (as much longer as it is slowed down) and its pane
    // showed all it had; it plays on, and its next data tells it in time again. A pause waits afresh, and
    // a stop of a playback told so takes the word back.
    void stoppedPicturesAreTold_data() {
        QTest::addColumn<int>("mode");   // 0 a file's range, 1 a time range
        QTest::addColumn<int>("slower"); // speed steps below normal
        QTest::newRow("file") << 0 << 0;
        QTest::newRow("time") << 1 << 0;
        QTest::newRow("time at 1/2") << 1 << 1;
    }
    void stoppedPicturesAreTold() {
        QFETCH(int, mode);
        QFETCH(int, slower);
        const int64_t stopMs = 2000 << slower;
        const int device = F().AddDevice();
        const int session = StartPlaying(device, mode, PlaybackFixture::kNow + 1000, 50, slower);
        QVERIFY(session != 0);
        const int handle = F().HandleOf(device, 0);
        QCOMPARE(Values(F().Events(1), 3).size(), size_t(1)); // the monitor has looked at the data
        const auto pictures = [](const std::vector<Event>& events) { return Values(events, 9); };
        const auto told = [](int value) { return [value](const Event& e) { return e.type == 9 && e.value == value; }; };
        int64_t now = 0;
        // Quiet for less than the wait, or with pictures still to show in the pane: nothing.
        F().SetSteadyNow(now += stopMs - 100);
        QVERIFY(pictures(F().EventsAfterQuiet()).empty());
        F().Play().SetResult("PlayApi_GetSourceBufferRemain", 4096);
        F().SetSteadyNow(now += 1000);
        QVERIFY(pictures(F().EventsAfterQuiet()).empty());
        F().Play().SetResult("PlayApi_GetSourceBufferRemain", 0);
        std::vector<Event> events = F().EventsUntil(told(kLivePicturesStopped));
        QCOMPARE(pictures(events), std::vector<int>{kLivePicturesStopped});
        const auto stopped = std::find_if(events.begin(), events.end(), told(kLivePicturesStopped));
        QCOMPARE(stopped->session, session);
        QCOMPARE(stopped->kind, mode);
        F().SetSteadyNow(now += 5000);
        QCOMPARE(pictures(F().EventsAfterQuiet()), std::vector<int>{kLivePicturesStopped}); // told once
        QCOMPARE(F().HandleOf(device, 0), handle);                                          // it plays on
        QVERIFY(Values(F().Events(), 7).empty());
        F().ClearEvents();

        // The next data: in time again.
        QVERIFY(F().Adapter().DeliverPlayData(handle, {2}));
        QCOMPARE(pictures(F().EventsUntil(told(kLivePicturesInTime))), std::vector<int>{kLivePicturesInTime});
        F().ClearEvents();

        // Paused, however long: nothing; resumed, the wait starts again.
        QCOMPARE(F().Request(CPlayBackMdl::kCodePause, session, mode), 0);
        F().SetSteadyNow(now += 10000);
        QVERIFY(pictures(F().EventsAfterQuiet()).empty());
        QCOMPARE(F().Request(CPlayBackMdl::kCodePause, session, mode), 0);
        QVERIFY(pictures(F().EventsAfterQuiet()).empty());
        F().SetSteadyNow(now += stopMs);
        QCOMPARE(pictures(F().EventsUntil(told(kLivePicturesStopped))), std::vector<int>{kLivePicturesStopped});
        F().ClearEvents();

        // Stopped while told so: the word is taken back with the stop.
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, mode), 0);
        QCOMPARE(pictures(F().Events()), std::vector<int>{kLivePicturesInTime});
    }

    // A playback the adapter reports broken off (done -2: its connection closed or failed) is a playback
    // error, told once and logged with the device's name and address; it never reads as finished, however
    // long it then stays quiet.
    void brokenPlaybackIsAnError_data() {
        QTest::addColumn<int>("mode"); // 0 a file's range, 1 a time range
        QTest::newRow("file") << 0;
        QTest::newRow("time") << 1;
    }
    void brokenPlaybackIsAnError() {
        QFETCH(int, mode);
        const int device = F().AddDevice(PlaybackFixture::kLogin, "Yard Gate");
        const int64_t dataAt = PlaybackFixture::kNow + 1000;
        const int session = StartPlaying(device, mode, dataAt, 50);
        QVERIFY(session != 0);
        const int handle = F().HandleOf(device, 0);
        QCOMPARE(int(F().Events(1).size()), 1);
        F().ClearEvents();

        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^the playback of Yard Gate \\(10\\.0\\.0\\.8:\\d+\\) "
                                                               "channel 1 broke off$")));
        QVERIFY(F().Adapter().DeliverPlayPos(handle, 100, PlayPosBrokeOff));
        std::vector<Event> events = F().Events(1);
        QCOMPARE(int(events.size()), 1);
        QCOMPARE(events[0].type, 7);
        QCOMPARE(events[0].session, session);
        F().ClearEvents();
        QVERIFY(F().Adapter().DeliverPlayPos(handle, 100, PlayPosBrokeOff));
        F().SetNow(dataAt + 11);
        F().SetNow(dataAt + 12);
        QVERIFY(F().EventsAfterQuiet().empty());
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, mode), 0);
    }

    // A download reports its progress; one without callbacks for 30 s is reported once per stall.
    void downloadProgressAndStalls_data() {
        QTest::addColumn<int>("done"); // of 1000
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("value");
        QTest::newRow("stalled early") << 100 << 7 << 0;
        // However far it came, a download that stopped coming is not complete.
        QTest::newRow("stalled past 90 %") << 950 << 7 << 0;
    }
    void downloadProgressAndStalls() {
        QFETCH(int, done);
        QFETCH(int, type);
        QFETCH(int, value);
        const int device = F().AddDevice();
        const int session = F().AddFileEntry(device, 0, PlaybackFixture::Record(0, 1, 100, 1000));
        QTemporaryDir dir;
        const QByteArray path = dir.filePath(QStringLiteral("clip.dav")).toUtf8();
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 2, 0, 0, path.constData()), 0);
        const TestAdapterCall call = F().Adapter().Calls("Korv_DownLoadByRecordFile").at(0);
        QCOMPARE(QByteArray(call.text), path + ".part");
        const int handle = F().HandleOf(device, 0);
        QVERIFY(F().Adapter().DeliverPlayPos(handle, 1000, done));
        std::vector<Event> events = F().Events(1);
        QCOMPARE(int(events.size()), 1);
        QCOMPARE(events[0].kind, 2);
        QCOMPARE(events[0].value, done);

        F().ClearEvents();
        const int64_t t = PlaybackFixture::kNow;
        F().SetNow(t + 29);
        QVERIFY(F().EventsAfterQuiet(50).empty());
        F().SetNow(t + 30);
        events = F().Events(1);
        F().SetNow(t + 31);
        F().SetNow(t + 45);
        events = F().EventsAfterQuiet();
        QCOMPARE(int(events.size()), 1);
        QCOMPARE(events[0].type, type);
        QCOMPARE(events[0].value, value);
        QCOMPARE(events[0].result, DownloadFailure::kNoData);
        QCOMPARE(events[0].session, session);

        // Data again, then a new stall: reported again.
        F().ClearEvents();
        QVERIFY(F().Adapter().DeliverPlayPos(handle, 1000, done));
        F().SetNow(t + 80);
        events = F().Events(2);
        QCOMPARE(int(events.size()), 2);
        QCOMPARE(events[1].type, type);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, 2), 0);
        QVERIFY(F().Opened().empty());
    }

    // A device that sends more than the download's listed size, within the margin it may pass it by:
    // the progress stops at the whole listed size, and only the device's end completes the download.
    void downloadPastItsListedSize() {
        const int device = F().AddDevice();
        const int session = F().AddFileEntry(device, 0, PlaybackFixture::Record(0, 1, 100, 1000));
        QTemporaryDir dir;
        const QByteArray path = dir.filePath(QStringLiteral("clip.dav")).toUtf8();
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 2, 0, 0, path.constData()), 0);
        const int handle = F().HandleOf(device, 0);
        const int reports[] = {1000, 1001, 2500, 250000, 1000 + 1000 / 4 + 1024 * 1024};
        for (const int done : reports)
            QVERIFY(F().Adapter().DeliverPlayPos(handle, 1000, done));
        std::vector<Event> events = F().Events(int(std::size(reports)));
        QCOMPARE(int(events.size()), int(std::size(reports)));
        for (const Event& e : events) {
            QCOMPARE(e.kind, 2);
            QCOMPARE(e.type, 3);
            QCOMPARE(e.value, 1000);
        }
        F().ClearEvents();
        QVERIFY(F().Adapter().DeliverPlayPos(handle, 1000, -1));
        events = F().Events(1);
        QCOMPARE(int(events.size()), 1);
        QCOMPARE(events[0].value, 10000);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, 2), 0);
    }

    // A download that never reported is failed by the stall rule too, once, and frees the queue.
    void downloadThatNeverStartedStalls() {
        const int device = F().AddDevice();
        const int session = F().AddFileEntry(device, 0, PlaybackFixture::Record(0, 1, 100, 1000));
        QTemporaryDir dir;
        const QByteArray path = dir.filePath(QStringLiteral("clip.dav")).toUtf8();
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 2, 0, 0, path.constData()), 0);
        const int64_t t = PlaybackFixture::kNow;
        F().SetNow(t + 29);
        QVERIFY(F().EventsAfterQuiet(50).empty());
        F().SetNow(t + 30);
        F().Events(1);
        F().SetNow(t + 45);
        const std::vector<Event> events = F().EventsAfterQuiet();
        QCOMPARE(int(events.size()), 1);
        QCOMPARE(events[0].type, 7);
        QCOMPARE(events[0].session, session);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, 2), 0);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    // Any negative report but the end fails the download at once, and once: nothing it reports after
    // the failure counts (a late end included), its partial file goes with the stop, and the log
    // tells the start and the failure with the path.
    void aFailedWriteFailsTheDownload_data() {
        QTest::addColumn<int>("report");
        QTest::newRow("file refused the data (-2)") << -2;
        QTest::newRow("another failure (-3)") << -3;
        QTest::newRow("far below (-70000)") << -70000;
    }
    void aFailedWriteFailsTheDownload() {
        QFETCH(int, report);
        DebugLineCounter log({QStringLiteral("Download ")});
        const int device = F().AddDevice();
        const int session = F().AddFileEntry(device, 0, PlaybackFixture::Record(0, 1, 100, 1000));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.dav"));
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 2, 0, 0, path.toUtf8().constData()), 0);
        {
            QFile part(QString::fromUtf8(F().Adapter().Calls("Korv_DownLoadByRecordFile").at(0).text));
            QVERIFY(part.open(QIODevice::WriteOnly));
            part.write("partly written");
        }
        const int handle = F().HandleOf(device, 0);
        QVERIFY(F().Adapter().DeliverPlayPos(handle, 1000, 400));
        QVERIFY(F().Adapter().DeliverPlayPos(handle, 1000, report));
        QVERIFY(F().Adapter().DeliverPlayPos(handle, 1000, report));
        QVERIFY(F().Adapter().DeliverPlayPos(handle, 1000, 500));
        QVERIFY(F().Adapter().DeliverPlayPos(handle, 1000, -1));
        const std::vector<Event> events = F().EventsAfterQuiet();
        QCOMPARE(Values(events, 3), std::vector<int>{400});
        QCOMPARE(Values(events, 7).size(), size_t(1));
        // The disk has room: the transfer broke off (a full disk reads as a failed write; the whole-client
        // download test fills one).
        QCOMPARE(events.back().result, DownloadFailure::kBrokeOff);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, 2), 0);
        QVERIFY2(QDir(dir.path()).entryList(QDir::Files).isEmpty(),
                 qPrintable(QDir(dir.path()).entryList(QDir::Files).join(' ')));
        QCOMPARE(log.Lines(), (QStringList{QStringLiteral("Download started: ") + path,
                                           QStringLiteral("Download failed (broke off): ") + path}));
    }

    // A device that sends more than the recording it listed: past a quarter of the listed size and
    // 1 MiB the download fails at once, and once (a late end does not complete it), its file goes with
    // the stop and the log tells why; up to that margin it completes with the device's end.
    void aDownloadPastItsListedSizeFails_data() {
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("fails");
        constexpr int kMiB = 1024 * 1024;
        QTest::newRow("what it listed") << 796260 << 796260 << false;
        QTest::newRow("up to the margin") << 796260 << 796260 + 796260 / 4 + kMiB << false;
        QTest::newRow("a byte past the margin") << 796260 << 796260 + 796260 / 4 + kMiB + 1 << true;
        QTest::newRow("five hundred megabytes for 796,260 bytes") << 796260 << 500797856 << true;
        QTest::newRow("a percentage, whole") << 100 << 100 << false;
    }
    void aDownloadPastItsListedSizeFails() {
        QFETCH(int, listed);
        QFETCH(int, sent);
        QFETCH(bool, fails);
        DebugLineCounter log({QStringLiteral("Download ")});
        const int device = F().AddDevice();
        const int session = F().AddFileEntry(device, 0, PlaybackFixture::Record(0, 1, 100, 1000));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.dav"));
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 2, 0, 0, path.toUtf8().constData()), 0);
        {
            QFile part(QString::fromUtf8(F().Adapter().Calls("Korv_DownLoadByRecordFile").at(0).text));
            QVERIFY(part.open(QIODevice::WriteOnly));
            part.write("what the device sent");
        }
        const int handle = F().HandleOf(device, 0);
        QVERIFY(F().Adapter().DeliverPlayPos(handle, listed, listed / 2));
        QVERIFY(F().Adapter().DeliverPlayPos(handle, listed, sent));
        QVERIFY(F().Adapter().DeliverPlayPos(handle, listed, -1));
        const std::vector<Event> events = F().EventsAfterQuiet();
        QCOMPARE(Values(events, 7).size(), size_t(fails ? 1 : 0));
        QCOMPARE(events.back().type, fails ? 7 : 3);
        if (fails)
            QCOMPARE(events.back().result, DownloadFailure::kMoreThanListed);
        else
            QCOMPARE(events.back().value, 10000);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, 2), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), fails ? QStringList() : QStringList(QStringLiteral("clip.dav")));
        QCOMPARE(log.Lines(),
                 (QStringList{QStringLiteral("Download started: ") + path,
                              fails ? QStringLiteral("Download failed (the device sent more than it listed): ") + path
                                    : QStringLiteral("Download complete: ") + path}));
    }

    // A folder that refuses the file fails the start at once, with its reason, before the device is
    // asked; only a device that is gone makes the start wait. Each refusal is logged with its path.
    void startRefusals_data() {
        QTest::addColumn<int>("refusal"); // RefusingFolder::Kind, -1 none
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("deviceRefuses");
        QTest::addColumn<int>("deviceStatus");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("logged");
        QTest::newRow("read-only folder") << int(RefusingFolder::ReadOnly) << "clip.dav" << false << 2
                                          << DownloadFailure::kFolderNotWritable << "folder not writable";
        QTest::newRow("full disk") << int(RefusingFolder::Full) << "clip.dav" << false << 2
                                   << DownloadFailure::kDiskFull << "disk full";
        QTest::newRow("a folder that is not there")
            << -1 << "missing/clip.dav" << false << 2 << DownloadFailure::kFolderNotWritable << "folder not writable";
        QTest::newRow("device refuses while online") << -1 << "clip.dav" << true << 2 << -1 << "refused by the device";
        QTest::newRow("device refuses, gone")
            << -1 << "clip.dav" << true << 1 << DownloadFailure::kDeviceOffline << "device offline";
    }
    void startRefusals() {
        QFETCH(int, refusal);
        QFETCH(QString, name);
        QFETCH(bool, deviceRefuses);
        QFETCH(int, deviceStatus);
        QFETCH(int, result);
        QFETCH(QString, logged);
        QTemporaryDir dir;
        RefusingFolder folder;
        std::string why;
        if (refusal >= 0 && !folder.Make(RefusingFolder::Kind(refusal), dir.path().toStdString(), &why))
            QSKIP(qPrintable(QStringLiteral("this machine cannot make the folder: ") + QString::fromStdString(why)));
        const int device = F().AddDevice();
        DataCenter::GetInstance()->SetDeviceStatus(device, deviceStatus);
        if (deviceRefuses) {
            F().Adapter().SetResult("Korv_DownLoadByRecordFile", 0);
            F().Adapter().SetResult("KORV_DownLoadByTime", 0);
        }
        const QString path = dir.filePath(name);
        for (const int mode : {2, 3}) {
            DebugLineCounter log({QStringLiteral("Download ")});
            const int session = mode == 2 ? F().AddFileEntry(device, 0, PlaybackFixture::Record(0, 1, 100, 1000))
                                          : F().AddTimeEntry(device, 0, 1, 100);
            QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, mode, 0, 0, path.toUtf8().constData()), result);
            QCOMPARE(F().HandleOf(device, 0), 0);
            QCOMPARE(log.Lines(), QStringList(QStringLiteral("Download failed to start (%1): %2").arg(logged, path)));
        }
        if (!deviceRefuses) {
            QVERIFY(F().Adapter().Calls("Korv_DownLoadByRecordFile").empty());
            QVERIFY(F().Adapter().Calls("KORV_DownLoadByTime").empty());
        }
        folder.Undo();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    // Completed and cancelled downloads: one log line each, with the path of the file; the stop of a
    // download whose failure was told elsewhere (its device was lost) is no cancel.
    void completionAndCancelAreLogged() {
        const int device = F().AddDevice();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.dav"));
        DebugLineCounter log({QStringLiteral("Download ")});
        {
            const int session = F().AddFileEntry(device, 0, PlaybackFixture::Record(0, 1, 100, 1000));
            QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 2, 0, 0, path.toUtf8().constData()), 0);
            CommandMessage stop;
            stop.code = CPlayBackMdl::kCodeStop;
            stop.param1 = session;
            stop.param2 = 2;
            stop.param3 = 1; // ended by a failure told already
            QCOMPARE(F().Send(stop).at(0).result, 0);
        }
        for (const bool complete : {true, false}) {
            const int session = F().AddFileEntry(device, 0, PlaybackFixture::Record(0, 1, 100, 1000));
            QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 2, 0, 0, path.toUtf8().constData()), 0);
            QFile part(QString::fromUtf8(F().Adapter().Calls("Korv_DownLoadByRecordFile").back().text));
            QVERIFY(part.open(QIODevice::WriteOnly));
            part.write("data");
            part.close();
            if (complete)
                QVERIFY(F().Adapter().DeliverPlayPos(F().HandleOf(device, 0), 1000, -1));
            QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, 2), 0);
        }
        QCOMPARE(log.Lines(),
                 (QStringList{QStringLiteral("Download started: ") + path, QStringLiteral("Download started: ") + path,
                              QStringLiteral("Download complete: ") + path,
                              QStringLiteral("Download started: ") + dir.filePath("clip_1.dav"),
                              QStringLiteral("Download cancelled: ") + dir.filePath("clip_1.dav")}));
    }

    // A download, by file or by time, is written under a temporary name and named when complete; a
    // repeat never replaces a completed file; what did not complete leaves nothing behind.
    void downloadsNeverLieAboutTheirFile_data() {
        QTest::addColumn<bool>("byTime");   // a download of a period rather than of a file
        QTest::addColumn<bool>("existing"); // a completed download of the same recording is there
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("content"); // what the adapter writes
        QTest::addColumn<QString>("named");      // the file the download leaves, empty none
        const QByteArray raw("\x00\x00\x01\xFD new download", 18);
        const QByteArray avi("RIFF\x10\x00\x00\x00"
                             "AVI LIST",
                             16);
        QTest::newRow("complete") << false << false << true << "clip.dav" << raw << "clip.dav";
        QTest::newRow("repeat") << false << true << true << "clip.dav" << raw << "clip_1.dav";
        QTest::newRow("repeat of a name with dots") << false << true << true << "Cam.2_1.dav" << raw << "Cam.2_1_1.dav";
        QTest::newRow("cancelled") << false << false << false << "clip.dav" << raw << "";
        QTest::newRow("repeat failed") << false << true << false << "clip.dav" << raw << "";
        // A file named .avi is an AVI.
        QTest::newRow("an AVI named .avi") << false << false << true << "clip.avi" << avi << "clip.avi";
        QTest::newRow("raw frames named .avi") << false << false << true << "clip.avi" << raw << "clip.h264";
        QTest::newRow("by time: complete") << true << false << true << "period.dav" << raw << "period.dav";
        QTest::newRow("by time: repeat") << true << true << true << "period.dav" << raw << "period_1.dav";
        QTest::newRow("by time: cancelled") << true << false << false << "period.dav" << raw << "";
        QTest::newRow("by time: repeat failed") << true << true << false << "period.dav" << raw << "";
    }
    void downloadsNeverLieAboutTheirFile() {
        QFETCH(bool, byTime);
        QFETCH(bool, existing);
        QFETCH(bool, complete);
        QFETCH(QString, target);
        QFETCH(QByteArray, content);
        QFETCH(QString, named);
        const int device = F().AddDevice();
        const int session = byTime ? F().AddTimeEntry(device, 0, PlaybackFixture::kNow, PlaybackFixture::kNow + 600)
                                   : F().AddFileEntry(device, 0, PlaybackFixture::Record(0, 1, 100, 1000));
        const int mode = byTime ? 3 : 2;
        QTemporaryDir dir;
        const QString path = dir.filePath(target);
        if (existing) {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier download");
        }
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, mode, 0, 0, path.toUtf8().constData()), 0);
        // The adapter writes where it was told: not the final name.
        const QString written = QString::fromUtf8(
            F().Adapter().Calls(byTime ? "KORV_DownLoadByTime" : "Korv_DownLoadByRecordFile").at(0).text);
        QVERIFY(written != path);
        QVERIFY(!QFileInfo::exists(written));
        {
            QFile file(written);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const int handle = F().HandleOf(device, 0);
        QVERIFY(F().Adapter().DeliverPlayPos(handle, 100, 40));
        if (complete)
            QVERIFY(F().Adapter().DeliverPlayPos(handle, 100, -1));
        F().Events(complete ? 2 : 1);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, mode), 0);

        QStringList expected;
        if (existing)
            expected << target;
        if (!named.isEmpty() && !expected.contains(named))
            expected << named;
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
        if (existing) {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), QByteArray("earlier download"));
        }
        if (!named.isEmpty()) {
            QFile done(dir.filePath(named));
            QVERIFY(done.open(QIODevice::ReadOnly));
            QCOMPARE(done.readAll(), content);
        }
    }

    // A download for viewing opens its own target when it stops, and only when the file is there.
    void openPictureOpensTheTarget() {
        const int device = F().AddDevice();
        Series_Play_Info_t entry;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.jpg"));
        for (bool exists : {false, true}) {
            const int session = F().AddFileEntry(device, 0, PlaybackFixture::Record(0, 1, 2));
            QVERIFY(F().Store().GetFilePlaybackCopy(session, &entry));
            entry.bForView = true;
            F().Store().AddFilePlayback(session, entry);
            QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 2, 0, 0, path.toUtf8().constData()), 0);
            if (exists) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("picture");
            }
            QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, 2), 0);
        }
        QCOMPARE(int(F().Opened().size()), 1);
        QCOMPARE(F().Opened()[0], QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        QVERIFY(!QDir::current().exists(QStringLiteral("tmp.jpg")));
    }

    // Callbacks after the stop of a deleted session, or of an earlier start, reach nothing.
    void lateCallbacksReachNothing() {
        const int device = F().AddDevice();
        const int session = F().AddTimeEntry(device, 0, PlaybackFixture::kNow, PlaybackFixture::kNow + 60);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStart, session, 1), 0);
        const int first = F().HandleOf(device, 0);
        F().Store().SetTimePlaybackFrom(session, PlaybackFixture::kNow + 30);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeSeek, session, 1, 1), 0);
        QCOMPARE(F().Adapter().Calls("Korv_PlaybackByTime").back().args[2], int64_t(PlaybackFixture::kNow + 30));
        F().Play().ClearCalls();
        QVERIFY(F().Adapter().DeliverPlayPos(first, 100, -1, true));
        QVERIFY(F().Adapter().DeliverPlayData(first, {1, 2}, true));
        QVERIFY(F().EventsAfterQuiet(20).empty());
        QVERIFY(F().Play().Calls("PlayApi_InputData").empty());

        const int second = F().HandleOf(device, 0);
        QCOMPARE(F().Request(CPlayBackMdl::kCodeStop, session, 1), 0);
        QVERIFY(F().Adapter().DeliverPlayPos(second, 100, -1, true));
        QVERIFY(F().Adapter().DeliverPlayData(second, {1, 2}, true));
        QVERIFY(F().EventsAfterQuiet(20).empty());
        QVERIFY(F().Play().Calls("PlayApi_InputData").empty());
    }
};

QTEST_MAIN(PlaybackModuleTest)
#include "PlaybackModuleTest.moc"
