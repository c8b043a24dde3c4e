// Live video, talk and PTZ of the native adapter.
#include "NativeAdapter.h"

#include "PtzCodeMap.h"

namespace {

// Stream type to the SDK's stream: 0 and 1 main, 2 to 4 sub; others as given.
int SubStreamOf(int streamType, int otherwise) {
    if (streamType == StreamMain || streamType == StreamMainAlt)
        return 0;
    if (streamType >= StreamSub && streamType <= StreamSubAlt2)
        return 1;
    return otherwise;
}

} // namespace

int NativeAdapter::StartRealPlay(int login, int channel, int streamType, RealDataCallback callback, void* user,
                                 int* error) {
    CorvaneLiveRequest request{};
    request.channel = channel;
    request.subStream = SubStreamOf(streamType, 0);
    const int timeout = HasPeerLogin(login) ? 10000 : 0;

    const int stream = m_sdk.StartRealStream(login, &request, timeout);
    if (stream == 0) {
        const int sdkError = m_sdk.LastError();
        if (error)
            *error = sdkError == CORVANE_ERR_LOGIN_GONE || sdkError == CORVANE_ERR_DISCONNECTED ? StreamErrorLoginLost
                                                                                                : sdkError;
        return 0;
    }
    // Registered before the SDK may call: the first frame must find its way.
    {
        std::lock_guard<std::mutex> lock(m_streamLock);
        m_streamCallbacks[stream] = StreamTarget{callback, user, login};
    }
    if (!m_sdk.SetStreamCallback(stream, &NativeAdapter::OnStreamData, this)) {
        std::lock_guard<std::mutex> lock(m_streamLock);
        m_streamCallbacks.erase(stream);
    }
    return stream;
}

int NativeAdapter::OnStreamData(int stream, const CorvaneDataBlock* block, void* user) {
    auto* adapter = static_cast<NativeAdapter*>(user);
    if (!adapter || !block)
        return 1;
    StreamTarget target{nullptr, nullptr, 0};
    {
        std::lock_guard<std::mutex> lock(adapter->m_streamLock);
        auto it = adapter->m_streamCallbacks.find(stream);
        if (it != adapter->m_streamCallbacks.end())
            target = it->second;
    }
    if (target.callback && target.user)
        target.callback(stream, block->dataType, block->data, block->length, target.user);
    return 1;
}

bool NativeAdapter::StopRealPlay(int stream) {
    if (!m_sdk.ClearStreamCallback(stream, &NativeAdapter::OnStreamData, this))
        return false;
    // The SDK returns from the stop only after the stream's last callback has ended.
    if (!m_sdk.StopRealStream(stream))
        return false;
    std::lock_guard<std::mutex> lock(m_streamLock);
    m_streamCallbacks.erase(stream);
    return true;
}

bool NativeAdapter::MakeKeyFrame(int login, int channel, int streamType) {
    return m_sdk.MakeKeyFrame(login, channel, SubStreamOf(streamType, 1));
}

bool NativeAdapter::AudioEnableSend(int stream, bool enable) {
    return m_sdk.EnableStreamAudio(stream, enable);
}

int NativeAdapter::StartTalk(int login, TalkDataCallback callback, void* user) {
    // The device talks in the one format it reports; the caller's choice is not needed.
    return m_sdk.StartTalk(login, callback, user);
}

bool NativeAdapter::StopTalk(int talk) {
    return m_sdk.StopTalk(talk);
}

bool NativeAdapter::SendTalkData(int talk, const char* data, int length) {
    return m_sdk.SendTalk(talk, data, length);
}

bool NativeAdapter::SendPtzCtrl(int login, int channel, int command, const PtzControlParam* param) {
    if (!param)
        return false;
    PtzSdkCall call;
    if (!MapPtzCommand(command, *param, &call))
        return false;
    return m_sdk.PtzControl(login, channel, call.code, call.a, call.b, call.c, call.stop);
}
