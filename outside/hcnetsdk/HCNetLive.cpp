// Live video, key frames, talk and PTZ of the HCNetSDK stand-in.
#include "HCNetState.h"

#include "Corvane.h"
#include "SdkPtzCodes.h"

#include <cstring>

using namespace devsim;
using namespace hcnet;

namespace {

// The device channel of an SDK channel number on a login; -1 (error set) when there is none.
int deviceChannelOf(int login, int sdkChannel) {
    // The error is already set when this returns -1, so callers only pass the failure on.
    auto l = state().loginOf(login);
    if (!l)
        return fail(HCNET_ERR_HANDLE, -1);
    const int channel = l->personality.deviceChannel(sdkChannel);
    return channel < 0 ? fail(HCNET_ERR_CHANNEL, -1) : channel;
}

bool keyFrame(int login, int sdkChannel, bool sub) {
    const int channel = deviceChannelOf(login, sdkChannel);
    if (channel < 0)
        return false;
    Writer w = keyFrameArgs(channel, sub);
    return request(login, OpKeyFrame, w, nullptr) == ResultOk;
}

// One PTZ request of the simulator on the channel of a live stream.
bool ptz(int stream, const SimPtzRequest& r) {
    // The stream's record carries the device channel found when it was opened, so no SDK channel
    // number is translated here, unlike in ptzOther.
    auto m = mediaOf(stream, Media::Live);
    if (!m)
        return fail(HCNET_ERR_HANDLE, false);
    Writer w = simPtzArgs(m->deviceChannel, r);
    return request(m->login, OpPtz, w, nullptr) == ResultOk;
}

// One PTZ request of the simulator on an SDK channel of a login.
bool ptzOther(int login, int sdkChannel, const SimPtzRequest& r) {
    const int channel = deviceChannelOf(login, sdkChannel);
    if (channel < 0)
        return false;
    Writer w = simPtzArgs(channel, r);
    return request(login, OpPtz, w, nullptr) == ResultOk;
}

// The answer of a PTZ call mapped to a simulator request: on the channel of a live stream, or
// (login >= 0) on an SDK channel of a login.
int ptzAnswer(int32_t stream, SdkPtzMapping mapping, const SimPtzRequest& r, int32_t login = -1,
              int32_t sdkChannel = 0) {
    // Only the Ok case reads the request; with the other mappings it may be left unfilled and
    // nothing is sent. A login of 0 or more selects the login's channel and the stream is then
    // ignored.
    switch (mapping) {
    case SdkPtzMapping::Ok:
        if (login >= 0)
            return ptzOther(login, sdkChannel, r) ? 1 : 0;
        return ptz(stream, r) ? 1 : 0;
    case SdkPtzMapping::BadArgument:
        return fail(HCNET_ERR_ARGUMENT, 0);
    default:
        return fail(HCNET_ERR_NOT_SUPPORTED, 0);
    }
}

constexpr uint32_t kDefaultSpeed = 4;

} // namespace

HCNET_API int32_t NET_DVR_RealPlay(int32_t login, const HCNetPreviewRequest* request) {
    // Only previews without a window and without a multicast address are accepted; the data goes
    // to a callback instead.
    if (!request || request->window != 0 || request->multicastAddress)
        return fail(HCNET_ERR_ARGUMENT, -1);
    const int channel = deviceChannelOf(login, request->channel);
    if (channel < 0)
        return -1;
    auto m = std::make_shared<Media>();
    m->kind = Media::Live;
    m->login = login;
    m->deviceChannel = channel;
    m->sub = (request->linkMode & HCNET_LINK_SUB) != 0;
    {
        // The number is taken before the stream is opened, so a failed openLive leaves a gap: if 5
        // fails, the next stream gets 6. The lock is let go first, as opening talks to the device.
        std::lock_guard<std::mutex> lock(state().mutex);
        m->id = state().nextStream++;
    }
    if (!openLive(m))
        return -1;
    if (!addMedia(m)) { // logged out meanwhile
        // The record did not get into the map, so no stop or logout could find it later; its
        // channel has to be released here.
        m->release();
        return fail(HCNET_ERR_HANDLE, -1);
    }
    return m->id;
}

HCNET_API int NET_DVR_SetRealDataCallBack(int32_t stream, HCNetRealDataCallback callback, void* user) {
    auto m = mediaOf(stream, Media::Live);
    if (!m)
        return fail(HCNET_ERR_HANDLE, 0);
    m->setCallback(m->liveCallback, callback, user);
    return 1;
}

HCNET_API int NET_DVR_StopRealPlay(int32_t stream) {
    return stopMedia(stream, Media::Live) ? 1 : 0;
}

HCNET_API int NET_DVR_MakeKeyFrame(int32_t login, int32_t channel) {
    return keyFrame(login, channel, false) ? 1 : 0;
}

HCNET_API int NET_DVR_MakeKeyFrameSub(int32_t login, int32_t channel) {
    return keyFrame(login, channel, true) ? 1 : 0;
}

// The order matters: open the channel, take a handle, register the record, and only then start the
// handler. Registered before it starts, the talk can already be found by a logout, and the handler
// has its final handle from the first block on.
HCNET_API int32_t NET_DVR_StartVoiceCom(int32_t login, HCNetVoiceCallback callback, void* user) {
    auto session = state().sessionOf(login);
    if (!session)
        return fail(HCNET_ERR_HANDLE, -1);
    auto m = std::make_shared<Media>();
    m->kind = Media::Voice;
    m->login = login;
    const int32_t r =
        DevsimMedia::open(session->host(), session->port(), session->token(), MediaTalk, {}, 5000, m->media);
    if (r != ResultOk)
        return fail(errorOf(r), -1);
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Taken after the channel has opened, so a failed start uses up no number.
        m->id = state().nextVoice++;
    }
    if (!addMedia(m)) {
        m->release();
        return fail(HCNET_ERR_HANDLE, -1);
    }
    const int id = m->id;
    // The handler is kept by the channel and the channel by the record; a strong pointer here
    // would close that circle.
    std::weak_ptr<Media> weak = m;
    // Held until the function returns, so the record cannot be marked as stopped between the check
    // and start. The handler takes the same mutex, so a block that arrives at once on another
    // thread waits until this call is done.
    std::lock_guard<std::mutex> lock(m->mutex);
    if (m->stopped || !m->media) // logged out since it was entered: its channel is closed
        return fail(HCNET_ERR_HANDLE, -1);
    m->media->start(
        [weak, id, callback, user](uint16_t, uint32_t, uint32_t, const uint8_t* data, size_t size) {
            auto self = weak.lock();
            if (!self)
                return;
            {
                // Released again before the callback, so the callback may itself stop this talk.
                std::lock_guard<std::mutex> lock(self->mutex);
                if (self->stopped)
                    return;
            }
            // A talk without a callback is allowed; the device's audio is then dropped.
            if (callback)
                callback(id, reinterpret_cast<const char*>(data), static_cast<int>(size), 1, user);
        },
        nullptr);
    setError(HCNET_OK);
    return id;
}

HCNET_API int NET_DVR_StopVoiceCom(int32_t voice) {
    return stopMedia(voice, Media::Voice) ? 1 : 0;
}

HCNET_API int NET_DVR_VoiceComSendData(int32_t voice, const char* data, uint32_t length) {
    auto m = mediaOf(voice, Media::Voice);
    // One block may hold 1 to 1048576 bytes. An unknown handle is reported as a bad argument here,
    // like a null or empty block.
    if (!m || !data || length == 0 || length > (1u << 20))
        return fail(HCNET_ERR_ARGUMENT, 0);
    std::shared_ptr<DevsimMedia> media;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        // The copy keeps the channel alive during the send, which runs unlocked so that a slow
        // connection holds up neither the handler nor a stop.
        media = m->media;
    }
    // The pointer is null once the record's channel has been released.
    if (!media || !media->sendTalk(reinterpret_cast<const uint8_t*>(data), length))
        return fail(HCNET_ERR_CONNECT, 0);
    return 1;
}

HCNET_API int NET_DVR_PTZControlWithSpeed(int32_t stream, uint32_t command, uint32_t stop, uint32_t speed) {
    SimPtzRequest r;
    // ptzAnswer takes r by reference, and the mapping call has filled it before the body of
    // ptzAnswer runs. Passed by value, r could be copied before it is filled, because C++ does not
    // fix the order in which arguments are evaluated.
    return ptzAnswer(stream, simPtzOfControl(command, stop, speed, &r), r);
}

HCNET_API int NET_DVR_PTZControl(int32_t stream, uint32_t command, uint32_t stop) {
    return NET_DVR_PTZControlWithSpeed(stream, command, stop, kDefaultSpeed);
}

HCNET_API int NET_DVR_PTZPreset(int32_t stream, uint32_t command, uint32_t preset) {
    SimPtzRequest r;
    return ptzAnswer(stream, simPtzOfPreset(command, preset, &r), r);
}

HCNET_API int NET_DVR_PTZCruise(int32_t stream, uint32_t command, uint8_t route, uint8_t point, uint16_t value) {
    SimPtzRequest r;
    return ptzAnswer(stream, simPtzOfCruise(command, route, point, value, &r), r);
}

HCNET_API int NET_DVR_PTZTrack(int32_t stream, uint32_t command) {
    SimPtzRequest r;
    return ptzAnswer(stream, simPtzOfTrack(command, &r), r);
}

HCNET_API int NET_DVR_PTZControlWithSpeed_Other(int32_t login, int32_t channel, uint32_t command, uint32_t stop,
                                                uint32_t speed) {
    SimPtzRequest r;
    // The stream of -1 only fills the place; a login of 0 or more makes ptzAnswer use the login
    // and channel. The other _Other calls do the same.
    return ptzAnswer(-1, simPtzOfControl(command, stop, speed, &r), r, login, channel);
}

HCNET_API int NET_DVR_PTZControl_Other(int32_t login, int32_t channel, uint32_t command, uint32_t stop) {
    return NET_DVR_PTZControlWithSpeed_Other(login, channel, command, stop, kDefaultSpeed);
}

HCNET_API int NET_DVR_PTZPreset_Other(int32_t login, int32_t channel, uint32_t command, uint32_t preset) {
    SimPtzRequest r;
    return ptzAnswer(-1, simPtzOfPreset(command, preset, &r), r, login, channel);
}

HCNET_API int NET_DVR_PTZCruise_Other(int32_t login, int32_t channel, uint32_t command, uint8_t route, uint8_t point,
                                      uint16_t value) {
    SimPtzRequest r;
    return ptzAnswer(-1, simPtzOfCruise(command, route, point, value, &r), r, login, channel);
}

HCNET_API int NET_DVR_PTZTrack_Other(int32_t login, int32_t channel, uint32_t command) {
    SimPtzRequest r;
    return ptzAnswer(-1, simPtzOfTrack(command, &r), r, login, channel);
}

// The stream serves only to find the login; the channel read is the one given by sdkChannel, which
// need not be the stream's own. The whole PTZ state is fetched and the one route picked out of it.
HCNET_API int NET_DVR_GetPTZCruise(int32_t stream, int32_t sdkChannel, int32_t route, HCNetCruiseRoute* cruise) {
    auto m = mediaOf(stream, Media::Live);
    if (!m)
        return fail(HCNET_ERR_HANDLE, 0);
    if (!cruise || route < 1 || route > 32)
        return fail(HCNET_ERR_ARGUMENT, 0);
    const int channel = deviceChannelOf(m->login, sdkChannel);
    if (channel < 0)
        return 0;
    Writer w;
    w.i32(CORVANE_CFG_PTZ).i32(channel).i32(static_cast<int32_t>(sizeof(CorvanePtzState)));
    std::vector<uint8_t> data;
    if (request(m->login, OpGetConfig, w, &data) != ResultOk)
        return 0;
    // The bytes are copied over a struct below, so an answer of another length is refused rather
    // than read in part.
    if (data.size() != sizeof(CorvanePtzState))
        return fail(HCNET_ERR_CONNECT, 0);
    auto ptzState = std::make_unique<CorvanePtzState>();
    memcpy(ptzState.get(), data.data(), sizeof *ptzState);
    // Cleared first, so a route the device does not have returns 1 with every point zero, and
    // unused points of a shorter route are zero as well.
    memset(cruise, 0, sizeof *cruise);
    // The counts come from the device's answer, so each loop has a fixed cap too: a tour that
    // claims 40 points is read up to the 32nd, and a negative count reads nothing.
    for (int t = 0; t < ptzState->tourCount && t < 8; ++t) {
        const CorvanePtzTour& tour = ptzState->tours[t];
        if (tour.number != route)
            continue;
        for (int p = 0; p < tour.pointCount && p < 32; ++p) {
            cruise->points[p].preset = static_cast<uint8_t>(tour.points[p].preset);
            cruise->points[p].dwell = static_cast<uint8_t>(tour.points[p].dwell);
            cruise->points[p].speed = static_cast<uint8_t>(tour.points[p].speed);
        }
    }
    setError(HCNET_OK);
    return 1;
}
