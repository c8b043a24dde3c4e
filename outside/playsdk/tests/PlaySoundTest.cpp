// Sound ports and audio capture, with the library built into the test so that it can listen where the
// samples leave the library. This machine has no audio device: the silent sink and source are used.
#include "AudioThread.h"
#include "FrameHeader.h"
#include "PlayApi.h"
#include "QtSoundSink.h"
#include "SoundSink.h"

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace velmoplay;

namespace {

// What reached the sinks, and how often the log said where sound goes.
struct Listener {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int16_t> samples;

    static void OnSamples(const int16_t* data, size_t count, void* user) {
        auto* self = static_cast<Listener*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->samples.insert(self->samples.end(), data, data + count);
        self->changed.notify_all();
    }
    std::vector<int16_t> Wait(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return samples.size() >= count; });
        std::vector<int16_t> heard;
        heard.swap(samples);
        return heard;
    }
};

std::vector<std::string> g_log;

void CollectLog(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_log.push_back(text.toStdString());
}

size_t LogLines(const std::string& part) {
    return size_t(std::count_if(g_log.begin(), g_log.end(),
                                [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

class PlaySoundTest : public ::testing::Test {
protected:
    // The host of the library runs a Qt application, as the client does.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "playsdk_sound_test";
        static char* argv[] = {name, nullptr};
        application = new QCoreApplication(argc, argv);
        qInstallMessageHandler(CollectLog);
    }
    static void TearDownTestSuite() {
        qInstallMessageHandler(nullptr);
        delete application;
    }
    static QCoreApplication* application;
};

QCoreApplication* PlaySoundTest::application = nullptr;

std::vector<uint8_t> AudioFrame(uint8_t code, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame(8);
    FrameHeaderCodec::WriteAudio(frame.data(), code, 2, uint16_t(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

void Input(int port, const std::vector<uint8_t>& frame) {
    ASSERT_EQ(PlayApi_InputData(port, frame.data(), unsigned(frame.size()), 1), 1);
}

// Waits until the port's decoding thread took every frame given so far.
void WaitTaken(int port) {
    for (int i = 0; i < 3000 && PlayApi_GetSourceBufferRemain(port) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

TEST_F(PlaySoundTest, SoundPortsPlayTheDecodedSamplesWithTheVolume) {
    struct Case {
        uint8_t code;
        std::vector<uint8_t> payload;
        std::vector<int> samples; // at full volume
    } cases[] = {
        {14, {0xAA, 0x2A, 0xD5}, {32256, -32256, 8}},              // G.711 A-law
        {10, {0x80, 0x00, 0xFF}, {32124, -32124, 0}},              // G.711 mu-law
        {22, {0x80, 0x00, 0xFF}, {32124, -32124, 0}},              // mu-law as some devices mark it
        {7, {0xC0, 0x40, 0x80}, {16384, -16384, 0}},               // 8-bit PCM, 128 added to each byte
        {12, {0xB4, 0x92, 0x80, 0x80, 0x7F, 0x7F}, {4660, 0, -1}}, // 16-bit PCM, 128 added to each byte
    };
    Listener listener;
    SoundSink::SetTap(&Listener::OnSamples, &listener);
    for (int port : {99, 100}) {
        SCOPED_TRACE(port);
        ASSERT_EQ(PlayApi_OpenStream(port, nullptr, 0, 1024000), 1);
        EXPECT_EQ(PlayApi_OpenStream(port, nullptr, 0, 1024000), 0) << "already open";
        EXPECT_EQ(PlayApi_SetStreamOpenMode(port, 0), 1);
        EXPECT_EQ(PlayApi_SetDisplayBuf(port, 6), 1);
        ASSERT_EQ(PlayApi_StartPlay(port, 0), 1);
        // Without PlaySound nothing is heard.
        Input(port, AudioFrame(14, {0xAA}));
        WaitTaken(port);
        ASSERT_EQ(PlayApi_PlaySound(port), 1);
        for (unsigned short volume : {65535, 32768, 0}) {
            ASSERT_EQ(PlayApi_SetVolume(port, volume), 1);
            for (const Case& c : cases) {
                Input(port, AudioFrame(c.code, c.payload));
                std::vector<int> expected;
                for (int s : c.samples)
                    expected.push_back(s * volume / 65535);
                const std::vector<int16_t> heard = listener.Wait(expected.size());
                EXPECT_EQ(std::vector<int>(heard.begin(), heard.end()), expected)
                    << "code " << int(c.code) << ", volume " << volume;
            }
        }
        EXPECT_EQ(PlayApi_StopSoundShare(port), 1);
        Input(port, AudioFrame(14, {0xAA}));
        WaitTaken(port);
        EXPECT_EQ(PlayApi_StopSound(), 1);
        EXPECT_EQ(PlayApi_StopPlay(port), 1);
        EXPECT_EQ(PlayApi_CloseStream(port), 1);
        EXPECT_EQ(PlayApi_PlaySound(port), 0) << "closed";
    }
    SoundSink::SetTap(nullptr, nullptr);
    EXPECT_TRUE(listener.samples.empty()) << "sound that was switched off reached a sink";
    EXPECT_EQ(LogLines("sound goes to a silent sink"), 1u) << "said once";
}

TEST_F(PlaySoundTest, TheDeviceThreadRunsWorkAndTheQtSinkComesAndGoes) {
    AudioThread thread;
    std::atomic<int> ran{0};
    std::atomic<bool> onThread{false};
    thread.Post([&] {
        onThread = thread.IsCurrent();
        ++ran;
    });
    thread.Call([&] { ++ran; }); // runs after what was posted before it
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(onThread);
    EXPECT_FALSE(thread.IsCurrent());

    // The Qt sink on a device that takes nothing: samples are handed over and dropped, the thread ends.
    Listener listener;
    SoundSink::SetTap(&Listener::OnSamples, &listener);
    {
        QtSoundSink sink{QAudioDeviceInfo()};
        const int16_t samples[3] = {1, -2, 3};
        sink.Write(samples, 3);
        EXPECT_EQ(listener.Wait(3), (std::vector<int16_t>{1, -2, 3}));
    }
    SoundSink::SetTap(nullptr, nullptr);
}

namespace {

struct CaptureSink {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<char>> blocks;

    static void OnCapture(const char* data, int length, void* user) {
        auto* sink = static_cast<CaptureSink*>(user);
        std::lock_guard<std::mutex> lock(sink->mutex);
        sink->blocks.emplace_back(data, data + length);
        sink->changed.notify_all();
    }
};

} // namespace

TEST_F(PlaySoundTest, CaptureWithoutAnInputDeviceDeliversSilenceBlocks) {
    CaptureSink sink;
    EXPECT_EQ(PlayApi_OpenAudioRecord(nullptr, 16, 8000, 320, 0, &sink), 0);
    EXPECT_EQ(PlayApi_OpenAudioRecord(&CaptureSink::OnCapture, 12, 8000, 320, 0, &sink), 0);
    EXPECT_EQ(PlayApi_OpenAudioRecord(&CaptureSink::OnCapture, 16, 0, 320, 0, &sink), 0);
    EXPECT_EQ(PlayApi_OpenAudioRecord(&CaptureSink::OnCapture, 16, 8000, 0, 0, &sink), 0);
    EXPECT_EQ(PlayApi_CloseAudioRecord(), 0) << "nothing open";

    for (int round = 0; round < 2; ++round) {
        // 320 bytes of 16-bit samples at 8000 Hz: one block every 20 ms.
        ASSERT_EQ(PlayApi_OpenAudioRecord(&CaptureSink::OnCapture, 16, 8000, 320, 0, &sink), 1);
        EXPECT_EQ(PlayApi_OpenAudioRecord(&CaptureSink::OnCapture, 16, 8000, 320, 0, &sink), 0)
            << "one capture at a time";
        {
            std::unique_lock<std::mutex> lock(sink.mutex);
            ASSERT_TRUE(sink.changed.wait_for(lock, std::chrono::seconds(30), [&] { return sink.blocks.size() >= 3; }));
        }
        EXPECT_EQ(PlayApi_CloseAudioRecord(), 1);
        std::lock_guard<std::mutex> lock(sink.mutex);
        for (const auto& block : sink.blocks) {
            ASSERT_EQ(block.size(), 320u);
            EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](char c) { return c == 0; }));
        }
        sink.blocks.clear();
    }
    EXPECT_EQ(LogLines("capture delivers silence"), 1u) << "said once";
}

namespace {

// A capture whose callback closes it and then lingers until the test has asked for a new capture.
struct ClosingSink {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false, reopening = false;

    static void OnCapture(const char*, int, void* user) {
        auto* sink = static_cast<ClosingSink*>(user);
        std::unique_lock<std::mutex> lock(sink->mutex);
        if (sink->closed)
            return;
        EXPECT_EQ(PlayApi_CloseAudioRecord(), 1);
        sink->closed = true;
        sink->changed.notify_all();
        sink->changed.wait(lock, [&] { return sink->reopening; });
        lock.unlock();
        // The new open has most likely reached the old thread by now; the thread still has to take
        // the library's lock once more on its way out.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    static void Ignore(const char*, int, void*) {}
};

} // namespace

// A capture closed from its own callback and opened again while that callback still runs: the new
// open waits for the old thread without holding what the old thread needs to end.
TEST_F(PlaySoundTest, ReopenWhileTheClosingCallbackStillRunsDoesNotHang) {
    ClosingSink sink;
    ASSERT_EQ(PlayApi_OpenAudioRecord(&ClosingSink::OnCapture, 16, 8000, 320, 0, &sink), 1);
    {
        std::unique_lock<std::mutex> lock(sink.mutex);
        ASSERT_TRUE(sink.changed.wait_for(lock, std::chrono::seconds(30), [&] { return sink.closed; }));
        sink.reopening = true;
        sink.changed.notify_all();
    }
    auto reopened = std::make_shared<std::promise<int>>();
    std::future<int> result = reopened->get_future();
    std::thread([reopened] {
        reopened->set_value(PlayApi_OpenAudioRecord(&ClosingSink::Ignore, 16, 8000, 320, 0, nullptr));
    }).detach();
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the new capture's open never returned";
        std::_Exit(1); // the capture's threads are stuck: the process cannot end by itself
    }
    EXPECT_EQ(result.get(), 1);
    EXPECT_EQ(PlayApi_CloseAudioRecord(), 1);
}
