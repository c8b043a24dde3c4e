#include "TekState.h"

#include <vector>

using namespace devsim;

namespace tek {

namespace {

thread_local uint32_t t_lastError = TEK_OK;
constexpr int kSilenceLimitMs = 10000;

// The blocks of each simulator frame go to the stream's callback, one by one, while the stream
// has not stopped.
DevsimMedia::DataHandler dataHandler(const std::shared_ptr<Stream>& s) {
    std::weak_ptr<Stream> weak = s;
    return [weak](uint16_t, uint32_t, uint32_t, const uint8_t* data, size_t size) {
        auto self = weak.lock();
        if (!self)
            return;
        std::vector<TekRtpSource::Block> blocks;
        {
            std::lock_guard<std::mutex> lock(self->sourceMutex);
            self->source->Frame(data, size, &blocks);
        }
        for (const TekRtpSource::Block& block : blocks) {
            TekStandardDataCallback callback;
            void* user;
            {
                std::lock_guard<std::mutex> lock(self->mutex);
                if (self->stopped)
                    return;
                callback = self->callback;
                user = self->user;
            }
            if (callback)
                callback(self->id, block.type, block.data.data(), static_cast<uint32_t>(block.data.size()), user);
        }
    };
}

void markLost(int id) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().logins.find(id);
    if (it != state().logins.end())
        it->second->lost = true; // the reconnector logs it in again at its next round
}

// Logs a lost login in again with its stored credentials; its live streams come back under their
// handles.
void reconnect(int id) {
    std::string address, user, password;
    int port, waitMs;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(id);
        if (it == state().logins.end() || !it->second->lost)
            return;
        address = it->second->address;
        port = it->second->port;
        user = it->second->user;
        password = it->second->password;
        waitMs = state().connectWaitMs;
    }
    std::shared_ptr<DevsimSession> session;
    if (DevsimSession::login(address, port, user, password, waitMs, session) != ResultOk)
        return;
    startSession(id, session);
    std::shared_ptr<DevsimSession> old;
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(id);
        if (it != state().logins.end() && it->second->lost) {
            Login& login = *it->second;
            old = login.session;
            login.session = session;
            login.lost = false;
            for (int stream : login.streams) {
                auto s = state().streams.find(stream);
                if (s != state().streams.end())
                    streams.push_back(s->second);
            }
            session = nullptr;
        }
    }
    if (session) { // logged out meanwhile
        session->close();
        return;
    }
    old->close();
    for (const auto& stream : streams)
        openStream(stream);
}

// One round of the reconnection worker: every lost login is logged in again.
void reconnectRound() {
    std::vector<int> lost;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        for (const auto& [id, login] : state().logins)
            if (login->lost)
                lost.push_back(id);
    }
    for (int id : lost)
        reconnect(id);
}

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
    switch (result) {
    case ResultOk:
        return TEK_OK;
    case ResultBadPassword:
        return TEK_ERR_PASSWORD;
    case ResultTimeout:
        return TEK_ERR_TIMEOUT;
    case ResultNoConnection:
        return TEK_ERR_CONNECT;
    case ResultUnsupported:
        return TEK_ERR_NOT_SUPPORTED;
    case ResultBadArgument:
        return TEK_ERR_ARGUMENT;
    default:
        return TEK_ERR_REFUSED;
    }
}

std::shared_ptr<Login> loginOf(int login) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().logins.find(login);
    return it == state().logins.end() ? nullptr : it->second;
}

int32_t request(int login, Op op, Writer& args, int timeoutMs) {
    auto l = loginOf(login);
    if (!l)
        return fail(TEK_ERR_HANDLE, static_cast<int32_t>(ResultBadArgument));
    std::shared_ptr<DevsimSession> session;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        session = l->session;
    }
    const int32_t r = session->request(op, args.data(), nullptr, timeoutMs);
    setError(errorOf(r));
    return r;
}

bool openStream(const std::shared_ptr<Stream>& s) {
    auto l = loginOf(s->login);
    if (!l)
        return fail(TEK_ERR_HANDLE, false);
    std::shared_ptr<DevsimSession> session;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        session = l->session;
    }
    Writer args;
    args.i32(s->channel).i32(s->sub ? 1 : 0);
    std::shared_ptr<DevsimMedia> media;
    const int32_t r =
        DevsimMedia::open(session->host(), session->port(), session->token(), MediaLive, args.data(), 5000, media);
    if (r != ResultOk)
        return fail(errorOf(r), false);
    std::shared_ptr<DevsimMedia> old;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (!s->stopped) {
            old = std::move(s->media);
            s->media = media;
            media->start(dataHandler(s), nullptr);
            media = nullptr;
        }
    }
    if (old)
        old->close();
    if (media) // stopped meanwhile
        media->close();
    setError(TEK_OK);
    return true;
}

void closeStream(const std::shared_ptr<Stream>& s) {
    std::shared_ptr<DevsimMedia> media;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->stopped = true;
        media = std::move(s->media);
    }
    if (media)
        media->close();
}

void startSession(int id, const std::shared_ptr<DevsimSession>& session) {
    session->setSilenceLimit(kSilenceLimitMs);
    session->start(nullptr, [id]() { markLost(id); });
}

void startReconnector() {
    state().reconnector.start(reconnectRound);
}

} // namespace tek
