// Decode cost per frame: the play library (input parsing, its decoding thread, the planar copy and the
// display callback) against libavcodec alone decoding the same access units. The time reported is the
// process CPU time (user + system, all threads) per frame, not wall-clock time: see docs/BENCHMARKS.md.
#include "H264Decoder.h"
#include "PlayApi.h"
#include "ProcessCpu.h"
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

constexpr int kFrames = 100;
constexpr int kHeldBack = 2;

// Camera-like streams: libx264's default settings with two B-frames, fine detail everywhere, at the
// rates cameras send these sizes with.
StreamShape CameraShape(int width, int height) {
    StreamShape shape(width, height, 25, kFrames, 25);
    shape.bFrames = 2;
    shape.bitRate = width * height >= 1280 * 720 ? 3000000 : 1500000;
    return shape;
}

const std::vector<EncodedFrame>& Stream(int width, int height) {
    static std::map<std::pair<int, int>, std::vector<EncodedFrame>> streams;
    auto& frames = streams[{width, height}];
    if (frames.empty())
        frames = TestStream::Encode(CameraShape(width, height));
    return frames;
}

// The iteration's time is the CPU time the process spent in it.
class CpuTimer {
public:
    CpuTimer() : m_start(velmobench::ProcessCpuSeconds()) {}
    double Seconds() const { return velmobench::ProcessCpuSeconds() - m_start; }

private:
    double m_start;
};

void ReportPerFrame(benchmark::State& state, double cpuSeconds) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    state.counters["cpu_ms_per_frame"] = cpuSeconds * 1000 / (double(state.iterations()) * kFrames);
}

// Both sides decode the stream over and over with one decoder that stays open, as a port does while it
// plays: the cost per frame, not the cost of opening.
void BM_LibavcodecAlone(benchmark::State& state) {
    const auto& frames = Stream(int(state.range(0)), int(state.range(1)));
    velmobench::H264Decoder decoder;
    double cpu = 0;
    for (auto _ : state) {
        const CpuTimer timer;
        int decoded = 0;
        for (const EncodedFrame& encoded : frames)
            decoded += decoder.Decode(encoded.data);
        benchmark::DoNotOptimize(decoded);
        state.SetIterationTime(timer.Seconds());
        cpu += timer.Seconds();
    }
    ReportPerFrame(state, cpu);
}

// Counts frames and touches each the way a renderer's copy would start, without costing more; it wakes
// the waiting benchmark only once the count it waits for is reached, so that the waiting costs nothing.
struct CountingSink {
    std::mutex mutex;
    std::condition_variable changed;
    int frames = 0;
    int target = 0;

    static void OnFrame(int, const unsigned char* frame, int size, int, int, int, int, void* user) {
        auto* sink = static_cast<CountingSink*>(user);
        benchmark::DoNotOptimize(frame[size - 1]);
        std::lock_guard<std::mutex> lock(sink->mutex);
        if (++sink->frames == sink->target)
            sink->changed.notify_all();
    }
    bool Wait(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        target = count;
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return frames >= count; });
    }
};

void BM_PlayLibrary(benchmark::State& state) {
    const StreamShape shape = CameraShape(int(state.range(0)), int(state.range(1)));
    const std::vector<uint8_t> input = TestStream::ToPrivate(Stream(shape.width, shape.height), shape, 1709280309);
    CountingSink sink;
    PlayApi_OpenStreamEx(0, 7680000, PLAYAPI_STREAM_LIVE, &CountingSink::OnFrame, 1, &sink);
    PlayApi_StartPlay(0, 0);
    double cpu = 0;
    int expected = 0;
    for (auto _ : state) {
        const CpuTimer timer;
        // Blocks of the size a device stream typically arrives in.
        for (size_t pos = 0; pos < input.size(); pos += 8192)
            PlayApi_InputData(0, input.data() + pos, unsigned(std::min<size_t>(8192, input.size() - pos)), 3);
        expected += kFrames;
        // The decoder holds back the pictures that B-frames could precede until the next input.
        if (!sink.Wait(expected - kHeldBack))
            state.SkipWithError("frames missing");
        state.SetIterationTime(timer.Seconds());
        cpu += timer.Seconds();
    }
    PlayApi_StopPlay(0);
    PlayApi_CloseStream(0);
    ReportPerFrame(state, cpu);
}

} // namespace

BENCHMARK(BM_LibavcodecAlone)->Args({704, 576})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PlayLibrary)->Args({704, 576})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
