// Live video and talk of the gtnetsdk stand-in.
#include "GtnetState.h"

#include <chrono>
#include <vector>

using namespace devsim;
using namespace gtnet;

namespace {

// 40 ms of 8 kHz G.711 A-law silence: what the computer says while talking until its caller sends audio.
constexpr size_t kTalkBlock = 320;
constexpr uint8_t kAlawSilence = 0xD5;
constexpr auto kTalkInterval = std::chrono::milliseconds(40);

// Sends the computer's side of a talk until the talk stops.
void sendSilence(std::weak_ptr<Media> weak) {
    // The block never changes, so it is built once. 320 bytes at 8000 samples a second and one
    // byte a sample is 0.04 s of sound, the same as the pause between sends.
    const std::vector<uint8_t> block(kTalkBlock, kAlawSilence);
    for (;;) {
        // The thread holds only a weak reference, so it does not keep a talk alive by itself. Once
        // the last owner lets go, lock() gives null and the loop ends.
        auto self = weak.lock();
        if (!self)
            return;
        std::shared_ptr<DevsimMedia> media;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            // The first block the caller sends ends this thread for good. Silence does not come
            // back if the caller falls quiet later.
            if (self->stopped || self->callerVoice)
                return;
            media = self->media;
        }
        // Sending happens outside the talk's mutex, so a slow connection does not hold up
        // GTNET_SendTalkData or the receive handler. The copied pointer keeps the connection
        // object valid meanwhile.
        if (!media || !media->sendTalk(block.data(), block.size()))
            return;
        // Drops the strong reference before sleeping. Otherwise the talk's state would be kept
        // alive for up to 40 ms after everybody else released it.
        self.reset();
        std::this_thread::sleep_for(kTalkInterval);
    }
}

} // namespace

GTNET_API int GTNET_RealPlay(int login, int channel, int reserved, int sub) {
    logCall("RealPlay %d %d %d %d", login, channel, reserved, sub);
    auto l = loginOf(login);
    if (!l)
        return fail(GTNET_ERR_HANDLE, 0);
    if (channel < 0 || channel >= l->description.channels)
        return fail(GTNET_ERR_CHANNEL, 0);
    auto m = std::make_shared<Media>();
    m->kind = Media::Live;
    m->login = login;
    m->channel = channel;
    Writer args;
    // Any non-zero sub asks for the sub stream: 2 is sent as 1.
    args.i32(channel).i32(sub ? 1 : 0);
    if (!openMedia(login, MediaLive, args.data(), m->media))
        return 0;
    // The id is handed out here, so the stream must be entered before the handlers start and the
    // handle is returned.
    if (!addMedia(m)) { // logged out meanwhile
        closeMedia(m);
        return fail(GTNET_ERR_HANDLE, 0);
    }
    // Held from the check to the end of start, so whoever marks the stream stopped under this
    // mutex does so before the check or after the start, not between them.
    std::lock_guard<std::mutex> lock(m->mutex);
    if (m->stopped || !m->media) // logged out since it was entered: its channel is closed
        return fail(GTNET_ERR_HANDLE, 0);
    m->media->start(dataHandler(m), brokenReport(m, GTNET_EXCEPTION_PREVIEW));
    return m->id;
}

GTNET_API int GTNET_SetDataCallback(int handle, GtnetDataCallback callback, void* user, int handleKind) {
    logCall("SetDataCallback %d %d", handle, handleKind);
    if (handleKind != GTNET_HANDLE_LIVE && handleKind != GTNET_HANDLE_PLAYBACK)
        return fail(GTNET_ERR_ARGUMENT, 0);
    // The kind is part of the lookup because live streams and playbacks are numbered separately:
    // handle 1 can name one of each at the same time.
    auto m = mediaOf(handle, handleKind == GTNET_HANDLE_LIVE ? Media::Live : Media::Playback);
    if (!m)
        return fail(GTNET_ERR_HANDLE, 0);
    m->setCallback(m->callback, callback, user);
    return 1;
}

GTNET_API int GTNET_StopRealPlay(int stream) {
    logCall("StopRealPlay %d", stream);
    return stopMedia(stream, Media::Live) ? 1 : 0;
}

GTNET_API int GTNET_StartTalk(int login, TalkDataCallback callback, void* user, int reserved, uint8_t flag) {
    logCall("StartTalk %d %d %u", login, reserved, flag);
    if (!loginOf(login))
        return fail(GTNET_ERR_HANDLE, 0);
    auto m = std::make_shared<Media>();
    m->kind = Media::Talk;
    m->login = login;
    // Callback, flag and user are set before the talk is entered and started, so the first block
    // of audio already finds them.
    m->talkCallback = callback;
    m->talkFlag = flag;
    m->user = user;
    if (!openMedia(login, MediaTalk, {}, m->media))
        return 0;
    if (!addMedia(m)) {
        closeMedia(m);
        return fail(GTNET_ERR_HANDLE, 0);
    }
    // The handler is given to the connection that the talk itself owns. Capturing m there would
    // make a cycle that keeps both alive, so it captures a weak reference.
    std::weak_ptr<Media> weak = m;
    std::lock_guard<std::mutex> lock(m->mutex);
    if (m->stopped || !m->media) // logged out since it was entered: its channel is closed
        return fail(GTNET_ERR_HANDLE, 0);
    m->media->start(
        [weak](uint16_t, uint32_t, uint32_t, const uint8_t* data, size_t size) {
            auto self = weak.lock();
            if (!self)
                return;
            TalkDataCallback callback;
            void* user;
            uint8_t flag;
            {
                // Copies what the call needs under the lock and releases it before calling out, so
                // the callback may call GTNET_SendTalkData or other functions that take this
                // mutex.
                std::lock_guard<std::mutex> lock(self->mutex);
                if (self->stopped)
                    return;
                callback = self->talkCallback;
                user = self->user;
                flag = self->talkFlag;
            }
            if (callback)
                callback(self->id, reinterpret_cast<const char*>(data), static_cast<int>(size), flag, user);
        },
        nullptr);
    // Started while the mutex is still held: the first pass of sendSilence waits at its own lock
    // until this function returns, by which time the sender member is set.
    m->sender = std::thread(sendSilence, weak);
    return m->id;
}

GTNET_API int GTNET_StopTalk(int talk) {
    logCall("StopTalk %d", talk);
    return stopMedia(talk, Media::Talk) ? 1 : 0;
}

GTNET_API int GTNET_SendTalkData(int talk, const char* data, int length) {
    auto m = mediaOf(talk, Media::Talk);
    if (!m)
        return fail(GTNET_ERR_HANDLE, 0);
    // Blocks of 1 to 1048576 bytes are accepted. The length is known to be positive before it is
    // cast to size_t below.
    if (!data || length <= 0 || length > (1 << 20))
        return fail(GTNET_ERR_ARGUMENT, 0);
    std::shared_ptr<DevsimMedia> media;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        if (m->stopped)
            return fail(GTNET_ERR_HANDLE, 0);
        // Set before the block goes out, so sendSilence stops at its next check even if this send
        // fails.
        m->callerVoice = true;
        media = m->media;
    }
    if (!media || !media->sendTalk(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length)))
        return fail(GTNET_ERR_CONNECT, 0);
    return 1;
}
