#pragma once

// YncStreamConnect: the adapter object of yncstream_adapter. A login is a connection of
// YNC_StreamSDK logged in to the device, which reports its losses; each live stream is a
// connection of its own, so main and sub-stream of a channel run side by side and a stop ends
// exactly one. Devices are found with AutoSearchDevice. Handles handed to the host come from the
// adapter's pool and are looked up before use.

#include "AutoSearchDevice.h"
#include "PoolAdapter.h"
#include "SearchCollector.h"
#include "SearchLogin.h"
#include "YncRecords.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class YncStreamConnect : public PoolAdapter {
public:
    static constexpr int kHandleBase = 1000;
    static constexpr int kDefaultMaker = 8;
    static constexpr int kLoginWaitMs = 5000;

    // The SDK's stream name of a stream type: the main stream for 0 and 1 (and any type outside
    // 0-4), the sub-stream for 2, 3 and 4.
    static const char* StreamNameOf(int streamType);

    YncStreamConnect();
    ~YncStreamConnect() override;

    VENDOR_CONNECTION_OPERATIONS

    // The 8-byte audio header of a frame of the SDK (built, not delivered).
    static void BuildAudioHeader(const YNCAudioFrame& frame, uint8_t header[8]);

private:
    static void DisconnectTrampoline(int event, void* user);
    static void VideoTrampoline(const YNCVideoFrame* frame, void* user);
    static void AudioTrampoline(const YNCAudioFrame* frame, void* user);
    static void AnswerTrampoline(ASDAnswer answer, void* reserved, void* user);

    // A login's or a stream's connection (by its handle) is gone.
    void OnDisconnect(int handle, int event);
    void OnVideo(int stream, const YNCVideoFrame& frame);
    void OnAnswer(const ASDAnswer& answer);
    // Stops the stream at the device and forgets it; false for an unknown handle, and for the
    // SDK's refusal, which leaves it running.
    bool StopStream(int stream);

    std::mutex m_searchLock; // the search user and password
    SearchCollector m_search;
    SearchLogin m_searchLogin;

    std::recursive_mutex m_streamLock;                         // the stream and login maps
    std::map<int, std::unique_ptr<YncStreamRecord>> m_streams; // stream handle -> record
    std::map<int, std::unique_ptr<YncLoginRecord>> m_logins;   // login handle -> record
    ASD_HANDLE m_searcher = nullptr;
};
