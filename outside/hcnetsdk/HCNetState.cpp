/*
 * Keeps the SDK's calls working on shared state: a last error per thread, one State for the
 * process, and media records found by id and kind. A call looks up the login's session, sends its
 * request or opens its media channel, and turns the simulator's result into an SDK error code.
 * Incoming media blocks take the opposite path, through a handler that finds the record's callback
 * and calls it.
 */
#include "HCNetState.h"

#include "ResultErrors.h"

using namespace devsim;

namespace hcnet {

namespace {
thread_local uint32_t t_lastError = HCNET_OK;
} // namespace

State& state() {
    static State* s = new State;
    return *s;
}

void setError(uint32_t error) {
    t_lastError = error;
}

uint32_t lastError() {
    return t_lastError;
}

uint32_t errorOf(int32_t result) {
    static constexpr ResultErrors kErrors{HCNET_OK,          HCNET_ERR_PASSWORD, HCNET_ERR_REFUSED,
                                          HCNET_ERR_TIMEOUT, HCNET_ERR_CONNECT,  HCNET_ERR_NOT_SUPPORTED,
                                          HCNET_ERR_ARGUMENT};
    return static_cast<uint32_t>(kErrors.of(result));
}

std::shared_ptr<Media> mediaOf(int id, Media::Kind kind) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().media.find(id);
    // A record of another kind counts as absent, so a playback id cannot be used as a live stream.
    // The shared pointer keeps the record alive after the lock is released.
    return it == state().media.end() || it->second->kind != kind ? nullptr : it->second;
}

int32_t request(int login, Op op, Writer& args, std::vector<uint8_t>* data, int timeoutMs) {
    auto session = state().sessionOf(login);
    if (!session)
        return fail(HCNET_ERR_HANDLE, static_cast<int32_t>(ResultBadArgument));
    const int32_t r = session->request(op, args.data(), data, timeoutMs);
    // Set on success too, so an earlier error does not linger.
    setError(errorOf(r));
    return r;
}

static std::set<int>& handlesOf(Login& login, Media::Kind kind) {
    switch (kind) {
    case Media::Live:
        return login.streams;
    case Media::Voice:
        return login.voices;
    // Playback and Download share one set of handles.
    default:
        return login.plays;
    }
}

bool addMedia(const std::shared_ptr<Media>& m) {
    return state().keepMedia(state().media, m,
                             [&](Login& login) -> std::set<int>& { return handlesOf(login, m->kind); });
}

bool stopMedia(int id, Media::Kind kind) {
    if (!state().endMedia(
            state().media, id, [kind](const Media& m) { return m.kind == kind; },
            [kind](Login& login) -> std::set<int>& { return handlesOf(login, kind); }))
        return fail(HCNET_ERR_HANDLE, false);
    setError(HCNET_OK);
    return true;
}

bool openLive(const std::shared_ptr<Media>& m) {
    auto session = state().sessionOf(m->login);
    if (!session)
        return fail(HCNET_ERR_HANDLE, false);
    const int32_t r = m->openLive(*session, m->deviceChannel, m->sub, dataHandler(m),
                                  state().brokenMediaReport(m, HCNET_EXCEPTION_PREVIEW));
    if (r != ResultOk)
        return fail(errorOf(r), false);
    setError(HCNET_OK);
    return true;
}

DevsimMedia::DataHandler dataHandler(const std::shared_ptr<Media>& m) {
    // A weak pointer, so that the handler does not keep the record alive; once the record is gone,
    // blocks are dropped.
    std::weak_ptr<Media> weak = m;
    const int id = m->id;
    return [weak, id](uint16_t type, uint32_t, uint32_t, const uint8_t* data, size_t size) {
        auto self = weak.lock();
        if (!self)
            return;
        HCNetRealDataCallback callback;
        void* user;
        if (!self->callbackOf(self->kind == Media::Live ? self->liveCallback : self->playCallback, &callback, &user))
            return;
        if (callback)
            callback(id, type == DataAudio ? HCNET_DATA_AUDIO : HCNET_DATA_VIDEO, data, static_cast<uint32_t>(size),
                     user);
    };
}

Writer periodArgs(int deviceChannel, uint32_t from, uint32_t to) {
    Writer w;
    w.i32(deviceChannel).u32(from).u32(to);
    return w;
}

} // namespace hcnet
