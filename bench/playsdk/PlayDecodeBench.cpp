// Decode cost per frame: the play library (input parsing, its decoding thread, the planar copy and the
// display callback) against libavcodec alone decoding the same access units.
#include "PlayApi.h"
#include "TestStream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace velmoplay::test;

namespace {

constexpr int kFrames = 50;

const std::vector<EncodedFrame>& Stream(int width, int height) {
    static std::map<std::pair<int, int>, std::vector<EncodedFrame>> streams;
    auto& frames = streams[{width, height}];
    if (frames.empty()) {
        StreamShape shape;
        shape.width = width;
        shape.height = height;
        shape.frames = kFrames;
        shape.keyInterval = 25;
        frames = TestStream::Encode(shape);
    }
    return frames;
}

void ReportPerFrame(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    state.counters["per_frame"] = benchmark::Counter(double(state.iterations()) * kFrames,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LibavcodecAlone(benchmark::State& state) {
    const auto& frames = Stream(int(state.range(0)), int(state.range(1)));
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(context, codec, nullptr);
        int decoded = 0;
        for (const EncodedFrame& encoded : frames) {
            av_new_packet(packet, int(encoded.data.size()));
            std::memcpy(packet->data, encoded.data.data(), encoded.data.size());
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(context, frame) == 0) {
                ++decoded;
                av_frame_unref(frame);
            }
        }
        benchmark::DoNotOptimize(decoded);
        avcodec_free_context(&context);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    ReportPerFrame(state);
}

// Counts frames and touches each the way a renderer's copy would start, without costing more.
struct CountingSink {
    std::mutex mutex;
    std::condition_variable changed;
    int frames = 0;

    static void OnFrame(int, const unsigned char* frame, int size, int, int, int, int, void* user) {
        auto* sink = static_cast<CountingSink*>(user);
        benchmark::DoNotOptimize(frame[size - 1]);
        std::lock_guard<std::mutex> lock(sink->mutex);
        ++sink->frames;
        sink->changed.notify_all();
    }
    bool Wait(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return frames >= count; });
    }
};

void BM_PlayLibrary(benchmark::State& state) {
    StreamShape shape;
    shape.width = int(state.range(0));
    shape.height = int(state.range(1));
    shape.frameRate = 25;
    const std::vector<uint8_t> input = TestStream::ToPrivate(Stream(shape.width, shape.height), shape, 1709280309);
    for (auto _ : state) {
        CountingSink sink;
        PlayApi_OpenStreamEx(0, 7680000, PLAYAPI_STREAM_LIVE, &CountingSink::OnFrame, 1, &sink);
        PlayApi_StartPlay(0, 0);
        // Blocks of the size a device stream typically arrives in.
        for (size_t pos = 0; pos < input.size(); pos += 8192)
            PlayApi_InputData(0, input.data() + pos, unsigned(std::min<size_t>(8192, input.size() - pos)), 3);
        if (!sink.Wait(kFrames))
            state.SkipWithError("frames missing");
        PlayApi_StopPlay(0);
        PlayApi_CloseStream(0);
    }
    ReportPerFrame(state);
}

} // namespace

BENCHMARK(BM_LibavcodecAlone)->Args({352, 288})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayLibrary)->Args({352, 288})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
