// Process CPU (user + system, all threads) of rtspstream sessions beside FFmpeg's RTSP client copying
// the same stream (ffmpeg -rtsp_transport tcp -i URL -c copy -f null -, one process per session), for
// 1 and 30 sessions of one GStreamer server stream on loopback (1280x720 H.264 at 25 frames/s,
// 2 Mbit/s); and of 30 idle sessions (played, but the scripted server sends no media). The servers'
// own CPU is not counted. The library and FFmpeg are measured in turns, three pairs, so that the
// load of the machine falls on both alike; the counters give each side's median per session (per
// cent of one core) and the ratio of the two medians.
#include "GstServer.h"
#include "ProcessCpu.h"
#include "RtspClientApi.h"
#include "ScriptProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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
        // The server prepares its shared media again when its last client left (an FFmpeg turn
        // ended): on a loaded machine that may take longer than a start waits, so a start is tried
        // three times.
        int32_t error = 0;
        RtspHandle handle = 0;
        for (int attempt = 0; attempt < 3 && !handle; ++attempt)
            handle = RtspClient_StartRealPlay(ParamFor(url), "127.0.0.1", port, "", "", &error);
        if (!handle) {
            state.SkipWithError(("a session did not start: error " + std::to_string(error)).c_str());
            break;
        }
        RtspClient_SetRealDataCallback(handle, OnFrame, 0);
        handles.push_back(handle);
    }
    return handles;
}

// This process's CPU over the window, per cent of one core; frames per second per session.
std::pair<double, double> MeasureSelf(Clock::duration window) {
    const long long frames = g_frames;
    const double cpu = velmobench::ProcessCpuSeconds();
    const auto began = Clock::now();
    std::this_thread::sleep_for(window);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    return {(velmobench::ProcessCpuSeconds() - cpu) / seconds * 100, double(g_frames - frames) / seconds};
}

// CPU per session of the library playing the camera in `sessions` sessions; negative when a
// session did not start.
double LibraryTurn(benchmark::State& state, int sessions, double* framesPerSession) {
    const std::vector<RtspHandle> handles = StartSessions(state, Camera().Url(), Camera().Port(), sessions);
    double percent = -1;
    if (int(handles.size()) == sessions) {
        std::this_thread::sleep_for(kWarmUp);
        const auto measured = MeasureSelf(kWindow);
        percent = measured.first / sessions;
        *framesPerSession = measured.second / sessions;
    }
    for (RtspHandle handle : handles)
        RtspClient_StopRealPlay(handle);
    return percent;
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
    if (int(handles.size()) == sessions) {
        for (auto _ : state) {
            const auto measured = MeasureSelf(kIdleWindow);
            state.SetIterationTime(std::chrono::duration<double>(kIdleWindow).count());
            state.counters["cpu_pct_all"] = measured.first;
            state.counters["cpu_pct_per_session"] = measured.first / sessions;
        }
    }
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

// CPU per session of `clients` FFmpeg processes copying the camera's stream; negative when one
// did not start or ended early.
double FfmpegTurn(int clients) {
    std::vector<pid_t> pids;
    for (int i = 0; i < clients; ++i) {
        const pid_t pid = StartFfmpeg(Camera().Url());
        if (pid < 0)
            break;
        pids.push_back(pid);
    }
    double percent = -1;
    if (int(pids.size()) == clients) {
        std::this_thread::sleep_for(kWarmUp); // past the stream probing at start-up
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
        percent = (cpuOfAll() - cpu) / seconds * 100 / clients;
    }
    int running = 0;
    for (pid_t pid : pids) {
        running += waitpid(pid, nullptr, WNOHANG) == 0;
        kill(pid, SIGINT);
    }
    for (pid_t pid : pids)
        waitpid(pid, nullptr, 0);
    return running == clients ? percent : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The library and FFmpeg in turns, three pairs; the medians per session and their ratio.
void BM_SessionsBesideFfmpeg(benchmark::State& state) {
    const int sessions = int(state.range(0));
    constexpr int kPairs = 3;
    for (auto _ : state) {
        std::vector<double> library, ffmpeg, frames;
        for (int pair = 0; pair < kPairs; ++pair) {
            double framesPerSession = 0;
            library.push_back(LibraryTurn(state, sessions, &framesPerSession));
            frames.push_back(framesPerSession);
            // A client that meets the server while it lets its media go after the last client left
            // may be refused: a turn with one that ended early is run again, three times at most.
            double percent = -1;
            for (int attempt = 0; attempt < 3 && percent < 0; ++attempt) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                percent = FfmpegTurn(sessions);
            }
            ffmpeg.push_back(percent);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (library.back() < 0 || ffmpeg.back() < 0) {
                state.SkipWithError(library.back() < 0 ? "a session did not start"
                                                       : "ffmpeg did not start or ended early (scripts/install-deps.sh "
                                                         "installs it)");
                return;
            }
        }
        state.SetIterationTime(double(2 * kPairs) * std::chrono::duration<double>(kWindow).count());
        const double lib = Median(library), ff = Median(ffmpeg);
        state.counters["library_pct_per_session"] = lib;
        state.counters["ffmpeg_pct_per_session"] = ff;
        state.counters["ratio"] = lib / ff;
        state.counters["frames_per_s_per_session"] = Median(frames);
    }
}

// The floor of one session on this machine: a thread that only wakes once a frame interval (a
// poll that times out after 40 ms), as a session's receiving must; per cent of one core.
void BM_OneWakePerFrameInterval(benchmark::State& state) {
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread sleeper([&] {
            while (!stop)
                poll(nullptr, 0, 40);
        });
        std::this_thread::sleep_for(kWarmUp);
        const double cpu = velmobench::ProcessCpuSeconds();
        const auto began = Clock::now();
        std::this_thread::sleep_for(kWindow);
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        state.counters["cpu_pct"] = (velmobench::ProcessCpuSeconds() - cpu) / seconds * 100;
        state.SetIterationTime(seconds);
        stop = true;
        sleeper.join();
    }
}

} // namespace

BENCHMARK(BM_SessionsBesideFfmpeg)->Arg(1)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LibraryIdleSessions)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OneWakePerFrameInterval)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
