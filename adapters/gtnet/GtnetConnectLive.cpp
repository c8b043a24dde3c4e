// GtnetConnect: live video and talk.
#include "GtnetConnect.h"

int GtnetConnect::StartRealPlay(int login, int channel, int streamType, int reserved, RealDataCallback callback,
                                void* user, int* error) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0)
        return 0;
    // The tests pin this range to 2, 3 and 4; 0, 1 and 5 open the main stream.
    const bool sub = streamType >= StreamSub && streamType <= StreamSubAlt2;
    const int stream = GTNET_RealPlay(vendorLogin, channel, reserved, sub ? 1 : 0);
    if (stream == 0) {
        // The only place that writes error: an unknown login or a pool without a free handle
        // returns 0 and leaves it alone.
        if (error)
            *error = kLiveStartFailed;
        return 0;
    }
    const int own = m_pool.TakeHandle(stream, HandleKind::Stream, [](int sdkStream) { GTNET_StopRealPlay(sdkStream); });
    if (own == 0)
        return 0;
    // The record goes in before the data callback is set, because LiveDataTrampoline drops the
    // data of a stream that FindLive does not know.
    m_media.AddLive(stream, LiveStreamRecord{callback, user, own, vendorLogin, channel});
    GTNET_SetDataCallback(stream, &GtnetConnect::LiveDataTrampoline, this, GTNET_HANDLE_LIVE);
    return own;
}

bool GtnetConnect::StopRealPlay(int stream, int, int) {
    const int vendorStream = m_pool.ToVendorHandle(stream);
    if (vendorStream < 0)
        return false;
    // When the SDK refuses, the record and the handle stay, so the host can try the stop again.
    if (!GTNET_StopRealPlay(vendorStream))
        return false;
    m_media.TakeLive(vendorStream, nullptr);
    m_pool.ReleaseHandle(stream);
    return true;
}

// Works on its own copy of the record, so the host's callback does not depend on the entry staying
// in m_media. The SDK's stream number is replaced by the host's handle.
void GtnetConnect::LiveDataTrampoline(int stream, int dataType, const uint8_t* data, int length, void* user) {
    auto* self = static_cast<GtnetConnect*>(user);
    LiveStreamRecord record;
    if (!self || !self->m_media.FindLive(stream, &record) || !record.callback)
        return;
    record.callback(record.handle, dataType, data, length, record.user);
}

int GtnetConnect::StartTalk(int login, const TalkAudioFormat*, TalkDataCallback callback, void* user) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0)
        return 0;
    // The SDK hands the device's audio straight to the host's callback. The host gives no talk
    // flag: the SDK gets 0.
    return GTNET_StartTalk(vendorLogin, callback, user, 0, 0);
}

bool GtnetConnect::StopTalk(int talk, int) {
    return GTNET_StopTalk(talk) != 0;
}

bool GtnetConnect::SendTalkData(int talk, const char* data, int length) {
    // The operator's voice replaces the SDK's own silence at the device.
    return data && length > 0 && GTNET_SendTalkData(talk, data, length) != 0;
}
