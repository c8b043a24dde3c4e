// The YNC_StreamSDK stand-in over the device simulator: a started connection is a login of the
// simulated device at its address and port with the live stream of its channel ("stream.sdp1" the
// main stream, "stream.sdp2" the sub-stream); frames lose their private heads and reach the
// callbacks as SDK frame records. A connection that logged in (YNC_Login) keeps that login apart
// from its stream.
#include "YNCStreamSDK.h"

#include "DevsimClient.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

using namespace devsim;

namespace {

constexpr int kSilenceLimitMs = 8000; // a lost device is reported within 10 s

// State of one handle. mutex is held for short reads and writes and is released before any
// callback or close, since both can lead to code that locks it. delivering is taken before mutex,
// in deliver and in YNC_TestMute alike; the reverse order could deadlock.
struct Connection {
    std::mutex mutex; // everything below
    YNCConnectInfo info{};
    int channel = 0;
    std::string streamName, calls;
    YNCDisconnectCallback onDisconnect = nullptr;
    void* disconnectUser = nullptr;
    YNCVideoCallback onVideo = nullptr;
    void* videoUser = nullptr;
    YNCAudioCallback onAudio = nullptr;
    void* audioUser = nullptr;
    std::shared_ptr<DevsimSession> session; // of the stream
    std::shared_ptr<DevsimMedia> media;
    std::shared_ptr<DevsimSession> login; // of YNC_Login
    int stopAnswer = 0;
    // Taken from the last 0xFD frame and reused for the 0xFC frames after it; the size is 0 until
    // one arrives.
    int width = 0, height = 0, frameRate = 25;
    uint32_t ticks = 0;
    bool muted = false;
    std::mutex delivering; // held while a device frame is handed on, so that muting waits for it
};

// mutex guards the map and last. It is never held together with a connection's mutex, since
// connectionOf lets go of it before returning.
struct Sdk {
    std::mutex mutex;
    std::map<YNC_HANDLE, std::shared_ptr<Connection>> connections;
    YNC_HANDLE last = nullptr;
};

Sdk& sdk() {
    static Sdk* s = new Sdk; // never destroyed: SDK threads may outlive the process's statics
    return *s;
}

// Uses the handle as a key without dereferencing it, so an unknown or null handle gives null. The
// returned shared pointer keeps the connection alive even if another thread destroys it meanwhile.
std::shared_ptr<Connection> connectionOf(YNC_HANDLE handle) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    auto it = sdk().connections.find(handle);
    return it == sdk().connections.end() ? nullptr : it->second;
}

// Appends one entry to the call log, so Retries 3 and then Channel 1 give "Retries(3) Channel(1)".
// It locks the connection's mutex, so a caller must not hold it.
int record(YNC_HANDLE handle, const char* name, int value) {
    auto c = connectionOf(handle);
    if (!c)
        return -1;
    std::lock_guard<std::mutex> lock(c->mutex);
    if (!c->calls.empty())
        c->calls += ' ';
    c->calls += std::string(name) + "(" + std::to_string(value) + ")";
    return 0;
}

// Turns one device frame into a video or audio record and hands it to its callback on the calling
// thread. Byte 3, after the prefix 0 0 1, picks the kind: 0xFD, 0xFC or 0xF0; others are dropped.
// The record lives on this stack, so a callback must copy what it wants to keep.
void deliver(const std::shared_ptr<Connection>& c, const uint8_t* data, size_t size) {
    if (size < 8 || data[0] != 0 || data[1] != 0 || data[2] != 1)
        return;
    // Held until the callback has returned, so frames of one connection go out one at a time. A
    // callback must therefore not call YNC_TestMute on its own connection.
    std::lock_guard<std::mutex> delivery(c->delivering);
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    YNCVideoFrame video{};
    YNCAudioFrame audio{};
    bool isAudio = false;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        if (c->muted)
            return;
        if (data[3] == 0xFD && size >= 16) {
            // A rate of 0 becomes 25, which also keeps the tick division below from dividing by
            // zero. Sizes come in units of 8 pixels: bytes 240 and 135 give 1920 x 1080.
            c->frameRate = data[5] ? data[5] : 25;
            c->width = data[6] * 8;
            c->height = data[7] * 8;
            video.data = data + 16;
            video.length = static_cast<int32_t>(size - 16);
            video.keyFrame = 1;
        } else if (data[3] == 0xFC) {
            // Only 8 bytes are skipped here, and the size and rate of the last 0xFD frame apply.
            video.data = data + 8;
            video.length = static_cast<int32_t>(size - 8);
        } else if (data[3] == 0xF0) {
            audio = {data + 8, static_cast<int32_t>(size - 8), 0, 1, 8000};
            isAudio = true;
        } else {
            return;
        }
        if (!isAudio) {
            video.codec = 1;
            video.width = c->width;
            video.height = c->height;
            video.year = local.tm_year + 1900;
            video.month = local.tm_mon + 1;
            video.day = local.tm_mday;
            video.hour = local.tm_hour;
            video.minute = local.tm_min;
            video.second = local.tm_sec * 1000000;
            // At 25 frames per second a frame adds 90000 / 25 = 3600 ticks. The clock follows the
            // frame count, not arrival times, and fractions are cut: a rate of 7 adds 12857.
            c->ticks += 90000u / static_cast<uint32_t>(c->frameRate);
            video.timestamp = c->ticks;
        }
    }
    // Stopping closes the media first, and no handler of it runs once that returns.
    YNCVideoCallback onVideo;
    YNCAudioCallback onAudio;
    void *videoUser, *audioUser;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        // Copied under the mutex and called after its release, so a callback may call functions
        // that lock it, such as YNC_SetConnectInfo.
        onVideo = c->onVideo;
        onAudio = c->onAudio;
        videoUser = c->videoUser;
        audioUser = c->audioUser;
    }
    if (isAudio && onAudio)
        onAudio(&audio, audioUser);
    else if (!isAudio && onVideo)
        onVideo(&video, videoUser);
}

// A field filled to its end has no terminator, so the read stops at size.
std::string text(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// Set once the disconnection of a login or a start was told.
using Told = std::shared_ptr<std::atomic<bool>>;

// Tells the connection's disconnection callback of event 1, once for told.
void tellGone(const std::weak_ptr<Connection>& weak, const Told& told) {
    // The lock fails once the connection is gone. exchange returns the old value, so of two
    // threads reporting the same loss just the first goes on. The event is used up even when no
    // callback is registered.
    auto self = weak.lock();
    if (!self || told->exchange(true))
        return;
    YNCDisconnectCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        callback = self->onDisconnect;
        user = self->disconnectUser;
    }
    if (callback)
        callback(1, user);
}

// Starts reading a session of the connection; its loss reaches the disconnection callback.
void watch(const std::shared_ptr<Connection>& c, const std::shared_ptr<DevsimSession>& session, const Told& told) {
    // The connection owns the session, so the session's handler holds a weak pointer; a shared one
    // would keep both alive in a cycle.
    std::weak_ptr<Connection> weak = c;
    // Keepalives while the device is quiet; one silent for longer counts as gone.
    session->setSilenceLimit(kSilenceLimitMs);
    session->start([](int, int, int) {}, [weak, told] { tellGone(weak, told); });
}

int loginError(int32_t r) {
    if (r == ResultBadPassword)
        return YNC_ERR_LOGIN;
    if (r == ResultRefused)
        return YNC_ERR_REFUSED;
    return YNC_ERR_UNREACHABLE;
}

} // namespace

YNC_API int YNC_Init(int) {
    return 0;
}

YNC_API void YNC_Release(void) {}

YNC_API YNC_HANDLE YNC_CreateConnection(void) {
    auto c = std::make_shared<Connection>();
    YNC_HANDLE handle = c.get();
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().connections[handle] = c;
    sdk().last = handle;
    return handle;
}

YNC_API void YNC_DestroyConnection(YNC_HANDLE handle) {
    YNC_Stop(handle);
    if (auto c = connectionOf(handle)) {
        // YNC_Stop deals with the stream alone, so the login is taken out under the lock here and
        // closed after it.
        std::shared_ptr<DevsimSession> login;
        {
            std::lock_guard<std::mutex> lock(c->mutex);
            login = std::move(c->login);
        }
        if (login)
            login->close();
    }
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().connections.erase(handle);
}

YNC_API void YNC_SetTransport(int) {}

YNC_API int YNC_SetConnectInfo(YNC_HANDLE handle, YNCConnectInfo info) {
    auto c = connectionOf(handle);
    if (!c)
        return -1;
    {
        // The lock must end before record is called, because record takes the same non-recursive
        // mutex.
        std::lock_guard<std::mutex> lock(c->mutex);
        c->info = info;
    }
    return record(handle, "ConnectInfo", info.port);
}

// This setting and those down to YNC_SetKeepAlive only go into the call log; neither YNC_Start nor
// YNC_Login reads them.
YNC_API int YNC_SetRetries(YNC_HANDLE h, int v) {
    return record(h, "Retries", v);
}
YNC_API int YNC_SetProtocol(YNC_HANDLE h, int v) {
    return record(h, "Protocol", v);
}
YNC_API int YNC_SetVideoEnabled(YNC_HANDLE h, int v) {
    return record(h, "VideoEnabled", v);
}
YNC_API int YNC_SetFrameMode(YNC_HANDLE h, int v) {
    return record(h, "FrameMode", v);
}
YNC_API int YNC_SetAudioEnabled(YNC_HANDLE h, int v) {
    return record(h, "AudioEnabled", v);
}
YNC_API int YNC_SetTimestampMode(YNC_HANDLE h, int v) {
    return record(h, "TimestampMode", v);
}
YNC_API int YNC_SetMulticast(YNC_HANDLE h, int v) {
    return record(h, "Multicast", v);
}
YNC_API int YNC_SetBuffering(YNC_HANDLE h, int v) {
    return record(h, "Buffering", v);
}
YNC_API int YNC_SetKeepAlive(YNC_HANDLE h, int v, int) {
    return record(h, "KeepAlive", v);
}

YNC_API int YNC_SelectChannel(YNC_HANDLE handle, int channel) {
    auto c = connectionOf(handle);
    if (!c)
        return -1;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        c->channel = channel;
    }
    return record(handle, "Channel", channel);
}

YNC_API int YNC_RegisterCallback(YNC_HANDLE handle, int kind, void* callback, void* user, int) {
    auto c = connectionOf(handle);
    if (!c)
        return -1;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        // Function and user pointer change together under the mutex, so a frame never meets a
        // mismatched pair. A null callback turns its kind off; an unknown kind is neither stored
        // nor logged.
        if (kind == YNC_CALLBACK_DISCONNECT) {
            c->onDisconnect = reinterpret_cast<YNCDisconnectCallback>(callback);
            c->disconnectUser = user;
        } else if (kind == YNC_CALLBACK_VIDEO) {
            c->onVideo = reinterpret_cast<YNCVideoCallback>(callback);
            c->videoUser = user;
        } else if (kind == YNC_CALLBACK_AUDIO) {
            c->onAudio = reinterpret_cast<YNCAudioCallback>(callback);
            c->audioUser = user;
        } else {
            return -1;
        }
    }
    return record(handle, "Callback", kind);
}

YNC_API int YNC_SetStreamName(YNC_HANDLE handle, const char* name) {
    auto c = connectionOf(handle);
    if (!c || !name)
        return -1;
    std::lock_guard<std::mutex> lock(c->mutex);
    c->streamName = name;
    // Appended by hand, since record would lock the mutex already held here.
    c->calls += std::string(c->calls.empty() ? "" : " ") + "StreamName(" + name + ")";
    return 0;
}

// Copies the settings, logs in, opens the live media and only then replaces the stored stream, so
// a failed start leaves an earlier stream in place. The network calls run without the mutex, and
// later setting changes do not reach a stream already started.
YNC_API int YNC_Start(YNC_HANDLE handle, int) {
    auto c = connectionOf(handle);
    if (!c)
        return -1;
    std::string host, user, password;
    int port, channel;
    std::string name;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        host = text(c->info.address, sizeof c->info.address);
        user = text(c->info.user, sizeof c->info.user);
        password = text(c->info.password, sizeof c->info.password);
        port = c->info.port;
        channel = c->channel;
        name = c->streamName;
        c->calls += std::string(c->calls.empty() ? "" : " ") + "Start";
    }
    if (name != "stream.sdp1" && name != "stream.sdp2")
        return YNC_ERR_NO_STREAM;
    const bool sub = name == "stream.sdp2";
    std::shared_ptr<DevsimSession> session;
    const int32_t r = DevsimSession::login(host, port, user, password, 5000, session);
    if (r != ResultOk)
        return loginError(r);
    const int channels = session->description().channels;
    Writer args;
    // A channel the device does not have becomes 0: with 4 channels, 3 is kept while 4 and -1 turn
    // into 0.
    args.i32(channel >= 0 && channel < channels ? channel : 0).i32(sub ? 1 : 0);
    std::shared_ptr<DevsimMedia> media;
    if (DevsimMedia::open(host, port, session->token(), MediaLive, args.data(), 5000, media) != ResultOk) {
        // The new login is not stored in the connection yet, so it has to be closed here.
        session->close();
        return YNC_ERR_UNREACHABLE;
    }
    std::shared_ptr<DevsimSession> oldSession;
    std::shared_ptr<DevsimMedia> oldMedia;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        oldSession = std::move(c->session);
        oldMedia = std::move(c->media);
        c->session = session;
        c->media = media;
    }
    // Closed outside the mutex, because a frame still being delivered needs that mutex to finish.
    if (oldMedia)
        oldMedia->close();
    if (oldSession)
        oldSession->close();
    // The stream's login or its media connection ending by itself tells the disconnection once.
    const Told told = std::make_shared<std::atomic<bool>>(false);
    watch(c, session, told);
    std::weak_ptr<Connection> weak = c;
    media->start(
        [weak](uint16_t, uint32_t, uint32_t, const uint8_t* data, size_t size) {
            if (auto self = weak.lock())
                deliver(self, data, size);
        },
        [weak, told](int32_t) { tellGone(weak, told); });
    return 0;
}

// Replaces only the login; a running stream keeps its own session. A failed login leaves info and
// the earlier login untouched.
YNC_API int YNC_Login(YNC_HANDLE handle, int timeoutMs, YNCDeviceInfo* info) {
    auto c = connectionOf(handle);
    if (!c || !info)
        return -1;
    std::string host, user, password;
    int port;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        host = text(c->info.address, sizeof c->info.address);
        user = text(c->info.user, sizeof c->info.user);
        password = text(c->info.password, sizeof c->info.password);
        port = c->info.port;
        c->calls += std::string(c->calls.empty() ? "" : " ") + "Login";
    }
    std::shared_ptr<DevsimSession> session;
    const int32_t r = DevsimSession::login(host, port, user, password, timeoutMs, session);
    if (r != ResultOk)
        return loginError(r);
    const DeviceDescription& d = session->description();
    *info = YNCDeviceInfo{d.channels, d.alarmInputs, d.alarmOutputs, d.talkChannels};
    std::shared_ptr<DevsimSession> old;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        old = std::move(c->login);
        c->login = session;
    }
    if (old)
        old->close();
    // This flag is separate from the one in YNC_Start, so losing the login and losing the stream
    // are each reported.
    watch(c, session, std::make_shared<std::atomic<bool>>(false));
    return 0;
}

YNC_API int YNC_Stop(YNC_HANDLE handle) {
    auto c = connectionOf(handle);
    if (!c)
        return -1;
    std::shared_ptr<DevsimSession> session;
    std::shared_ptr<DevsimMedia> media;
    int answer;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        // A set answer is used up by this call: it is returned at once and the stream stays open.
        // The next call stops normally.
        answer = c->stopAnswer;
        c->stopAnswer = 0;
        if (answer != 0)
            return answer;
        session = std::move(c->session);
        media = std::move(c->media);
    }
    if (media)
        media->close();
    if (session)
        session->close();
    return 0;
}

YNC_API int YNC_TestCalls(YNC_HANDLE handle, char* out, int size) {
    auto c = connectionOf(handle);
    if (!c || !out || size <= 0)
        return -1;
    std::lock_guard<std::mutex> lock(c->mutex);
    // With size 8 and a log of 20 characters, 7 are copied plus the terminator and 20 is returned,
    // which tells the caller that text was cut.
    const size_t n = std::min(static_cast<size_t>(size - 1), c->calls.size());
    memcpy(out, c->calls.data(), n);
    out[n] = 0;
    return static_cast<int>(c->calls.size());
}

YNC_API void YNC_TestSetStopAnswer(YNC_HANDLE handle, int answer) {
    if (auto c = connectionOf(handle)) {
        std::lock_guard<std::mutex> lock(c->mutex);
        c->stopAnswer = answer;
    }
}

// Passes the frame as given to the callback on the caller's thread. It bypasses deliver, so muting
// does not hold it back and ticks does not move.
YNC_API void YNC_TestFeedVideo(YNC_HANDLE handle, const YNCVideoFrame* frame) {
    auto c = connectionOf(handle);
    if (!c || !frame)
        return;
    YNCVideoCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        callback = c->onVideo;
        user = c->videoUser;
    }
    if (callback)
        callback(frame, user);
}

YNC_API YNC_HANDLE YNC_TestLastConnection(void) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    return sdk().last;
}

YNC_API void YNC_TestMute(YNC_HANDLE handle, int mute) {
    if (auto c = connectionOf(handle)) {
        // Waits for a frame being handed on. Later frames are dropped before their head is read,
        // so the stored size and rate stay as they were.
        std::lock_guard<std::mutex> delivery(c->delivering);
        std::lock_guard<std::mutex> lock(c->mutex);
        c->muted = mute != 0;
    }
}
