/*
 * Feeds simulator frames through each stream's packet source to its callback, and keeps the last
 * error. openStream finds the session of the stream's login and opens live media with dataHandler,
 * whose closure cuts a frame into blocks and delivers them in order. takeMedia and takeAll take
 * streams out of the shared map, while reopen puts the listed ones through openStream again.
 */
#include "TekState.h"

#include "ResultErrors.h"

using namespace devsim;

namespace tek {

namespace {

// One value per thread, so a failure on one thread does not overwrite the error another caller is
// about to read.
thread_local uint32_t t_lastError = TEK_OK;

// The blocks of each simulator frame go to the stream's callback, one by one, while the stream
// has not stopped.
DevsimMedia::DataHandler dataHandler(const std::shared_ptr<Stream>& s) {
    std::weak_ptr<Stream> weak = s;
    // The handler holds only a weak reference, so it does not keep the stream alive; a frame that
    // comes after the last owner has gone is dropped.
    return [weak](uint16_t, uint32_t, uint32_t, const uint8_t* data, size_t size) {
        auto self = weak.lock();
        if (!self)
            return;
        std::vector<TekRtpSource::Block> blocks;
        {
            // Held only while the frame is cut up, so a slow callback does not block another
            // reader at the source.
            std::lock_guard<std::mutex> lock(self->sourceMutex);
            self->source->Frame(data, size, &blocks);
        }
        for (const TekRtpSource::Block& block : blocks) {
            TekStandardDataCallback callback;
            void* user;
            // Asked again for every block, so a stream that stops in the middle of a frame gets
            // none of the remaining blocks.
            if (!self->callbackOf(self->callback, &callback, &user))
                return;
            if (callback)
                callback(self->id, block.type, block.data.data(), static_cast<uint32_t>(block.data.size()), user);
        }
    };
}

} // namespace

State& state() {
    static State* s = new State;
    return *s;
}

StandInMediaList State::takeMedia(int, Login& login) {
    StandInMediaList taken;
    takeRecords(streams, login.streams, &taken);
    return taken;
}

StandInMediaList State::takeAll() {
    StandInMediaList taken;
    takeAllRecords(streams, &taken);
    return taken;
}

void State::reopen(int, const std::vector<int>& liveStreams) {
    std::vector<std::shared_ptr<Stream>> open;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int id : liveStreams) {
            auto s = streams.find(id);
            if (s != streams.end())
                open.push_back(s->second);
        }
    }
    // The shared pointers keep the streams alive without the lock, so slow opening does not hold
    // up other users of the state.
    for (const auto& s : open)
        openStream(s);
}

void setError(uint32_t error) {
    t_lastError = error;
}

uint32_t lastError() {
    return t_lastError;
}

uint32_t errorOf(int32_t result) {
    static constexpr ResultErrors kErrors{TEK_OK,          TEK_ERR_PASSWORD,      TEK_ERR_REFUSED, TEK_ERR_TIMEOUT,
                                          TEK_ERR_CONNECT, TEK_ERR_NOT_SUPPORTED, TEK_ERR_ARGUMENT};
    return static_cast<uint32_t>(kErrors.of(result));
}

int32_t request(int login, Op op, Writer& args, int timeoutMs) {
    auto session = state().sessionOf(login);
    if (!session)
        return fail(TEK_ERR_HANDLE, static_cast<int32_t>(ResultBadArgument));
    const int32_t r = session->request(op, args.data(), nullptr, timeoutMs);
    setError(errorOf(r));
    return r;
}

bool openStream(const std::shared_ptr<Stream>& s) {
    auto session = state().sessionOf(s->login);
    if (!session)
        return fail(TEK_ERR_HANDLE, false);
    const int32_t r =
        s->openLive(*session, s->channel, s->sub, dataHandler(s), state().brokenMediaReport(s, TEK_EXCEPTION_PREVIEW));
    if (r != ResultOk)
        return fail(errorOf(r), false);
    setError(TEK_OK);
    return true;
}

} // namespace tek
