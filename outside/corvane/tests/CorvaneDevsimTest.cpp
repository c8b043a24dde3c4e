// The Corvane and Tessaly stand-ins against a running simulator.
#include "Corvane.h"
#include "DevsimFixture.h"
#include "PrivateFrame.h"
#include "RefusingFolder.h"
#include "Tessaly.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Waits (polling) until pred holds or 20 s have passed.
bool waitFor(const std::function<bool()>& pred) {
    // 2000 rounds of 10 ms make the 20 s limit. The time spent in pred comes on top, so a slow
    // predicate stretches the wait.
    for (int i = 0; i < 2000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the final sleep, so a condition that came true during those last 10 ms
    // still counts.
    return pred();
}

// What the callbacks collect for one test. The callbacks write while the test thread polls, so
// both sides take the mutex for each access. A test must not hold it across waitFor: the
// predicates lock it themselves, and a callback would block on it.
struct Events {
    std::mutex mutex;
    std::map<int, int> disconnects; // login -> count
    std::vector<CorvaneAlarmRecord> alarms;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<char> talk;
    // Counts the -1 reports, the successful ends, over the test's downloads. It is not reset
    // between downloads, so a test compares it with the value it had before.
    int downloadDone = 0;
    std::vector<int> downloadReports; // every done value, in order
};

// The search of channel 1 over the whole local day of a moment; *lt: that moment's fields.
CorvaneSearchCondition wholeDay(time_t moment, tm* lt) {
    // The fields are local time, because the search conditions are written in local calendar
    // fields. tm counts years from 1900 and months from 0, hence the + 1900 and + 1 below.
    localtime_r(&moment, lt);
    CorvaneSearchCondition cond{};
    cond.channel = 0;
    cond.start = {lt->tm_year + 1900, lt->tm_mon + 1, lt->tm_mday, 0, 0, 0};
    // The end is the last second of the same day, not the next midnight, so no date has to roll
    // over at the end of a month or year.
    cond.end = {lt->tm_year + 1900, lt->tm_mon + 1, lt->tm_mday, 23, 59, 59};
    return cond;
}

// Turns the calendar fields into a single number so that two entries can be ordered even when they
// lie on different days, such as a file that began before midnight and the one after it.
time_t secondsOf(const CorvaneTimeWithDay& t) {
    return devsim::fromLocalFields(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void onDisconnect(int login, int, int, void* user) {
    auto* e = static_cast<Events*>(user);
    std::lock_guard<std::mutex> lock(e->mutex);
    // Counting per login, rather than setting a flag, lets a test tell a second report for the
    // same login from the first.
    e->disconnects[login]++;
}

int onMessage(int, const CorvaneAlarmRecord* record, int length, void* user) {
    auto* e = static_cast<Events*>(user);
    // Records are kept only when the reported length matches the structure exactly. Anything else
    // is dropped without a trace, so a size mismatch shows up as a waitFor that runs out.
    if (length == sizeof *record) {
        std::lock_guard<std::mutex> lock(e->mutex);
        e->alarms.push_back(*record);
    }
    return 1;
}

int onStream(int, const CorvaneDataBlock* block, void* user) {
    auto* e = static_cast<Events*>(user);
    std::lock_guard<std::mutex> lock(e->mutex);
    // Keeps at most 60 video frames, so a stream left running does not fill memory. The largest
    // number a test waits for is 40. The bytes are copied because the tests decode them after the
    // callback has returned.
    if (block->dataType == CORVANE_DATA_VIDEO && e->frames.size() < 60)
        e->frames.emplace_back(block->data, block->data + block->length);
    return 1;
}

void onTalk(int, const char* data, int length, uint8_t, void* user) {
    auto* e = static_cast<Events*>(user);
    std::lock_guard<std::mutex> lock(e->mutex);
    // Appends in order of arrival and ignores block borders, so audio sent in two pieces compares
    // equal however it comes back cut.
    e->talk.insert(e->talk.end(), data, data + length);
}

void onDownload(int, int, int done, void* user) {
    auto* e = static_cast<Events*>(user);
    std::lock_guard<std::mutex> lock(e->mutex);
    // The value tells the outcome: -1 is a completed download, -2 one that failed on writing,
    // anything else is progress. The full sequence is kept so that a test can check what came
    // after a failure.
    e->downloadReports.push_back(done);
    if (done == -1)
        e->downloadDone++;
}

// Decodes private-format video frames; the size of the first decoded picture.
std::pair<int, int> decodedSize(const std::vector<std::vector<uint8_t>>& frames) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function
    // returning void, and this one returns the size.
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::pair<int, int> size{0, 0};
    int decoded = 0;
    for (const auto& f : frames) {
        EXPECT_GE(f.size(), 8u);
        // A key frame (type byte 0xFD) has a 16-byte header, any other frame (0xFC) one of 8
        // bytes. The H.264 data starts right after it.
        size_t head = f[3] == 0xFD ? 16 : 8;
        EXPECT_TRUE(f[0] == 0 && f[1] == 0 && f[2] == 1 && (f[3] == 0xFD || f[3] == 0xFC));
        uint32_t length;
        // The payload length is the last four header bytes: offset 12 in a key frame, offset 4 in
        // the short header. memcpy avoids an unaligned read. A key frame of 1016 bytes must
        // therefore carry 1000 there.
        memcpy(&length, &f[head - 4], 4);
        EXPECT_EQ(length, f.size() - head);
        std::vector<uint8_t> data(f.begin() + static_cast<long>(head), f.end());
        // FFmpeg's bitstream readers may read past the end of the data, so the buffer needs this
        // many zeroed bytes after it. pkt->size below leaves them out.
        data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        // The packet only borrows the vector's memory. It has no reference-counted buffer, so the
        // decoder copies what it needs, and av_packet_free does not try to free this pointer.
        pkt->data = data.data();
        pkt->size = static_cast<int>(f.size() - head);
        EXPECT_EQ(avcodec_send_packet(ctx, pkt), 0);
        // One packet can yield no picture or several, so the decoder is drained until it has
        // nothing more to give before the next packet goes in.
        while (avcodec_receive_frame(ctx, frame) == 0) {
            // Only the first picture sets the size. The counter goes up for every picture, as the
            // check after the loop needs it.
            if (!decoded++)
                size = {frame->width, frame->height};
            EXPECT_EQ(frame->decode_error_flags, 0);
        }
    }
    // The decoder is not flushed at the end and may still hold pictures back, so the check asks
    // for a healthy number and not for one picture per frame.
    EXPECT_GT(decoded, 10);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return size;
}

// One simulator serves the whole suite, while the client library is started and cleaned up around
// each test. What a test changes on a device therefore stays for the tests after it, which is why
// some of them put a port, an address or a refusal back before they end.
class CorvaneDevsim : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_sim = new devsim::DevsimFixture();
        std::string error;
        ASSERT_TRUE(s_sim->start(&error)) << error;
        // Tells the library which ports the simulator took for searches and control. It has to
        // come after start, when those ports are known.
        Corvane_SetSimulatorPorts(s_sim->searchPort(), s_sim->controlPort());
    }
    static void TearDownTestSuite() {
        delete s_sim;
        s_sim = nullptr;
    }
    void SetUp() override {
        // GoogleTest builds a new fixture object per test, so m_events starts empty each time and
        // counts from one test cannot leak into another.
        ASSERT_GT(Corvane_Init(onDisconnect, &m_events), 0);
        ASSERT_TRUE(Corvane_SetMessageCallback(onMessage, &m_events));
    }
    // Runs before the fixture object is destroyed, so the library is shut down while m_events,
    // whose address the callbacks were given, still exists.
    void TearDown() override { Corvane_Cleanup(); }

    // Logs in on the port the simulator reports for the key and returns the handle, or 0 on
    // failure. The error code is dropped here, so tests that care read Corvane_LastError. Without
    // an info argument the device description goes into a local that is thrown away.
    int login(const std::string& key, CorvaneDeviceInfo* info = nullptr, const char* password = "admin") {
        CorvaneDeviceInfo local{};
        int error = -1;
        return Corvane_Login("127.0.0.1", static_cast<uint16_t>(s_sim->devicePort(key)), "admin", password,
                             info ? info : &local, 0, &error, 5000, 0);
    }

    static devsim::DevsimFixture* s_sim;
    Events m_events;
};

devsim::DevsimFixture* CorvaneDevsim::s_sim = nullptr;

TEST_F(CorvaneDevsim, LoginChecksPasswordAndDescribesTheDevice) {
    int error = 0;
    CorvaneDeviceInfo info{};
    EXPECT_EQ(Corvane_Login("127.0.0.1", static_cast<uint16_t>(s_sim->devicePort("dvr")), "admin", "wrong", &info, 0,
                            &error, 5000, 0),
              0);
    // The reason is expected in both places, the out parameter and the last error, since callers
    // may use either.
    EXPECT_EQ(error, CORVANE_ERR_PASSWORD);
    EXPECT_EQ(Corvane_LastError(), CORVANE_ERR_PASSWORD);

    int nvr = login("nvr", &info);
    ASSERT_GT(nvr, 0);
    EXPECT_EQ(info.deviceType, CORVANE_TYPE_NVR);
    EXPECT_EQ(info.ipChannels, 8);
    EXPECT_EQ(info.alarmInputs, 8);
    EXPECT_STREQ(info.deviceText, "Test NVR");

    // The refusal applies to new logins on the DVR only. It is lifted again below because later
    // tests log in to the same simulated device.
    ASSERT_TRUE(s_sim->refuseLogins("dvr", true));
    EXPECT_EQ(login("dvr"), 0);
    EXPECT_EQ(Corvane_LastError(), CORVANE_ERR_REFUSED);
    ASSERT_TRUE(s_sim->refuseLogins("dvr", false));
    EXPECT_GT(login("dvr"), 0);
    EXPECT_TRUE(Corvane_Logout(nvr));
    // A handle is good for one logout: the second call with the same value has to fail.
    EXPECT_FALSE(Corvane_Logout(nvr));
}

TEST_F(CorvaneDevsim, LiveStreamsDecodeToTheirPictureSizes) {
    int dvr = login("dvr");
    ASSERT_GT(dvr, 0);
    // sub 0 is the main stream with 704x576 pictures, sub 1 the smaller one with 352x288.
    for (int sub = 0; sub < 2; ++sub) {
        {
            std::lock_guard<std::mutex> lock(m_events.mutex);
            // Without this the second pass would find the frames of the first, pass its wait at
            // once and decode pictures of the wrong size.
            m_events.frames.clear();
        }
        CorvaneLiveRequest request{2, sub, {0, 0}};
        int stream = Corvane_StartRealStream(dvr, &request, 5000);
        ASSERT_GT(stream, 0);
        ASSERT_TRUE(Corvane_SetStreamCallback(stream, onStream, &m_events));
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard<std::mutex> lock(m_events.mutex);
            // 40 frames leave a wide margin over the more than 10 pictures that decodedSize
            // demands, even if the decoder holds some back.
            return m_events.frames.size() >= 40;
        }));
        EXPECT_TRUE(Corvane_StopRealStream(stream));
        EXPECT_FALSE(Corvane_StopRealStream(stream));
        std::vector<std::vector<uint8_t>> frames;
        {
            std::lock_guard<std::mutex> lock(m_events.mutex);
            // Copies the frames under the lock so that decoding, which is slow, runs without
            // blocking a callback.
            frames = m_events.frames;
        }
        // The decoder needs a key frame before anything else makes sense. The callback is set only
        // after the stream was started, and the first frame it sees must be a key frame all the
        // same.
        EXPECT_EQ(frames.front()[3], 0xFD) << "a stream starts with a key frame";
        auto size = decodedSize(frames);
        EXPECT_EQ(size, sub ? std::make_pair(352, 288) : std::make_pair(704, 576));
    }
    // A channel the DVR does not have is refused when the stream is started, with 0 as the handle,
    // and not by a stream that stays silent.
    CorvaneLiveRequest bad{9, 0, {0, 0}};
    EXPECT_EQ(Corvane_StartRealStream(dvr, &bad, 5000), 0);
}

// Atomic because the callback adds to it while the test thread polls it. This callback gets no
// Events object, so there is no mutex to share.
std::atomic<int> g_selfStops{0};

int stopFromInside(int stream, const CorvaneDataBlock*, void*) {
    // The stop is made while the library is still inside this very callback. A stop that waited
    // for the running callback to return would deadlock here, and the test would then fail in its
    // wait or hang.
    if (Corvane_StopRealStream(stream))
        g_selfStops++;
    return 1;
}

TEST_F(CorvaneDevsim, StreamMayBeStoppedFromItsOwnCallback) {
    int ipc = login("ipc");
    ASSERT_GT(ipc, 0);
    CorvaneLiveRequest request{0, 1, {0, 0}};
    int stream = Corvane_StartRealStream(ipc, &request, 5000);
    ASSERT_GT(stream, 0);
    ASSERT_TRUE(Corvane_SetStreamCallback(stream, stopFromInside, nullptr));
    ASSERT_TRUE(waitFor([] { return g_selfStops.load() == 1; }));
    // The stop from inside already used up the handle, so one from outside finds nothing to stop.
    EXPECT_FALSE(Corvane_StopRealStream(stream));
    EXPECT_TRUE(Corvane_Logout(ipc));
}

TEST_F(CorvaneDevsim, AlarmChannelDeliversScriptedAlarms) {
    int nvr = login("nvr");
    ASSERT_GT(nvr, 0);
    // Alarms are raised only after the channel is open, as the second half of the test shows that
    // those raised while it is closed are not kept.
    ASSERT_TRUE(Corvane_OpenAlarmChannel(nvr));
    ASSERT_TRUE(s_sim->alarm("nvr", 3, true));
    ASSERT_TRUE(s_sim->motion("nvr", 5, true));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(m_events.mutex);
        return m_events.alarms.size() >= 2;
    }));
    {
        std::lock_guard<std::mutex> lock(m_events.mutex);
        // The order matters: the input alarm was raised before the motion alarm and has to arrive
        // first.
        EXPECT_EQ(m_events.alarms[0].kind, CORVANE_ALARM_INPUT);
        EXPECT_EQ(m_events.alarms[0].channel, 3);
        EXPECT_EQ(m_events.alarms[0].state, 0);
        EXPECT_EQ(m_events.alarms[1].kind, CORVANE_ALARM_MOTION);
        EXPECT_EQ(m_events.alarms[1].channel, 5);
    }
    // Inputs count from 0, so the NVR's eight are 0 to 7 and 8 is the first one out of range.
    EXPECT_FALSE(s_sim->alarm("nvr", 8, true)) << "the NVR has 8 inputs";
    ASSERT_TRUE(Corvane_CloseAlarmChannel(nvr));
    ASSERT_TRUE(s_sim->alarm("nvr", 3, false));
    ASSERT_TRUE(Corvane_OpenAlarmChannel(nvr));
    // This alarm marks the end of the wait. Had the cleared input been queued while the channel
    // was closed, it would come in ahead of this one and take slot 2, where the last check looks
    // for the video loss.
    ASSERT_TRUE(s_sim->videoLoss("nvr", 1, true));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(m_events.mutex);
        return m_events.alarms.size() >= 3;
    }));
    std::lock_guard<std::mutex> lock(m_events.mutex);
    EXPECT_EQ(m_events.alarms.size(), 3u) << "the alarm cleared while the channel was closed is not delivered";
    EXPECT_EQ(m_events.alarms[2].kind, CORVANE_ALARM_VIDEO_LOSS);
}

TEST_F(CorvaneDevsim, PtzMovesAndPresetsReadBack) {
    int dvr = login("dvr");
    ASSERT_GT(dvr, 0);
    // The pan value moves by the speed when a move starts and does not depend on how long it
    // lasts, which makes the numbers exact: 0 + 5 = 5 here, stored as preset 7, then 5 - 3 = 2
    // after the move left.
    ASSERT_TRUE(Corvane_PtzControl(dvr, 1, 3, 5, 5, 0, 0));   // pan right, speed 5
    ASSERT_TRUE(Corvane_PtzControl(dvr, 1, 3, 5, 5, 0, 1));   // stop
    ASSERT_TRUE(Corvane_PtzControl(dvr, 1, 17, 7, 0, 0, 0));  // set preset 7
    ASSERT_TRUE(Corvane_PtzControl(dvr, 1, 2, 3, 3, 0, 0));   // pan left
    ASSERT_TRUE(Corvane_PtzControl(dvr, 1, 26, 2, 7, 10, 0)); // preset 7 into tour 2
    EXPECT_FALSE(Corvane_PtzControl(dvr, 1, 19, 9, 0, 0, 0)) << "preset 9 does not exist";
    // A command code the device does not know is refused as well, and like the failed preset call
    // it must leave the position alone.
    EXPECT_FALSE(Corvane_PtzControl(dvr, 1, 99, 0, 0, 0, 0));
    auto state = std::make_unique<CorvanePtzState>();
    int returned = 0;
    ASSERT_GT(Corvane_GetConfig(dvr, CORVANE_CFG_PTZ, 1, state.get(), sizeof *state, &returned, 5000), 0);
    EXPECT_EQ(returned, static_cast<int>(sizeof *state));
    // The 2 shows that both moves were applied and that storing the preset and adding it to the
    // tour moved nothing.
    EXPECT_EQ(state->pan, 2);
    ASSERT_EQ(state->presetCount, 1);
    EXPECT_EQ(state->presets[0].number, 7);
    EXPECT_EQ(state->presets[0].pan, 5);
    ASSERT_EQ(state->tourCount, 1);
    EXPECT_EQ(state->tours[0].number, 2);
    EXPECT_EQ(state->tours[0].points[0].dwell, 10);
    // Command 19 goes to a preset. Preset 7 was stored at pan 5, so the position has to return
    // from 2 to 5.
    ASSERT_TRUE(Corvane_PtzControl(dvr, 1, 19, 7, 0, 0, 0));
    ASSERT_GT(Corvane_GetConfig(dvr, CORVANE_CFG_PTZ, 1, state.get(), sizeof *state, &returned, 5000), 0);
    EXPECT_EQ(state->pan, 5);
}

// A download whose file the disk refuses ends at the first failed write: done -2 once, and neither
// progress nor an end after it.
TEST_F(CorvaneDevsim, ADownloadTheDiskRefusesIsToldFailedOnce) {
    int dvr = login("dvr");
    ASSERT_GT(dvr, 0);
    tm lt{};
    const CorvaneSearchCondition cond = wholeDay(time(nullptr) - 86400, &lt);
    std::vector<CorvaneFileEntry> files(64);
    // Starts at a value no answer can have, so a count that was never written cannot pass for a
    // result.
    int count = -1;
    ASSERT_GT(Corvane_FindFiles(dvr, &cond, files.data(), 64 * sizeof(CorvaneFileEntry), &count, 5000), 0);
    ASSERT_GT(count, 1);
    const CorvaneFileEntry file = files[1];
    // Both kinds of refusal need a file that does not fit. A smaller one would download completely
    // and the -2 would never come.
    ASSERT_GT(file.fileSize, RefusingFolder::kSmallDiskKiB * 1024) << "a file larger than the small disk";
    for (const RefusingFolder::Kind kind : {RefusingFolder::SizeLimit, RefusingFolder::SmallDisk}) {
        SCOPED_TRACE(RefusingFolder::Name(kind));
        // The process id keeps test runs that go on at the same time out of each other's folder.
        const std::string dir = ::testing::TempDir() + "corvane-refusing-" + std::to_string(getpid());
        // mkdir fails on an existing folder, so each round has to remove it again, the skipped one
        // included, before the next kind can use the same name.
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        {
            RefusingFolder folder;
            std::string why;
            // Not every machine lets a test set up both kinds of refusal. One that cannot be made
            // is reported and skipped, and does not count as a failure.
            if (!folder.Make(kind, dir, &why)) {
                std::printf("%s: skipped, %s\n", RefusingFolder::Name(kind), why.c_str());
                rmdir(dir.c_str());
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(m_events.mutex);
                // The reports of the round before hold a -2, which would end the wait below before
                // this download had failed.
                m_events.downloadReports.clear();
            }
            const std::string path = dir + "/file.rec";
            const int download = Corvane_DownloadFile(dvr, &file, path.c_str(), onDownload, &m_events);
            ASSERT_GT(download, 0);
            ASSERT_TRUE(waitFor([&] {
                std::lock_guard<std::mutex> lock(m_events.mutex);
                return std::count(m_events.downloadReports.begin(), m_events.downloadReports.end(), -2) > 0;
            }));
            std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the stream goes on meanwhile
            EXPECT_TRUE(Corvane_StopDownload(download));
            // The restriction is lifted before the checks and the clean-up, so that the file and
            // the folder can be removed normally.
            folder.Undo();
            std::lock_guard<std::mutex> lock(m_events.mutex);
            const std::vector<int>& done = m_events.downloadReports;
            // Last in the list and there exactly once: together these mean that no progress, no
            // second failure and no end followed the first -2.
            EXPECT_EQ(done.back(), -2);
            EXPECT_EQ(std::count(done.begin(), done.end(), -2), 1);
            EXPECT_EQ(std::count(done.begin(), done.end(), -1), 0);
            unlink(path.c_str());
        }
        rmdir(dir.c_str());
    }
}

TEST_F(CorvaneDevsim, FindFilesAndDownloadOneOfTheReportedSize) {
    int dvr = login("dvr");
    ASSERT_GT(dvr, 0);
    // Two days back: the file over the following midnight has ended even just after today's midnight.
    tm lt{};
    CorvaneSearchCondition cond = wholeDay(time(nullptr) - 2 * 86400, &lt);
    std::vector<CorvaneFileEntry> files(64);
    int count = -1;
    // The answer holds at most as many entries as the buffer has room for. A full buffer, 64 of
    // 64, means there may be more, and the caller goes on from the end of the last entry.
    ASSERT_GT(Corvane_FindFiles(dvr, &cond, files.data(), 64 * sizeof(CorvaneFileEntry), &count, 5000), 0);
    ASSERT_EQ(count, 64) << "a day holds more files than one answer";
    // The first entry began at 23:55 the evening before. A search returns files that overlap the
    // period, not only those that start in it.
    EXPECT_EQ(files[0].start.hour * 60 + files[0].start.minute, 23 * 60 + 55) << "the file over last midnight";
    for (int i = 1; i < count; ++i)
        EXPECT_LT(secondsOf(files[i - 1].start), secondsOf(files[i].start));
    // The rest of the day, starting after the last one.
    cond.start = {lt.tm_year + 1900,  lt.tm_mon + 1,        lt.tm_mday,
                  files[63].end.hour, files[63].end.minute, files[63].end.second + 1};
    int rest = -1;
    // The second answer is written over the start of the same vector. From here on files[0] to
    // files[8] are the last nine entries of the day, and the higher ones are left over from the
    // first answer.
    ASSERT_GT(Corvane_FindFiles(dvr, &cond, files.data() + 0, 64 * sizeof(CorvaneFileEntry), &rest, 5000), 0);
    EXPECT_EQ(rest, 73 - 64) << "71 files of the day and one over each midnight";

    // A file is downloaded whole, by its name: also the one over the following midnight when its entry
    // shows it ending with the day searched.
    std::string path = ::testing::TempDir() + "corvane-download-" + std::to_string(getpid()) + ".rec";
    // With nine entries in the second answer this is files[8], the last file of the day, which
    // starts at 23:55 and runs into the next day.
    CorvaneFileEntry overMidnight = files[rest - 1];
    ASSERT_EQ(overMidnight.start.hour * 60 + overMidnight.start.minute, 23 * 60 + 55);
    // The entry times carry a day-of-week field between the day and the hour, so the 0 is that
    // field and the time is 23:59:59. The search conditions have no such field.
    overMidnight.end = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 23, 59, 59};
    const CorvaneFileEntry downloaded[] = {files[1], overMidnight};
    for (const CorvaneFileEntry& file : downloaded) {
        SCOPED_TRACE(file.fileName);
        // The lambda is called on the spot so that the lock is released before the download
        // starts. Holding it longer would block onDownload.
        const int before = [&] {
            std::lock_guard<std::mutex> lock(m_events.mutex);
            return m_events.downloadDone;
        }();
        int download = Corvane_DownloadFile(dvr, &file, path.c_str(), onDownload, &m_events);
        ASSERT_GT(download, 0);
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard<std::mutex> lock(m_events.mutex);
            // downloadDone adds up over both downloads, so the second one waits for 2 and not for
            // 1.
            return m_events.downloadDone == before + 1;
        }));
        EXPECT_TRUE(Corvane_StopDownload(download));
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // For the midnight file this shows that the name decides what is sent: had the shortened
        // end time been applied, the file would be smaller than its entry says.
        EXPECT_EQ(st.st_size, file.fileSize);
        EXPECT_GT(file.fileSize, 0);
        // Removes the file so that the next download starts from nothing, and so that the stat
        // after the refused download can show that no file was made.
        unlink(path.c_str());
    }
    // A name the device does not have is refused and writes nothing.
    CorvaneFileEntry unknown = files[1];
    // Changing one letter gives a name that is well formed but unknown, while the rest of the
    // entry stays valid.
    unknown.fileName[0] = 'x';
    EXPECT_EQ(Corvane_DownloadFile(dvr, &unknown, path.c_str(), onDownload, &m_events), 0);
    EXPECT_EQ(Corvane_LastError(), CORVANE_ERR_REFUSED);
    struct stat none {};
    EXPECT_NE(stat(path.c_str(), &none), 0);

    // A day in the future, or long gone, has nothing recorded: success with no entries.
    for (time_t day : {time(nullptr) + 3 * 86400, time(nullptr) - 90 * 86400}) {
        localtime_r(&day, &lt);
        cond.start = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 0, 0};
        cond.end = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 23, 0, 0};
        // Set back to -1 so that the 0 expected below must have been written by this call.
        count = -1;
        ASSERT_GT(Corvane_FindFiles(dvr, &cond, files.data(), 64 * sizeof(CorvaneFileEntry), &count, 5000), 0);
        EXPECT_EQ(count, 0);
    }
}

// Collects one playback. Each playback in the test gets its own object, so late data of the first
// cannot disturb the counts of the second.
struct Playback {
    std::mutex mutex;
    std::vector<uint32_t> keyTimes; // packed times of the key frames
    int frames = 0;
    // Counts the end reports. The waits ask for exactly 1, so an end told twice in quick
    // succession could be noticed.
    int finished = 0;
    int total = 0;
};

int onPlayData(int, int dataType, const uint8_t* data, int length, void* user) {
    auto* p = static_cast<Playback*>(user);
    std::lock_guard<std::mutex> lock(p->mutex);
    // Only key frames have the 16-byte header with the time in it, at offset 8. The length is
    // checked first because the header is read straight from the block.
    if (dataType == CORVANE_DATA_VIDEO && length >= 16 && data[3] == 0xFD) {
        uint32_t packed;
        memcpy(&packed, data + 8, 4);
        p->keyTimes.push_back(packed);
    }
    // Counts every block whatever its type, so the exact total in the test also shows that nothing
    // but video frames arrived.
    p->frames++;
    return 1;
}

void onPlayPos(int, int total, int done, void* user) {
    auto* p = static_cast<Playback*>(user);
    std::lock_guard<std::mutex> lock(p->mutex);
    p->total = total;
    if (done == -1)
        p->finished++;
}

uint32_t packedClock(int hour, int minute, int second) {
    // Six bits each for second and minute and five for the hour, 17 in all, which is why the tests
    // mask with 0x1FFFF to drop the bits above. For 0:10:03 this gives 10 * 64 + 3 = 643.
    return static_cast<uint32_t>(hour << 12 | minute << 6 | second);
}

TEST_F(CorvaneDevsim, PlaybackServesTheRecordedPeriodAndObeysControls) {
    int dvr = login("dvr");
    ASSERT_GT(dvr, 0);
    // Two days back: the file over the following midnight has ended even just after today's midnight.
    time_t day = time(nullptr) - 2 * 86400;
    tm lt{};
    localtime_r(&day, &lt);
    CorvaneSearchCondition request{};
    request.channel = 1;
    request.start = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 10, 0};
    request.end = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 10, 4};
    Playback whole;
    int handle = Corvane_StartPlayback(dvr, &request, onPlayData, &whole, onPlayPos, &whole);
    ASSERT_GT(handle, 0);
    // Speed 3 is the highest step accepted and 4 is refused. The refusal must not disturb the
    // running playback, whose frames are counted below.
    EXPECT_TRUE(Corvane_PlaybackControl(handle, CORVANE_PLAY_FASTER, 3));
    EXPECT_FALSE(Corvane_PlaybackControl(handle, CORVANE_PLAY_FASTER, 4));
    // Pausing and going on at once must neither lose nor repeat frames; the exact count of 100
    // below would show either.
    EXPECT_TRUE(Corvane_PlaybackControl(handle, CORVANE_PLAY_PAUSE, 0));
    EXPECT_TRUE(Corvane_PlaybackControl(handle, CORVANE_PLAY_RESUME, 0));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(whole.mutex);
        return whole.finished == 1;
    }));
    EXPECT_TRUE(Corvane_StopPlayback(handle));
    {
        std::lock_guard<std::mutex> lock(whole.mutex);
        // The period from 0:10:00 to 0:10:04 is 4 s at 25 frames a second. The end is exclusive:
        // the key frames fall on seconds 0, 1, 2 and 3, one each second.
        EXPECT_EQ(whole.frames, 4 * 25);
        EXPECT_EQ(whole.total, 4);
        ASSERT_EQ(whole.keyTimes.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(whole.keyTimes[i] & 0x1FFFF, packedClock(0, 10, i)) << "key frame " << i;
    }

    // A seek near the end of a minute skips the rest.
    request.end = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 11, 0};
    Playback seeked;
    handle = Corvane_StartPlayback(dvr, &request, onPlayData, &seeked, onPlayPos, &seeked);
    ASSERT_GT(handle, 0);
    // The seek takes an absolute moment in seconds, not an offset into the period, so the local
    // fields are converted first.
    time_t target = devsim::fromLocalFields(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 10, 57);
    EXPECT_TRUE(Corvane_PlaybackControl(handle, CORVANE_PLAY_SEEK, static_cast<int>(target)));
    EXPECT_TRUE(Corvane_PlaybackControl(handle, CORVANE_PLAY_FASTER, 2));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(seeked.mutex);
        return seeked.finished == 1;
    }));
    EXPECT_TRUE(Corvane_StopPlayback(handle));
    std::lock_guard<std::mutex> lock(seeked.mutex);
    ASSERT_FALSE(seeked.keyTimes.empty());
    // After the seek only seconds 57, 58 and 59 remain, three key frames. The limit of 10 leaves
    // room for those sent before the seek took effect, yet is far below the 60 of the whole
    // minute.
    EXPECT_LT(seeked.keyTimes.size(), 10u);
    // The last key frame is at 59 because the end, 0:11:00, is not part of the period.
    EXPECT_EQ(seeked.keyTimes.back() & 0x1FFFF, packedClock(0, 10, 59));

    // Nothing recorded in the future.
    time_t later = time(nullptr) + 2 * 86400;
    localtime_r(&later, &lt);
    request.start = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 10, 0};
    request.end = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 10, 4};
    EXPECT_EQ(Corvane_StartPlayback(dvr, &request, onPlayData, &seeked, onPlayPos, &seeked), 0);
}

TEST_F(CorvaneDevsim, TalkEchoesAudio) {
    int dvr = login("dvr");
    ASSERT_GT(dvr, 0);
    // The device sends back what it receives, so one callback is enough to check both directions.
    int talk = Corvane_StartTalk(dvr, onTalk, &m_events);
    ASSERT_GT(talk, 0);
    std::vector<char> sent(1000);
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 7);
    // Two pieces of different size. The pattern repeats every 256 bytes and 400 is no multiple of
    // that, so pieces that are swapped or lost change the result.
    ASSERT_TRUE(Corvane_SendTalk(talk, sent.data(), 400));
    ASSERT_TRUE(Corvane_SendTalk(talk, sent.data() + 400, 600));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(m_events.mutex);
        return m_events.talk.size() >= sent.size();
    }));
    EXPECT_TRUE(Corvane_StopTalk(talk));
    std::lock_guard<std::mutex> lock(m_events.mutex);
    EXPECT_EQ(m_events.talk, sent);
}

TEST_F(CorvaneDevsim, ConfigurationBlocksRoundTrip) {
    int dvr = login("dvr");
    ASSERT_GT(dvr, 0);
    std::vector<uint8_t> block(516), back(516);
    // The values count up and wrap at 256, so shifted or cut data does not compare equal the way a
    // constant fill would.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i);
    EXPECT_GT(Corvane_SetConfig(dvr, 36, -1, block.data(), 516, 2000), 0);
    int returned = 0;
    ASSERT_GT(Corvane_GetConfig(dvr, 36, -1, back.data(), 516, &returned, 2000), 0);
    EXPECT_EQ(back, block);

    // Channel names: rename channel 2, read all 32 back.
    char name[64] = "Gate";
    // Here the channel counts from 0, so 1 is the second channel. Writing takes one name of 64
    // bytes, while reading with -1 returns all of them: 32 * 64 = 2048 bytes.
    EXPECT_GT(Corvane_SetConfig(dvr, CORVANE_CFG_CHANNEL_NAMES, 1, name, 64, 2000), 0);
    std::vector<char> names(2048);
    ASSERT_GT(Corvane_GetConfig(dvr, CORVANE_CFG_CHANNEL_NAMES, -1, names.data(), 2048, &returned, 2000), 0);
    EXPECT_STREQ(&names[0], "CH1");
    // The second name starts at offset 64. CH1 before it shows that the write touched only its own
    // slot.
    EXPECT_STREQ(&names[64], "Gate");

    // The clock follows what was written.
    std::vector<uint8_t> clock(192);
    ASSERT_GT(Corvane_GetConfig(dvr, CORVANE_CFG_CLOCK, 0, clock.data(), 192, &returned, 2000), 0);
    CorvaneClock c;
    // The clock structure is the front part of a 192-byte block. It is copied out, changed and
    // copied back, so the other bytes go back to the device as they were read. memcpy also avoids
    // treating a byte buffer as a structure.
    memcpy(&c, clock.data(), sizeof c);
    c.year = 2020;
    memcpy(clock.data(), &c, sizeof c);
    EXPECT_GT(Corvane_SetConfig(dvr, CORVANE_CFG_CLOCK, 0, clock.data(), 192, 2000), 0);
    ASSERT_GT(Corvane_GetConfig(dvr, CORVANE_CFG_CLOCK, 0, clock.data(), 192, &returned, 2000), 0);
    memcpy(&c, clock.data(), sizeof c);
    EXPECT_EQ(c.year, 2020);

    // A setting that takes effect only after a restart answers with its own code, so a caller must
    // not take every accepted write for one already in force.
    EXPECT_EQ(Corvane_SetConfig(dvr, CORVANE_CFG_RESTART_RECORD, -1, block.data(), 24, 2000),
              CORVANE_CONFIG_NEEDS_RESTART);
    // Two refusals: the device information cannot be written, and 500 is a block the device does
    // not know. Both return 0.
    EXPECT_EQ(Corvane_SetConfig(dvr, CORVANE_CFG_DEVICE_INFO, 0, block.data(), 396, 2000), 0);
    EXPECT_EQ(Corvane_GetConfig(dvr, 500, 0, back.data(), 16, &returned, 2000), 0);
}

TEST_F(CorvaneDevsim, LanSearchFindsEveryDevice) {
    std::vector<CorvaneLanEntry> entries(100);
    int bytes = 0;
    // The buffer size is given in bytes: 100 entries of 312 each. The number of entries found is
    // the returned byte count divided by 312, here 936 / 312 = 3.
    ASSERT_TRUE(Corvane_SearchLan(entries.data(), 31200, &bytes, 1000));
    ASSERT_EQ(bytes, 3 * 312);
    std::map<int, int> typeByPort;
    for (int i = 0; i < 3; ++i)
        typeByPort[entries[i].net.servicePort] = entries[i].deviceType;
    EXPECT_EQ(typeByPort[s_sim->devicePort("dvr")], CORVANE_TYPE_DVR);
    EXPECT_EQ(typeByPort[s_sim->devicePort("ipc")], CORVANE_TYPE_IPC);
    EXPECT_EQ(typeByPort[s_sim->devicePort("nvr")], CORVANE_TYPE_NVR);

    // A network block sent back over the LAN reaches the device with that MAC.
    CorvaneNetBlock block = entries[0].net;
    block.mobilePort = 9123;
    // The MAC inside the block picks the device, not a login or an address, so whichever device
    // came first in the search takes the change.
    EXPECT_EQ(Corvane_SetConfigOverLan(20, -1, &block, sizeof block, 2000), 1);
    strcpy(block.mac, "02:ff:ff:ff:ff:ff");
    // No device has this MAC, so nobody answers and the call returns -1 once its time is up. The
    // short 300 ms keeps the test quick.
    EXPECT_EQ(Corvane_SetConfigOverLan(20, -1, &block, sizeof block, 300), -1);
}

TEST_F(CorvaneDevsim, DroppingConnectionsReportsEachLoginOnce) {
    // Two logins on the same device, since each has to get its own report although one device
    // dropped them both.
    int a = login("dvr"), b = login("dvr"), c = login("ipc");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0);
    ASSERT_TRUE(Corvane_Logout(c)); // a logout is not a disconnection
    ASSERT_TRUE(s_sim->dropAll());
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(m_events.mutex);
        // The map's size counts different logins, not reports, so a repeated report cannot end the
        // wait early.
        return m_events.disconnects.size() >= 2;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // room for a wrong second callback
    std::lock_guard<std::mutex> lock(m_events.mutex);
    // Comparing the whole map checks three things at once: both logins were reported, each once,
    // and the one that logged out is missing.
    EXPECT_EQ(m_events.disconnects, (std::map<int, int>{{a, 1}, {b, 1}}));
}

TEST_F(CorvaneDevsim, SilentDeviceTimesOutAndComesBack) {
    int dvr = login("dvr");
    ASSERT_GT(dvr, 0);
    ASSERT_TRUE(s_sim->goSilent("dvr"));
    std::vector<uint8_t> block(16);
    int returned = 0;
    // The silent device gives no answer, so the call has to return by itself after 300 ms and
    // report a timeout rather than a refusal.
    EXPECT_EQ(Corvane_GetConfig(dvr, 36, -1, block.data(), 16, &returned, 300), 0);
    EXPECT_EQ(Corvane_LastError(), CORVANE_ERR_TIMEOUT);
    EXPECT_LT(Corvane_QueryIdStatus("DEVSIM-DVR-1"), 0);
    ASSERT_TRUE(s_sim->comeBack("dvr"));
    // The login from before the silence is used again without a new one: a timeout must not end
    // the session.
    EXPECT_GT(Corvane_GetConfig(dvr, 36, -1, block.data(), 16, &returned, 2000), 0);
}

TEST_F(CorvaneDevsim, LoginByDeviceIdAndThroughPortMapping) {
    // Status 0 means the device is online under that ID, and an unknown ID has a code of its own.
    // The test for the silent device expects a negative value.
    EXPECT_EQ(Corvane_QueryIdStatus("DEVSIM-NVR-1"), 0);
    EXPECT_EQ(Corvane_QueryIdStatus("NO-SUCH-ID"), CORVANE_ID_UNKNOWN);
    int error = 0;
    CorvaneDeviceInfo info{};
    // With this flag the first argument is a device ID in place of an address, and the port is
    // left at 0.
    int byId = Corvane_Login("DEVSIM-NVR-1", 0, "admin", "admin", &info, CORVANE_LOGIN_BY_ID, &error, 5000, 0);
    EXPECT_GT(byId, 0);
    EXPECT_EQ(info.deviceType, CORVANE_TYPE_NVR);

    int server = TESSALY_F_DNP_CreateDevNetPortServer("127.0.0.1", static_cast<uint16_t>(s_sim->controlPort()), "", "");
    ASSERT_GT(server, 0);
    // Starts at 0 so that the check below shows that the mapping call filled it in.
    uint16_t port = 0;
    EXPECT_EQ(TESSALY_F_DNP_AddPortByChNo(server, "NO-SUCH-ID", 1, &port, 2000), TESSALY_ERR_NO_DEVICE);
    ASSERT_EQ(TESSALY_F_DNP_AddPortByChNo(server, "DEVSIM-DVR-1", 1, &port, 2000), TESSALY_OK);
    ASSERT_NE(port, 0);
    int mapped = Corvane_Login("127.0.0.1", port, "admin", "admin", &info, 0, &error, 5000, 1);
    ASSERT_GT(mapped, 0);
    EXPECT_STREQ(info.deviceText, "Test DVR");
    CorvaneLiveRequest request{0, 1, {0, 0}};
    int stream = Corvane_StartRealStream(mapped, &request, 10000);
    ASSERT_GT(stream, 0) << "media connections go through the mapping too";
    ASSERT_TRUE(Corvane_SetStreamCallback(stream, onStream, &m_events));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(m_events.mutex);
        return m_events.frames.size() >= 5;
    }));
    EXPECT_TRUE(Corvane_StopRealStream(stream));
    // Removing a mapping works once; the second call finds none on that port and says so.
    EXPECT_EQ(TESSALY_F_DNP_DelPort(server, port), TESSALY_OK);
    EXPECT_EQ(TESSALY_F_DNP_DelPort(server, port), TESSALY_ERR_NO_MAPPING);
    // The mapping is gone: so is the login that ran through it.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(m_events.mutex);
        // The logout is never called for this login, so the lost connection has to be reported
        // through the disconnect callback.
        return m_events.disconnects.count(mapped) == 1;
    }));
}

} // namespace

// The fixture class is in the unnamed namespace, which is still visible down here because it is
// the same source file.
TEST_F(CorvaneDevsim, SetTimeRecordSetsTheClock) {
    int dvr = login("dvr");
    ASSERT_GT(dvr, 0);
    uint8_t record[32] = {};
    // The fourth value is the day of the week, the hour comes after it. If the device read the
    // fields without that gap, the hour would come back as 0 and not as 9.
    const CorvaneTimeWithDay when{2019, 7, 8, 0, 9, 10, 11};
    // The time fills only the front of the 32-byte record; the rest stays zero.
    memcpy(record, &when, sizeof when);
    EXPECT_GT(Corvane_SetConfig(dvr, CORVANE_CFG_SET_TIME, -1, record, sizeof record, 2000), 0);
    std::vector<uint8_t> clock(192);
    int returned = 0;
    ASSERT_GT(Corvane_GetConfig(dvr, CORVANE_CFG_CLOCK, 0, clock.data(), 192, &returned, 2000), 0);
    CorvaneClock c;
    memcpy(&c, clock.data(), sizeof c);
    EXPECT_EQ(c.year, 2019);
    EXPECT_EQ(c.month, 7);
    EXPECT_EQ(c.day, 8);
    EXPECT_EQ(c.hour, 9);
}

TEST_F(CorvaneDevsim, NetworkBlockOverTheLanMovesTheDevice) {
    std::vector<CorvaneLanEntry> entries(100);
    int bytes = 0;
    ASSERT_TRUE(Corvane_SearchLan(entries.data(), 31200, &bytes, 1000));
    const int oldPort = s_sim->devicePort("ipc");
    CorvaneNetBlock block{};
    for (int i = 0; i < bytes / 312; ++i) {
        if (entries[i].net.servicePort == oldPort)
            block = entries[i].net;
    }
    // block starts zeroed, so this also fails when the search did not return the camera, and no
    // half-filled block is sent out.
    ASSERT_EQ(block.servicePort, oldPort);
    // A port some other socket holds is refused and the device stays where it was.
    int busy = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, and getsockname below tells which one. The socket
    // then listens on it, which keeps the device from taking it.
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(busy, 1), 0);
    socklen_t len = sizeof addr;
    getsockname(busy, reinterpret_cast<sockaddr*>(&addr), &len);
    block.servicePort = ntohs(addr.sin_port);
    EXPECT_EQ(Corvane_SetConfigOverLan(20, -1, &block, sizeof block, 2000), -1);
    // A free port: the device answers there, and no longer at the old one.
    close(busy);
    // The same port works now that the socket is closed. It never accepted a connection, so
    // nothing lingers on the port.
    EXPECT_EQ(Corvane_SetConfigOverLan(20, -1, &block, sizeof block, 2000), 1);
    CorvaneDeviceInfo info{};
    int error = 0;
    const int moved = Corvane_Login("127.0.0.1", static_cast<uint16_t>(block.servicePort), "admin", "admin", &info, 0,
                                    &error, 5000, 0);
    EXPECT_GT(moved, 0);
    Corvane_Logout(moved);
    // The helper still uses the port the simulator gave at its start, so this login has to fail
    // while the camera is elsewhere and succeed again after the move back.
    EXPECT_EQ(login("ipc"), 0);
    // Back where the other tests expect it.
    block.servicePort = oldPort;
    EXPECT_EQ(Corvane_SetConfigOverLan(20, -1, &block, sizeof block, 2000), 1);
    EXPECT_GT(login("ipc"), 0);
}

TEST_F(CorvaneDevsim, NetworkBlockOverTheLanMovesTheDeviceToItsNewAddress) {
    // The port stays the same throughout this test, so it can identify the camera while its
    // address changes.
    const int port = s_sim->devicePort("ipc");
    // The camera's entry of a search, found by its port.
    auto search = [port](CorvaneLanEntry* found) {
        std::vector<CorvaneLanEntry> entries(100);
        int bytes = 0;
        if (!Corvane_SearchLan(entries.data(), 31200, &bytes, 1000))
            return false;
        for (int i = 0; i < bytes / 312; ++i)
            if (entries[i].net.servicePort == port) {
                *found = entries[i];
                return true;
            }
        return false;
    };
    auto loginAt = [port](uint32_t address) {
        // Addresses are passed in host byte order, which makes the constants below readable, and
        // are turned to network order only here.
        in_addr a{htonl(address)};
        CorvaneDeviceInfo info{};
        int error = 0;
        const int handle =
            Corvane_Login(inet_ntoa(a), static_cast<uint16_t>(port), "admin", "admin", &info, 0, &error, 3000, 0);
        // Logs out at once, because only whether the login works is of interest and no session
        // should stay open across the next move.
        if (handle > 0)
            Corvane_Logout(handle);
        return handle > 0;
    };
    CorvaneLanEntry entry{};
    ASSERT_TRUE(search(&entry));
    const uint32_t own = ntohl(entry.net.ipAddress);
    // The camera must already be on a loopback address, 127.x.x.x, or the move below to another
    // one would not be comparable.
    ASSERT_EQ(own >> 24, 127u);
    CorvaneNetBlock block = entry.net;
    // An address this machine cannot listen on leaves the camera where it is.
    block.ipAddress = htonl(0xC0A80505); // 192.168.5.5
    // The answer is 1 although the address cannot be used: the block was accepted, but the camera
    // did not move. Only the search that follows shows where it is, unlike a busy port, which is
    // refused with -1.
    EXPECT_EQ(Corvane_SetConfigOverLan(20, -1, &block, sizeof block, 2000), 1);
    ASSERT_TRUE(search(&entry));
    EXPECT_EQ(ntohl(entry.net.ipAddress), own);
    // Another loopback address: the camera listens and answers searches there, no longer at its own.
    const uint32_t moved = 0x7F00004D; // 127.0.0.77
    block.ipAddress = htonl(moved);
    EXPECT_EQ(Corvane_SetConfigOverLan(20, -1, &block, sizeof block, 2000), 1);
    ASSERT_TRUE(search(&entry));
    EXPECT_EQ(ntohl(entry.net.ipAddress), moved);
    EXPECT_TRUE(loginAt(moved));
    EXPECT_FALSE(loginAt(own));
    EXPECT_TRUE(loginAt(0x7F000001));
    // Back where the other tests expect it.
    block.ipAddress = htonl(own);
    EXPECT_EQ(Corvane_SetConfigOverLan(20, -1, &block, sizeof block, 2000), 1);
    ASSERT_TRUE(search(&entry));
    EXPECT_EQ(ntohl(entry.net.ipAddress), own);
    EXPECT_TRUE(loginAt(own));
}
