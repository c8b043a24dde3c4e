#pragma once

// YncStreamConnect: the adapter object of yncstream_adapter. A login prepares a stream connection
// of YNC_StreamSDK (no network contact); live video starts the connection's one stream. Devices
// are found with AutoSearchDevice. Handles handed to the host come from the adapter's pool and
// are looked up before use.

#include "AutoSearchDevice.h"
#include "HandlePool.h"
#include "SearchCollector.h"
#include "SearchLogin.h"
#include "VendorAdapter.h"
#include "YncRecords.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class YncStreamConnect : public VendorAdapter {
public:
    static constexpr int kHandleBase = 1000;

    YncStreamConnect();
    ~YncStreamConnect() override;

    bool InitSDK(int fac) override;
    void UnInitSDK() override;
    int LoginDevice(const char* address, int port, const char* user, const char* password, LoginDeviceInfo* info,
                    int connectType) override;
    bool Logout(int login) override;
    int StartRealPlay(int login, int channel, int streamType, int reserved, RealDataCallback callback, void* user,
                      int* error) override;
    bool StopRealPlay(int stream, int login, int channel) override;
    bool SearchDevice(DeviceSearchResult* results, int* count, int timeoutMs) override;

    // The 8-byte audio header of a frame of the SDK (built, not delivered).
    static void BuildAudioHeader(const YNCAudioFrame& frame, uint8_t header[8]);

private:
    static void DisconnectTrampoline(int event, void* user);
    static void VideoTrampoline(const YNCVideoFrame* frame, void* user);
    static void AudioTrampoline(const YNCAudioFrame* frame, void* user);
    static void AnswerTrampoline(ASDAnswer answer, void* reserved, void* user);

    void OnDisconnect(int login, int event);
    void OnVideo(int login, const YNCVideoFrame& frame);
    void OnAnswer(const ASDAnswer& answer);
    // Stops the login's stream and forgets it; the SDK's refusal (non-zero) leaves it running.
    int StopStreamOf(int login);
    YNC_HANDLE ConnectionOf(int login);

    std::mutex m_searchLock; // the search user and password
    SearchCollector m_search;
    SearchLogin m_searchLogin;
    int m_fac = 8;

    HandlePool m_pool{kHandleBase};
    std::recursive_mutex m_streamLock;                         // the stream and login maps
    std::map<int, std::unique_ptr<YncStreamRecord>> m_streams; // login handle -> record
    std::map<int, std::unique_ptr<YncLoginRecord>> m_logins;   // login handle -> record
    ASD_HANDLE m_searcher = nullptr;
};
