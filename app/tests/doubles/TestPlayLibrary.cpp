// The scriptable test play library: every PlayApi_ export, results set by the test, every call
// recorded, and frames and callbacks delivered from a thread of each port (see TestPlayControl.h).
#include "PlayApi.h"
#include "RecordedCall.h"
#include "TestPlayControl.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Puts a scriptable fake behind the play interface. Each PlayApi_ export first passes through
// Record, which logs the call and picks the scripted answer; exports that keep port state then
// change it only when that answer is nonzero. The TestPlay_ exports set answers and hooks, read
// the log back, and queue jobs that one worker thread per port turns into callbacks. The library
// lock guards answers, log, hooks and capture, while each port has its own lock; no function holds
// both at once, and callbacks and hooks run with neither held.
#define TESTPLAY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Port numbers index the array directly, so the last valid number needs one slot more than its
// value.
constexpr int kPorts = PLAYAPI_SOUND_PORT_LAST + 1;

// Set by InCallback around a callback on a port's worker and read by Record on the same thread.
// Being per thread, it leaves calls that the client makes from its other threads at the same
// moment unmarked.
thread_local bool t_inCallback = false;

// One unit of work for a port's thread. The size, count and interval fields serve Frames jobs, and
// errorCode serves DecodeError jobs.
struct Job {
    enum Kind { Frames, DecodeError, FileEnd } kind = Frames;
    int width = 0;
    int height = 0;
    int reportedSize = 0;
    int count = 0; // -1: until the port stops
    int intervalMs = 0;
    int errorCode = 0;
};

// State of one port, guarded by its lock. The one condition variable serves new jobs, stops, the
// end of a callback and idleness, so changes are announced with notify_all: waking a single waiter
// could pick one whose condition is still false.
struct Port {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::thread worker;
    bool quit = false;
    // Needed beside the job list because a job is popped before it runs: the list can be empty
    // while frames are still going out.
    bool busy = false;       // the worker is doing a job
    bool inCallback = false; // the worker is inside a callback
    bool open = false;
    bool playing = false;
    // Checking playing alone would miss a stop followed at once by a new start. A delivery begun
    // at generation 4 sees 5 after the stop and ends, even though playing is true again.
    uint64_t generation = 0; // counts stops: an endless delivery ends with the stop it outlived
    PlayDisplayCallback display = nullptr;
    void* displayUser = nullptr;
    PlayDecodeErrorCallback decodeError = nullptr;
    void* decodeErrorUser = nullptr;
    PlayFileEndCallback fileEnd = nullptr;
    void* fileEndUser = nullptr;
    // Counts over all Frames jobs until Reset, and also sets the brightness of the next frame.
    int delivered = 0;
    unsigned short volume = PLAYAPI_DEFAULT_VOLUME;
    // Order is brightness, contrast, saturation, hue, as SetColor stores and GetColor reads them.
    int colour[4] = {64, 64, 64, 64};
    int64_t decodedTime = 0; // seconds since 1970 that PlayApi_QueryInfo kind 1 tells; 0 none
    int recordError = 0;     // the errno PlayApi_QueryInfo kind 2 tells
};

struct Library {
    std::mutex lock; // results and calls
    std::map<std::pair<std::string, int>, int> results;
    // Used before the standing results and consumed from the front, so answers come out in the
    // order they were queued.
    std::map<std::pair<std::string, int>, std::deque<int>> queued; // one answer per call
    std::vector<TestPlayCall> calls;
    int callsFromCallback = 0;
    std::map<std::string, std::pair<void (*)(void*), void*>> hooks; // run inside a call of the export
    Port ports[kPorts];
    // The capture of PlayApi_OpenAudioRecord, kept after its close for late callbacks.
    PlayAudioCaptureCallback capture = nullptr;
    void* captureUser = nullptr;
    bool captureOpen = false;

    // The workers use the ports by pointer, and destroying a std::thread that is still joinable
    // ends the process, so they are joined before the members go.
    ~Library() { StopWorkers(); }
    void StopWorkers() {
        for (Port& p : ports) {
            {
                std::lock_guard<std::mutex> guard(p.lock);
                // Work tests quit before it looks for jobs, and RunFrames tests it before each
                // frame, so the worker leaves after at most the callback it is in.
                p.quit = true;
                p.jobs.clear();
            }
            p.changed.notify_all();
            // Joined without the port lock, because the worker must take that lock again to see
            // quit and return.
            if (p.worker.joinable())
                p.worker.join();
            std::lock_guard<std::mutex> guard(p.lock);
            // Lets a later Queue start a fresh worker on this port; with quit left true the new
            // thread would return at once.
            p.quit = false;
        }
    }
};

Library& Lib() {
    static Library library;
    return library;
}

Port* PortOf(int port) {
    // Null for any number outside the array, including the -1 that stands for calls without a
    // port.
    return port >= 0 && port < kPorts ? &Lib().ports[port] : nullptr;
}

// The answer of a recorded call: the one queued or set for this port, else for every port, else
// fallback. The library lock is held.
int AnswerLocked(Library& lib, const char* name, int port, int fallback) {
    // Both queues come before both standing results, so an answer queued for every port beats a
    // result set for one port. With 0 queued under -1 and 5 set for port 3, the first call on port
    // 3 answers 0 and the next answers 5.
    for (int key : {port, -1}) {
        auto queued = lib.queued.find({name, key});
        // A used-up queue stays in the map as an empty entry, so finding the key is not enough.
        if (queued != lib.queued.end() && !queued->second.empty()) {
            const int result = queued->second.front();
            queued->second.pop_front();
            return result;
        }
    }
    // A standing result is not consumed; it answers each later call until it is replaced or Reset
    // clears it.
    auto it = lib.results.find({name, port});
    if (it == lib.results.end())
        it = lib.results.find({name, -1});
    return it == lib.results.end() ? fallback : it->second;
}

// Records a call, runs the export's hook when one is set, and answers its result.
int Record(const char* name, int port, std::initializer_list<int64_t> args, const char* text = nullptr,
           int fallback = 1) {
    Library& lib = Lib();
    std::pair<void (*)(void*), void*> hook{nullptr, nullptr};
    int result;
    {
        // Logging and choosing the answer share one lock, so when several threads call the same
        // export, queued answers are handed out in the order of the log.
        std::lock_guard<std::mutex> guard(lib.lock);
        TestPlayCall call = MakeRecordedCall<TestPlayCall>(name, args, text);
        call.port = port;
        call.fromCallback = t_inCallback;
        if (t_inCallback)
            ++lib.callsFromCallback;
        lib.calls.push_back(call);
        // The answer is fixed before the hook runs, so a result that the hook sets applies from
        // the next call on.
        result = AnswerLocked(lib, name, port, fallback);
        const auto it = lib.hooks.find(name);
        if (it != lib.hooks.end())
            hook = it->second;
    }
    // Run after the lock is released, since the mutex is not recursive: a hook that calls an
    // export or a control function would otherwise block itself here.
    if (hook.first)
        hook.first(hook.second);
    return result;
}

// Runs a callback of the port with the port marked as inside it.
template <typename F> void InCallback(Port& p, std::unique_lock<std::mutex>& held, F call) {
    // The lock must be held on entry and is held again on return. It is released for the call
    // itself so that the client can use exports on this port and other threads can stop it;
    // inCallback tells those threads to wait.
    p.inCallback = true;
    held.unlock();
    t_inCallback = true;
    call();
    t_inCallback = false;
    held.lock();
    p.inCallback = false;
    // Wakes a StopPlay or close that waits in LeaveCallbacks. It can go on only once the worker
    // releases the lock, by which time RunFrames has either seen the new generation or is in its
    // interval wait.
    p.changed.notify_all();
}

void RunFrames(Port& p, int portNumber, const Job& job, std::unique_lock<std::mutex>& held) {
    // Taken when the job starts, not when it was queued, so a stop made before that does not
    // cancel the job by itself.
    const uint64_t generation = p.generation;
    const int lumaSize = job.width * job.height;
    // The buffer has the reported size even when width and height call for another, so a client
    // reading more than it was told runs past the allocation.
    std::vector<uint8_t> frame(size_t(job.reportedSize > 0 ? job.reportedSize : 0));
    for (int n = 0; job.count < 0 || n < job.count; ++n) {
        // Checked again before each frame because the lock was free during the last callback and
        // the interval. A job that starts while the port is closed, not playing or without a
        // display callback is used up without a frame.
        if (p.quit || p.generation != generation || !p.open || !p.playing || !p.display)
            return;
        // Gives successive frames different, predictable luma between 16 and 235. On port 2 with 3
        // frames delivered it is 16 + (21 + 2) % 220 = 39.
        const uint8_t value = uint8_t(16 + (p.delivered * 7 + portNumber) % 220);
        // Luma comes first and the rest is neutral chroma. A 4 x 2 frame reported as 12 bytes gets
        // 8 bytes of luma and 4 of 128; reported as 5 bytes it gets 5 of luma and no chroma.
        std::memset(frame.data(), value, std::min<size_t>(frame.size(), size_t(lumaSize)));
        if (frame.size() > size_t(lumaSize))
            std::memset(frame.data() + lumaSize, 128, frame.size() - size_t(lumaSize));
        // Callback and user pointer are copied as a pair under the lock, since the client may
        // replace them while the callback runs unlocked.
        PlayDisplayCallback display = p.display;
        void* user = p.displayUser;
        InCallback(p, held, [&] {
            display(portNumber, frame.data(), job.reportedSize, job.width, job.height, n, n == 0, user);
        });
        ++p.delivered;
        p.changed.notify_all();
        // The wait gives up the lock, and its condition lets a stop or quit end a long interval
        // early. Without an interval the next frame follows at once.
        if (job.intervalMs > 0)
            p.changed.wait_for(held, std::chrono::milliseconds(job.intervalMs),
                               [&] { return p.quit || p.generation != generation; });
    }
}

void Work(Port* p, int portNumber) {
    std::unique_lock<std::mutex> held(p->lock);
    for (;;) {
        p->changed.wait(held, [p] { return p->quit || !p->jobs.empty(); });
        // Tested before the list is looked at, so quitting drops jobs that are still waiting.
        if (p->quit)
            return;
        const Job job = p->jobs.front();
        p->jobs.pop_front();
        // Set under the same lock as the pop, so WaitIdle cannot see an empty list between taking
        // the job and running it.
        p->busy = true;
        if (job.kind == Job::Frames) {
            // Frames need an open, playing port, whereas the two events below need only their
            // callback. An event without a callback is consumed silently.
            RunFrames(*p, portNumber, job, held);
        } else if (job.kind == Job::DecodeError && p->decodeError) {
            PlayDecodeErrorCallback callback = p->decodeError;
            void* user = p->decodeErrorUser;
            InCallback(*p, held, [&] { callback(portNumber, job.errorCode, user); });
        } else if (job.kind == Job::FileEnd && p->fileEnd) {
            PlayFileEndCallback callback = p->fileEnd;
            void* user = p->fileEndUser;
            InCallback(*p, held, [&] { callback(portNumber, user); });
        }
        p->busy = false;
        p->changed.notify_all();
    }
}

int Queue(int port, const Job& job) {
    Port* p = PortOf(port);
    if (!p)
        return 0;
    std::lock_guard<std::mutex> guard(p->lock);
    // The thread starts with the port's first job, and again with the first job after a Reset
    // joined it. Ports that are never given a job have no thread.
    if (!p->worker.joinable())
        p->worker = std::thread(Work, p, port);
    p->jobs.push_back(job);
    p->changed.notify_all();
    return 1;
}

// Waits until the port's thread is out of its callbacks, unless the caller is that thread.
void LeaveCallbacks(Port& p, std::unique_lock<std::mutex>& held) {
    // A callback may itself stop or close its port. The flag clears only after that callback
    // returns, so waiting for it on the worker would never end.
    if (p.worker.joinable() && p.worker.get_id() == std::this_thread::get_id())
        return;
    p.changed.wait(held, [&] { return !p.inCallback; });
}

// Opens or closes the port's stream or file when the scripted result is a success.
int SetOpen(int port, int result, bool open, PlayDisplayCallback display = nullptr, void* user = nullptr) {
    Port* p = PortOf(port);
    if (!p)
        return 0;
    // The callers have already recorded the call, so the log shows it even when the port number is
    // invalid or the scripted answer is 0. In both cases the port stays as it was.
    std::unique_lock<std::mutex> held(p->lock);
    if (!result)
        return 0;
    if (!open) {
        // The stop is announced before the wait, so the worker starts no further frame of the
        // current delivery once its callback returns.
        ++p->generation;
        p->playing = false;
        p->changed.notify_all();
        LeaveCallbacks(*p, held);
    }
    p->open = open;
    // Opening replaces the display callback, and an opening without one clears it. With OpenStream
    // or OpenFile, SetDisplayCallBack therefore has to come after the open.
    p->display = open ? display : nullptr;
    p->displayUser = open ? user : nullptr;
    return result;
}

} // namespace

// ---- PlayApi_ exports ----

TESTPLAY_EXPORT int PlayApi_OpenStream(int port, const unsigned char*, unsigned int headerSize,
                                       unsigned int bufferSize) {
    return SetOpen(port, Record("PlayApi_OpenStream", port, {headerSize, bufferSize}), true);
}

TESTPLAY_EXPORT int PlayApi_OpenStreamEx(int port, unsigned int bufferSize, int mode, PlayDisplayCallback display,
                                         int reserved, void* user) {
    // Callbacks are logged as 1 or 0 for given or null, which a test can compare without knowing
    // an address.
    const int result = Record("PlayApi_OpenStreamEx", port, {bufferSize, mode, display != nullptr ? 1 : 0, reserved});
    return SetOpen(port, result, true, display, user);
}

TESTPLAY_EXPORT int PlayApi_CloseStream(int port) {
    return SetOpen(port, Record("PlayApi_CloseStream", port, {}), false);
}

TESTPLAY_EXPORT int PlayApi_OpenFile(int port, const char* path) {
    return SetOpen(port, Record("PlayApi_OpenFile", port, {}, path), true);
}

TESTPLAY_EXPORT int PlayApi_OpenFileEx(int port, const char* path, PlayFileRefCallback fileRef,
                                       PlayDisplayCallback display, void* user) {
    const int result =
        Record("PlayApi_OpenFileEx", port, {fileRef != nullptr ? 1 : 0, display != nullptr ? 1 : 0}, path);
    // The file reference callback is only logged as given or not; it is neither kept nor called.
    return SetOpen(port, result, true, display, user);
}

TESTPLAY_EXPORT int PlayApi_CloseFile(int port) {
    return SetOpen(port, Record("PlayApi_CloseFile", port, {}), false);
}

TESTPLAY_EXPORT int PlayApi_SetStreamOpenMode(int port, int mode) {
    return Record("PlayApi_SetStreamOpenMode", port, {mode});
}

TESTPLAY_EXPORT int PlayApi_SetDisplayBuf(int port, int frames) {
    return Record("PlayApi_SetDisplayBuf", port, {frames});
}

TESTPLAY_EXPORT int PlayApi_InitDDraw(uint64_t window) {
    // There is no port here, so the call is logged under -1 and only answers set for -1 reach it.
    return Record("PlayApi_InitDDraw", -1, {int64_t(window)});
}

TESTPLAY_EXPORT int PlayApi_SetDisplayCallBack(int port, PlayDisplayCallback display, void* user) {
    const int result = Record("PlayApi_SetDisplayCallBack", port, {display != nullptr ? 1 : 0});
    if (Port* p = PortOf(port); p && result) {
        // Does not wait for a running callback: a frame already being delivered finishes with the
        // old callback and user pointer, and the next one uses the new pair.
        std::lock_guard<std::mutex> guard(p->lock);
        p->display = display;
        p->displayUser = user;
    }
    return result;
}

TESTPLAY_EXPORT int PlayApi_SetFileRefCallBack(int port, PlayFileRefCallback fileRef, void*) {
    return Record("PlayApi_SetFileRefCallBack", port, {fileRef != nullptr ? 1 : 0});
}

TESTPLAY_EXPORT int PlayApi_StartPlay(int port, uint64_t window) {
    const int result = Record("PlayApi_StartPlay", port, {int64_t(window)});
    Port* p = PortOf(port);
    if (!p || !result)
        return 0;
    // Does not require an open port; RunFrames checks open and playing separately.
    std::lock_guard<std::mutex> guard(p->lock);
    p->playing = true;
    return result;
}

TESTPLAY_EXPORT int PlayApi_StopPlay(int port) {
    const int result = Record("PlayApi_StopPlay", port, {});
    Port* p = PortOf(port);
    if (!p || !result)
        return 0;
    std::unique_lock<std::mutex> held(p->lock);
    // The port stays open and keeps its display callback, so StartPlay alone lets later Frames
    // jobs deliver again.
    ++p->generation;
    p->playing = false;
    p->changed.notify_all();
    LeaveCallbacks(*p, held);
    return result;
}

TESTPLAY_EXPORT int PlayApi_InputData(int port, const unsigned char*, unsigned int length, int dataType) {
    // Only the length and type are logged; the data itself is not read.
    return Record("PlayApi_InputData", port, {length, dataType});
}

TESTPLAY_EXPORT int PlayApi_PlaySound(int port) {
    return Record("PlayApi_PlaySound", port, {});
}

TESTPLAY_EXPORT int PlayApi_StopSoundShare(int port) {
    return Record("PlayApi_StopSoundShare", port, {});
}

TESTPLAY_EXPORT int PlayApi_StopSound(void) {
    return Record("PlayApi_StopSound", -1, {});
}

TESTPLAY_EXPORT int PlayApi_CatchPic(int port, const char* path, int pictureType) {
    return Record("PlayApi_CatchPic", port, {pictureType}, path);
}

TESTPLAY_EXPORT int PlayApi_SetColor(int port, int region, int brightness, int contrast, int saturation, int hue) {
    // The log has room for four integers, so hue is missing there and can be read back only
    // through GetColor. The region is logged, but the port keeps one set of values for all
    // regions.
    const int result = Record("PlayApi_SetColor", port, {region, brightness, contrast, saturation});
    if (Port* p = PortOf(port); p && result) {
        std::lock_guard<std::mutex> guard(p->lock);
        const int values[4] = {brightness, contrast, saturation, hue};
        std::memcpy(p->colour, values, sizeof values);
    }
    return result;
}

TESTPLAY_EXPORT int PlayApi_GetColor(int port, int region, int* brightness, int* contrast, int* saturation, int* hue) {
    const int result = Record("PlayApi_GetColor", port, {region});
    Port* p = PortOf(port);
    if (!p || !result)
        return 0;
    std::lock_guard<std::mutex> guard(p->lock);
    *brightness = p->colour[0];
    *contrast = p->colour[1];
    *saturation = p->colour[2];
    *hue = p->colour[3];
    return result;
}

TESTPLAY_EXPORT int PlayApi_PlayFast(int port) {
    return Record("PlayApi_PlayFast", port, {});
}

TESTPLAY_EXPORT int PlayApi_PlaySlow(int port) {
    return Record("PlayApi_PlaySlow", port, {});
}

TESTPLAY_EXPORT int PlayApi_PlayPause(int port, int pause) {
    return Record("PlayApi_PlayPause", port, {pause});
}

TESTPLAY_EXPORT int PlayApi_PlayOneByOneForhead(int port) {
    return Record("PlayApi_PlayOneByOneForhead", port, {});
}

TESTPLAY_EXPORT int PlayApi_PlayOneByOneBack(int port) {
    return Record("PlayApi_PlayOneByOneBack", port, {});
}

TESTPLAY_EXPORT int PlayApi_RefreshPlay(int port) {
    return Record("PlayApi_RefreshPlay", port, {});
}

TESTPLAY_EXPORT int PlayApi_ResetSourceBuffer(int port) {
    return Record("PlayApi_ResetSourceBuffer", port, {});
}

TESTPLAY_EXPORT int PlayApi_SetPlayPos(int port, float position) {
    // Logged in thousandths because the log holds integers, so 0.25 appears as 250.
    return Record("PlayApi_SetPlayPos", port, {int64_t(position * 1000)});
}

TESTPLAY_EXPORT float PlayApi_GetPlayPos(int port) {
    // The scripted integer is in thousandths, so 500 answers 0.5. The fallback is 0, not the usual
    // 1, so an unscripted port stands at the beginning.
    return float(Record("PlayApi_GetPlayPos", port, {}, nullptr, 0)) / 1000.0f;
}

TESTPLAY_EXPORT int PlayApi_GetBufferValue(int port, int kind) {
    // The answer is an amount rather than a success flag, so it is 0 unless scripted.
    return Record("PlayApi_GetBufferValue", port, {kind}, nullptr, 0);
}

TESTPLAY_EXPORT int PlayApi_GetSourceBufferRemain(int port) {
    return Record("PlayApi_GetSourceBufferRemain", port, {}, nullptr, 0);
}

TESTPLAY_EXPORT int PlayApi_ResetBuffer(int port, int kind) {
    return Record("PlayApi_ResetBuffer", port, {kind});
}

TESTPLAY_EXPORT int PlayApi_QueryInfo(int port, int kind, char* buffer, int size, int* length) {
    const int result = Record("PlayApi_QueryInfo", port, {kind, size});
    // Cleared first, so a kind that fills nothing, or a port without a decoded time, leaves zeros
    // rather than the caller's old bytes.
    if (result && buffer && size > 0)
        std::memset(buffer, 0, size_t(size));
    Port* p = PortOf(port);
    // The six 32-bit fields take 24 bytes; a smaller buffer stays zeroed.
    if (result && p && kind == 1 && buffer && size >= 24) {
        std::lock_guard<std::mutex> guard(p->lock);
        const time_t decoded = time_t(p->decodedTime);
        struct tm local {};
        if (decoded && localtime_r(&decoded, &local)) {
            // struct tm counts years from 1900 and months from 0, so 124 and 5 become 2024 and 6.
            const int32_t fields[6] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                       local.tm_hour,        local.tm_min,     local.tm_sec};
            std::memcpy(buffer, fields, sizeof fields);
        }
    }
    if (result && p && kind == PLAYAPI_QUERY_RECORD_ERROR && buffer && size >= 4) {
        std::lock_guard<std::mutex> guard(p->lock);
        const int32_t error = p->recordError;
        std::memcpy(buffer, &error, sizeof error);
    }
    // Reports the whole buffer size on success, not the bytes filled in, and 0 on failure.
    if (length)
        *length = result ? size : 0;
    return result;
}

TESTPLAY_EXPORT int PlayApi_StartDataRecord(int port, const char* path, int recordMode) {
    // The path and mode are only logged; no recording is written.
    return Record("PlayApi_StartDataRecord", port, {recordMode}, path);
}

TESTPLAY_EXPORT int PlayApi_StopDataRecord(int port) {
    return Record("PlayApi_StopDataRecord", port, {});
}

TESTPLAY_EXPORT int PlayApi_SetVolume(int port, unsigned short volume) {
    const int result = Record("PlayApi_SetVolume", port, {volume});
    if (Port* p = PortOf(port); p && result) {
        std::lock_guard<std::mutex> guard(p->lock);
        p->volume = volume;
    }
    return result;
}

TESTPLAY_EXPORT unsigned short PlayApi_GetVolume(int port) {
    // Logged like the other calls, but its scripted answer is not used: the result is the volume
    // last set successfully, or the default.
    Record("PlayApi_GetVolume", port, {});
    Port* p = PortOf(port);
    if (!p)
        return 0;
    std::lock_guard<std::mutex> guard(p->lock);
    return p->volume;
}

TESTPLAY_EXPORT int PlayApi_SetParam(int port, int id, const void* block) {
    int64_t first = 0;
    // Copied bytewise, so the block needs no particular alignment but must hold at least four
    // bytes. Only the low half of first is filled on a little-endian machine, so a leading -1 is
    // logged as 4294967295.
    if (block)
        std::memcpy(&first, block, sizeof(int32_t));
    // Block 11 carries the decode key at byte 8, block 12 is the stream's name: each is recorded as the
    // call's text.
    const char* text = nullptr;
    if (block && id == 11)
        text = static_cast<const char*>(block) + 8;
    else if (block && id == PLAYAPI_PARAM_LOG_NAME)
        text = static_cast<const char*>(block);
    return Record("PlayApi_SetParam", port, {id, first}, text);
}

TESTPLAY_EXPORT int PlayApi_SetFileEndCallBack(int port, PlayFileEndCallback callback, void* user) {
    const int result = Record("PlayApi_SetFileEndCallBack", port, {callback != nullptr ? 1 : 0});
    if (Port* p = PortOf(port); p && result) {
        // Kept whether or not the port is open, and left in place by a close; another call here or
        // Reset replaces it.
        std::lock_guard<std::mutex> guard(p->lock);
        p->fileEnd = callback;
        p->fileEndUser = user;
    }
    return result;
}

TESTPLAY_EXPORT int PlayApi_SetNeedDecodePasswordCallbackFun(int port, PlayDecodeErrorCallback callback, void* user) {
    const int result = Record("PlayApi_SetNeedDecodePasswordCallbackFun", port, {callback != nullptr ? 1 : 0});
    if (Port* p = PortOf(port); p && result) {
        std::lock_guard<std::mutex> guard(p->lock);
        p->decodeError = callback;
        p->decodeErrorUser = user;
    }
    return result;
}

TESTPLAY_EXPORT int PlayApi_OpenAudioRecord(PlayAudioCaptureCallback callback, int bitsPerSample, int sampleRate,
                                            int blockLength, int reserved, void* user) {
    // Five values have to fit into four logged integers, so the last one packs two. A block length
    // of 320 with reserved 0 is logged as 320 * 256 = 81920; the two can be told apart while
    // reserved is within 0 to 255.
    const int result =
        Record("PlayApi_OpenAudioRecord", -1,
               {callback != nullptr ? 1 : 0, bitsPerSample, sampleRate, int64_t(blockLength) << 8 | reserved});
    if (result) {
        std::lock_guard<std::mutex> guard(Lib().lock);
        Lib().capture = callback;
        Lib().captureUser = user;
        Lib().captureOpen = true;
    }
    return result;
}

TESTPLAY_EXPORT int PlayApi_CloseAudioRecord(void) {
    const int result = Record("PlayApi_CloseAudioRecord", -1, {});
    if (result) {
        std::lock_guard<std::mutex> guard(Lib().lock);
        // Only the flag changes. The callback and its user pointer stay for a late DeliverCapture,
        // so the client's user object must outlive the close in such a test.
        Lib().captureOpen = false;
    }
    return result;
}

// ---- control exports ----

TESTPLAY_EXPORT void TestPlay_Reset() {
    Library& lib = Lib();
    // Workers are joined before anything is cleared, so no port callback is running while its
    // state goes. For the same reason Reset must not be called from within a port callback, where
    // the worker would have to join itself.
    lib.StopWorkers();
    for (Port& p : lib.ports) {
        std::lock_guard<std::mutex> guard(p.lock);
        p.open = p.playing = false;
        p.display = nullptr;
        p.decodeError = nullptr;
        p.fileEnd = nullptr;
        p.delivered = 0;
        p.volume = PLAYAPI_DEFAULT_VOLUME;
        p.decodedTime = 0;
        p.recordError = 0;
    }
    // Taken only after the port locks are released, which keeps the two kinds of lock from ever
    // nesting.
    std::lock_guard<std::mutex> guard(lib.lock);
    lib.results.clear();
    lib.queued.clear();
    lib.calls.clear();
    lib.callsFromCallback = 0;
    lib.hooks.clear();
    lib.capture = nullptr;
    lib.captureUser = nullptr;
    lib.captureOpen = false;
}

TESTPLAY_EXPORT void TestPlay_SetResult(const char* name, int port, int result) {
    std::lock_guard<std::mutex> guard(Lib().lock);
    // Replaces an earlier result for the same name and port. The name is not checked, so a
    // misspelled one simply never matches a call.
    Lib().results[{name, port}] = result;
}

TESTPLAY_EXPORT void TestPlay_QueueResult(const char* name, int port, int result) {
    std::lock_guard<std::mutex> guard(Lib().lock);
    Lib().queued[{name, port}].push_back(result);
}

TESTPLAY_EXPORT int TestPlay_CallCount() {
    std::lock_guard<std::mutex> guard(Lib().lock);
    return int(Lib().calls.size());
}

TESTPLAY_EXPORT int TestPlay_GetCall(int index, TestPlayCall* call) {
    // The entry is copied out under the lock, because another thread's call may grow the vector
    // and move its elements.
    std::lock_guard<std::mutex> guard(Lib().lock);
    if (index < 0 || size_t(index) >= Lib().calls.size())
        return 0;
    *call = Lib().calls[size_t(index)];
    return 1;
}

TESTPLAY_EXPORT void TestPlay_ClearCalls() {
    std::lock_guard<std::mutex> guard(Lib().lock);
    // Empties the log only; the count of calls made from callbacks runs on until Reset.
    Lib().calls.clear();
}

TESTPLAY_EXPORT int TestPlay_DeliverFrames(int port, int width, int height, int reportedSize, int count,
                                           int intervalMs) {
    // Count is not checked: 0 gives a job without frames, and any negative value delivers until
    // the port stops.
    if (width < 1 || height < 1 || reportedSize < 1)
        return 0;
    Job job;
    job.width = width;
    job.height = height;
    job.reportedSize = reportedSize;
    job.count = count;
    job.intervalMs = intervalMs;
    return Queue(port, job);
}

TESTPLAY_EXPORT int TestPlay_RaiseDecodeError(int port, int errorCode) {
    Job job;
    job.kind = Job::DecodeError;
    job.errorCode = errorCode;
    return Queue(port, job);
}

TESTPLAY_EXPORT int TestPlay_RaiseFileEnd(int port) {
    Job job;
    job.kind = Job::FileEnd;
    return Queue(port, job);
}

TESTPLAY_EXPORT int TestPlay_WaitIdle(int port, int timeoutMs) {
    Port* p = PortOf(port);
    if (!p)
        return 0;
    std::unique_lock<std::mutex> held(p->lock);
    // Answers 0 on timeout, which is also what an endless delivery leads to while it runs, since
    // busy stays set. A port that never had a job is idle at once.
    return p->changed.wait_for(held, std::chrono::milliseconds(timeoutMs), [p] { return p->jobs.empty() && !p->busy; });
}

TESTPLAY_EXPORT int TestPlay_DeliveredFrames(int port) {
    Port* p = PortOf(port);
    if (!p)
        return 0;
    std::lock_guard<std::mutex> guard(p->lock);
    return p->delivered;
}

TESTPLAY_EXPORT int TestPlay_CallsFromCallback() {
    std::lock_guard<std::mutex> guard(Lib().lock);
    return Lib().callsFromCallback;
}

TESTPLAY_EXPORT int TestPlay_DeliverCapture(const uint8_t* data, int length, int late) {
    PlayAudioCaptureCallback capture;
    void* user;
    {
        std::lock_guard<std::mutex> guard(Lib().lock);
        // After a close the callback is still known, so late alone decides whether it is called.
        // Before the first open, or after Reset, there is none and even late answers 0.
        if (!Lib().capture || (!Lib().captureOpen && !late))
            return 0;
        capture = Lib().capture;
        user = Lib().captureUser;
    }
    // Called without the lock so that the client can use exports from inside it. It runs on the
    // caller's thread and does not set t_inCallback, so such calls are not counted as made from a
    // callback.
    capture(reinterpret_cast<const char*>(data), length, user);
    return 1;
}

// The local date and time (six ints: year, month, day, hour, minute, second) PlayApi_QueryInfo kind 1
// tells for the port; 0 none (all zero).
TESTPLAY_EXPORT void TestPlay_SetDecodedTime(int port, int64_t seconds) {
    if (Port* p = PortOf(port)) {
        std::lock_guard<std::mutex> guard(p->lock);
        p->decodedTime = seconds;
    }
}

// The errno PlayApi_QueryInfo kind 2 tells for the port: a recording the file stopped taking.
TESTPLAY_EXPORT void TestPlay_SetRecordError(int port, int error) {
    if (Port* p = PortOf(port)) {
        std::lock_guard<std::mutex> guard(p->lock);
        p->recordError = error;
    }
}

TESTPLAY_EXPORT void TestPlay_SetCallHook(const char* name, void (*hook)(void*), void* context) {
    // Each export name has one hook: a new one replaces the old, and null removes it. The context
    // pointer is stored as given, so it must stay valid while the hook is set.
    std::lock_guard<std::mutex> guard(Lib().lock);
    if (hook)
        Lib().hooks[name] = {hook, context};
    else
        Lib().hooks.erase(name);
}
