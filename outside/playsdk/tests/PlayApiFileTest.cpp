// Data recording and the playback of recordings: file end, speed, position, stepping and frame time.
#include "PlayApi.h"
#include "TestStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace velmoplay;
using namespace velmoplay::test;

namespace {

// Checks a recording made from a live port and the playing of such files, through the library's
// exported calls. The suite setup encodes one stream, feeds it to a live port and leaves a
// recording on disk. The fixture's playback tests open that file on ports of their own, wait on a
// sink filled by the callbacks, and compare pictures, positions and times with values computed
// from the encoded frames. The recording, the frames and the shape are shared, so a test must
// leave them unchanged. The B-frame test builds its own file instead.
constexpr time_t kStart = 1709280309;

class PlayApiFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Five frames a second, a key frame every ten: frame n is shown at kStart + n / 5.
        shape = {160, 120, 5, 30, 10};
        // Encode, Record and RecordedFrames read shape, so it is set first; path must exist before
        // Record writes there.
        frames = new std::vector<EncodedFrame>(TestStream::Encode(shape));
        path = new std::string(TestStream::TempPath("record.h264"));
        Record();
    }
    static void TearDownTestSuite() {
        std::remove(path->c_str());
        delete path;
        delete frames;
    }

    // Records the stream from its fourth frame on, through a live port that also shows it.
    static void Record() {
        const std::vector<EncodedFrame> tail(frames->begin() + 3, frames->end());
        std::vector<uint8_t> input = TestStream::ToPrivate(*frames, shape, kStart, true);
        // Used for its size alone: the first three frames convert to the bytes at the front of
        // input, so head.size() is the offset at which frame 3 begins.
        const std::vector<uint8_t> head =
            TestStream::ToPrivate(std::vector<EncodedFrame>(frames->begin(), frames->begin() + 3), shape, kStart, true);
        FrameSink sink;
        ASSERT_EQ(PlayApi_OpenStreamEx(20, 7680000, 0, &FrameSink::OnFrame, 1, &sink), 1);
        ASSERT_EQ(PlayApi_StartPlay(20, 0), 1);
        ASSERT_EQ(PlayApi_InputData(20, input.data(), unsigned(head.size()), 3), 1);
        // Recording begins between frames 2 and 3, inside a key-frame group, so frames 3 to 9 must
        // stay out of the file although the live port shows them.
        ASSERT_EQ(PlayApi_StartDataRecord(20, path->c_str(), 0), 1);
        EXPECT_EQ(PlayApi_StartDataRecord(20, path->c_str(), 0), 0) << "already recording";
        ASSERT_EQ(PlayApi_InputData(20, input.data() + head.size(), unsigned(input.size() - head.size()), 3), 1);
        ASSERT_EQ(PlayApi_StopDataRecord(20), 1);
        EXPECT_EQ(PlayApi_StopDataRecord(20), 0);
        ASSERT_TRUE(sink.WaitFrames(frames->size()));
        ASSERT_EQ(PlayApi_StopPlay(20), 1);
        ASSERT_EQ(PlayApi_CloseStream(20), 1);
    }

    // The recording starts at the first key frame after recording began: frame 10.
    static constexpr int kFirstRecorded = 10;
    static int RecordedFrames() { return shape.frames - kFirstRecorded; }

    // The local time of frame n of the stream, on the frame clock.
    static int64_t ClockAt(int n) {
        // Integer division, since the clock is compared in whole seconds: frames 25 to 29 share
        // kStart + 5.
        return FrameHeaderCodec::ToClock(FrameHeaderCodec::FromLocalTime(kStart + n / shape.frameRate));
    }

    static StreamShape shape;
    static std::vector<EncodedFrame>* frames;
    static std::string* path;
};

StreamShape PlayApiFileTest::shape;
std::vector<EncodedFrame>* PlayApiFileTest::frames = nullptr;
std::string* PlayApiFileTest::path = nullptr;

// Reads the time of the frame on show as six 32-bit values, the 24 bytes passed in. A refused
// query or another length gives a default FrameTime, so the failure surfaces in the caller's
// comparison.
FrameTime Query(int port) {
    int32_t block[6] = {};
    int length = 0;
    FrameTime t;
    if (PlayApi_QueryInfo(port, PLAYAPI_QUERY_FRAME_TIME, reinterpret_cast<char*>(block), 24, &length) != 1 ||
        length != 24)
        return t;
    t.year = block[0], t.month = block[1], t.day = block[2];
    t.hour = block[3], t.minute = block[4], t.second = block[5];
    return t;
}

} // namespace

TEST_F(PlayApiFileTest, RecordingHoldsTheStreamFromAKeyFrame) {
    std::vector<EncodedFrame> recorded(frames->begin() + kFirstRecorded, frames->end());
    const std::vector<uint8_t> expected = TestStream::ToPrivate(recorded, shape, kStart + kFirstRecorded / 5, true);
    const std::vector<uint8_t> file = TestStream::ReadFile(*path);
    // This has to stop the test on a mismatch: std::equal below gets no end for expected and reads
    // as many bytes there as file holds.
    ASSERT_EQ(file.size(), expected.size());
    // Key frame times are those of the input, so compare everything except the time words.
    EXPECT_EQ(file[3], 0xFD);
    EXPECT_TRUE(std::equal(file.begin() + 16, file.end(), expected.begin() + 16));
}

TEST_F(PlayApiFileTest, RecordingPlaysBackToItsFileEnd) {
    FrameSink sink;
    ASSERT_EQ(PlayApi_OpenFileEx(30, path->c_str(), nullptr, &FrameSink::OnFrame, &sink), 1);
    EXPECT_EQ(PlayApi_OpenFileEx(30, path->c_str(), nullptr, &FrameSink::OnFrame, &sink), 0) << "already open";
    EXPECT_EQ(PlayApi_InputData(30, reinterpret_cast<const unsigned char*>("x"), 1, 3), 0) << "a file takes no data";
    ASSERT_EQ(PlayApi_SetFileEndCallBack(30, &FrameSink::OnFileEnd, &sink), 1);
    // Speed steps of two: down to a sixteenth, then up to sixteen times.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(PlayApi_PlaySlow(30), 1);
    EXPECT_EQ(PlayApi_PlaySlow(30), 0) << "a sixteenth is the slowest";
    // From 1/16 to 16 is a factor of 256, or eight doublings. The refused fifth slow step must
    // have left the speed alone, or the ninth fast step would not be the one refused.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(PlayApi_PlayFast(30), 1);
    EXPECT_EQ(PlayApi_PlayFast(30), 0) << "16 times is the fastest";
    ASSERT_EQ(PlayApi_StartPlay(30, 0), 1);
    ASSERT_TRUE(sink.WaitFileEnd());
    const auto shown = sink.Frames();
    ASSERT_EQ(int(shown.size()), RecordedFrames());
    // The recording's first picture is a key frame, so it can be decoded on its own for this
    // comparison.
    EXPECT_EQ(shown[0].data, TestStream::ReferenceDecode((*frames)[kFirstRecorded]));
    EXPECT_FLOAT_EQ(PlayApi_GetPlayPos(30), 1.0f);
    const FrameTime last = Query(30);
    EXPECT_EQ(FrameHeaderCodec::ToClock(last), ClockAt(shape.frames - 1));
    EXPECT_EQ(PlayApi_CloseFile(30), 1);
    EXPECT_EQ(PlayApi_CloseFile(30), 0);
}

TEST_F(PlayApiFileTest, PositionStepsAndFrameTime) {
    FrameSink sink;
    ASSERT_EQ(PlayApi_OpenFileEx(31, path->c_str(), nullptr, &FrameSink::OnFrame, &sink), 1);
    ASSERT_EQ(PlayApi_PlayPause(31, 1), 1);
    ASSERT_EQ(PlayApi_StartPlay(31, 0), 1);
    // Paused, the first picture is shown and nothing more.
    ASSERT_TRUE(sink.WaitFrames(1));
    // The position counts the shown frame in: the first of 20 gives 1 / 20 = 0.05, not 0.
    EXPECT_FLOAT_EQ(PlayApi_GetPlayPos(31), 1.0f / float(RecordedFrames()));
    EXPECT_EQ(PlayApi_PlayOneByOneBack(31), 0) << "nothing before the first frame";

    struct Step {
        const char* what;
        int (*action)(int);
        int ordinal; // recorded frame shown afterwards
    };
    // The rows run in order, and a single step starts from where the row before left off. A seek
    // goes to frame position * 20: 0.5 gives ordinal 10 and 0.35 gives 7, while 1.0 is held to the
    // last frame, 19, as there is no frame 20.
    const Step steps[] = {
        {"position 0.5", [](int port) { return PlayApi_SetPlayPos(port, 0.5f); }, 10},
        {"one forward", [](int port) { return PlayApi_PlayOneByOneForhead(port); }, 11},
        {"one forward", [](int port) { return PlayApi_PlayOneByOneForhead(port); }, 12},
        {"one back", [](int port) { return PlayApi_PlayOneByOneBack(port); }, 11},
        {"one back over a key frame", [](int port) { return PlayApi_SetPlayPos(port, 0.35f); }, 7},
        {"one back", [](int port) { return PlayApi_PlayOneByOneBack(port); }, 6},
        {"position 0", [](int port) { return PlayApi_SetPlayPos(port, 0.0f); }, 0},
        {"position 1", [](int port) { return PlayApi_SetPlayPos(port, 1.0f); }, 19},
    };
    size_t seen = 1;
    for (const Step& step : steps) {
        ASSERT_EQ(step.action(31), 1) << step.what;
        // Waiting for one picture more than before makes the checks below see the result of this
        // step and not of the last one.
        ASSERT_TRUE(sink.WaitFrames(++seen)) << step.what;
        const auto shown = sink.Frames();
        // The position read back differs from the one set: after a seek to 0.5, ordinal 10 is on
        // show and the port reports 11 / 20 = 0.55.
        EXPECT_FLOAT_EQ(PlayApi_GetPlayPos(31), float(step.ordinal + 1) / float(RecordedFrames())) << step.what;
        const int n = kFirstRecorded + step.ordinal; // frame number in the stream
        EXPECT_EQ(FrameHeaderCodec::ToClock(Query(31)), ClockAt(n)) << step.what;
        EXPECT_EQ(shown.back().key, n % shape.keyInterval == 0 ? 1 : 0) << step.what;
    }
    EXPECT_EQ(PlayApi_SetPlayPos(31, 1.5f), 0);
    EXPECT_EQ(PlayApi_SetPlayPos(31, -0.1f), 0);
    // Refresh shows the same picture again.
    const uint64_t current = sink.Frames().back().checksum;
    ASSERT_EQ(PlayApi_RefreshPlay(31), 1);
    ASSERT_TRUE(sink.WaitFrames(++seen));
    EXPECT_EQ(sink.Frames().back().checksum, current);
    EXPECT_EQ(PlayApi_CloseFile(31), 1);
}

TEST_F(PlayApiFileTest, FilesThatCannotPlayAreRefused) {
    const std::string garbage = TestStream::TempPath("garbage.h264");
    FILE* file = std::fopen(garbage.c_str(), "wb");
    for (int i = 0; i < 5000; ++i)
        std::fputc((i * 37 + 11) & 0xFF, file);
    std::fclose(file);
    EXPECT_EQ(PlayApi_OpenFileEx(32, garbage.c_str(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(PlayApi_OpenFileEx(32, "/nonexistent/file.h264", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(PlayApi_OpenFileEx(32, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(PlayApi_SetPlayPos(32, 0.5f), 0) << "nothing open";
    EXPECT_EQ(PlayApi_StartDataRecord(32, garbage.c_str(), 0), 0) << "nothing open";
    std::remove(garbage.c_str());

    // A file whose tail was cut off in its last video frame plays the frames before.
    std::vector<uint8_t> whole = TestStream::ReadFile(*path);
    // The recording ends in an audio frame of 8 header and 320 data bytes, behind the last video
    // frame. Dropping these 328 bytes and 100 more cuts into the video frame itself, which leaves
    // 19 whole ones.
    const size_t audioFrame = 8 + 320;
    const std::string cut = TestStream::TempPath("cut.h264");
    file = std::fopen(cut.c_str(), "wb");
    std::fwrite(whole.data(), 1, whole.size() - audioFrame - 100, file);
    std::fclose(file);
    FrameSink sink;
    ASSERT_EQ(PlayApi_OpenFileEx(32, cut.c_str(), nullptr, &FrameSink::OnFrame, &sink), 1);
    ASSERT_EQ(PlayApi_SetFileEndCallBack(32, &FrameSink::OnFileEnd, &sink), 1);
    for (int i = 0; i < 4; ++i)
        PlayApi_PlayFast(32);
    ASSERT_EQ(PlayApi_StartPlay(32, 0), 1);
    ASSERT_TRUE(sink.WaitFileEnd());
    EXPECT_EQ(int(sink.Frames().size()), RecordedFrames() - 1);
    EXPECT_EQ(PlayApi_CloseFile(32), 1);
    std::remove(cut.c_str());
}

TEST(PlayApiBFrames, ARecordingWithBFramesPlaysWholeAndSeeks) {
    // libx264's default High-profile settings with two B-frames, as cameras send them.
    StreamShape shape{352, 288, 25, 30, 10};
    shape.bFrames = 2;
    const std::vector<EncodedFrame> frames = TestStream::Encode(shape);
    // Guards the test material: without reordered frames the checks below would pass and prove
    // nothing about B-frames.
    ASSERT_FALSE(std::is_sorted(frames.begin(), frames.end(), [](const EncodedFrame& a, const EncodedFrame& b) {
        return a.pts < b.pts;
    })) << "pictures come out in another order than the frames go in";
    const std::vector<uint8_t> file = TestStream::ToPrivate(frames, shape, kStart);
    const std::string path = TestStream::TempPath("bframes.h264");
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    int refused = -1;
    const std::vector<uint64_t> reference = TestStream::ReferenceChecksums(TestStream::Units(frames), &refused);
    ASSERT_EQ(refused, 0);
    ASSERT_EQ(reference.size(), frames.size());

    FrameSink sink;
    ASSERT_EQ(PlayApi_OpenFileEx(34, path.c_str(), nullptr, &FrameSink::OnFrame, &sink), 1);
    ASSERT_EQ(PlayApi_SetFileEndCallBack(34, &FrameSink::OnFileEnd, &sink), 1);
    ASSERT_EQ(PlayApi_SetNeedDecodePasswordCallbackFun(34, &FrameSink::OnDecodeError, &sink), 1);
    for (int i = 0; i < 4; ++i)
        PlayApi_PlayFast(34);
    ASSERT_EQ(PlayApi_StartPlay(34, 0), 1);
    ASSERT_TRUE(sink.WaitFileEnd());
    std::vector<FrameSink::Frame> shown = sink.Frames();
    EXPECT_EQ(sink.FramesAtFileEnd(), int(reference.size())) << "the file end comes after the last picture";
    ASSERT_EQ(shown.size(), reference.size());
    const std::vector<int> keys = TestStream::KeysInDisplayOrder(frames);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].checksum, reference[i]) << "picture " << i;
        EXPECT_EQ(shown[i].key, keys[i]) << "the key flag of picture " << i << " is its own";
    }
    EXPECT_EQ(sink.Errors(), 0u) << "no picture was undecodable";
    // The last picture's time: that of the key frame before it in display order, and its frames since.
    size_t key = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].key && frames[i].pts > frames[key].pts)
            key = i;
    // The two parts are divided separately because a key frame's time is in whole seconds. With
    // the last key frame at index 20 and pts 20, 20 / 25 + 9 / 25 gives 0 seconds, where 29 / 25
    // would give 1.
    const int64_t keyClock = FrameHeaderCodec::ToClock(FrameHeaderCodec::FromLocalTime(kStart + time_t(key) / 25));
    EXPECT_EQ(FrameHeaderCodec::ToClock(Query(34)), keyClock + (int64_t(frames.size()) - 1 - frames[key].pts) / 25);

    // A seek shows the picture of the frame at the position, decoded from the key frame before it.
    ASSERT_EQ(PlayApi_PlayPause(34, 1), 1);
    ASSERT_EQ(PlayApi_SetPlayPos(34, 0.5f), 1);
    ASSERT_TRUE(sink.WaitFrames(shown.size() + 1));
    shown = sink.Frames();
    // Position 0.5 of 30 frames is index 15 in file order; the frame's pts, not this index, picks
    // its picture in reference.
    const EncodedFrame& target = frames[frames.size() / 2];
    EXPECT_EQ(shown.back().checksum, reference[size_t(target.pts)]);
    EXPECT_EQ(shown.back().key, target.key ? 1 : 0);
    EXPECT_EQ(sink.Errors(), 0u) << "a seek is no decoding error";
    EXPECT_EQ(PlayApi_CloseFile(34), 1);
    std::remove(path.c_str());
}

namespace {

// Closes its port from inside the library's callback, as a caller reacting to the end of a file may.
struct ClosingSink {
    FrameSink frames;
    std::mutex mutex;
    std::condition_variable changed;
    // 0 until the callback has its result, 1 if both calls succeeded, -1 if one failed, so that a
    // failure wakes the waiter too.
    int closed = 0;

    // Called while the port is still playing, so StopPlay and CloseFile must return without
    // waiting for this callback to finish.
    static void OnFileEnd(int port, void* user) {
        auto* sink = static_cast<ClosingSink*>(user);
        const int stopped = PlayApi_StopPlay(port);
        const int closed = PlayApi_CloseFile(port);
        std::lock_guard<std::mutex> lock(sink->mutex);
        sink->closed = stopped && closed ? 1 : -1;
        // Notified with the lock held: the sink lives on the test's stack, and the waiter cannot
        // leave WaitClosed and destroy it until the lock is released.
        sink->changed.notify_all();
    }
    bool WaitClosed() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a callback that ran before the wait began as well as spurious
        // wake-ups; after 30 seconds the result is false.
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return closed != 0; });
    }
};

} // namespace

TEST_F(PlayApiFileTest, APortClosedFromItsOwnCallbackOpensAgain) {
    // The second round opens the same port again, which works only if the close inside the
    // callback released it.
    for (int round = 0; round < 2; ++round) {
        ClosingSink sink;
        ASSERT_EQ(PlayApi_OpenFileEx(33, path->c_str(), nullptr, &FrameSink::OnFrame, &sink.frames), 1) << round;
        ASSERT_EQ(PlayApi_SetFileEndCallBack(33, &ClosingSink::OnFileEnd, &sink), 1);
        for (int i = 0; i < 4; ++i)
            PlayApi_PlayFast(33);
        ASSERT_EQ(PlayApi_StartPlay(33, 0), 1);
        ASSERT_TRUE(sink.WaitClosed());
        EXPECT_EQ(sink.closed, 1);
        EXPECT_EQ(int(sink.frames.Frames().size()), RecordedFrames());
    }
}
