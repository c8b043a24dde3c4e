/*
 * Finds logins and media channels by handle, and carries requests, data blocks and connection
 * losses between the simulator and the SDK's caller. A channel is opened by openMedia, gets its
 * handle from addMedia, reports through the handlers made by dataHandler and brokenReport, and
 * leaves through stopMedia, which ends in closeMedia. The maps, counters and call log share the
 * mutex of state(), and the stopped flag of a record is under the record's own mutex. Errors are
 * kept per thread, next to the returned results.
 */
#include "GtnetState.h"

#include "ResultErrors.h"

#include <cstdarg>

using namespace devsim;

namespace gtnet {

namespace {
// Each thread has its own value, so an error set on a handler thread is not seen by a caller on
// another one.
thread_local int t_lastError = GTNET_OK;
constexpr size_t kMaxLoggedCalls = 4096;
} // namespace

State& state() {
    static State* s = new State;
    return *s;
}

// Takes the state mutex, which is not recursive, so it must not be called with that mutex held.
// Lines are cut to 255 characters, and once 4096 are stored further ones are dropped, keeping the
// earliest.
void logCall(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().calls.size() < kMaxLoggedCalls)
        state().calls.emplace_back(line);
}

void setError(int error) {
    t_lastError = error;
}

int lastError() {
    return t_lastError;
}

int errorOf(int32_t result) {
    static constexpr ResultErrors kErrors{GTNET_OK,          GTNET_ERR_PASSWORD, GTNET_ERR_REFUSED,
                                          GTNET_ERR_TIMEOUT, GTNET_ERR_CONNECT,  GTNET_ERR_NOT_SUPPORTED,
                                          GTNET_ERR_ARGUMENT};
    return static_cast<int>(kErrors.of(result));
}

// Playback and Download both fall to Play and so never share a number, while a live stream and a
// talk may both be 1.
Numbering numberingOf(Media::Kind kind) {
    switch (kind) {
    case Media::Live:
        return Numbering::Live;
    case Media::Talk:
        return Numbering::Talk;
    default:
        return Numbering::Play;
    }
}

// The shared pointer keeps the login usable after the lock is released, even if it leaves the map
// meanwhile.
std::shared_ptr<Login> loginOf(int login) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().logins.find(login);
    return it == state().logins.end() ? nullptr : it->second;
}

std::shared_ptr<Media> mediaOf(int id, Media::Kind kind) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().media.find({numberingOf(kind), id});
    // The kind is compared as well because playbacks and downloads share a numbering: handle 3 of
    // a playback is not found as a download.
    return it == state().media.end() || it->second->kind != kind ? nullptr : it->second;
}

// The state lock is held only inside loginOf, not while waiting for the answer, so other calls go
// on meanwhile.
int32_t request(int login, Op op, Writer& args, std::vector<uint8_t>* data, int timeoutMs) {
    auto l = loginOf(login);
    if (!l)
        return fail(GTNET_ERR_HANDLE, static_cast<int32_t>(ResultBadArgument));
    const int32_t r = l->session->request(op, args.data(), data, timeoutMs);
    setError(errorOf(r));
    return r;
}

bool openMedia(int login, MediaKind kind, const std::vector<uint8_t>& args, std::shared_ptr<DevsimMedia>& out,
               uint32_t* total) {
    auto l = loginOf(login);
    if (!l)
        return fail(GTNET_ERR_HANDLE, false);
    const auto& session = l->session;
    const int32_t r =
        DevsimMedia::open(session->host(), session->port(), session->token(), kind, args, 5000, out, total);
    // Tested before the general table, so that a plain failure to open is told as a missing
    // recording.
    if (r == ResultFailed)
        return fail(GTNET_ERR_NO_RECORDING, false);
    if (r != ResultOk)
        return fail(errorOf(r), false);
    setError(GTNET_OK);
    return true;
}

// The login check and the insertion share one lock, so the login cannot leave the map between
// them. On false the record has no handle and is not registered; closing its channel is left to
// the caller.
bool addMedia(const std::shared_ptr<Media>& m) {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().logins.count(m->login))
        return false;
    switch (numberingOf(m->kind)) {
    case Numbering::Live:
        m->id = state().nextStream++;
        break;
    case Numbering::Talk:
        m->id = state().nextTalk++;
        break;
    case Numbering::Play:
        // This counter starts at 0, unlike the other two, so 0 is a valid playback or download
        // handle.
        m->id = state().nextPlay++;
        break;
    }
    state().media[{numberingOf(m->kind), m->id}] = m;
    return true;
}

void closeMedia(const std::shared_ptr<Media>& m) {
    std::thread sender;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->stopped = true;
        // Moved out under the lock and joined after it, so the sender can still take the mutex
        // while it finishes, and a second close finds no thread to join.
        sender = std::move(m->sender);
    }
    if (sender.joinable()) {
        // A thread cannot join itself; this happens when the channel is closed from its own
        // sender.
        if (sender.get_id() == std::this_thread::get_id())
            sender.detach();
        else
            sender.join();
    }
    m->release();
}

bool stopMedia(int id, Media::Kind kind) {
    std::shared_ptr<Media> m;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().media.find({numberingOf(kind), id});
        if (it == state().media.end() || it->second->kind != kind)
            return fail(GTNET_ERR_HANDLE, false);
        m = it->second;
        // Erased under the lock, so of two threads stopping the same handle one gets the record
        // and the other GTNET_ERR_HANDLE. The closing follows unlocked, because handlers that are
        // still running may need the state mutex.
        state().media.erase(it);
    }
    closeMedia(m);
    setError(GTNET_OK);
    return true;
}

DevsimMedia::EndHandler brokenReport(const std::shared_ptr<Media>& m, int code) {
    // A weak pointer, so that the handler does not keep its own record alive; after the record is
    // gone it does nothing.
    std::weak_ptr<Media> weak = m;
    return [weak, code](int32_t reason) {
        auto self = weak.lock();
        if (!self || reason == 0) // 0: everything was sent
            return;
        {
            // The two mutexes are taken one after the other, never nested, and both are free when
            // the callback runs, so it may call back into the library.
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->stopped)
                return;
        }
        GtnetExceptionCallback callback;
        void* user;
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            callback = state().exceptionCallback;
            user = state().exceptionUser;
        }
        if (callback)
            callback(code, self->id, user);
    };
}

DevsimMedia::DataHandler dataHandler(const std::shared_ptr<Media>& m) {
    std::weak_ptr<Media> weak = m;
    return [weak](uint16_t type, uint32_t, uint32_t, const uint8_t* data, size_t size) {
        auto self = weak.lock();
        if (!self)
            return;
        GtnetDataCallback callback;
        void* user;
        if (!self->callbackOf(self->callback, &callback, &user))
            return;
        // Every type other than DataAudio is passed on as video.
        if (callback)
            callback(self->id, type == DataAudio ? GTNET_DATA_AUDIO : GTNET_DATA_VIDEO, data, static_cast<int>(size),
                     user);
    };
}

} // namespace gtnet
