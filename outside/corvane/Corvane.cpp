// Corvane over the device simulator's client: a login is a DevsimSession, every stream, talk,
// playback and download a DevsimMedia. Library state lives in one table under one mutex; callbacks
// are called after the mutex is released.
#include "Corvane.h"

#include "DevsimClient.h"
#include "DevsimControl.h"
#include "FixedText.h"
#include "PrivateFrame.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace devsim;

namespace {

// Each thread has its own last error, so Corvane_LastError must be asked on the thread that made
// the failing call.
thread_local int t_lastError = CORVANE_OK;

// Once a login is in the table, alarms, handles, handedOut and lostEarly are read and changed
// under State::mutex. The set handles holds the ids of the media opened through this login, so
// that Corvane_Logout can close them with it.
struct Login {
    std::shared_ptr<DevsimSession> session;
    bool alarms = false;
    std::set<int> handles;
    bool handedOut = false; // returned by Corvane_Login: its loss is reported
    bool lostEarly = false; // lost before that: the login fails, and nobody hears of the handle
};

// handleOf and stopHandle compare this, so an id works only with the functions of its own kind:
// Corvane_StopTalk refuses the id of a live stream.
enum class Kind { Live, Talk, Playback, Download };

// One open media channel. openMedia sets kind, login and media before the handle enters the table
// and they stay as they are, so they are read without a lock; the fields below the mutex change
// while media handlers run.
struct Handle {
    Kind kind;
    int login = 0;
    std::shared_ptr<DevsimMedia> media;
    std::mutex mutex; // the fields below
    CorvaneStreamCallback streamCb = nullptr;
    void* streamUser = nullptr;
    FILE* file = nullptr;
    uint64_t written = 0; // a download's bytes in its file
    // Set by closeHandle before it closes the channel. A handler that finds it set does not call
    // the user, so a stop asked for by the user is not reported as a loss or a failure.
    bool stopped = false;
};

// The mutex is not recursive: code that holds it must not call helpers such as sessionOf,
// controlPort or addHandle, which take it themselves. It is not held together with a Handle's
// mutex anywhere here, so the two have no locking order to keep.
struct State {
    std::mutex mutex;
    bool ready = false;
    CorvaneDisconnectCallback disconnectCb = nullptr;
    void* disconnectUser = nullptr;
    CorvaneMessageCallback messageCb = nullptr;
    void* messageUser = nullptr;
    int connectWaitMs = 5000;
    int silenceLimitMs = 10000; // a login whose device says nothing for longer counts as lost
    int searchPort = 0, controlPort = 0;
    std::map<int, std::shared_ptr<Login>> logins;
    std::map<int, std::shared_ptr<Handle>> handles;
    // Logins and media draw from the same counter, so a login and a stream do not share a number.
    // It starts at 1 because 0 means failure to the callers.
    int nextHandle = 1;
};

// Never destroyed: handler threads may still run while the process exits.
State& state() {
    static State* s = new State;
    return *s;
}

// Lets a function set the error and return its own failure value in one statement, whatever its
// type: false, 0, -1 or a result code.
template <typename T> T fail(int error, T result) {
    t_lastError = error;
    return result;
}

// Turns a device result into the library's error. ResultNoConnection becomes a disconnection here;
// Corvane_Login reports it as a failed connect instead. Results without a case of their own count
// as refused.
int errorOf(int32_t result) {
    switch (result) {
    case ResultBadPassword:
        return CORVANE_ERR_PASSWORD;
    case ResultRefused:
        return CORVANE_ERR_REFUSED;
    case ResultBadToken:
        return CORVANE_ERR_LOGIN_GONE;
    case ResultTimeout:
        return CORVANE_ERR_TIMEOUT;
    case ResultNoConnection:
        return CORVANE_ERR_DISCONNECTED;
    case ResultUnsupported:
        return CORVANE_ERR_UNSUPPORTED;
    case ResultBadArgument:
        return CORVANE_ERR_ARGUMENT;
    default:
        return CORVANE_ERR_REFUSED;
    }
}

// A port set with Corvane_SetSimulatorPorts wins; 0 means that none was set and the client's
// default is used. Takes State::mutex, so it must be called without it.
int controlPort() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().controlPort > 0 ? state().controlPort : defaultControlPort();
}

int searchPort() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().searchPort > 0 ? state().searchPort : defaultSearchPort();
}

// The shared pointer keeps the session object alive for the caller even if another thread logs out
// meanwhile. Null when the login is unknown.
std::shared_ptr<DevsimSession> sessionOf(int login) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().logins.find(login);
    return it == state().logins.end() ? nullptr : it->second->session;
}

// An id of another kind is treated like an unknown one: both give null, and the error is left for
// the caller to set.
std::shared_ptr<Handle> handleOf(int handle, Kind kind) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().handles.find(handle);
    return it == state().handles.end() || it->second->kind != kind ? nullptr : it->second;
}

// Runs a request of a login; the result, with the error set when it is not ResultOk.
int32_t call(int login, Op op, const Writer& args, std::vector<uint8_t>* data, int timeoutMs) {
    auto session = sessionOf(login);
    if (!session)
        return fail(CORVANE_ERR_ARGUMENT, ResultBadArgument);
    // Runs without State::mutex, since the wait can last for timeoutMs and handlers need the table
    // during that time.
    int32_t r = session->request(op, const_cast<Writer&>(args).data(), data, timeoutMs);
    // A configuration that takes effect only after a restart was still accepted: the last error is
    // CORVANE_OK, while the caller gets the code itself and can tell the two apart.
    t_lastError = r == ResultOk || r == CORVANE_CONFIG_NEEDS_RESTART ? CORVANE_OK : errorOf(r);
    return r;
}

time_t toTime(const CorvaneTime& t) {
    return fromLocalFields(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

time_t toTime(const CorvaneTimeWithDay& t) {
    return fromLocalFields(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

CorvaneTimeWithDay withDay(time_t t) {
    tm lt{};
    localtime_r(&t, &lt);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The fourth
    // value is always 0.
    return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, lt.tm_hour, lt.tm_min, lt.tm_sec};
}

// Registers a new handle of a login; 0 when the login is gone.
int addHandle(int login, const std::shared_ptr<Handle>& h) {
    // The login is looked up and the id entered in both tables under one lock. A logout therefore
    // either finds the new handle and closes it, or has already removed the login and makes this
    // return 0.
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().logins.find(login);
    if (it == state().logins.end())
        return 0;
    int id = state().nextHandle++;
    state().handles[id] = h;
    it->second->handles.insert(id);
    return id;
}

// Ends a handle that its caller has already taken out of the table. The order matters: first the
// stopped mark, so that handlers fall silent, then the channel, then the file. Its callers do not
// hold State::mutex, which handlers may need.
void closeHandle(const std::shared_ptr<Handle>& h) {
    {
        std::lock_guard<std::mutex> lock(h->mutex);
        h->stopped = true;
    }
    // Called with the handle's mutex released, because a handler running at this moment may be
    // waiting for that mutex.
    if (h->media)
        h->media->close();
    std::lock_guard<std::mutex> lock(h->mutex);
    // The end handler of a download may have closed the file already; whoever closes it sets the
    // pointer to null under the mutex, so it is closed once.
    if (h->file) {
        fclose(h->file);
        h->file = nullptr;
    }
}

// Takes the handle out of the table and out of its login's set under one lock, then closes it
// unlocked. Of two threads stopping the same id, one finds it and the other gets
// CORVANE_ERR_ARGUMENT.
bool stopHandle(int handle, Kind kind) {
    std::shared_ptr<Handle> h;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().handles.find(handle);
        if (it == state().handles.end() || it->second->kind != kind)
            return fail(CORVANE_ERR_ARGUMENT, false);
        h = it->second;
        state().handles.erase(it);
        // The login may have been removed already; then there is no set left to tidy.
        auto l = state().logins.find(h->login);
        if (l != state().logins.end())
            l->second->handles.erase(handle);
    }
    closeHandle(h);
    t_lastError = CORVANE_OK;
    return true;
}

// Opens a media channel of a login and registers its handle (media not yet started).
int openMedia(int login, Kind kind, MediaKind mediaKind, const Writer& args, int timeoutMs,
              std::shared_ptr<Handle>& out, uint32_t* total = nullptr) {
    auto session = sessionOf(login);
    if (!session)
        return fail(CORVANE_ERR_ARGUMENT, 0);
    auto h = std::make_shared<Handle>();
    h->kind = kind;
    h->login = login;
    // No lock is held while the device is asked. A failure here leaves nothing registered, and out
    // stays as the caller passed it.
    int32_t r = DevsimMedia::open(session->host(), session->port(), session->token(), mediaKind,
                                  const_cast<Writer&>(args).data(), timeoutMs, h->media, total);
    if (r != ResultOk)
        return fail(errorOf(r), 0);
    // The login can disappear while the channel is being opened. The new channel then belongs to
    // nobody and is closed at once.
    int id = addHandle(login, h);
    if (!id) {
        h->media->close();
        return fail(CORVANE_ERR_ARGUMENT, 0);
    }
    out = h;
    t_lastError = CORVANE_OK;
    return id;
}

// The arguments shared by playback and download: channel, then start and end as 32-bit seconds, in
// the order written here.
Writer periodArgs(int channel, time_t start, time_t end) {
    Writer w;
    w.i32(channel).u32(static_cast<uint32_t>(start)).u32(static_cast<uint32_t>(end));
    return w;
}

// The name a device gives one of its recordings.
void nameFile(const RecordingFile& f, char* name, size_t size) {
    // The channel is counted from 1 in the name and from 0 in the record: channel 0 with type 2
    // gives a name that begins with ch01_ and ends with _2.rec. Date and time are the local start
    // time. findNamedFile compares against these names, so a changed format no longer matches
    // entries listed earlier.
    CorvaneTimeWithDay s = withDay(static_cast<time_t>(f.start));
    snprintf(name, size, "ch%02d_%04d%02d%02d_%02d%02d%02d_%d.rec", f.channel + 1, s.year, s.month, s.day, s.hour,
             s.minute, s.second, f.type);
}

// The recording the entry names, as the device lists it now: false (with the error set) when the
// device has no finished recording of that name.
bool findNamedFile(int login, const CorvaneFileEntry& entry, RecordingFile* out) {
    // The name must end inside its array, or strcmp below would read past it.
    const time_t start = toTime(entry.start);
    if (start < 0 || !memchr(entry.fileName, 0, sizeof entry.fileName))
        return fail(CORVANE_ERR_ARGUMENT, false);
    constexpr int kMax = 64;
    Writer w;
    // Asks for a window of one second at the entry's start, at most 64 recordings: a start of 1000
    // asks for 1000 to 1001. The second value, 0, stands where Corvane_FindFiles sends its record
    // type.
    w.i32(entry.channel).i32(0).u32(static_cast<uint32_t>(start)).u32(static_cast<uint32_t>(start + 1)).i32(kMax);
    std::vector<uint8_t> data;
    if (call(login, OpFindFiles, w, &data, 5000) != ResultOk)
        return false;
    Reader r(data);
    uint32_t n = r.u32();
    // More recordings than were asked for means an answer that cannot be relied on, and it is
    // treated as a broken connection.
    if (!r.ok() || n > static_cast<uint32_t>(kMax))
        return fail(CORVANE_ERR_DISCONNECTED, false);
    char name[sizeof entry.fileName];
    for (uint32_t i = 0; i < n; ++i) {
        RecordingFile f;
        if (!f.read(r))
            return fail(CORVANE_ERR_DISCONNECTED, false);
        // The window can hold recordings of other types or starts, so the name is built again for
        // each one and must match exactly, together with the channel.
        nameFile(f, name, sizeof name);
        if (f.channel == entry.channel && strcmp(name, entry.fileName) == 0) {
            *out = f;
            return true;
        }
    }
    return fail(CORVANE_ERR_REFUSED, false);
}

// Opens the local file first, then the channel, and starts the media last. The position callback
// gets the total listed at opening and the bytes in the file, then -1 for a complete download or
// -2 for a failed one. For a total of 1000 sent in blocks of 600 and 400 it hears 600, 1000 and
// -1.
int startDownload(int login, int channel, time_t start, time_t end, const char* savePath,
                  CorvanePlayPosCallback position, void* user) {
    if (!savePath || !*savePath || start >= end)
        return fail(CORVANE_ERR_ARGUMENT, 0);
    FILE* file = fopen(savePath, "wb");
    if (!file)
        return fail(CORVANE_ERR_FILE, 0);
    std::shared_ptr<Handle> h;
    uint32_t total = 0;
    int id = openMedia(login, Kind::Download, MediaDownload, periodArgs(channel, start, end), 0, h, &total);
    if (!id) {
        // Nothing was downloaded, so the empty file is removed, and the caller learns why the
        // channel did not open.
        int error = t_lastError;
        fclose(file);
        remove(savePath);
        return fail(error, 0);
    }
    // Must be set before start: a data handler that finds no file drops its block, and an end
    // handler would not report completion.
    h->file = file;
    std::weak_ptr<Handle> weak = h; // the handle owns the media channel that owns these handlers
    h->media->start(
        [weak, id, position, user, total](uint16_t, uint32_t, uint32_t, const uint8_t* data, size_t size) {
            auto raw = weak.lock();
            if (!raw)
                return;
            bool written;
            uint64_t done;
            {
                std::lock_guard<std::mutex> lock(raw->mutex);
                // No file means that a write failed earlier or the download has ended; the
                // remaining blocks are dropped without another report.
                if (!raw->file || raw->stopped)
                    return;
                // A short write, for instance on a full disk, counts as a failure. The position
                // callback then hears -2 once, because the missing file keeps later blocks and the
                // end handler from reporting again.
                written = fwrite(data, 1, size, raw->file) == size;
                if (!written) {
                    fclose(raw->file); // the first failed write ends the download as failed
                    raw->file = nullptr;
                }
                raw->written += written ? size : 0;
                done = raw->written;
            }
            // Against the size the device listed, the bytes in the file: what the device says it sent
            // is its word only, and a device that sends more than it listed is seen doing so.
            if (position)
                position(id, static_cast<int>(total),
                         written ? static_cast<int>(std::min<uint64_t>(done, INT32_MAX)) : -2, user);
        },
        [weak, id, position, user, total](int32_t reason) {
            auto raw = weak.lock();
            if (!raw)
                return;
            bool complete;
            bool closeFailed = false;
            bool cut = false;
            {
                std::lock_guard<std::mutex> lock(raw->mutex);
                // Complete needs all three: the device ended the channel normally, no write has
                // failed and the user has not stopped the download.
                complete = reason == 0 && raw->file && !raw->stopped;
                // The connection ended before the device's end: the download broke off, told at once.
                cut = reason != 0 && raw->file && !raw->stopped;
                if (raw->file) {
                    // What the buffer still held is written at the close.
                    closeFailed = fclose(raw->file) != 0 && !raw->stopped;
                    complete = complete && !closeFailed;
                    raw->file = nullptr;
                }
            }
            // A failed close counts as a failed download even after a normal end. If a write
            // failed earlier or the user stopped, all three flags are false and nothing is
            // reported. The callback runs with the mutex released.
            if (position && (complete || closeFailed || cut))
                position(id, static_cast<int>(total), complete ? -1 : -2, user);
        });
    return id;
}

} // namespace

extern "C" {

// Needed before Corvane_Login, which refuses to work while ready is false. Calling it again only
// replaces the disconnect callback and its user value; logins that exist stay.
int Corvane_Init(CorvaneDisconnectCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().ready = true;
    state().disconnectCb = callback;
    state().disconnectUser = user;
    t_lastError = CORVANE_OK;
    return 1;
}

// Empties both tables under the lock and closes everything afterwards without it, so handlers
// waiting for the mutex can go on; they then find no login and no callback. Handles are closed
// before the sessions they were opened through. Ports, connect wait and silence limit stay set for
// a later Corvane_Init.
void Corvane_Cleanup(void) {
    std::map<int, std::shared_ptr<Login>> logins;
    std::map<int, std::shared_ptr<Handle>> handles;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        logins.swap(state().logins);
        handles.swap(state().handles);
        state().ready = false;
        state().disconnectCb = nullptr;
        state().messageCb = nullptr;
    }
    for (auto& [id, h] : handles)
        closeHandle(h);
    for (auto& [id, l] : logins)
        l->session->close();
}

int Corvane_LastError(void) {
    return t_lastError;
}

// The wait applies to later logins that give no timeout of their own; a login under way has
// already taken its value.
bool Corvane_SetConnectTime(int waitMs, int tryTimes) {
    if (waitMs <= 0 || tryTimes <= 0)
        return fail(CORVANE_ERR_ARGUMENT, false);
    std::lock_guard<std::mutex> lock(state().mutex);
    state().connectWaitMs = waitMs;
    return true;
}

// One callback serves all logins, which it tells apart by the id it is given. It hears only from
// logins whose alarm channel is open.
bool Corvane_SetMessageCallback(CorvaneMessageCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().messageCb = callback;
    state().messageUser = user;
    return true;
}

// Taken over by each login as it is made, so logins that exist keep their limit. Zero and negative
// values change nothing.
void Corvane_SetSilenceLimit(int milliseconds) {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (milliseconds > 0)
        state().silenceLimitMs = milliseconds;
}

// A value outside 1 to 65535 leaves that port as it was, so passing 0 for one of them sets only
// the other.
void Corvane_SetSimulatorPorts(int searchPort, int controlPort) {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (searchPort > 0 && searchPort < 65536)
        state().searchPort = searchPort;
    if (controlPort > 0 && controlPort < 65536)
        state().controlPort = controlPort;
}

// The id becomes a word of a one-line text command, so an id with a blank or a line break is
// refused before it is sent. Of the answers, "OK 0" gives 0 and one beginning with ERR gives
// CORVANE_ID_UNKNOWN; anything else, an empty answer included, gives CORVANE_ID_OFFLINE.
int Corvane_QueryIdStatus(const char* deviceId) {
    if (!deviceId || !*deviceId || strchr(deviceId, ' ') || strchr(deviceId, '\n'))
        return fail(CORVANE_ERR_ARGUMENT, CORVANE_ID_UNKNOWN);
    std::string answer = controlCommand("127.0.0.1", controlPort(), std::string("status ") + deviceId);
    if (answer == "OK 0")
        return 0;
    if (answer.compare(0, 3, "ERR") == 0)
        return fail(CORVANE_ERR_NO_DEVICE_ID, CORVANE_ID_UNKNOWN);
    return fail(CORVANE_ERR_CONNECT, CORVANE_ID_OFFLINE);
}

// The library keeps nothing for an id, so there is nothing to free; only a null id gives false.
bool Corvane_ReleaseId(const char* deviceId) {
    return deviceId != nullptr;
}

int Corvane_Login(const char* host, uint16_t port, const char* user, const char* password, CorvaneDeviceInfo* info,
                  int flag, int* error, int timeoutMs, int) {
    // Each failure goes both to the caller's error variable, if there is one, and to the thread's
    // last error, and makes the login return 0.
    auto failWith = [error](int e) {
        if (error)
            *error = e;
        return fail(e, 0);
    };
    int waitMs;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().ready)
            return failWith(CORVANE_ERR_NOT_INIT);
        // Read under the same lock as ready. The resulting wait holds for each step of the login
        // by itself: finding the id, logging in and reading the device information.
        waitMs = timeoutMs > 0 ? timeoutMs : state().connectWaitMs;
    }
    if (!host || !user || !password)
        return failWith(CORVANE_ERR_ARGUMENT);
    std::string address = host;
    int devicePort = port;
    if (flag & CORVANE_LOGIN_BY_ID) {
        if (address.empty() || address.find_first_of(" \n") != std::string::npos)
            return failWith(CORVANE_ERR_ARGUMENT);
        // The simulator answers with the port of the device that has this id: "OK 9000" gives port
        // 9000 from the fourth character on. The port argument is not used in this case.
        std::string answer = controlCommand("127.0.0.1", controlPort(), "where " + address, waitMs);
        if (answer.compare(0, 3, "OK ") != 0)
            return failWith(answer.empty() ? CORVANE_ERR_CONNECT : CORVANE_ERR_NO_DEVICE_ID);
        address = "127.0.0.1";
        devicePort = atoi(answer.c_str() + 3);
    } else if (address == "localhost") {
        address = "127.0.0.1";
    }
    std::shared_ptr<DevsimSession> session;
    int32_t r = DevsimSession::login(address, devicePort, user, password, waitMs, session);
    // Before a session exists, a missing connection means that the device could not be reached,
    // not that it was lost.
    if (r != ResultOk)
        return failWith(r == ResultNoConnection ? CORVANE_ERR_CONNECT : errorOf(r));
    auto login = std::make_shared<Login>();
    login->session = session;
    int id;
    {
        // The login enters the table before session->start, because both handlers find it there by
        // its id. The silence limit is also set before the start.
        std::lock_guard<std::mutex> lock(state().mutex);
        id = state().nextHandle++;
        state().logins[id] = login;
        session->setSilenceLimit(state().silenceLimitMs);
    }
    session->start(
        [id](int kind, int channel, int st) {
            // Callback and user value are copied as a pair under the lock and used after it, so
            // the callback may call library functions. An alarm that comes before
            // Corvane_OpenAlarmChannel has succeeded is dropped here.
            CorvaneMessageCallback cb = nullptr;
            void* user = nullptr;
            {
                std::lock_guard<std::mutex> lock(state().mutex);
                auto it = state().logins.find(id);
                if (it == state().logins.end() || !it->second->alarms)
                    return;
                cb = state().messageCb;
                user = state().messageUser;
            }
            // The record's order is channel, kind, state, while the handler receives the kind
            // first.
            CorvaneAlarmRecord record{channel, kind, st};
            if (cb)
                cb(id, &record, static_cast<int>(sizeof record), user);
        },
        [id]() {
            CorvaneDisconnectCallback cb = nullptr;
            void* user = nullptr;
            {
                std::lock_guard<std::mutex> lock(state().mutex);
                auto it = state().logins.find(id);
                if (it == state().logins.end())
                    return; // logged out meanwhile
                // Decided under the same lock that sets handedOut below. A loss therefore either
                // fails the login under way or is reported to the callback, but not both. The lost
                // login stays in the table until Corvane_Logout or Corvane_Cleanup removes it.
                if (!it->second->handedOut) {
                    it->second->lostEarly = true; // the login under way fails
                    return;
                }
                cb = state().disconnectCb;
                user = state().disconnectUser;
            }
            if (cb)
                cb(id, CORVANE_DISCONNECT_LOST, 0, user);
        });
    if (info) {
        Writer w;
        w.i32(CORVANE_CFG_DEVICE_INFO).i32(0).i32(static_cast<int32_t>(sizeof *info));
        std::vector<uint8_t> data;
        // An answer of another size than the structure is refused as well; call has then set
        // CORVANE_OK, which is why that value is also turned into a disconnection below.
        if (call(id, OpGetConfig, w, &data, waitMs) != ResultOk || data.size() != sizeof *info) {
            // It answered the login and then fell silent or closed: the login broke off.
            const int e = t_lastError == CORVANE_OK || t_lastError == CORVANE_ERR_TIMEOUT ? CORVANE_ERR_DISCONNECTED
                                                                                          : t_lastError;
            Corvane_Logout(id); // a login whose device does not describe itself is of no use
            return failWith(e);
        }
        memcpy(info, data.data(), sizeof *info);
    }
    bool lost = false;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(id);
        // A missing entry means that Corvane_Cleanup emptied the table while this login was under
        // way; that counts as lost too.
        lost = it == state().logins.end() || it->second->lostEarly;
        if (!lost)
            it->second->handedOut = true;
    }
    if (lost) {
        Corvane_Logout(id); // it answered, then the connection went before the login was handed out
        return failWith(CORVANE_ERR_DISCONNECTED);
    }
    if (error)
        *error = CORVANE_OK;
    t_lastError = CORVANE_OK;
    return id;
}

// Removes the login and its handles from the tables first, so that no new media can be registered
// for it, then closes the handles, tells the device and closes the session. It returns true even
// if the device no longer answers; false means only that the login was unknown.
bool Corvane_Logout(int login) {
    std::shared_ptr<Login> l;
    std::vector<std::shared_ptr<Handle>> handles;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(login);
        if (it == state().logins.end())
            return fail(CORVANE_ERR_ARGUMENT, false);
        l = it->second;
        state().logins.erase(it);
        for (int h : l->handles) {
            // A stop on another thread takes the id out of both places under the lock, so what is
            // found here is still open and now belongs to this logout.
            auto hi = state().handles.find(h);
            if (hi != state().handles.end()) {
                handles.push_back(hi->second);
                state().handles.erase(hi);
            }
        }
    }
    for (auto& h : handles)
        closeHandle(h);
    // Sent through the session itself, because the login has left the table and call would no
    // longer find it. The result is ignored: the login ends on this side either way.
    l->session->request(OpLogout, {}, nullptr, l->session->boundedWait(1000));
    l->session->close();
    t_lastError = CORVANE_OK;
    return true;
}

static bool setAlarmChannel(int login, bool open) {
    Writer w;
    w.u8(open ? 1 : 0);
    // Closing tidies up: a device known to be dead or silent is not waited for.
    auto session = sessionOf(login);
    const int waitMs = open || !session ? 5000 : session->boundedWait(5000);
    // An unknown login gets its error here, since call looks the session up again.
    if (call(login, OpAlarmChannel, w, nullptr, waitMs) != ResultOk)
        return false;
    std::lock_guard<std::mutex> lock(state().mutex);
    // Looked up again because the login may have been closed during the request. The flag changes
    // only after the device has agreed, so a failed close leaves alarms coming through.
    auto it = state().logins.find(login);
    if (it == state().logins.end())
        return false;
    it->second->alarms = open;
    return true;
}

bool Corvane_OpenAlarmChannel(int login) {
    return setAlarmChannel(login, true);
}

bool Corvane_CloseAlarmChannel(int login) {
    return setAlarmChannel(login, false);
}

// Opens the channel and starts it at once. The stream callback can only be set with the id
// returned here, so frames that arrive before Corvane_SetStreamCallback are dropped.
int Corvane_StartRealStream(int login, const CorvaneLiveRequest* request, int timeoutMs) {
    if (!request)
        return fail(CORVANE_ERR_ARGUMENT, 0);
    Writer w;
    w.i32(request->channel).i32(request->subStream ? 1 : 0);
    std::shared_ptr<Handle> h;
    int id = openMedia(login, Kind::Live, MediaLive, w, timeoutMs, h);
    if (!id)
        return 0;
    // The handlers hold the handle weakly: it owns the channel, and the channel keeps the
    // handlers, so a strong reference would keep all of them alive for good.
    std::weak_ptr<Handle> weak = h;
    h->media->start(
        [weak, id](uint16_t type, uint32_t, uint32_t, const uint8_t* data, size_t size) {
            auto raw = weak.lock();
            if (!raw)
                return;
            CorvaneStreamCallback cb;
            void* user;
            {
                // Callback and user value change together under this mutex, so a frame is not
                // delivered with the callback of one registration and the user value of another.
                std::lock_guard<std::mutex> lock(raw->mutex);
                if (raw->stopped)
                    return;
                cb = raw->streamCb;
                user = raw->streamUser;
            }
            CorvaneDataBlock block{type == DataAudio ? CORVANE_DATA_AUDIO : CORVANE_DATA_VIDEO, data,
                                   static_cast<int32_t>(size)};
            if (cb)
                cb(id, &block, user);
        },
        [weak, id](int32_t) {
            auto raw = weak.lock();
            if (!raw)
                return;
            {
                // A stream ended by Corvane_StopRealStream, a logout or the cleanup is not
                // reported; an end that comes from the other side is, whatever its reason.
                std::lock_guard<std::mutex> lock(raw->mutex);
                if (raw->stopped)
                    return;
            }
            CorvaneDisconnectCallback cb;
            void* user;
            {
                std::lock_guard<std::mutex> lock(state().mutex);
                cb = state().disconnectCb;
                user = state().disconnectUser;
            }
            // Goes to the same callback as a lost login. The second argument tells the two apart,
            // and the third carries the stream's id, where a lost login passes 0.
            if (cb)
                cb(raw->login, CORVANE_DISCONNECT_STREAM, id, user);
        });
    return id;
}

// Serves both setting and clearing: null values make the data handler drop frames while the stream
// itself keeps running.
static bool setStreamCallback(int stream, CorvaneStreamCallback callback, void* user) {
    auto h = handleOf(stream, Kind::Live);
    if (!h)
        return fail(CORVANE_ERR_ARGUMENT, false);
    std::lock_guard<std::mutex> lock(h->mutex);
    h->streamCb = callback;
    h->streamUser = user;
    return true;
}

bool Corvane_SetStreamCallback(int stream, CorvaneStreamCallback callback, void* user) {
    return setStreamCallback(stream, callback, user);
}

bool Corvane_ClearStreamCallback(int stream, CorvaneStreamCallback, void*) {
    return setStreamCallback(stream, nullptr, nullptr);
}

bool Corvane_StopRealStream(int stream) {
    return stopHandle(stream, Kind::Live);
}

bool Corvane_EnableStreamAudio(int stream, bool enable) {
    auto h = handleOf(stream, Kind::Live);
    if (!h)
        return fail(CORVANE_ERR_ARGUMENT, false);
    // Sent over the stream's own channel and not through the login. False means that it could not
    // be sent, which is reported as a lost connection.
    return h->media->control(10, enable ? 1 : 0) ? true : fail(CORVANE_ERR_DISCONNECTED, false);
}

bool Corvane_MakeKeyFrame(int login, int channel, int subStream) {
    Writer w;
    // Any value but 0 selects the sub stream, as in Corvane_StartRealStream.
    w.i32(channel).i32(subStream ? 1 : 0);
    return call(login, OpKeyFrame, w, nullptr, 5000) == ResultOk;
}

bool Corvane_PtzControl(int login, int channel, int command, int a, int b, int c, uint8_t stop) {
    Writer w;
    // The device reads these values in exactly this order; stop is reduced to 0 or 1.
    w.i32(channel).i32(command).i32(a).i32(b).i32(c).u8(stop ? 1 : 0);
    return call(login, OpPtz, w, nullptr, 5000) == ResultOk;
}

// The handler needs only the values it copies, so it holds no reference to the handle. No end
// handler is given: a talk that breaks off is noticed when Corvane_SendTalk fails.
int Corvane_StartTalk(int login, CorvaneTalkCallback callback, void* user) {
    std::shared_ptr<Handle> h;
    int id = openMedia(login, Kind::Talk, MediaTalk, Writer(), 0, h);
    if (!id)
        return 0;
    h->media->start(
        [id, callback, user](uint16_t, uint32_t, uint32_t, const uint8_t* data, size_t size) {
            if (callback)
                callback(id, reinterpret_cast<const char*>(data), static_cast<int>(size), 1, user);
        },
        nullptr);
    return id;
}

bool Corvane_SendTalk(int talk, const char* data, int length) {
    auto h = handleOf(talk, Kind::Talk);
    // One call takes 1 to 1048576 bytes.
    if (!h || !data || length <= 0 || length > (1 << 20))
        return fail(CORVANE_ERR_ARGUMENT, false);
    return h->media->sendTalk(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length))
               ? true
               : fail(CORVANE_ERR_DISCONNECTED, false);
}

bool Corvane_StopTalk(int talk) {
    return stopHandle(talk, Kind::Talk);
}

int Corvane_FindFiles(int login, const CorvaneSearchCondition* condition, CorvaneFileEntry* buffer, int bufferSize,
                      int* count, int timeoutMs) {
    // The buffer size is in bytes and is rounded down to whole entries, and one search returns at
    // most 64: room for 100 entries still asks for 64. Less than one entry is refused.
    int max = std::min(64, bufferSize / static_cast<int>(sizeof(CorvaneFileEntry)));
    if (!condition || !buffer || !count || max <= 0)
        return fail(CORVANE_ERR_ARGUMENT, 0);
    time_t from = toTime(condition->start), to = toTime(condition->end);
    if (from < 0 || to < 0)
        return fail(CORVANE_ERR_ARGUMENT, 0);
    Writer w;
    w.i32(condition->channel).i32(condition->recordType).u32(static_cast<uint32_t>(from));
    w.u32(static_cast<uint32_t>(to)).i32(max);
    std::vector<uint8_t> data;
    if (call(login, OpFindFiles, w, &data, timeoutMs) != ResultOk)
        return 0;
    Reader r(data);
    uint32_t n = r.u32();
    // The count comes from the device and must not exceed what was asked for, or the loop would
    // write past the caller's buffer.
    if (!r.ok() || n > static_cast<uint32_t>(max))
        return fail(CORVANE_ERR_DISCONNECTED, 0);
    for (uint32_t i = 0; i < n; ++i) {
        RecordingFile f;
        if (!f.read(r))
            return fail(CORVANE_ERR_DISCONNECTED, 0);
        CorvaneFileEntry& e = buffer[i];
        // Clears what the caller's buffer held, so unused bytes and the rest of the name are zero.
        memset(&e, 0, sizeof e);
        e.channel = f.channel;
        // The entry's size is signed: a recording of 3000000000 bytes is listed as 2147483647.
        e.fileSize = static_cast<int32_t>(std::min<uint32_t>(f.size, 0x7FFFFFFF));
        nameFile(f, e.fileName, sizeof e.fileName);
        e.start = withDay(static_cast<time_t>(f.start));
        e.end = withDay(static_cast<time_t>(f.end));
    }
    *count = static_cast<int>(n);
    // A search without results also returns 1, with a count of 0. When the answer breaks off, the
    // result is 0 and count is not touched, although some entries may be filled in.
    return 1;
}

int Corvane_StartPlayback(int login, const CorvaneSearchCondition* request, CorvanePlayDataCallback data,
                          void* dataUser, CorvanePlayPosCallback position, void* positionUser) {
    if (!request)
        return fail(CORVANE_ERR_ARGUMENT, 0);
    // An end equal to the start is refused too, since the period would be empty.
    time_t from = toTime(request->start), to = toTime(request->end);
    if (from < 0 || to <= from)
        return fail(CORVANE_ERR_ARGUMENT, 0);
    std::shared_ptr<Handle> h;
    uint32_t total = 0;
    int id = openMedia(login, Kind::Playback, MediaPlayback, periodArgs(request->channel, from, to), 0, h, &total);
    if (!id)
        return 0;
    std::weak_ptr<Handle> weak = h;
    // The total in this parameter list comes with each block and hides the one filled in by
    // openMedia; the end handler below uses the latter.
    h->media->start(
        [weak, id, data, dataUser, position, positionUser](uint16_t type, uint32_t done, uint32_t total,
                                                           const uint8_t* bytes, size_t size) {
            auto raw = weak.lock();
            if (!raw)
                return;
            int dataType = type == DataAudio ? CORVANE_DATA_AUDIO : CORVANE_DATA_VIDEO;
            // A receiver that does not take the frame gets it again a little later.
            while (data && !data(id, dataType, bytes, static_cast<int>(size), dataUser)) {
                {
                    // Without this check a receiver that keeps refusing would hold the handler in
                    // the loop even after Corvane_StopPlayback. Each refused frame is offered
                    // again after 10 milliseconds, which also holds back the frames behind it.
                    std::lock_guard<std::mutex> lock(raw->mutex);
                    if (raw->stopped)
                        return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Reported only once the receiver has taken the frame, so the position does not run
            // ahead of the data. Without a data callback the positions are still reported.
            if (position)
                position(id, static_cast<int>(total), static_cast<int>(done), positionUser);
        },
        [weak, id, position, positionUser, total](int32_t reason) {
            auto raw = weak.lock();
            if (!raw || !position)
                return;
            {
                std::lock_guard<std::mutex> lock(raw->mutex);
                if (raw->stopped)
                    return;
            }
            // As with downloads, -1 is the normal end and -2 a playback that broke off.
            position(id, static_cast<int>(total), reason == 0 ? -1 : -2, positionUser);
        });
    return id;
}

int Corvane_DownloadFile(int login, const CorvaneFileEntry* entry, const char* savePath,
                         CorvanePlayPosCallback position, void* user) {
    if (!entry)
        return fail(CORVANE_ERR_ARGUMENT, 0);
    // The device serves the file its name gives, whole: the entry's times may show only a part of it
    // (a listing of one day ends a file over midnight with that day).
    RecordingFile file;
    if (!findNamedFile(login, *entry, &file))
        return 0;
    // Uses the channel and times the device has just given, not those of the entry.
    return startDownload(login, file.channel, static_cast<time_t>(file.start), static_cast<time_t>(file.end), savePath,
                         position, user);
}

int Corvane_DownloadByTime(int login, const CorvaneSearchCondition* request, const char* savePath, uint8_t,
                           CorvanePlayPosCallback position, void* user, int) {
    if (!request)
        return fail(CORVANE_ERR_ARGUMENT, 0);
    return startDownload(login, request->channel, toTime(request->start), toTime(request->end), savePath, position,
                         user);
}

// The steps faster and slower take a value from 0 to 3; for the other controls the value is passed
// on unchecked.
bool Corvane_PlaybackControl(int handle, int control, int value) {
    auto h = handleOf(handle, Kind::Playback);
    if (!h || control < CORVANE_PLAY_PAUSE || control > CORVANE_PLAY_SLOWER)
        return fail(CORVANE_ERR_ARGUMENT, false);
    if ((control == CORVANE_PLAY_FASTER || control == CORVANE_PLAY_SLOWER) && (value < 0 || value > 3))
        return fail(CORVANE_ERR_ARGUMENT, false);
    return h->media->control(control, value) ? true : fail(CORVANE_ERR_DISCONNECTED, false);
}

bool Corvane_StopPlayback(int handle) {
    return stopHandle(handle, Kind::Playback);
}

// Ends the download without a last position report. What has been written so far stays in the
// file.
bool Corvane_StopDownload(int handle) {
    return stopHandle(handle, Kind::Download);
}

} // extern "C"

namespace {

// One datagram exchange with the simulator's LAN port: sends request, hands every answer to take
// until timeoutMs has passed or take answers false.
template <typename Take> bool lanExchange(const std::vector<uint8_t>& request, int timeoutMs, Take take) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(searchPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The return value tells only whether the request went out whole; an exchange without answers
    // also returns true, so callers judge by what take received.
    bool sent = ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                static_cast<ssize_t>(request.size());
    // One deadline covers the whole exchange, however many answers come: after an answer at 300 of
    // 1000 milliseconds, 700 are left. The steady clock keeps it independent of changes to the
    // system time. A timeout of 0 or less means one second.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 1000);
    uint8_t buf[1024];
    while (sent) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0 && !take(buf, static_cast<size_t>(n)))
            break;
    }
    ::close(fd);
    return sent;
}

} // namespace

extern "C" {

bool Corvane_SearchLan(CorvaneLanEntry* buffer, int bufferSize, int* bytes, int timeoutMs) {
    // Whole entries that fit the buffer; the search ends early once that many devices are found.
    int max = bufferSize / static_cast<int>(sizeof(CorvaneLanEntry));
    if (!buffer || !bytes || max <= 0)
        return fail(CORVANE_ERR_ARGUMENT, false);
    std::vector<uint8_t> request(8, 0);
    memcpy(request.data(), "VDSRCH1", 7);
    int found = 0;
    std::set<std::pair<int, std::string>> seen;
    lanExchange(request, timeoutMs, [&](const uint8_t* d, size_t n) {
        // An answer is 8 bytes of header followed by exactly one entry. Anything else is passed
        // over and the wait goes on.
        if (n != 8 + sizeof(CorvaneLanEntry) || memcmp(d, "VDLAN1", 6) != 0)
            return true;
        CorvaneLanEntry e;
        memcpy(&e, d + 8, sizeof e);
        // Ends the text before it is turned into a string for the comparison below, whatever the
        // device sent.
        e.net.mac[sizeof e.net.mac - 1] = 0;
        // A device that answers twice is entered once. Port and MAC count together, so two entries
        // with the same MAC but different service ports are both kept.
        if (seen.insert({e.net.servicePort, e.net.mac}).second)
            buffer[found++] = e;
        return found < max;
    });
    // A request that could not be sent ends here as well, and is reported like a search that
    // nobody answered.
    if (found == 0)
        return fail(CORVANE_ERR_TIMEOUT, false);
    *bytes = found * static_cast<int>(sizeof(CorvaneLanEntry));
    t_lastError = CORVANE_OK;
    return true;
}

int Corvane_SetConfigOverLan(int command, int, const void* block, int size, int timeoutMs) {
    if (command != CORVANE_CFG_NETWORK || !block || size < static_cast<int>(sizeof(CorvaneNetBlock)))
        return fail(CORVANE_ERR_ARGUMENT, 0);
    std::vector<uint8_t> request(8, 0);
    memcpy(request.data(), "VDSET1", 6);
    const uint8_t* p = static_cast<const uint8_t*>(block);
    // Only the block itself is sent after the 8-byte header, even if the caller's size is larger.
    request.insert(request.end(), p, p + sizeof(CorvaneNetBlock));
    int32_t result = -1;
    lanExchange(request, timeoutMs, [&](const uint8_t* d, size_t n) {
        if (n != 12 || memcmp(d, "VDSETOK", 7) != 0)
            return true;
        // The device's result stands in the last 4 of the 12 bytes, and the first matching answer
        // ends the wait. With no answer result stays -1, and every value but 1 is reported as a
        // timeout.
        memcpy(&result, d + 8, 4);
        return false;
    });
    if (result != 1)
        return fail(CORVANE_ERR_TIMEOUT, -1);
    t_lastError = CORVANE_OK;
    return 1;
}

} // extern "C"

namespace {

// A configuration record read from the device: size bytes, or with size 0 the record at the size the
// device keeps it. ResultOk or the failure (LastError set).
int32_t readRecord(int login, int command, int channel, int size, int timeoutMs, std::vector<uint8_t>& data) {
    Writer w;
    w.i32(command).i32(channel).i32(size);
    const int32_t r = call(login, OpGetConfig, w, &data, timeoutMs);
    if (r != ResultOk)
        return r;
    // A record of another size than the one asked for, or an empty one, does not count as read, so
    // callers can rely on data.size().
    if ((size > 0 && data.size() != static_cast<size_t>(size)) || data.empty())
        return fail(CORVANE_ERR_DISCONNECTED, ResultNoConnection);
    return ResultOk;
}

} // namespace

extern "C" {

int Corvane_GetConfig(int login, int command, int channel, void* buffer, int size, int* returned, int timeoutMs) {
    if (!buffer || size < 0)
        return fail(CORVANE_ERR_ARGUMENT, 0);
    std::vector<uint8_t> data;
    if (readRecord(login, command, channel, size, timeoutMs, data) != ResultOk)
        return 0;
    memcpy(buffer, data.data(), data.size());
    if (returned)
        *returned = static_cast<int>(data.size());
    // Returns 1 with the record copied and its real size in returned, if the caller wants it; on
    // failure neither is touched.
    return 1;
}

int Corvane_SetConfig(int login, int command, int channel, const void* buffer, int size, int timeoutMs) {
    if (!buffer || size < 0)
        return fail(CORVANE_ERR_ARGUMENT, 0);
    if (size == 0) { // the record at the size the device keeps it
        std::vector<uint8_t> kept;
        // This extra read may take up to timeoutMs of its own before the write starts with the
        // same timeout.
        if (readRecord(login, command, channel, 0, timeoutMs, kept) != ResultOk)
            return 0;
        size = static_cast<int>(kept.size());
    }
    Writer w;
    w.i32(command).i32(channel).bytes(buffer, static_cast<size_t>(size));
    int32_t r = call(login, OpSetConfig, w, nullptr, timeoutMs);
    // Three results: 1 for done, CORVANE_CONFIG_NEEDS_RESTART for accepted but effective only
    // after a restart, and 0 for failure.
    return r == ResultOk ? 1 : (r == CORVANE_CONFIG_NEEDS_RESTART ? r : 0);
}

bool Corvane_GetUserTable(int login, const void*, void* buffer, int size, int timeoutMs) {
    constexpr int kEntry = 160, kEntries = 128;
    // The table is a 4-byte count followed by 128 entries of 160 bytes, 20484 bytes in all, and a
    // smaller buffer is refused.
    if (!buffer || size < 4 + kEntry * kEntries)
        return fail(CORVANE_ERR_ARGUMENT, false);
    std::vector<uint8_t> data;
    if (call(login, OpUserTable, Writer(), &data, timeoutMs) != ResultOk)
        return false;
    Reader r(data);
    uint32_t n = r.u32();
    uint8_t* out = static_cast<uint8_t*>(buffer);
    memset(out, 0, 4 + kEntry * kEntries);
    int32_t count = 0;
    // Users beyond the 128th are left out.
    for (uint32_t i = 0; i < n && r.ok() && count < kEntries; ++i) {
        std::string name = r.str(), group = r.str();
        // Entry 2 starts at 4 + 160 * 2 = 324. Within an entry the name takes bytes 0 to 23, the
        // group 24 to 55 and the fixed text 56 to 123; the rest stays zero.
        uint8_t* e = out + 4 + kEntry * count;
        copyText(reinterpret_cast<char*>(e), 24, name);
        copyText(reinterpret_cast<char*>(e + 24), 32, group);
        copyText(reinterpret_cast<char*>(e + 56), 68, "all");
        ++count;
    }
    if (!r.ok())
        return fail(CORVANE_ERR_DISCONNECTED, false);
    // Written last, so an answer that breaks off leaves a count of 0 in the buffer.
    memcpy(out, &count, 4);
    return true;
}

// The buffer comes without a size: the caller must provide 4 + 9216 = 9220 bytes, a count followed
// by 32 channel records of 288 bytes each.
int Corvane_QueryDeviceState(int login, int kind, void* buffer, int timeoutMs) {
    if (!buffer || kind != 1)
        return fail(CORVANE_ERR_ARGUMENT, 0);
    std::vector<uint8_t> data;
    if (call(login, OpDeviceState, Writer(), &data, timeoutMs) != ResultOk)
        return 0;
    Reader r(data);
    uint32_t n = r.u32();
    uint8_t* out = static_cast<uint8_t*>(buffer);
    memset(out, 0, 4 + 9216);
    // A device with more than 32 channels is cut to the 32 records the block has room for.
    int32_t channels = static_cast<int32_t>(std::min<uint32_t>(n, 32));
    memcpy(out, &channels, 4);
    for (int32_t ch = 0; ch < channels; ++ch) {
        // The device sends two bytes per channel, and each is widened to a 32-bit integer. For
        // channel 2 they go to offsets 580 and 584.
        int32_t recording = r.u8(), loss = r.u8();
        memcpy(out + 4 + 288 * ch, &recording, 4);
        memcpy(out + 8 + 288 * ch, &loss, 4);
    }
    // Checked once after the loop: a short answer gives 0, although the buffer has been written by
    // then.
    return r.ok() ? 1 : fail(CORVANE_ERR_DISCONNECTED, 0);
}

bool Corvane_DeviceAction(int login, int action, int timeoutMs) {
    Writer w;
    w.i32(action);
    // True only when the device confirms the action within timeoutMs; otherwise call has set the
    // error.
    return call(login, OpDeviceAction, w, nullptr, timeoutMs) == ResultOk;
}

} // extern "C"
