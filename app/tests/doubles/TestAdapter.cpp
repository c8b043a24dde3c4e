// The scriptable test adapter: every export of the device-adapter interface, results set by the test,
// every call recorded, live data delivered from a thread of the adapter (see TestAdapterControl.h).
#include "DeviceAdapterExports.h"
#include "RecordedCall.h"
#include "TestAdapterControl.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The C linkage keeps the names unmangled and the default visibility keeps them in the library's
// dynamic symbol table, so a test can look the control functions up by their plain names in the
// loaded library.
#define TESTADAPTER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One job for the worker thread, in one of two forms: count blocks for a stream's callback with
// intervalMs between them, or a single task. The worker takes the jobs one after another, so a
// long paced delivery holds back whatever is queued behind it.
struct Delivery {
    int stream = 0;
    int dataType = 0;
    std::vector<uint8_t> bytes;
    int count = 0;
    int intervalMs = 0;
    std::function<void()> task; // run once instead of a stream delivery when set
};

// What Korv_StartRealPlay was given for one stream. It is a plain pair, so the threads that
// deliver copy it under the lock and call it after letting the lock go.
struct Stream {
    RealDataCallback callback = nullptr;
    void* user = nullptr;
};

struct Talk {
    TalkDataCallback callback = nullptr;
    void* user = nullptr;
    bool open = false;
};

// A playback or download handed out by the adapter, kept after its stop for late callbacks.
struct Playback {
    PlayPosCallback position = nullptr;
    PlayDataCallback data = nullptr;
    void* user = nullptr;
    bool open = false;
    // A stalled playback stays open and its pacer keeps ticking, but neither callback is called by
    // the pacer until the stall ends.
    bool stalled = false;
    // The full amount reported to the position callback: the record's file size, or 1000 where
    // none is known.
    int total = 0;
    std::thread pacer; // paced callbacks until the stop
};

struct Adapter {
    // Not recursive, and not held here around any hook or callback. These may call back into the
    // adapter, which would block forever on a lock that its own thread already holds.
    std::mutex lock;
    // Shared by all waiters: the worker, the pacers, stream stops, held talk sends and the waiting
    // test. Each waits on a predicate of its own, so changes are signalled with notify_all; waking
    // a single thread could pick one that has nothing to do.
    std::condition_variable changed;
    // Results by export name, plus the extra key "LoginFailure". A missing name and a set 0
    // differ: without an entry the export uses its fallback, while 0 makes it fail or refuse where
    // 0 means that.
    std::map<std::string, int> results;
    std::vector<TestAdapterCall> calls;
    // Streams that are running. The worker looks a stream up here before each block, so removing
    // the entry is what ends its delivery.
    std::map<int, Stream> streams;
    std::map<int, Stream> stoppedStreams;                // kept for blocks a faulty adapter sends after the stop
    int streamError = -1;                                // the error out of a refused Korv_StartRealPlay
    std::map<int, Talk> talks;                           // kept after Korv_StopTalk, for late callbacks
    bool holdTalkSends = false;                          // sends wait like those to a device that reads nothing
    int heldTalkSends = 0;                               // sends waiting now
    std::map<int, std::vector<RecordFileEntry>> records; // per channel; a search of another finds nothing
    std::map<int, bool> failedSearches;                  // channels whose search fails
    std::map<int, Playback> playbacks;
    // Milliseconds between the callbacks of playbacks opened from now on; with 0 or less they get
    // no thread and call back when the test asks for it.
    int paceMs = 0;
    std::vector<std::vector<uint8_t>> talkPackets;
    std::deque<Delivery> deliveries;
    // Started by the first delivery or record search that needs it, and again after a reset has
    // ended it.
    std::thread worker;
    bool quit = false;
    // Set while the worker handles a job it has already taken off the queue. An empty queue alone
    // therefore does not mean that the work is done.
    bool busy = false;
    int inCallbackStream = 0; // the stream whose callback the worker is in
    // One counter for streams, talks, playbacks and downloads, so handles given out by it do not
    // collide across these kinds. A reset leaves it running, so a handle from before the reset is
    // not given out again after it.
    int nextHandle = 100;
    std::map<std::pair<int, int>, std::vector<uint8_t>> blocks; // (kind, command) -> block
    int searchMs = 0;
    std::vector<DeviceSearchResult> searchResults;

    int initFac = -1;
    // Atomic because the login count and the last logout are written and read without the lock.
    std::atomic<int> logins{0};
    std::atomic<int> lastLogout{0};
    DeviceMessageCallback messageCallback = nullptr;
    void* messageUser = nullptr;
    DeviceExceptionCallback exceptionCallback = nullptr;
    void* exceptionUser = nullptr;
    RealPlayEventCallback realPlayEventCallback = nullptr; // guarded by lock
    void* realPlayEventUser = nullptr;
    void (*loginHook)(void*) = nullptr;
    void* loginHookContext = nullptr;
    void (*startHook)(int login, int channel, void*) = nullptr; // guarded by lock
    void* startHookContext = nullptr;
    // A function run at the start of Record for one export name, with the call's arguments and its
    // own context.
    struct CallHook {
        void (*hook)(const int64_t* args, void* context) = nullptr;
        void* context = nullptr;
    };
    std::map<std::string, CallHook> callHooks; // guarded by lock
    char loadDir[PATH_MAX] = {};

    Adapter() {
        // The folder that is current while the library loads.
        if (!getcwd(loadDir, sizeof loadDir))
            loadDir[0] = '\0';
    }
    // The threads must be joined before the members go: destroying a std::thread that is still
    // joinable ends the process.
    ~Adapter() {
        StopWorker();
        StopPacers();
    }
    // Closes every playback and waits for its paced callbacks to end.
    void StopPacers() {
        // The threads are moved out under the lock and joined without it, because a pacer needs
        // the lock to see that its playback is closed. Joining while holding it would never end.
        std::vector<std::thread> pacers;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (auto& p : playbacks) {
                p.second.open = false;
                if (p.second.pacer.joinable())
                    pacers.push_back(std::move(p.second.pacer));
            }
        }
        changed.notify_all();
        for (std::thread& t : pacers)
            t.join();
    }
    // Ends the worker and drops the queued jobs. A callback in progress is waited for, but the
    // remaining blocks of its delivery are not sent, since the worker's loop checks quit before
    // each one.
    void StopWorker() {
        {
            std::lock_guard<std::mutex> guard(lock);
            quit = true;
            deliveries.clear();
        }
        changed.notify_all();
        if (worker.joinable())
            worker.join();
        // With the worker gone, quit is cleared so that a worker started later does not end at
        // once.
        std::lock_guard<std::mutex> guard(lock);
        quit = false;
    }
} g_adapter;

// Records a call, after the call hook set for its name has run; the result set for its name, else
// fallback.
int Record(const char* name, std::initializer_list<int64_t> args, const char* text, int fallback) {
    // The hook is copied under the lock and run without it. It runs before the call is recorded
    // and before the result is looked up, so a hook can still set the result of the very call it
    // is watching, and does not yet see that call in the list.
    Adapter::CallHook hook;
    {
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        const auto found = g_adapter.callHooks.find(name);
        if (found != g_adapter.callHooks.end())
            hook = found->second;
    }
    if (hook.hook) {
        // The hook gets four values whatever the export passed: missing ones are 0, further ones
        // are cut off. With the arguments {7, 2} it sees 7, 2, 0, 0. The array lives on this
        // stack, so the pointer is good during the hook only.
        int64_t values[4] = {};
        std::copy_n(args.begin(), std::min<size_t>(args.size(), 4), values);
        hook.hook(values, hook.context);
    }
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    g_adapter.calls.push_back(MakeRecordedCall<TestAdapterCall>(name, args, text));
    auto it = g_adapter.results.find(name);
    return it == g_adapter.results.end() ? fallback : it->second;
}

// Any set result other than 0 counts as true, and without a set result the call succeeds.
bool RecordBool(const char* name, std::initializer_list<int64_t> args, const char* text = nullptr) {
    return Record(name, args, text, 1) != 0;
}

// Keeps the first bytes of a call's buffer argument in the call recorded last.
void KeepBytes(const void* data, size_t size) {
    // Works on the last entry of the list, so an export calls it after its own Record. Null data
    // leaves the byte count at the 0 it was created with.
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    if (g_adapter.calls.empty() || !data)
        return;
    TestAdapterCall& call = g_adapter.calls.back();
    // byteCount is the number of bytes kept, not the size of the caller's buffer: a longer buffer
    // is cut to the room in the record.
    call.byteCount = int32_t(std::min(size, sizeof call.bytes));
    std::memcpy(call.bytes, data, size_t(call.byteCount));
}

// Copies a kept block into out (at most size bytes); false when none is kept.
bool CopyBlockOut(int kind, int command, void* out, size_t size) {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    auto it = g_adapter.blocks.find({kind, command});
    if (it == g_adapter.blocks.end() || !out)
        return false;
    // The shorter of the two sizes is copied. A block smaller than the caller's room leaves the
    // rest of the buffer as it was.
    std::memcpy(out, it->second.data(), std::min(size, it->second.size()));
    return true;
}

int NextHandle() {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    return g_adapter.nextHandle++;
}

// A handle export: the set result, else a new handle.
int RecordHandle(const char* name, std::initializer_list<int64_t> args, const char* text = nullptr) {
    // INT_MIN marks that no result is set, which keeps a set 0 usable as a refusal: 0 is returned
    // as it is, and no handle is used up for it.
    const int result = Record(name, args, text, INT_MIN);
    return result == INT_MIN ? NextHandle() : result;
}

// The worker's loop. It holds the lock except while it runs a task or a callback, and it sleeps
// until there is a job or it is told to quit.
void Work() {
    std::unique_lock<std::mutex> held(g_adapter.lock);
    for (;;) {
        g_adapter.changed.wait(held, [] { return g_adapter.quit || !g_adapter.deliveries.empty(); });
        if (g_adapter.quit)
            return;
        // Copied out of the queue, so the bytes stay valid while the lock is free and other
        // threads add jobs or clear the queue.
        const Delivery d = g_adapter.deliveries.front();
        g_adapter.deliveries.pop_front();
        // Set in the same locked stretch as the removal from the queue. Otherwise
        // TestAdapter_WaitIdle could find the queue empty and the worker idle with the job still
        // ahead.
        g_adapter.busy = true;
        if (d.task) {
            held.unlock();
            d.task();
            held.lock();
        }
        // A task has already run by now and skips this loop. For a stream, the lookup is repeated
        // for each block: if a callback stops the stream at the second of five blocks, the third
        // lookup fails and the last three are dropped.
        for (int n = 0; !d.task && n < d.count && !g_adapter.quit; ++n) {
            auto it = g_adapter.streams.find(d.stream);
            if (it == g_adapter.streams.end() || !it->second.callback)
                break;
            const Stream s = it->second;
            // Set before the lock is released, so a stop from another thread either removes the
            // stream before this block's lookup or sees that the callback is running and waits for
            // it.
            g_adapter.inCallbackStream = d.stream;
            held.unlock();
            s.callback(d.stream, d.dataType, d.bytes.data(), int(d.bytes.size()), s.user);
            held.lock();
            g_adapter.inCallbackStream = 0;
            g_adapter.changed.notify_all();
            // The pause also follows the last block, and the worker counts as busy during it. Only
            // quit cuts it short; a stop of the stream during the pause shows at the next lookup.
            if (d.intervalMs > 0)
                g_adapter.changed.wait_for(held, std::chrono::milliseconds(d.intervalMs),
                                           [] { return g_adapter.quit; });
        }
        g_adapter.busy = false;
        g_adapter.changed.notify_all();
    }
}

} // namespace

// ---- adapter exports ----

KORV_EXPORT bool Korv_InitSDK(int fac) {
    g_adapter.initFac = fac;
    return RecordBool("Korv_InitSDK", {fac});
}

KORV_EXPORT void Korv_UnInitSDK() {
    Record("Korv_UnInitSDK", {}, nullptr, 0);
}

// Refuses the password "bad" (the user name or password refused), "busy" (refused for another reason),
// "gone" (nothing answered), "mute" (the connection taken, the login not answered) and "broken" (answered,
// then broken off); otherwise runs the login hook (what happens while a device logs
// in), reports 4 channels and 2 alarm inputs and answers a handle of port + 1000. With a result of 0
// set, every login fails, with the failure set as the result "LoginFailure" when there is one.
KORV_EXPORT int Korv_LoginDevice(const char* address, int port, const char*, const char* password,
                                 LoginDeviceInfo* info, int connectType) {
    // Counts every attempt, refused ones included, before any hook runs.
    ++g_adapter.logins;
    // The set result is read here, before the login hook runs, so a result set by that hook
    // applies to a later login. A call hook for this name runs inside Record and can still change
    // this one. The password is not recorded.
    const int result = Record("Korv_LoginDevice", {port, connectType}, address, INT_MIN);
    // What happens while the device answers, whatever it then answers.
    void (*hook)(void*) = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        hook = g_adapter.loginHook;
        context = g_adapter.loginHookContext;
    }
    if (hook)
        hook(context);
    // A set result other than 0 is returned as the login handle as it stands, without a look at
    // the password and without filling in the channel and alarm counts.
    if (result != INT_MIN) {
        if (result == 0) {
            // The failure set for the logins that fail (a device that hangs: LoginFailureSilent).
            std::lock_guard<std::mutex> guard(g_adapter.lock);
            const auto failure = g_adapter.results.find("LoginFailure");
            if (failure != g_adapter.results.end())
                info->failure = failure->second;
        }
        return result;
    }
    // Matched exactly and with case. The list is reached only without a set result, so a test
    // picks a failure per login through the password and one for all logins through the result.
    static const std::pair<const char*, int> refusals[] = {{"bad", LoginFailureCredentials},
                                                           {"busy", LoginFailureRefused},
                                                           {"gone", LoginFailureUnreachable},
                                                           {"mute", LoginFailureSilent},
                                                           {"broken", LoginFailureBrokenOff}};
    for (const auto& refusal : refusals) {
        if (std::strcmp(password, refusal.first) == 0) {
            info->failure = refusal.second;
            return 0;
        }
    }
    info->totalChannels = 4;
    info->alarmInputs = 2;
    // The handle depends on the port alone: port 5000 gives 6000, and two logins to the same port
    // share one handle.
    return port + 1000;
}

KORV_EXPORT bool Korv_Logout(int login) {
    g_adapter.lastLogout = login;
    return RecordBool("Korv_Logout", {login});
}

// Runs the start hook first (what happens while the device answers), then answers as set.
KORV_EXPORT int Korv_StartRealPlay(int login, int channel, int streamType, int, RealDataCallback callback, void* user,
                                   int* error) {
    // The hook runs before the call is recorded and before a handle exists, so code in it that
    // looks at the calls does not find this start yet.
    void (*hook)(int, int, void*) = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        hook = g_adapter.startHook;
        context = g_adapter.startHookContext;
    }
    if (hook)
        hook(login, channel, context);
    const int stream = RecordHandle("Korv_StartRealPlay", {login, channel, streamType});
    // The error is written on success too, as 0, so a value left over from an earlier attempt does
    // not remain. A refusal is a set result of 0 and reports the stream error, -1 unless the test
    // set another.
    if (error)
        *error = stream ? 0 : g_adapter.streamError;
    if (stream) {
        // From here on the worker can find the stream. A delivery it takes up for this handle
        // before that is dropped without a callback.
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        g_adapter.streams[stream] = Stream{callback, user};
    }
    return stream;
}

// Takes the stream away from the worker, then waits until a callback already running for it has
// ended. When the stop comes from inside a callback on the worker itself, the wait is left out,
// since it would wait for its own end.
KORV_EXPORT bool Korv_StopRealPlay(int stream, int login, int channel) {
    const bool result = RecordBool("Korv_StopRealPlay", {stream, login, channel});
    std::unique_lock<std::mutex> held(g_adapter.lock);
    auto stopped = g_adapter.streams.find(stream);
    if (stopped != g_adapter.streams.end()) {
        // The copy lets TestAdapter_DeliverAfterStop reach the callback later, while the worker
        // looks only at the running streams.
        g_adapter.stoppedStreams[stream] = stopped->second;
        g_adapter.streams.erase(stopped);
    }
    // No data callback of the stream after this returns.
    if (!(g_adapter.worker.joinable() && g_adapter.worker.get_id() == std::this_thread::get_id()))
        g_adapter.changed.wait(held, [stream] { return g_adapter.inCallbackStream != stream; });
    return result;
}

// Records the login, the format's encoding, bits per sample and sample rate.
KORV_EXPORT int Korv_StartTalk(int login, const TalkAudioFormat* format, TalkDataCallback callback, void* user) {
    // A null format is recorded as three values of -1, so it shows in the record of the call.
    const int talk =
        RecordHandle("Korv_StartTalk", {login, format ? format->encoding : -1, format ? format->bitsPerSample : -1,
                                        format ? format->sampleRate : -1});
    if (talk) {
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        g_adapter.talks[talk] = Talk{callback, user, true};
    }
    return talk;
}

// The talk stays in the map, marked closed, so that late data can still be delivered to its
// callback.
KORV_EXPORT bool Korv_StopTalk(int talk, int reserved) {
    const bool result = RecordBool("Korv_StopTalk", {talk, reserved});
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    auto it = g_adapter.talks.find(talk);
    if (it != g_adapter.talks.end())
        it->second.open = false;
    // Wakes the sends held for this talk; they find it closed and return false.
    g_adapter.changed.notify_all();
    return result;
}

// Keeps a copy of every packet (length 0: an empty one).
KORV_EXPORT bool Korv_SendTalkData(int talk, const char* data, int length) {
    const bool result = RecordBool("Korv_SendTalkData", {talk, length});
    // The call is already recorded at this point, so a test sees a held send in the call list
    // while it is still waiting.
    std::unique_lock<std::mutex> guard(g_adapter.lock);
    if (g_adapter.holdTalkSends) {
        // Held until the hold ends, or until the talk stops, which fails the send.
        ++g_adapter.heldTalkSends;
        // Tells TestAdapter_HoldTalkSends that one more send is waiting.
        g_adapter.changed.notify_all();
        // A talk that is unknown, or gone after a reset, counts as closed. A held send for it
        // returns at once and fails.
        const auto open = [&] {
            auto it = g_adapter.talks.find(talk);
            return it != g_adapter.talks.end() && it->second.open;
        };
        g_adapter.changed.wait(guard, [&] { return !g_adapter.holdTalkSends || !open(); });
        --g_adapter.heldTalkSends;
        g_adapter.changed.notify_all();
        // A send that fails this way keeps no packet, even when the hold ended at the same time.
        if (!open())
            return false;
    }
    // The bytes are copied, as the caller's buffer is not kept past the call. Without a hold the
    // packet is kept whatever result is returned.
    g_adapter.talkPackets.emplace_back(data && length > 0 ? std::vector<uint8_t>(data, data + length)
                                                          : std::vector<uint8_t>());
    return result;
}

// Channel names "Cam 1".."Cam 4" and one talk format (G.711 A-law, 8000 Hz), read after a login.
KORV_EXPORT bool Korv_GetDevConfig(int login, int command, int channel, const void*, void* out, int timeoutMs,
                                   int extra, bool) {
    // The record has room for four values, so time-out and extra share the last one: the time-out
    // in the upper 32 bits, extra in the lower. For 5000 and 2 it is 5000 * 2^32 + 2. The casts
    // through unsigned types keep the sign of a negative extra out of the upper half.
    if (!RecordBool("Korv_GetDevConfig",
                    {login, command, channel, int64_t(uint64_t(uint32_t(timeoutMs)) << 32 | uint32_t(extra))}))
        return false;
    // A block set by the test or written by Korv_SetDevConfig goes before the built-in answers, so
    // written names are read back. It is copied whole: the caller's buffer must have room for all
    // of it.
    if (CopyBlockOut(TestAdapterConfigBlock, command, out, SIZE_MAX))
        return true;
    // The structure is zeroed first, so entries past the fourth channel read as empty.
    if (command == DevConfigChannelNames) {
        auto* names = static_cast<RQ_CHANNELNAME_CFG*>(out);
        std::memset(names, 0, sizeof *names);
        for (int i = 0; i < 4; ++i) {
            names->entries[i].channel = i;
            std::snprintf(names->entries[i].name, sizeof names->entries[i].name, "Cam %d", i + 1);
        }
        return true;
    }
    if (command == DevConfigTalkFormats) {
        auto* formats = static_cast<TalkAudioFormatList*>(out);
        std::memset(formats, 0, sizeof *formats);
        formats->count = 1;
        formats->formats[0].encoding = 1;
        formats->formats[0].bitsPerSample = 16;
        formats->formats[0].sampleRate = 8000;
        return true;
    }
    return false;
}

// Overwrites the command's block with what is written: a set block's size, or the size of the client's own
// channel-name and network blocks.
KORV_EXPORT bool Korv_SetDevConfig(int login, int command, int channel, const void* in, int extra, bool raw) {
    // extra and raw share the last value, with raw in the lowest bit: extra 3 with raw set is
    // recorded as 7.
    const bool result = RecordBool("Korv_SetDevConfig", {login, command, channel, int64_t(extra) << 1 | raw});
    // The interface passes no length, so it is taken from the block kept for the command, else
    // from the known structure; the input must hold that many bytes. It stays 0 for other
    // commands, and then nothing is stored.
    size_t size = 0;
    {
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        auto it = g_adapter.blocks.find({TestAdapterConfigBlock, command});
        if (it != g_adapter.blocks.end())
            size = it->second.size();
        else if (command == DevConfigChannelNames)
            size = sizeof(RQ_CHANNELNAME_CFG);
        else if (command == DevConfigNetwork)
            size = sizeof(RQ_NET_CONFIGURE);
        if (in && size > 0) {
            const auto* p = static_cast<const uint8_t*>(in);
            g_adapter.blocks[{TestAdapterConfigBlock, command}].assign(p, p + size);
        }
    }
    KeepBytes(in, size);
    return result;
}

KORV_EXPORT bool Korv_MakeKeyFrame(int login, int channel, int streamType) {
    return RecordBool("Korv_MakeKeyFrame", {login, channel, streamType});
}

// Keeps the parameter block and, for commands other than the two reads, the point record after it; the
// reads get the PTZ block set for their command.
KORV_EXPORT bool Korv_SendPtzCtrl(int login, int channel, int command, PtzControlParam* param, void* extra, int stop,
                                  uint8_t speed) {
    // stop and speed share the last value: speed is the low byte and stop sits above it, so stop 1
    // with speed 5 is recorded as 261.
    const bool result = RecordBool("Korv_SendPtzCtrl", {login, channel, command, int64_t(stop) << 8 | speed});
    // Zeroed, so that a call with a point record but no parameter block still keeps the point at
    // its usual offset, after zeros.
    uint8_t kept[sizeof(PtzControlParam) + sizeof(PtzPoint)] = {};
    size_t size = 0;
    if (param) {
        std::memcpy(kept, param, sizeof *param);
        size = sizeof *param;
    }
    // For the two reads extra is where the answer goes, so its contents are not input and are not
    // kept.
    const bool read = command == PtzReadPresets || command == PtzReadTours;
    if (extra && !read) {
        std::memcpy(kept + sizeof(PtzControlParam), extra, sizeof(PtzPoint));
        size = sizeof kept;
    }
    KeepBytes(kept, size);
    if (result && read)
        CopyBlockOut(TestAdapterPtzBlock, command, extra,
                     command == PtzReadPresets ? sizeof(PtzPresetList) : sizeof(PtzTourList));
    return result;
}

// A search answers 0 and calls back on the adapter's thread with the records set for the channel (the
// query's device id in each), none for a channel without records, -1 for a failing one.
KORV_EXPORT int Korv_QueryRecrodFile(const RecordQueryInfo* query, RecordQueryCallback callback, void* user) {
    // A missing query is recorded as login 0, channel -1 and times 0, and then answered with -1
    // without a callback.
    const int result = Record("Korv_QueryRecrodFile",
                              {query ? query->login : 0, query ? query->channel : -1, query ? query->startTime : 0,
                               query ? query->endTime : 0},
                              nullptr, 0);
    if (result != 0 || !query || !callback)
        return result != 0 ? result : -1;
    std::vector<RecordFileEntry> found;
    bool failed = false;
    {
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        // A channel without an entry gets an empty one here, which means no records and no
        // failure.
        found = g_adapter.records[query->channel];
        failed = g_adapter.failedSearches[query->channel];
        if (!g_adapter.worker.joinable())
            g_adapter.worker = std::thread(Work);
        // The device id is written into this copy, so the records set by the test stay unchanged
        // and serve queries with different ids.
        for (RecordFileEntry& r : found)
            r.deviceId = query->deviceId;
        Delivery d;
        // The task owns its copy of the records, and the pointer handed to the callback is good
        // only during it. Three cases: a failure gives null and -1, no records null and 0, two
        // records their address and 2.
        d.task = [found, failed, callback, user] {
            callback(failed || found.empty() ? nullptr : found.data(), failed ? -1 : int(found.size()), user);
        };
        g_adapter.deliveries.push_back(std::move(d));
    }
    // The worker can run the callback before this function has returned its 0, so the caller must
    // be ready for the answer when it starts the search.
    g_adapter.changed.notify_all();
    return 0;
}

namespace {

// Calls a playback's callbacks every paceMs until it stops: position (total, done growing by a thousandth
// of total a call) and a small data block, skipping while it is stalled.
void Pace(int handle, int paceMs) {
    const uint8_t block[64] = {0, 0, 1, 0xFC};
    std::unique_lock<std::mutex> held(g_adapter.lock);
    // n counts ticks, stalled ones too, so the position jumps ahead after a stall. It is 64 bits
    // wide, which keeps the product below from overflowing an int.
    for (int64_t n = 1;; ++n) {
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(paceMs);
        // Waits for the next tick, or less when the playback closes. The due time is fixed
        // beforehand, so notifications meant for other waiters do not move it.
        g_adapter.changed.wait_until(held, due, [handle] { return !g_adapter.playbacks[handle].open; });
        const Playback& p = g_adapter.playbacks[handle];
        if (!p.open)
            return;
        if (p.stalled)
            continue;
        // Copied while locked and then called without the lock, so the callback may use the
        // adapter. A stop of this same playback must come from another thread, because the stop
        // joins this one.
        const PlayPosCallback position = p.position;
        const PlayDataCallback data = p.data;
        void* const user = p.user;
        const int total = p.total;
        held.unlock();
        // The step is at least 1 and the position ends at the total. With a total of 5000 the
        // third tick reports 15; with 200, where the division gives 0, it reports 3, and from tick
        // 200 on it stays at 200.
        if (position)
            position(handle, total, int(std::min<int64_t>(total, n * std::max(1, total / 1000))), user);
        if (data)
            data(handle, 1, block, int(sizeof block), user);
        held.lock();
    }
}

// No callback of the playback after this returns.
void ClosePlayback(int handle) {
    std::thread pacer;
    {
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        auto it = g_adapter.playbacks.find(handle);
        if (it == g_adapter.playbacks.end())
            return;
        // The entry itself stays for late callbacks. Moving the thread out means that a second
        // close finds nothing to join and simply returns.
        it->second.open = false;
        pacer = std::move(it->second.pacer);
    }
    g_adapter.changed.notify_all();
    // Joined without the lock, since the pacer must take it to notice the close. After the join no
    // paced callback is running or still to come.
    if (pacer.joinable())
        pacer.join();
}

// Keeps the callbacks of a new playback or download (replacing a stopped one of the same handle); paced
// ones get a thread of their own.
int OpenPlayback(int handle, PlayPosCallback position, PlayDataCallback data, void* user, int total) {
    // Handle 0 is a refused start: nothing is kept and 0 goes back to the caller.
    if (!handle)
        return 0;
    // A test can set a fixed handle and so get it twice. The old pacer must have ended before a
    // new one is assigned, as assigning over a running std::thread ends the process.
    ClosePlayback(handle);
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    Playback& p = g_adapter.playbacks[handle];
    p.position = position;
    p.data = data;
    p.user = user;
    p.open = true;
    p.stalled = false;
    // With no known size the total is 1000, so a paced playback moves on by 1 a tick.
    p.total = total > 0 ? total : 1000;
    if (g_adapter.paceMs > 0)
        p.pacer = std::thread(Pace, handle, g_adapter.paceMs);
    return handle;
}

} // namespace

KORV_EXPORT int Korv_PlaybackByRecordFile(int login, int channel, const RecordFileEntry* file, PlayPosCallback position,
                                          PlayDataCallback data, void* user) {
    const int handle = RecordHandle("Korv_PlaybackByRecordFile",
                                    {login, channel, file ? file->startTime : 0, file ? file->endTime : 0});
    // The file size serves as the total of the position callback.
    return OpenPlayback(handle, position, data, user, file ? file->fileSize : 0);
}

KORV_EXPORT int Korv_DownLoadByRecordFile(int login, int channel, const RecordFileEntry* file, const char* savePath,
                                          PlayPosCallback position, void* user) {
    // Records the file size in the place where the playback export records the end time.
    const int handle = RecordHandle("Korv_DownLoadByRecordFile",
                                    {login, channel, file ? file->startTime : 0, file ? file->fileSize : 0}, savePath);
    return OpenPlayback(handle, position, nullptr, user, file ? file->fileSize : 0);
}

KORV_EXPORT int Korv_PlaybackByTime(int login, int channel, int startTime, int endTime, PlayPosCallback position,
                                    PlayDataCallback data, void* user, int) {
    const int handle = RecordHandle("Korv_PlaybackByTime", {login, channel, startTime, endTime});
    return OpenPlayback(handle, position, data, user, 0);
}

KORV_EXPORT bool Korv_PlaybackControl(int playback, int code, int value) {
    return RecordBool("Korv_PlaybackControl", {playback, code, value});
}

KORV_EXPORT bool Korv_PausePlayback(int playback, int, int, bool pause) {
    return RecordBool("Korv_PausePlayback", {playback, pause});
}

KORV_EXPORT bool Korv_StopPlayback(int playback, int, int) {
    const bool result = RecordBool("Korv_StopPlayback", {playback});
    // The call is recorded first, so a call hook for the stop runs while the playback is still
    // open and its callbacks may still come. The playback is closed even when the set result says
    // that the stop failed.
    ClosePlayback(playback);
    return result;
}

KORV_EXPORT bool Korv_StopDownLoad(int download, int, int) {
    const bool result = RecordBool("Korv_StopDownLoad", {download});
    ClosePlayback(download);
    return result;
}

KORV_EXPORT bool Korv_SeekPlayBack(int playback, int position, int time, int, int) {
    return RecordBool("Korv_SeekPlayBack", {playback, position, time});
}

namespace {
// Microseconds of the steady clock, which does not jump when the system time is changed, so
// recorded start and end times can be subtracted and put in order.
int64_t SteadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// Takes the set time, then answers the set results (at most the room the caller gives); the call is
// recorded at its end with the time-out, the start and end times and the room.
KORV_EXPORT bool Korv_SearchDevice(DeviceSearchResult* results, int* count, int timeoutMs) {
    const int64_t start = SteadyMicros();
    int durationMs;
    std::vector<DeviceSearchResult> answers;
    {
        // Time and answers are copied at the start: changes made while the search is running apply
        // to the next one. The lock is not held during the sleep, so other calls go on meanwhile.
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        durationMs = g_adapter.searchMs;
        answers = g_adapter.searchResults;
    }
    if (durationMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
    // count is input and output: the room on entry, the number of results on return.
    const int room = count ? *count : 0;
    const bool result = RecordBool("Korv_SearchDevice", {timeoutMs, start, SteadyMicros(), room});
    // Room 2 with five set results gives 2. A failed search or a null result array gives 0.
    const int n = result && results ? std::min(room, int(answers.size())) : 0;
    for (int i = 0; i < n; ++i)
        results[i] = answers[size_t(i)];
    if (count)
        *count = n;
    return result;
}

// The kind decides which function type the untyped pointer is turned back into, so the caller must
// register a function of the matching type. Other kinds are recorded without further effect, and a
// null callback ends the delivery for its kind.
KORV_EXPORT void Korv_SetMessageCallback(int kind, void* callback, void* user) {
    Record("Korv_SetMessageCallback", {kind}, nullptr, 0);
    if (kind == MessageCallbackDevice) {
        g_adapter.messageCallback = reinterpret_cast<DeviceMessageCallback>(callback);
        g_adapter.messageUser = user;
    } else if (kind == MessageCallbackException) {
        g_adapter.exceptionCallback = reinterpret_cast<DeviceExceptionCallback>(callback);
        g_adapter.exceptionUser = user;
    } else if (kind == MessageCallbackRealPlay) {
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        g_adapter.realPlayEventCallback = reinterpret_cast<RealPlayEventCallback>(callback);
        g_adapter.realPlayEventUser = user;
    }
}

KORV_EXPORT bool Korv_SynDeviceTime(int login) {
    return RecordBool("Korv_SynDeviceTime", {login});
}

KORV_EXPORT bool Korv_IoControl(int login, int ioType, void* buffer, int size) {
    const bool result = RecordBool("Korv_IoControl", {login, ioType, size});
    // A negative size becomes 0 before the conversion; as a size_t it would turn into a huge
    // length.
    KeepBytes(buffer, size_t(std::max(0, size)));
    return result;
}

KORV_EXPORT bool KORV_InitP2PServerAddress(const char* host, int port, const char*, const char*, int mode) {
    return RecordBool("KORV_InitP2PServerAddress", {port, mode}, host);
}

KORV_EXPORT int KORV_SetConfigOverNet(int kind, int channel, void* buffer, int size, int timeoutMs) {
    const int result = Record("KORV_SetConfigOverNet", {kind, channel, size, timeoutMs}, nullptr, 1);
    KeepBytes(buffer, size_t(std::max(0, size)));
    return result;
}

KORV_EXPORT bool KORV_AudioEnableSend(int stream, bool enable) {
    return RecordBool("KORV_AudioEnableSend", {stream, enable});
}

KORV_EXPORT int KORV_DownLoadByTime(int login, int channel, int startTime, int endTime, int, const char* savePath,
                                    uint8_t, PlayPosCallback position, void* user, int) {
    const int handle = RecordHandle("KORV_DownLoadByTime", {login, channel, startTime, endTime}, savePath);
    return OpenPlayback(handle, position, nullptr, user, 0);
}

// ---- control exports ----

TESTADAPTER_EXPORT int TestAdapter_HoldTalkSends(int hold, int waitForHeld) {
    // A negative hold leaves the hold as it is, so the call can be used just to count or wait. The
    // wait ends after 15 seconds at the latest, so the caller compares the returned number with
    // the one it waited for.
    std::unique_lock<std::mutex> guard(g_adapter.lock);
    if (hold >= 0) {
        g_adapter.holdTalkSends = hold != 0;
        g_adapter.changed.notify_all();
    }
    if (waitForHeld > 0)
        g_adapter.changed.wait_for(guard, std::chrono::seconds(15),
                                   [&] { return g_adapter.heldTalkSends >= waitForHeld; });
    return g_adapter.heldTalkSends;
}

TESTADAPTER_EXPORT void TestAdapter_Reset() {
    // Both stops come before the lock is taken: they take it themselves, and the threads they join
    // need it to end. The playbacks can be cleared only afterwards, since a pacer still running
    // looks its entry up.
    g_adapter.StopWorker();
    g_adapter.StopPacers();
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    g_adapter.playbacks.clear();
    g_adapter.records.clear();
    g_adapter.failedSearches.clear();
    g_adapter.paceMs = 0;
    g_adapter.results.clear();
    g_adapter.calls.clear();
    g_adapter.streams.clear();
    g_adapter.stoppedStreams.clear();
    g_adapter.streamError = -1;
    g_adapter.startHook = nullptr;
    g_adapter.startHookContext = nullptr;
    g_adapter.callHooks.clear();
    // Sends still held find their talk gone and the hold ended once the lock is free, so they
    // return false instead of waiting on into the next test.
    g_adapter.talks.clear();
    g_adapter.holdTalkSends = false;
    g_adapter.changed.notify_all();
    g_adapter.talkPackets.clear();
    g_adapter.blocks.clear();
    g_adapter.searchMs = 0;
    // What is not reset: the login count, the last logout, the initialisation value, the
    // registered message callbacks, the login hook and the handle counter.
    g_adapter.searchResults.clear();
}

TESTADAPTER_EXPORT void TestAdapter_SetResult(const char* name, int result) {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    g_adapter.results[name] = result;
}

TESTADAPTER_EXPORT int TestAdapter_CallCount() {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    return int(g_adapter.calls.size());
}

// Copies the call out, counted from 0 in the order recorded. Beyond the end it answers 0 and
// leaves the target untouched.
TESTADAPTER_EXPORT int TestAdapter_GetCall(int index, TestAdapterCall* call) {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    if (index < 0 || size_t(index) >= g_adapter.calls.size())
        return 0;
    *call = g_adapter.calls[size_t(index)];
    return 1;
}

TESTADAPTER_EXPORT void TestAdapter_ClearCalls() {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    g_adapter.calls.clear();
}

TESTADAPTER_EXPORT int TestAdapter_DeliverRealData(int stream, int dataType, const uint8_t* data, int length, int count,
                                                   int intervalMs) {
    if (!data || length < 0 || count < 1)
        return 0;
    // Queues a copy of the bytes, so the caller's buffer can go at once. The 1 means queued, not
    // delivered: whether the stream exists is checked when the worker comes to it.
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    if (!g_adapter.worker.joinable())
        g_adapter.worker = std::thread(Work);
    g_adapter.deliveries.push_back(
        Delivery{stream, dataType, std::vector<uint8_t>(data, data + length), count, intervalMs, {}});
    g_adapter.changed.notify_all();
    return 1;
}

// Returns 0 when the time runs out first. A callback on the worker cannot use it to wait for its
// own delivery, since the worker is busy until that callback returns.
TESTADAPTER_EXPORT int TestAdapter_WaitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> held(g_adapter.lock);
    return g_adapter.changed.wait_for(held, std::chrono::milliseconds(timeoutMs),
                                      [] { return g_adapter.deliveries.empty() && !g_adapter.busy; });
}

TESTADAPTER_EXPORT int TestAdapter_LoginCount() {
    return g_adapter.logins;
}

// Runs the registered callback on the caller's thread and returns when it has finished; without
// one nothing happens.
TESTADAPTER_EXPORT void TestAdapter_Message(int login, int kind, const uint8_t* data, int length) {
    if (g_adapter.messageCallback)
        g_adapter.messageCallback(login, kind, data, length, g_adapter.messageUser);
}

TESTADAPTER_EXPORT void TestAdapter_Disconnect(int login) {
    if (g_adapter.exceptionCallback)
        g_adapter.exceptionCallback(login, 0, 0, g_adapter.exceptionUser);
}

TESTADAPTER_EXPORT int TestAdapter_InitFac() {
    return g_adapter.initFac;
}

// Points into the adapter's own buffer, so it is good while the library is loaded. It is empty
// when the folder could not be read.
TESTADAPTER_EXPORT const char* TestAdapter_LoadDir() {
    return g_adapter.loadDir;
}

TESTADAPTER_EXPORT void TestAdapter_SetLoginHook(void (*hook)(void*), void* context) {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    g_adapter.loginHook = hook;
    g_adapter.loginHookContext = context;
}

TESTADAPTER_EXPORT int TestAdapter_DeliverTalkData(int talk, const uint8_t* data, int length, int flag, int late) {
    // Copied so that the callback runs without the lock and may itself stop the talk. With late
    // set, a talk that was already stopped is called too.
    Talk t;
    {
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        auto it = g_adapter.talks.find(talk);
        if (it == g_adapter.talks.end() || !it->second.callback || (!it->second.open && !late))
            return 0;
        t = it->second;
    }
    t.callback(talk, reinterpret_cast<const char*>(data), length, uint8_t(flag), t.user);
    return 1;
}

TESTADAPTER_EXPORT int TestAdapter_TalkPacketCount() {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    return int(g_adapter.talkPackets.size());
}

TESTADAPTER_EXPORT int TestAdapter_GetTalkPacket(int index, uint8_t* out, int size) {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    if (index < 0 || size_t(index) >= g_adapter.talkPackets.size())
        return -1;
    // Returns the full size even when fewer bytes are copied, so a first call with a null buffer
    // can ask for the size. An empty packet gives 0, an index out of range -1.
    const std::vector<uint8_t>& packet = g_adapter.talkPackets[size_t(index)];
    if (out && size > 0 && !packet.empty())
        std::memcpy(out, packet.data(), std::min(packet.size(), size_t(size)));
    return int(packet.size());
}

TESTADAPTER_EXPORT int TestAdapter_LastLogout() {
    return g_adapter.lastLogout;
}

// ---- record searches, playbacks and downloads ----

TESTADAPTER_EXPORT void TestAdapter_SetRecords(int channel, const RecordFileEntry* records, int count) {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    // A negative count makes searches of the channel fail, 0 makes them find nothing. Either way a
    // later call with records replaces the state completely.
    g_adapter.failedSearches[channel] = count < 0;
    g_adapter.records[channel] =
        records && count > 0 ? std::vector<RecordFileEntry>(records, records + count) : std::vector<RecordFileEntry>();
}

TESTADAPTER_EXPORT void TestAdapter_SetPlaybackPace(int intervalMs) {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    g_adapter.paceMs = intervalMs;
}

TESTADAPTER_EXPORT void TestAdapter_StallPlayback(int handle, int stalled) {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    auto it = g_adapter.playbacks.find(handle);
    if (it != g_adapter.playbacks.end())
        it->second.stalled = stalled != 0;
}

// Calls the position callback (data: -1; else the data callback with the bytes) of a playback or download
// on the test's thread; with late also after its stop. 0 when it is unknown, or stopped and not late.
TESTADAPTER_EXPORT int TestAdapter_DeliverPlayback(int handle, int total, int done, const uint8_t* data, int length,
                                                   int late) {
    // Filled field by field, because the entry owns a std::thread and so cannot be copied as a
    // whole.
    Playback p;
    {
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        auto it = g_adapter.playbacks.find(handle);
        if (it == g_adapter.playbacks.end() || (!it->second.open && !late))
            return 0;
        p.position = it->second.position;
        p.data = it->second.data;
        p.user = it->second.user;
    }
    if (length < 0) {
        if (p.position)
            p.position(handle, total, done, p.user);
        return p.position ? 1 : 0;
    }
    if (p.data)
        p.data(handle, 1, data, length, p.user);
    return p.data ? 1 : 0;
}

TESTADAPTER_EXPORT void TestAdapter_SetCallHook(const char* name, void (*hook)(const int64_t* args, void* context),
                                                void* context) {
    // A hook that is already running was copied before and is not affected; the change applies
    // from the next call of that name. A null hook removes the entry.
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    if (hook)
        g_adapter.callHooks[name] = Adapter::CallHook{hook, context};
    else
        g_adapter.callHooks.erase(name);
}

TESTADAPTER_EXPORT void TestAdapter_SetStartHook(void (*hook)(int login, int channel, void* context), void* context) {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    g_adapter.startHook = hook;
    g_adapter.startHookContext = context;
}

TESTADAPTER_EXPORT void TestAdapter_SetStreamError(int error) {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    g_adapter.streamError = error;
}

TESTADAPTER_EXPORT int TestAdapter_DeliverAfterStop(int stream, int dataType, const uint8_t* data, int length) {
    Stream s;
    {
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        // Searches the stopped streams only, so a stream that has not been stopped yet gives 0.
        // The callback runs on the caller's thread.
        auto it = g_adapter.stoppedStreams.find(stream);
        if (it == g_adapter.stoppedStreams.end() || !it->second.callback)
            return 0;
        s = it->second;
    }
    s.callback(stream, dataType, data, length, s.user);
    return 1;
}

TESTADAPTER_EXPORT int TestAdapter_RealPlayEvent(int stream, int code) {
    RealPlayEventCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> guard(g_adapter.lock);
        callback = g_adapter.realPlayEventCallback;
        user = g_adapter.realPlayEventUser;
    }
    if (!callback)
        return 0;
    callback(stream, code, user);
    return 1;
}

// ---- configuration and PTZ blocks, LAN search ----

TESTADAPTER_EXPORT void TestAdapter_SetBlock(int kind, int command, const void* data, int size) {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    // Removing a block brings back the built-in answer for channel names and talk formats; a read
    // of another configuration command then fails.
    if (!data || size <= 0) {
        g_adapter.blocks.erase({kind, command});
        return;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    g_adapter.blocks[{kind, command}].assign(p, p + size);
}

// The block's size, with its bytes copied into out (at most size); -1 when none is kept.
TESTADAPTER_EXPORT int TestAdapter_GetBlock(int kind, int command, void* out, int size) {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    auto it = g_adapter.blocks.find({kind, command});
    if (it == g_adapter.blocks.end())
        return -1;
    if (out && size > 0)
        std::memcpy(out, it->second.data(), std::min(it->second.size(), size_t(size)));
    return int(it->second.size());
}

TESTADAPTER_EXPORT void TestAdapter_SetSearch(int durationMs, const DeviceSearchResult* results, int count) {
    std::lock_guard<std::mutex> guard(g_adapter.lock);
    // A negative duration counts as no delay.
    g_adapter.searchMs = std::max(0, durationMs);
    g_adapter.searchResults = results && count > 0 ? std::vector<DeviceSearchResult>(results, results + count)
                                                   : std::vector<DeviceSearchResult>();
}
