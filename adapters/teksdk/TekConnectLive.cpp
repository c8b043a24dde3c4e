// TekConnect: live video, key frames and PTZ.
#include "TekConnect.h"

#include "VendorPtz.h"

#include <QtGlobal>

namespace {

// Relies on the sub stream types being consecutive values; a type outside that range, known or
// not, gets the main stream.
uint32_t LinkModeOfStreamType(int streamType) {
    return streamType >= StreamSub && streamType <= StreamSubAlt2 ? TEK_LINK_SUB : TEK_LINK_MAIN;
}

} // namespace

// Returns the adapter's stream handle, or 0. The error value is written only when the SDK refuses
// the stream; an unknown login or a failure to get a handle leaves it untouched.
int TekConnect::StartRealPlay(int login, int channel, int streamType, int, RealDataCallback callback, void* user,
                              int* error) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0)
        return 0;
    TekPreviewRequest request{};
    request.channel = channel;
    request.linkMode = LinkModeOfStreamType(streamType);
    const int32_t stream = TEK_RealPlay(vendorLogin, &request, nullptr, nullptr, nullptr);
    if (stream < 0) {
        if (error)
            *error = kLiveStartFailed;
        return 0;
    }
    // The pool maps the SDK's stream to a handle of the adapter, and the function passed along is
    // the SDK call that ends such a stream.
    const int own = m_pool.TakeHandle(stream, HandleKind::Stream, [](int sdkStream) { TEK_StopRealPlay(sdkStream); });
    if (own == 0)
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_mediaLock);
        auto bean = std::make_shared<ChannelBean>(own);
        bean->SetCallback(callback, user);
        m_live[stream] = std::move(bean);
        m_liveLogins[own] = vendorLogin;
    }
    // Set only once the bean is in m_live: DataTrampoline drops data of a stream it cannot find
    // there, so the other order could lose the first packets.
    TEK_SetStandardDataCallBack(stream, &TekConnect::DataTrampoline, this);
    return own;
}

// If the SDK refuses to stop, nothing is taken down, so the stream goes on and the host can try
// again with the same handle.
bool TekConnect::StopRealPlay(int stream, int, int) {
    const int vendorStream = m_pool.ToVendorHandle(stream);
    if (vendorStream < 0)
        return false;
    if (!TEK_StopRealPlay(vendorStream))
        return false;
    std::shared_ptr<ChannelBean> bean;
    {
        // The bean is only taken out of the map under this lock and closed after it is let go.
        // Close may wait for a host callback, and that callback may itself need m_mediaLock, for
        // example to start or stop another stream; waiting with the lock held could then deadlock.
        std::lock_guard<std::mutex> lock(m_mediaLock);
        auto it = m_live.find(vendorStream);
        if (it != m_live.end()) {
            bean = std::move(it->second);
            m_live.erase(it);
        }
        m_liveLogins.erase(stream);
    }
    // Waits for a delivery still running; the last reference (ours, or the delivery's when the
    // host stops from inside its callback) destroys the bean and its receiver.
    if (bean)
        bean->Close();
    // Released after Close, so the number cannot pass to a new stream while a delivery on another
    // thread still reports under it.
    m_pool.ReleaseHandle(stream);
    return true;
}

// Runs on the SDK's data thread. Sizes above INT32_MAX are dropped because Deliver takes an int
// length.
void TekConnect::DataTrampoline(int32_t stream, uint32_t dataType, const uint8_t* data, uint32_t size, void* user) {
    auto* self = static_cast<TekConnect*>(user);
    if (!self || !data || size > static_cast<uint32_t>(INT32_MAX))
        return;
    std::shared_ptr<ChannelBean> bean;
    {
        std::lock_guard<std::mutex> lock(self->m_mediaLock);
        auto it = self->m_live.find(stream);
        if (it == self->m_live.end())
            return;
        // This second reference keeps the bean alive if StopRealPlay erases the entry before or
        // during the delivery; a bean closed by then drops the data itself. The lock ends here, so
        // one stream's slow callback does not hold up the others.
        bean = it->second;
    }
    bean->Deliver(static_cast<int>(dataType), reinterpret_cast<const char*>(data), static_cast<int>(size));
}

// Stream types other than the two main ones ask for a key frame of the sub stream.
bool TekConnect::MakeKeyFrame(int login, int channel, int streamType) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0)
        return false;
    if (streamType == StreamMain || streamType == StreamMainAlt)
        return TEK_MakeKeyFrame(vendorLogin, channel) != 0;
    return TEK_MakeKeyFrameSub(vendorLogin, channel) != 0;
}

bool TekConnect::SendPtzCtrl(int login, int channel, int command, PtzControlParam* param, void*, int, uint8_t) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0 || command == PtzReadTours)
        return false;
    // The PTZ calls get a channel one higher than the host's, so 0 goes out as 1; live video and
    // key frames pass the channel unchanged.
    const int32_t sdkChannel = channel + 1;
    // SendVendorPtz works out the command and picks among these functions; each turns one kind of
    // PTZ action into its SDK call. They capture the login and channel by value.
    VendorPtzCalls calls;
    calls.control = [vendorLogin, sdkChannel](int code, uint32_t stop, uint32_t speed) {
        return TEK_PTZControlWithSpeed_EX(vendorLogin, sdkChannel, static_cast<uint32_t>(code), stop, speed) != 0;
    };
    // The second argument is dropped, as the SDK's track call has no place for it.
    calls.track = [vendorLogin, sdkChannel](int code, uint32_t) {
        return TEK_PTZTrack_EX(vendorLogin, sdkChannel, static_cast<uint32_t>(code)) != 0;
    };
    calls.preset = [vendorLogin, sdkChannel](int code, int preset) {
        return TEK_PTZPreset_EX(vendorLogin, sdkChannel, static_cast<uint32_t>(code), static_cast<uint32_t>(preset)) !=
               0;
    };
    calls.cruise = [vendorLogin, sdkChannel](int code, uint8_t route, uint8_t point, uint16_t value) {
        return TEK_PTZCruise_EX(vendorLogin, sdkChannel, static_cast<uint32_t>(code), route, point, value) != 0;
    };
    return SendVendorPtz(command, param, TrackStopFlag::Keep, calls);
}
