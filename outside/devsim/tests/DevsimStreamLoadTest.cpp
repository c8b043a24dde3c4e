// Camera-like simulated streams: each stream shape keeps to its configured bitrate, however many
// streams show a shape its picture is encoded once per frame, and a device told to blank its live video
// goes on sending frames whose heads stay and whose pictures' bytes are 0.
#include "DevsimClient.h"
#include "DevsimFixture.h"
#include "TestTime.h"

#include "PrivateFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <thread>

using namespace devsim;

namespace {

constexpr int kFps = 25;

// The fewest frames a second that a stream must still bring: half the frame rate, and less by the
// slow-down of the sanitizer builds, whose simulator encodes the pictures under instrumentation.
double FloorFps() {
    return kFps / 2.0 / velmotest::TimeScale();
}

// One live stream and what arrived on it.
struct Receiver {
    std::shared_ptr<DevsimMedia> media;
    std::atomic<uint64_t> bytes{0}, frames{0}, keys{0};
    std::atomic<uint64_t> blanks{0}; // frames with a whole head and nothing but 0 after it
    std::atomic<uint64_t> pictured{0}; // the other frames

    bool open(const DevsimFixture& sim, const std::string& device, uint64_t token, int channel, bool sub) {
        Writer args;
        args.i32(channel).i32(sub ? 1 : 0);
        if (DevsimMedia::open("127.0.0.1", sim.devicePort(device), token, MediaLive, args.data(), 5000, media) !=
            ResultOk)
            return false;
        media->start(
            [this](uint16_t type, uint32_t, uint32_t, const uint8_t* data, size_t size) {
                if (type != DataVideo || size < 4)
                    return;
                bytes += size;
                ++frames;
                const bool key = data[3] == 0xFD;
                if (key)
                    ++keys;
                const size_t head = key ? kKeyHeadSize : kFrameHeadSize;
                const bool headed = size > head && data[0] == 0 && data[1] == 0 && data[2] == 1;
                if (headed && std::all_of(data + head, data + size, [](uint8_t b) { return b == 0; }))
                    ++blanks;
                else
                    ++pictured;
            },
            nullptr);
        return true;
    }
    void restartCount() {
        bytes = 0;
        frames = 0;
        keys = 0;
        blanks = 0;
        pictured = 0;
    }
};

// The counters of one shape in the answer of the control command "stats".
struct ShapeStats {
    int kbit = -1;
    uint64_t pictures = 0, labelled = 0;
};

bool readStats(const DevsimFixture& sim, ShapeStats& main, ShapeStats& sub) {
    std::istringstream in(sim.command("stats"));
    std::string word;
    ShapeStats* at = nullptr;
    int seen = 0;
    while (in >> word) {
        if (word == "main" || word == "sub") {
            at = word == "main" ? &main : &sub;
            ++seen;
        } else if (at && word.rfind("kbit=", 0) == 0) {
            at->kbit = std::stoi(word.substr(5));
        } else if (at && word.rfind("pictures=", 0) == 0) {
            at->pictures = std::stoull(word.substr(9));
        } else if (at && word.rfind("labelled=", 0) == 0) {
            at->labelled = std::stoull(word.substr(9));
        }
    }
    return seen == 2;
}

std::shared_ptr<DevsimSession> login(const DevsimFixture& sim, const std::string& device) {
    std::shared_ptr<DevsimSession> session;
    if (DevsimSession::login("127.0.0.1", sim.devicePort(device), "admin", "admin", 5000, session) != ResultOk)
        return nullptr;
    session->start(nullptr, nullptr);
    return session;
}

// Waits (at most 10 s) until every receiver has had a key frame.
bool waitForKeyFrames(const std::vector<std::unique_ptr<Receiver>>& receivers) {
    for (int i = 0; i < 100; ++i) {
        bool all = true;
        for (auto& r : receivers)
            all = all && r->keys > 0;
        if (all)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

DevsimOptions cameraLike() {
    DevsimOptions options;
    options.frameRate = kFps;
    options.mainSize = "704x576";
    options.subSize = "352x288";
    options.mainBitrate = 2000;
    options.subBitrate = 512;
    return options;
}

// The default devices with camera-like streams, a login to one of them and the streams opened.
class DevsimStreams : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
    }
    void TearDown() override {
        for (auto& r : receivers)
            if (r->media)
                r->media->close();
        if (session)
            session->close();
    }
    // Opens a stream of channel (sub or main) of the device logged in to.
    void openStream(const std::string& device, int channel, bool sub) {
        if (!session)
            session = login(sim, device);
        ASSERT_TRUE(session);
        receivers.push_back(std::make_unique<Receiver>());
        ASSERT_TRUE(receivers.back()->open(sim, device, session->token(), channel, sub));
    }

    DevsimFixture sim{DevsimFixture::defaultDevices(), cameraLike()};
    std::shared_ptr<DevsimSession> session;
    std::vector<std::unique_ptr<Receiver>> receivers;
};

} // namespace

TEST_F(DevsimStreams, EachShapeKeepsToItsBitrate) {
    for (bool sub : {false, true})
        ASSERT_NO_FATAL_FAILURE(openStream("ipc", 0, sub));
    ASSERT_TRUE(waitForKeyFrames(receivers));
    for (auto& r : receivers)
        r->restartCount();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    struct Case {
        const char* shape;
        double kbit;
    } const cases[] = {{"main 704x576", 2000}, {"sub 352x288", 512}};
    for (size_t i = 0; i < 2; ++i) {
        const Receiver& r = *receivers[i];
        const double kbit = r.bytes * 8.0 / 1000.0 / seconds;
        printf("%s: %.0f kbit/s (set %.0f), %llu frames, %llu key frames in %.1f s\n", cases[i].shape, kbit,
               cases[i].kbit, static_cast<unsigned long long>(r.frames.load()),
               static_cast<unsigned long long>(r.keys.load()), seconds);
        EXPECT_NEAR(kbit, cases[i].kbit, cases[i].kbit * 0.2) << cases[i].shape;
        // A camera's rhythm, with a key frame each second (a machine slowed down by a sanitizer may
        // lose frames; the bitrate holds all the same).
        EXPECT_GE(r.frames, static_cast<uint64_t>(FloorFps() * seconds)) << cases[i].shape;
        EXPECT_GE(r.keys, 8u) << cases[i].shape;
    }
}

TEST_F(DevsimStreams, SixtyFourMainStreamsShareOneEncode) {
    // 64 main streams of the DVR's four channels: 16 receivers of each.
    for (int i = 0; i < 64; ++i)
        ASSERT_NO_FATAL_FAILURE(openStream("dvr", i % 4, false)) << i;
    ASSERT_TRUE(waitForKeyFrames(receivers));
    // Past the key frames that newcomers asked for.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ShapeStats before, after, subBefore, subAfter;
    ASSERT_TRUE(readStats(sim, before, subBefore));
    const auto start = std::chrono::steady_clock::now();
    for (auto& r : receivers)
        r->restartCount();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_TRUE(readStats(sim, after, subAfter));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(after.kbit, 2000);
    // One encode of the picture per frame for all 64 streams (a single stream costs as much) ...
    const double pictures = static_cast<double>(after.pictures - before.pictures);
    EXPECT_LE(pictures, (seconds + 0.5) * kFps);
    EXPECT_GE(pictures, seconds * FloorFps());
    // ... and one key frame a second for each of the four labels, not one for each stream.
    const double labelled = static_cast<double>(after.labelled - before.labelled);
    printf("64 main streams over %.1f s: %.0f picture encodes, %.0f labelled key frames\n", seconds, pictures,
           labelled);
    EXPECT_LE(labelled, 4 * (seconds + 1.5));
    EXPECT_GE(labelled, 4 * (seconds - 1.5));
    // Nobody watches a sub stream: it encodes nothing.
    EXPECT_EQ(subAfter.pictures, 0u);
    // Every stream got the shared frames.
    uint64_t fewest = UINT64_MAX;
    for (auto& r : receivers)
        fewest = std::min<uint64_t>(fewest, r->frames);
    EXPECT_GE(fewest, static_cast<uint64_t>(seconds * FloorFps()));
}

TEST_F(DevsimStreams, BlankLiveVideoKeepsItsFramesHeadsAndRhythm) {
    ASSERT_NO_FATAL_FAILURE(openStream("dvr", 0, false));
    Receiver& r = *receivers[0];
    ASSERT_TRUE(waitForKeyFrames(receivers));
    EXPECT_EQ(r.blanks, 0u);
    ASSERT_EQ(sim.command("blank dvr on"), "OK");
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    // Once the first blank frame is in, every later one is blank, key frames included.
    ASSERT_TRUE(waitFor([&] { return r.blanks > 0; }));
    const uint64_t pictured = r.pictured, keys = r.keys;
    ASSERT_TRUE(waitFor([&] { return r.keys >= keys + 2 && r.blanks >= 2 * kFps / velmotest::TimeScale(); }));
    EXPECT_EQ(r.pictured.load(), pictured);
    ASSERT_EQ(sim.command("blank dvr off"), "OK");
    ASSERT_TRUE(waitFor([&] { return r.pictured > pictured; })) << "pictures again";
}
