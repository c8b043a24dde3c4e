// Process CPU (user + system, all threads) of rtspstream sessions, beside FFmpeg's RTSP client copying
// the same stream (ffmpeg -rtsp_transport tcp -i URL -c copy -f null -, one process per session), for
// 1 and 30 sessions of one GStreamer server stream on loopback (1280x720 H.264 at 25 frames/s,
// 2 Mbit/s); and of 30 idle sessions (played, but the scripted server sends no media). The servers'
// own CPU is not counted. Counters: per cent of one core for all sessions and per session.
#include "GstServer.h"
#include "ProcessCpu.h"
#include "RtspClientApi.h"
#include "ScriptProcess.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWarmUp = std::chrono::seconds(2);
constexpr auto kWindow = std::chrono::seconds(15);
constexpr auto kIdleWindow = std::chrono::seconds(6); // idle sessions time out after 10 s

std::atomic<long long> g_frames{0};

void OnFrame(RtspHandle, int32_t, const unsigned char*, int32_t, intptr_t) {
    ++g_frames;
}

GstServer& Camera() {
    static GstServer server;
    static bool started = server.Start({"--size", "1280x720", "--bitrate", "2048"});
    (void)started;
    return server;
}

RtspRealPlayParam ParamFor(const std::string& url) {
    RtspRealPlayParam param{};
    strncpy(param.url, url.c_str(), sizeof(param.url) - 1);
    return param;
}

std::vector<RtspHandle> StartSessions(benchmark::State& state, const std::string& url, int port, int count) {
    std::vector<RtspHandle> handles;
    for (int i = 0; i < count; ++i) {
        int32_t error = 0;
        const RtspHandle handle = RtspClient_StartRealPlay(ParamFor(url), "127.0.0.1", port, "", "", &error);
        if (!handle) {
            state.SkipWithError("a session did not start");
            break;
        }
        RtspClient_SetRealDataCallback(handle, OnFrame, 0);
        handles.push_back(handle);
    }
    return handles;
}

// Measures this process's CPU over the window and reports it per session.
void MeasureSelf(benchmark::State& state, int sessions, Clock::duration window) {
    for (auto _ : state) {
        const long long frames = g_frames;
        const double cpu = velmobench::ProcessCpuSeconds();
        const auto began = Clock::now();
        std::this_thread::sleep_for(window);
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        state.SetIterationTime(seconds);
        const double percent = (velmobench::ProcessCpuSeconds() - cpu) / seconds * 100;
        state.counters["cpu_pct_all"] = percent;
        state.counters["cpu_pct_per_session"] = percent / sessions;
        state.counters["frames_per_s_per_session"] = double(g_frames - frames) / seconds / sessions;
    }
}

void BM_LibrarySessions(benchmark::State& state) {
    const int sessions = int(state.range(0));
    const std::vector<RtspHandle> handles = StartSessions(state, Camera().Url(), Camera().Port(), sessions);
    std::this_thread::sleep_for(kWarmUp);
    if (int(handles.size()) == sessions)
        MeasureSelf(state, sessions, kWindow);
    for (RtspHandle handle : handles)
        RtspClient_StopRealPlay(handle);
}

void BM_LibraryIdleSessions(benchmark::State& state) {
    const int sessions = int(state.range(0));
    TempDir dir;
    ScriptProcess server;
    if (!server.Start({RTSP_TEST_PYTHON, std::string(RTSP_TEST_DIR) + "/fake_rtsp_server.py", "--scenario", "ok",
                       "--log", dir.File("requests.log")})) {
        state.SkipWithError("no scripted server");
        return;
    }
    const std::vector<RtspHandle> handles = StartSessions(state, "rtsp://127.0.0.1/fake", server.Port(), sessions);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (int(handles.size()) == sessions)
        MeasureSelf(state, sessions, kIdleWindow);
    for (RtspHandle handle : handles)
        RtspClient_StopRealPlay(handle);
}

pid_t StartFfmpeg(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"ffmpeg", "-nostdin", "-loglevel", "error", "-rtsp_transport",
                          "tcp",    "-i",       url.c_str(), "-c",    "copy",
                          "-f",     "null",     "-",         nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "ffmpeg", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void BM_FfmpegClients(benchmark::State& state) {
    const int clients = int(state.range(0));
    std::vector<pid_t> pids;
    for (int i = 0; i < clients; ++i) {
        const pid_t pid = StartFfmpeg(Camera().Url());
        if (pid < 0) {
            state.SkipWithError("ffmpeg did not start (scripts/install-deps.sh installs it)");
            break;
        }
        pids.push_back(pid);
    }
    std::this_thread::sleep_for(kWarmUp); // past the stream probing at start-up
    for (auto _ : state) {
        auto cpuOfAll = [&] {
            double sum = 0;
            for (pid_t pid : pids)
                sum += velmobench::ProcessCpuSeconds(pid);
            return sum;
        };
        const double cpu = cpuOfAll();
        const auto began = Clock::now();
        std::this_thread::sleep_for(kWindow);
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        state.SetIterationTime(seconds);
        const double percent = (cpuOfAll() - cpu) / seconds * 100;
        state.counters["cpu_pct_all"] = percent;
        state.counters["cpu_pct_per_session"] = percent / clients;
    }
    int running = 0;
    for (pid_t pid : pids) {
        running += waitpid(pid, nullptr, WNOHANG) == 0;
        kill(pid, SIGINT);
    }
    for (pid_t pid : pids)
        waitpid(pid, nullptr, 0);
    if (running != clients)
        state.SkipWithError("an ffmpeg client ended early");
}

} // namespace

BENCHMARK(BM_LibrarySessions)->Arg(1)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FfmpegClients)->Arg(1)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LibraryIdleSessions)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
