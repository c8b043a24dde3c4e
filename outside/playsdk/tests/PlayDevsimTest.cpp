// A live main stream recorded from the device simulator decodes on two ports to the same pictures.
#include "Corvane.h"
#include "DevsimFixture.h"
#include "PlayApi.h"
#include "TestStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using velmoplay::test::FrameSink;

namespace {

// Keeps the bytes of a live stream up to (not including) its third key frame.
struct Recording {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<uint8_t> bytes;
    // The third key frame is counted here too, though its bytes are not stored.
    int keys = 0;
    // Blocks stored in bytes. Each one is taken as one frame, so this is also how many pictures
    // each port must give back.
    int frames = 0;
    bool full = false;
};

// Shares the recording with the waiting test under its mutex, and returns 1 for skipped blocks as
// well as stored ones.
int onStream(int, const CorvaneDataBlock* block, void* user) {
    auto* r = static_cast<Recording*>(user);
    std::lock_guard<std::mutex> lock(r->mutex);
    // Once full is set nothing is added any more. The length test keeps the read of data[3] inside
    // the block.
    if (r->full || block->dataType != CORVANE_DATA_VIDEO || block->length < 4)
        return 1;
    // The counter moves on key frames only. With key frames at blocks 1, 26 and 51, blocks 1 to 50
    // are stored and the 51st ends the recording.
    if (block->data[3] == 0xFD && ++r->keys == 3) {
        r->full = true;
        r->done.notify_all();
        return 1;
    }
    r->bytes.insert(r->bytes.end(), block->data, block->data + block->length);
    r->frames++;
    return 1;
}

} // namespace

TEST(PlayDevsim, RecordedMainStreamDecodesAlikeOnTwoPorts) {
    devsim::DevsimFixture sim;
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    Corvane_SetSimulatorPorts(sim.searchPort(), sim.controlPort());
    ASSERT_GT(Corvane_Init(nullptr, nullptr), 0);
    CorvaneDeviceInfo info{};
    int code = 0;
    const int dvr = Corvane_Login("127.0.0.1", static_cast<uint16_t>(sim.devicePort("dvr")), "admin", "admin", &info, 0,
                                  &code, 5000, 0);
    ASSERT_GT(dvr, 0);
    CorvaneLiveRequest request{2, 0, {0, 0}};
    const int stream = Corvane_StartRealStream(dvr, &request, 5000);
    ASSERT_GT(stream, 0);
    Recording rec;
    ASSERT_TRUE(Corvane_SetStreamCallback(stream, onStream, &rec));
    {
        std::unique_lock<std::mutex> lock(rec.mutex);
        // The predicate also covers a recording that filled up before the wait began.
        ASSERT_TRUE(rec.done.wait_for(lock, std::chrono::seconds(20), [&] { return rec.full; }));
    }
    EXPECT_TRUE(Corvane_StopRealStream(stream));
    Corvane_Cleanup();
    // Index 3 exists: full needs two stored key frames of at least 4 bytes each.
    ASSERT_EQ(rec.bytes[3], 0xFD) << "the recording starts with a key frame";

    FrameSink sinks[2];
    const int ports[2] = {6, 61};
    for (int i = 0; i < 2; ++i) {
        const int port = ports[i];
        ASSERT_EQ(PlayApi_OpenStreamEx(port, 7680000, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sinks[i]), 1);
        ASSERT_EQ(PlayApi_SetNeedDecodePasswordCallbackFun(port, &FrameSink::OnDecodeError, &sinks[i]), 1);
        ASSERT_EQ(PlayApi_StartPlay(port, 0), 1);
        // Different pieces put the cuts at different places in the frames: 10000 bytes would go in
        // as ten pieces of 1000 on port 6, but as 4096, 4096 and 1808 on port 61.
        const size_t piece = i ? 4096 : 1000;
        for (size_t pos = 0; pos < rec.bytes.size(); pos += piece) {
            const size_t n = std::min(piece, rec.bytes.size() - pos);
            ASSERT_EQ(PlayApi_InputData(port, rec.bytes.data() + pos, unsigned(n), 3), 1) << "at " << pos;
        }
    }
    for (int i = 0; i < 2; ++i) {
        // All pictures must have arrived before the port is stopped.
        ASSERT_TRUE(sinks[i].WaitFrames(size_t(rec.frames))) << "port " << ports[i];
        EXPECT_EQ(PlayApi_StopPlay(ports[i]), 1);
        EXPECT_EQ(PlayApi_CloseStream(ports[i]), 1);
        EXPECT_EQ(sinks[i].Errors(), 0u);
    }
    const auto a = sinks[0].Frames();
    const auto b = sinks[1].Frames();
    ASSERT_EQ(a.size(), size_t(rec.frames));
    ASSERT_EQ(b.size(), a.size());
    for (const auto& f : a) {
        EXPECT_EQ(f.width, 704);
        EXPECT_EQ(f.height, 576);
        // Three planes of 4:2:0: 405504 bytes of luma and twice 101376 of chroma, 608256 together.
        EXPECT_EQ(f.size, 704 * 576 * 3 / 2);
    }
    EXPECT_EQ(a[0].key, 1);
    EXPECT_EQ(b[0].key, 1);
    EXPECT_EQ(a[0].checksum, b[0].checksum) << "the first key frame differs between the ports";
}
