// Live video, key frames and PTZ of the TEKSDK stand-in.
#include "TekState.h"

#include "SdkPtzCodes.h"

using namespace devsim;
using namespace tek;

namespace {

// The login's device channel of a channel number from 0; -1 (error set) when there is none.
int channelOf(int login, int channel) {
    auto l = state().loginOf(login);
    if (!l)
        return fail(TEK_ERR_HANDLE, -1);
    // With four channels, 0 to 3 pass. The login is checked first, so an unknown handle reports
    // TEK_ERR_HANDLE whatever the channel.
    return channel < 0 || channel >= l->description.channels ? fail(TEK_ERR_CHANNEL, -1) : channel;
}

bool keyFrame(int login, int channel, bool sub) {
    if (channelOf(login, channel) < 0)
        return false;
    Writer w = keyFrameArgs(channel, sub);
    return request(login, OpKeyFrame, w) == ResultOk;
}

// A PTZ call of a login's channel (from 1) mapped to a simulator request.
int ptz(int32_t login, int32_t channel, SdkPtzMapping mapping, const SimPtzRequest& r) {
    // PTZ calls count channels from 1 and channelOf from 0: channel 1 becomes 0, and channel 0
    // becomes -1, which fails with TEK_ERR_CHANNEL.
    const int deviceChannel = channelOf(login, channel - 1);
    if (deviceChannel < 0)
        return 0;
    // The mapping was computed by the caller, but its errors are reported only after the login and
    // channel have passed. Nothing is sent unless it is Ok.
    if (mapping == SdkPtzMapping::BadArgument)
        return fail(TEK_ERR_ARGUMENT, 0);
    if (mapping != SdkPtzMapping::Ok)
        return fail(TEK_ERR_NOT_SUPPORTED, 0);
    Writer w = simPtzArgs(deviceChannel, r);
    return request(login, OpPtz, w) == ResultOk ? 1 : 0;
}

// Handed to keepMedia and endMedia to tell them which of a login's sets holds this kind of stream.
std::set<int>& liveStreamsOf(Login& login) {
    return login.streams;
}

} // namespace

TEK_API int32_t TEK_RealPlay(int32_t login, const TekPreviewRequest* request, void* window, void* callback,
                             void* user) {
    if (!request || window || callback || user)
        return fail(TEK_ERR_ARGUMENT, -1);
    const int channel = channelOf(login, request->channel);
    if (channel < 0)
        return -1;
    // Looked up again because channelOf returns only the number, while the frame rate is needed
    // below; the login may have ended between the two lookups.
    auto l = state().loginOf(login);
    if (!l)
        return fail(TEK_ERR_HANDLE, -1);
    auto s = std::make_shared<Stream>();
    s->login = login;
    s->channel = channel;
    s->sub = (request->linkMode & TEK_LINK_SUB) != 0;
    {
        // The mutex guards the handle counter and the test settings, which another thread may be
        // changing. It is released before openStream. A handle number is used up even if opening
        // then fails.
        std::lock_guard<std::mutex> lock(state().mutex);
        s->id = state().nextStream++;
        s->source = std::make_unique<TekRtpSource>(state().testStream, l->description.frameRate);
    }
    if (!openStream(s))
        return -1;
    // The stream is registered only once it is open, so a failed opening leaves no entry behind.
    // When registration is refused, this function still has to release the stream itself.
    if (!state().keepMedia(state().streams, s, liveStreamsOf)) {
        s->release(); // logged out meanwhile
        return fail(TEK_ERR_HANDLE, -1);
    }
    return s->id;
}

TEK_API int TEK_SetStandardDataCallBack(int32_t stream, TekStandardDataCallback callback, void* user) {
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().streams.find(stream);
        if (it == state().streams.end())
            return fail(TEK_ERR_HANDLE, 0);
        // The shared pointer keeps the stream alive after the mutex is released, even if another
        // thread stops it before the callback is set.
        s = it->second;
    }
    s->setCallback(s->callback, callback, user);
    return 1;
}

TEK_API int TEK_StopRealPlay(int32_t stream) {
    if (!state().endMedia(
            state().streams, stream, [](const Stream&) { return true; }, liveStreamsOf))
        return fail(TEK_ERR_HANDLE, 0);
    setError(TEK_OK);
    return 1;
}

TEK_API int TEK_MakeKeyFrame(int32_t login, int32_t channel) {
    return keyFrame(login, channel, false) ? 1 : 0;
}

TEK_API int TEK_MakeKeyFrameSub(int32_t login, int32_t channel) {
    return keyFrame(login, channel, true) ? 1 : 0;
}

TEK_API int TEK_PTZControlWithSpeed_EX(int32_t login, int32_t channel, uint32_t command, uint32_t stop,
                                       uint32_t speed) {
    SimPtzRequest r;
    // r is filled while the arguments are evaluated and reaches ptz by reference, so ptz sees the
    // filled request. Passed by value, it could be copied before the mapping had written it. The
    // three calls below rely on the same thing.
    return ptz(login, channel, simPtzOfControl(command, stop, speed, &r), r);
}

TEK_API int TEK_PTZTrack_EX(int32_t login, int32_t channel, uint32_t command) {
    SimPtzRequest r;
    return ptz(login, channel, simPtzOfTrack(command, &r), r);
}

TEK_API int TEK_PTZPreset_EX(int32_t login, int32_t channel, uint32_t command, uint32_t preset) {
    SimPtzRequest r;
    return ptz(login, channel, simPtzOfPreset(command, preset, &r), r);
}

TEK_API int TEK_PTZCruise_EX(int32_t login, int32_t channel, uint32_t command, uint8_t route, uint8_t point,
                             uint16_t value) {
    SimPtzRequest r;
    return ptz(login, channel, simPtzOfCruise(command, route, point, value, &r), r);
}
