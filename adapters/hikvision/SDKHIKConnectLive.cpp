// SDKHIKConnect: live video, talk, key frames and PTZ.
#include "SDKHIKConnect.h"

#include "HikChannels.h"
#include "TalkRegistry.h"
#include "VendorPtz.h"

#include <QtGlobal>

// Answers the pool's handle, or 0 on failure; *error is written just where the SDK refuses to open
// the stream. The steps run in a fixed order: open the stream, take a handle, note the stream in
// the login's slot for PTZ, keep the record, and set the data callback last.
int SDKHIKConnect::StartRealPlay(int login, int channel, int streamType, int, RealDataCallback callback, void* user,
                                 int* error) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0)
        return 0;
    HCNetPreviewRequest request{};
    request.channel = VendorChannel(vendorLogin, channel, true);
    request.linkMode = LinkModeOfStreamType(streamType);
    const int32_t stream = NET_DVR_RealPlay(vendorLogin, &request);
    if (stream < 0) {
        if (error)
            *error = kLiveStartFailed;
        return 0;
    }
    // The pool is given the matching stop call together with the SDK's stream number, so it can
    // end a stream whose handle it still holds.
    const int own =
        m_pool.TakeHandle(stream, HandleKind::Stream, [](int sdkStream) { NET_DVR_StopRealPlay(sdkStream); });
    if (own == 0)
        return 0;
    // The range check guards the array index. A channel outside 0 to kChannels - 1 still plays,
    // but gets no slot.
    if (channel >= 0 && channel < LoginRecord::kChannels) {
        std::lock_guard<std::mutex> lock(m_loginLock);
        auto it = m_logins.find(vendorLogin);
        if (it != m_logins.end())
            it->second.liveHandles[channel] = stream;
    }
    // The record goes in before the callback is set, because LiveDataTrampoline drops data for a
    // stream it cannot find.
    m_media.AddLive(stream, LiveStreamRecord{callback, user, own, vendorLogin, channel});
    NET_DVR_SetRealDataCallBack(stream, &SDKHIKConnect::LiveDataTrampoline, this);
    return own;
}

// Empties the slot only while it still holds this stream. If a channel was started twice, as SDK
// streams 5 and then 6, the slot holds 6; stopping 5 must leave it so that PTZ keeps using 6. The
// value -1 makes SendPtzCtrl take the path without a stream.
void SDKHIKConnect::ClearLiveSlot(const LiveStreamRecord& stream, int vendorStream) {
    if (stream.channel < 0 || stream.channel >= LoginRecord::kChannels)
        return;
    std::lock_guard<std::mutex> lock(m_loginLock);
    auto it = m_logins.find(stream.vendorLogin);
    if (it != m_logins.end() && it->second.liveHandles[stream.channel] == vendorStream)
        it->second.liveHandles[stream.channel] = -1;
}

// The SDK's stop comes first. If it refuses, the record, slot and handle stay as they are and the
// host can try again with the same handle.
bool SDKHIKConnect::StopRealPlay(int stream, int, int) {
    const int vendorStream = m_pool.ToVendorHandle(stream);
    if (vendorStream < 0)
        return false;
    if (!NET_DVR_StopRealPlay(vendorStream))
        return false;
    LiveStreamRecord record;
    if (m_media.TakeLive(vendorStream, &record))
        ClearLiveSlot(record, vendorStream);
    m_pool.ReleaseHandle(stream);
    return true;
}

// Turns the SDK's stream number into the host's view of it: the callback gets record.handle, which
// is the handle StartRealPlay answered. Data that arrives after StopRealPlay took the record finds
// nothing and is dropped.
void SDKHIKConnect::LiveDataTrampoline(int32_t stream, uint32_t dataType, const uint8_t* data, uint32_t size,
                                       void* user) {
    auto* self = static_cast<SDKHIKConnect*>(user);
    LiveStreamRecord record;
    if (!self || !self->m_media.FindLive(stream, &record) || !record.callback)
        return;
    record.callback(record.handle, static_cast<int>(dataType), data, static_cast<int>(size), record.user);
}

// Talk handles do not come from the pool: they are the SDK's number plus one, so the SDK's talk 0
// becomes 1 and 0 stays free to mean failure. The registry entry must exist before the SDK call,
// since that call already needs the number as its user value.
int SDKHIKConnect::StartTalk(int login, const TalkAudioFormat*, TalkDataCallback callback, void* user) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0)
        return 0;
    // The SDK calls back with its own talk handle: the trampoline tells the host the one answered here.
    void* number = TalkRegistry::Open(callback, user);
    const int32_t talk = NET_DVR_StartVoiceCom(vendorLogin, &SDKHIKConnect::TalkTrampoline, number);
    if (talk == -1) {
        TalkRegistry::Close(number); // a callback the SDK still makes reaches nobody
        return 0;
    }
    void* replaced = nullptr;
    {
        // Just the swap is done under m_talkLock; the replaced entry is closed after the block, so
        // the registry's lock is not taken inside this one.
        std::lock_guard<std::mutex> lock(m_talkLock);
        void*& slot = m_talks[talk];
        replaced = slot; // the SDK numbered a talk again whose stop never came
        slot = number;
    }
    if (replaced)
        TalkRegistry::Close(replaced);
    return talk + 1;
}

// The user value is a registry number and must not be cast to an object. Adding one to voice gives
// the host the same handle StartTalk answered.
void SDKHIKConnect::TalkTrampoline(int voice, const char* data, int length, uint8_t flag, void* user) {
    TalkRegistry::Deliver(user, voice + 1, data, length, flag);
}

// The registry entry is closed only after the SDK has stopped the talk, so after a refused stop
// the host still receives data. A talk the SDK stopped but m_talks does not list counts as
// success.
bool SDKHIKConnect::StopTalk(int talk, int) {
    const bool stopped = NET_DVR_StopVoiceCom(talk - 1) != 0;
    if (!stopped)
        return false;
    void* number = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_talkLock);
        auto found = m_talks.find(talk - 1);
        if (found == m_talks.end())
            return true;
        number = found->second;
        m_talks.erase(found);
    }
    TalkRegistry::Close(number);
    return true;
}

bool SDKHIKConnect::SendTalkData(int talk, const char* data, int length) {
    return NET_DVR_VoiceComSendData(talk - 1, data, static_cast<uint32_t>(length)) != 0;
}

// StreamMain and StreamMainAlt ask for a key frame on the main stream; every other stream type
// goes to the sub stream call.
bool SDKHIKConnect::MakeKeyFrame(int login, int channel, int streamType) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0)
        return false;
    const int vendorChannel = VendorChannel(vendorLogin, channel, false);
    if (streamType == StreamMain || streamType == StreamMainAlt)
        return NET_DVR_MakeKeyFrame(vendorLogin, vendorChannel) != 0;
    return NET_DVR_MakeKeyFrameSub(vendorLogin, vendorChannel) != 0;
}

// Chooses between two families of SDK calls: by stream handle when the channel has a live stream,
// otherwise by login and channel. The out pointer is used for PtzReadTours alone and must then
// point to a PtzTourList.
bool SDKHIKConnect::SendPtzCtrl(int login, int channel, int command, PtzControlParam* param, void* out, int, uint8_t) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    LoginRecord record;
    if (vendorLogin < 0 || !FindLogin(vendorLogin, &record))
        return false;
    if (channel < 0 || channel >= LoginRecord::kChannels)
        return false;
    // PTZ goes through the channel's open live stream, or without one to the login's channel.
    const int handle = record.liveHandles[channel];
    const int vendorChannel = ToVendorChannel(record, channel, false);
    if (handle < 0)
        return SendPtzWithoutStream(vendorLogin, vendorChannel, command, param);

    if (command == PtzReadTours) {
        auto* list = static_cast<PtzTourList*>(out);
        if (!list)
            return false;
        bool last = false;
        uint32_t routes = 0;
        for (int route = 1; route <= kPtzMaxTours; ++route) {
            HCNetCruiseRoute cruise{};
            last = NET_DVR_GetPTZCruise(handle, vendorChannel, route, &cruise) != 0;
            if (!last)
                continue;
            // The index advances only for routes that could be read, so the list has no gaps: if
            // routes 1 and 3 answer, they land in tours[0] and tours[1] with tour numbers 1 and 3.
            PtzTour& tour = list->tours[routes++];
            tour.tour = static_cast<uint8_t>(route);
            int points = 0;
            // A preset of 0 ends the route, and 32 points are the limit. Presets 4, 9, 0 give two
            // points with indexes 0 and 1.
            while (points < 32 && cruise.points[points].preset != 0) {
                PtzPoint& point = tour.points[points];
                point.index = static_cast<uint8_t>(points);
                point.preset = cruise.points[points].preset;
                point.speed = cruise.points[points].speed;
                point.stay = cruise.points[points].dwell;
                ++points;
            }
            tour.pointCount = static_cast<uint8_t>(points);
        }
        list->tourCount = routes;
        return last;
    }

    VendorPtzCalls calls;
    calls.control = [handle](int code, uint32_t stop, uint32_t speed) {
        const bool done = NET_DVR_PTZControlWithSpeed(handle, static_cast<uint32_t>(code), stop, speed) != 0;
        // The error is read straight after the failed call, before another SDK call can replace
        // it.
        if (!done)
            qDebug("lError%u", NET_DVR_GetLastError());
        return done;
    };
    // Code 36 with stop 1 is sent as a tilt-up stop through the plain control call. Other
    // combinations go to the track call, which has no stop argument.
    calls.track = [handle](int code, uint32_t stop) {
        if (code == 36 && stop == 1)
            return NET_DVR_PTZControl(handle, HCNET_PTZ_TILT_UP, 1) != 0;
        return NET_DVR_PTZTrack(handle, static_cast<uint32_t>(code)) != 0;
    };
    calls.preset = [handle](int code, int preset) {
        return NET_DVR_PTZPreset(handle, static_cast<uint32_t>(code), static_cast<uint32_t>(preset)) != 0;
    };
    calls.cruise = [handle](int code, uint8_t route, uint8_t point, uint16_t value) {
        return NET_DVR_PTZCruise(handle, static_cast<uint32_t>(code), route, point, value) != 0;
    };
    return SendVendorPtz(command, param, TrackStopFlag::Set, calls);
}

// Wraps the SDK's _Other calls, which take a login and channel, in the same four functions
// SendPtzCtrl builds around a stream. A change to one set usually has to be made in both.
bool SDKHIKConnect::SendPtzWithoutStream(int vendorLogin, int vendorChannel, int command, PtzControlParam* param) {
    // Reading the cruise routes needs the channel's live stream.
    if (command == PtzReadTours)
        return false;
    const int32_t login = vendorLogin, channel = vendorChannel;
    VendorPtzCalls calls;
    calls.control = [login, channel](int code, uint32_t stop, uint32_t speed) {
        const bool done =
            NET_DVR_PTZControlWithSpeed_Other(login, channel, static_cast<uint32_t>(code), stop, speed) != 0;
        if (!done)
            qDebug("lError%u", NET_DVR_GetLastError());
        return done;
    };
    calls.track = [login, channel](int code, uint32_t stop) {
        if (code == 36 && stop == 1)
            return NET_DVR_PTZControl_Other(login, channel, HCNET_PTZ_TILT_UP, 1) != 0;
        return NET_DVR_PTZTrack_Other(login, channel, static_cast<uint32_t>(code)) != 0;
    };
    calls.preset = [login, channel](int code, int preset) {
        return NET_DVR_PTZPreset_Other(login, channel, static_cast<uint32_t>(code), static_cast<uint32_t>(preset)) != 0;
    };
    calls.cruise = [login, channel](int code, uint8_t route, uint8_t point, uint16_t value) {
        return NET_DVR_PTZCruise_Other(login, channel, static_cast<uint32_t>(code), route, point, value) != 0;
    };
    return SendVendorPtz(command, param, TrackStopFlag::Set, calls);
}
