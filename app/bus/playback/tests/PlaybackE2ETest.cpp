// Playback end to end: the playback module through the installation's LumeSDK and play library against
// a device of the simulator: today's record search, a time playback decoded into playback pane 0
// (decode channel 64) with its positions once a second, pause and resume, a seek, double speed, and a
// download of a record file.
#include "SimLoginFixture.h"

#include "CDecodeChannel.h"
#include "CPlayBackMdl.h"
#include "DecodeChannelManager.h"
#include "NewPlayer.h"
#include "PlaybackStore.h"
#include "TestTime.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>

namespace {

struct Position {
    qint64 at; // ms since the test's timer started
    int value;
};

class PlaybackE2E : public SimLoginFixture {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "bus_playback_e2e_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
        NewPlayer::GetInstance();
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithSimulator(true));
        m_channels = std::make_unique<DecodeChannelManager>(m_registry.get());
        m_channels->CreateChannels(DecodeChannelManager::kChannels);
        m_playback = std::make_unique<CPlayBackMdl>(&m_router, m_registry.get(), m_channels.get(), &m_store);
        m_pane = std::make_unique<QWidget>();
        m_pane->resize(352, 288);
        m_timer.start();

        m_device = AddSimDevice("dvr");
        ASSERT_EQ(LoginRequest(m_device), 0);
    }
    void TearDown() override {
        m_playback.reset();
        m_channels.reset();
        m_store.Clear();
        SimLoginFixture::TearDown();
    }

    // Posts a request to the playback module; the result of its one answer (waiting for a search's).
    int Request(int code, int param1, int param2 = 0, int deviceId = 0, int param3 = 0, int param7 = 0,
                const QByteArray& text = QByteArray()) {
        CommandMessage m;
        m.code = code;
        m.kind = kMessageRequest;
        m.param1 = param1;
        m.param2 = param2;
        m.param3 = param3;
        m.deviceId = deviceId;
        m.param7 = param7;
        std::strncpy(m.text, text.constData(), sizeof m.text - 1);
        RunFromUi(m_playback.get(), m);
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            Collect();
            for (const CommandMessage& r : m_router.Take(code))
                if (r.kind == kMessageResponse)
                    return r.result;
            if (timer.elapsed() > velmotest::ScaledMs(20000))
                return 99;
            QThread::msleep(5);
        }
    }

    // Gathers the events of the playback so far.
    void Collect() {
        for (const CommandMessage& e : m_router.Take(kEventPlaybackProgress))
            if (e.param1 == 3)
                m_positions.push_back(Position{m_timer.elapsed(), e.param7});
    }
    // The positions that came within ms from now.
    std::vector<Position> PositionsFor(int ms) {
        Collect();
        m_positions.clear();
        const qint64 until = m_timer.elapsed() + ms;
        while (m_timer.elapsed() < until) {
            QThread::msleep(20);
            Collect();
        }
        return m_positions;
    }
    // Waits for a position that satisfies ok.
    template <typename Ok> bool WaitPosition(Ok ok, int ms = 15000) {
        const qint64 until = m_timer.elapsed() + velmotest::ScaledMs(ms);
        while (m_timer.elapsed() < until) {
            Collect();
            for (const Position& p : m_positions)
                if (ok(p.value))
                    return true;
            m_positions.clear();
            QThread::msleep(20);
        }
        return false;
    }

    // Waits until the decoded time of a decode channel satisfies ok.
    template <typename Ok> bool WaitDecoded(int channel, Ok ok, int ms = 15000) {
        const qint64 until = m_timer.elapsed() + velmotest::ScaledMs(ms);
        while (m_timer.elapsed() < until) {
            int32_t fields[6] = {};
            int length = 0;
            if (m_channels->GetChannel(channel)->QueryInfo(0, 1, reinterpret_cast<char*>(fields), 24, &length) &&
                fields[0] > 1970) {
                const QDateTime t(QDate(fields[0], fields[1], fields[2]), QTime(fields[3], fields[4], fields[5]));
                if (ok(t.toSecsSinceEpoch()))
                    return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    std::unique_ptr<DecodeChannelManager> m_channels;
    PlaybackStore m_store;
    std::unique_ptr<CPlayBackMdl> m_playback;
    std::unique_ptr<QWidget> m_pane;
    QElapsedTimer m_timer;
    std::vector<Position> m_positions;
    int m_device = 0;
};

// The records a search stored.
std::vector<RecordFileEntry> Found(PlaybackStore& store, int queryId) {
    RQ_Record_Result_Info result;
    if (store.GetRecordResult(queryId, &result) != 0 || result.nCount <= 0)
        return {};
    return std::vector<RecordFileEntry>(result.pRecords, result.pRecords + result.nCount);
}

TEST_F(PlaybackE2E, SearchPlayPauseSeekSpeedAndDownload) {
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime day(now.date(), QTime(0, 0));
    if (now.time() < QTime(0, 20))
        day = day.addDays(-1); // nothing of today has finished yet
    RecordQueryInfo query{};
    query.deviceId = m_device;
    query.channel = 0;
    query.startTime = int(day.toSecsSinceEpoch());
    query.endTime = int(now.toSecsSinceEpoch());
    query.maxResults = 200;
    m_store.AddRecordQuery(1, query);
    ASSERT_EQ(Request(CPlayBackMdl::kCodeQueryRecords, 1), 0);
    const std::vector<RecordFileEntry> records = Found(m_store, 1);
    ASSERT_FALSE(records.empty());

    // The simulator's catalogue: two-minute files at 10, 30 and 50 past each hour (the last at 23:30)
    // and one of ten minutes from 23:55 over midnight. Those that start in the query and have ended
    // are found; near midnight the query spans two days.
    std::map<qint64, qint64> expected; // start -> length
    for (QDate date = day.date(); date <= now.date(); date = date.addDays(1)) {
        std::vector<std::pair<QTime, int>> files{{QTime(23, 55), 600}};
        for (int hour = 0; hour < 24; ++hour)
            for (int minute : {10, 30, 50})
                if (hour < 23 || minute < 50)
                    files.push_back({QTime(hour, minute), 120});
        for (const auto& [time, length] : files) {
            const QDateTime start(date, time);
            if (start >= day && start.addSecs(length) <= now)
                expected[start.toSecsSinceEpoch()] = length;
        }
    }
    std::vector<RecordFileEntry> own; // those that start in the query (the one from the day before aside)
    for (const RecordFileEntry& r : records) {
        EXPECT_EQ(r.deviceId, m_device);
        EXPECT_EQ(r.channel, 0);
        EXPECT_LE(r.endTime, now.toSecsSinceEpoch());
        EXPECT_GT(r.fileSize, 0);
        if (r.startTime >= day.toSecsSinceEpoch()) {
            own.push_back(r);
            const auto it = expected.find(r.startTime);
            ASSERT_NE(it, expected.end()) << QDateTime::fromSecsSinceEpoch(r.startTime).toString().toStdString();
            EXPECT_EQ(r.endTime - r.startTime, it->second);
        }
    }
    EXPECT_EQ(own.size(), expected.size());
    // The latest two-minute record: the steps below measure their seeks against that length (just
    // after midnight the latest would be the ten-minute one over midnight).
    const auto twoMinutes = std::find_if(own.rbegin(), own.rend(),
                                         [](const RecordFileEntry& r) { return r.endTime - r.startTime == 120; });
    ASSERT_NE(twoMinutes, own.rend());
    const RecordFileEntry record = *twoMinutes;

    // A time playback of the latest record into pane 0.
    TimePlaybackEntry entry;
    entry.nPlayId = 2;
    entry.nDevId = m_device;
    entry.nChannel = 0;
    entry.tStart = record.startTime;
    entry.tPlayFrom = record.startTime;
    entry.tEnd = record.endTime;
    entry.nWndNo = 0;
    entry.pPlayWnd = m_pane.get();
    entry.hPlayWnd = m_pane->winId();
    m_store.AddTimePlayback(2, entry);
    ASSERT_EQ(Request(CPlayBackMdl::kCodeStart, 2, 1), 0);
    ASSERT_TRUE(WaitPosition([&](int v) { return v >= record.startTime && v < record.endTime; }));
    std::vector<Position> positions = PositionsFor(velmotest::ScaledMs(4000));
    ASSERT_GE(positions.size(), 3u);
    // The position never goes back and moves on over the seconds; a second may pass without a new frame
    // when the machine is loaded, so one report may repeat the last.
    for (size_t i = 1; i < positions.size(); ++i) {
        EXPECT_GE(positions[i].value, positions[i - 1].value);
        EXPECT_GE(positions[i].at - positions[i - 1].at, 500); // one a second
    }
    EXPECT_GT(positions.back().value, positions.front().value);
    // The picture decoded is the recorded one: a capture of the channel is a picture of the stream's size.
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("capture.bmp"));
    ASSERT_TRUE(m_channels->GetChannel(64)->CatchPic(0, capture.toUtf8().constData(), 0));
    const QImage picture(capture);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 0);
    EXPECT_NE(picture.pixel(picture.width() / 4, picture.height() / 4), picture.pixel(0, picture.height() - 1));

    // Paused: the positions stop; resumed: they come again.
    ASSERT_EQ(Request(CPlayBackMdl::kCodePause, 2, 1), 0);
    QThread::msleep(1200);
    EXPECT_LE(PositionsFor(2500).size(), 1u);
    ASSERT_EQ(Request(CPlayBackMdl::kCodePause, 2, 1), 0);
    EXPECT_GE(PositionsFor(velmotest::ScaledMs(3000)).size(), 2u);

    // A seek restarts from the new play-from time.
    ASSERT_EQ(m_store.SetTimePlaybackFrom(2, record.startTime + 80), 0);
    ASSERT_EQ(Request(CPlayBackMdl::kCodeSeek, 2, 1, 1), 0);
    ASSERT_TRUE(WaitPosition([&](int v) { return v >= record.startTime + 80; }));

    // Double speed: the positions advance about two seconds a report.
    ASSERT_EQ(m_store.SetTimePlaybackFrom(2, record.startTime), 0);
    ASSERT_EQ(Request(CPlayBackMdl::kCodeSeek, 2, 1, 1), 0);
    ASSERT_TRUE(WaitPosition([&](int v) { return v < record.startTime + 20; }));
    // As the playback facade does: the device sends faster, the pane's decoder plays faster.
    ASSERT_EQ(Request(CPlayBackMdl::kCodeSpeed, 2, 1, 0, 1, 1), 0);
    ASSERT_TRUE(m_channels->GetChannel(64)->PlayFast(0));
    PositionsFor(1500);
    positions = PositionsFor(velmotest::ScaledMs(5000));
    ASSERT_GE(positions.size(), 3u);
    const double rate = double(positions.back().value - positions.front().value) * 1000.0 /
                        double(positions.back().at - positions.front().at);
    EXPECT_GT(rate, 1.5);
    EXPECT_LT(rate, 2.6);
    ASSERT_EQ(Request(CPlayBackMdl::kCodeStop, 2, 1), 0);
    EXPECT_FALSE(m_channels->GetChannel(64)->IsOpen());

    // A record file played as a file into pane 1: a seek to 500 per mille restarts at the byte in the
    // middle of the file, so the decoded picture is of the middle of the record.
    Series_Play_Info_t played;
    played.nPlayId = 4;
    played.nDevId = m_device;
    played.nWndNo = 1;
    played.pPlayWnd = m_pane.get();
    played.hPlayWnd = m_pane->winId();
    played.vecFiles = {record};
    m_store.AddFilePlayback(4, played);
    ASSERT_EQ(Request(CPlayBackMdl::kCodeStart, 4, 0), 0);
    ASSERT_TRUE(WaitDecoded(65, [&](int64_t t) { return t >= record.startTime && t < record.startTime + 30; }));
    ASSERT_EQ(Request(CPlayBackMdl::kCodeSeek, 4, 0, 1, 0, 500), 0);
    EXPECT_TRUE(WaitDecoded(65, [&](int64_t t) { return t >= record.startTime + 55 && t < record.startTime + 80; }));
    ASSERT_EQ(Request(CPlayBackMdl::kCodeStop, 4, 0), 0);

    // A download of the record file: the whole file, and the end told as 10000.
    Series_Play_Info_t file;
    file.nPlayId = 3;
    file.nDevId = m_device;
    file.vecFiles = {record};
    m_store.AddFilePlayback(3, file);
    const QString target = dir.filePath(QStringLiteral("download.dav"));
    ASSERT_EQ(Request(CPlayBackMdl::kCodeStart, 3, 2, 0, 0, 0, target.toUtf8()), 0);
    EXPECT_TRUE(WaitPosition([](int v) { return v == 10000; }, 60000));
    ASSERT_EQ(Request(CPlayBackMdl::kCodeStop, 3, 2), 0);
    EXPECT_EQ(QFileInfo(target).size(), qint64(record.fileSize));
}

} // namespace
