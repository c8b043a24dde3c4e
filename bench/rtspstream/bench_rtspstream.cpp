// Frames per second and client CPU time per frame for 1 and 32 sessions against the
// GStreamer RTSP server on loopback (one shared 640x480 H.264 stream at 25 frames/s).
#include "GstServer.h"
#include "RtspClientApi.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

std::atomic<long long> g_frames{0};

void OnFrame(RtspHandle, int32_t, const unsigned char*, int32_t, intptr_t) {
    ++g_frames;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

GstServer& Server() {
    static GstServer server;
    static bool started = server.Start({"--size", "640x480"});
    (void)started;
    return server;
}

void BM_Sessions(benchmark::State& state) {
    GstServer& server = Server();
    const int sessions = static_cast<int>(state.range(0));
    RtspRealPlayParam param{};
    strncpy(param.url, server.Url().c_str(), sizeof(param.url) - 1);
    std::vector<RtspHandle> handles;
    for (int i = 0; i < sessions; ++i) {
        int32_t error = 0;
        const RtspHandle handle = RtspClient_StartRealPlay(param, "127.0.0.1", server.Port(), "", "", &error);
        if (!handle) {
            state.SkipWithError("a session did not start");
            break;
        }
        RtspClient_SetRealDataCallback(handle, OnFrame, 0);
        handles.push_back(handle);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1)); // past the first I frame
    for (auto _ : state) {
        const long long framesBefore = g_frames;
        const double cpuBefore = ProcessCpuSeconds();
        const auto began = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const long long frames = g_frames - framesBefore;
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        state.SetIterationTime(seconds);
        state.counters["frames_per_s"] = frames / seconds;
        state.counters["cpu_us_per_frame"] = frames ? cpu * 1e6 / static_cast<double>(frames) : 0;
    }
    for (RtspHandle handle : handles)
        RtspClient_StopRealPlay(handle);
}

} // namespace

BENCHMARK(BM_Sessions)->Arg(1)->Arg(32)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
