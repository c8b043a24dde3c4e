#pragma once

// The adapter object of dahua_adapter: the device-adapter interface over dhnetsdk. It hands out
// the SDK's own handles (login, live stream, playback, download, talk); every live stream,
// playback and video download has a DahuaStreamRecord that re-frames the SDK's container data
// behind the private frame headers, and a video download also writes the file. Playback speed
// and the device clock are not served.
//
// Threads: exports come from the host's threads; the SDK calls the disconnect, message, data and
// search callbacks on its own threads, the record query runs on the adapter's query thread. The
// data callback holds the stream lock while it calls the host's data and position callbacks, so
// those callbacks only queue work or feed decoders and never call back into the adapter.

#include "DahuaStreamRecord.h"
#include "FrameThread.h"
#include "LoginLossWatch.h"
#include "SearchCollector.h"
#include "SearchLogin.h"
#include "VendorAdapter.h"

#include "dhnetsdk.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class DahuaConnect : public VendorAdapter {
public:
    static constexpr int kMaker = 3;
    // The most record files one query asks the SDK for.
    static constexpr int kMaxQueryFiles = 1024;

    DahuaConnect();
    ~DahuaConnect() override;

    VENDOR_CONNECTION_OPERATIONS
    VENDOR_TALK_OPERATIONS
    // PlaybackControl brings a playback to the speed the host names: direction 1 with steps 0-3
    // normal to 8 times, direction 0 with steps 1-3 half to an eighth.
    VENDOR_RECORD_OPERATIONS
    bool GetDevConfig(int login, int command, int channel, const void* in, void* out, int extra, int timeout,
                      bool raw) override;
    bool SetDevConfig(int login, int command, int channel, const void* in, int extra, bool raw) override;
    bool MakeKeyFrame(int login, int channel, int streamType) override;
    bool SendPtzCtrl(int login, int channel, int command, PtzControlParam* param, void* out, int stop,
                     uint8_t speed) override;
    bool IoControl(int login, int ioType, void* buffer, int size) override;

private:
    // SDK callbacks; user is the adapter object.
    static void DisconnectCallback(int32_t login, char* address, int32_t port, void* user);
    static void RealPlayEndCallback(int32_t stream, void* user);
    static int MessageCallback(int32_t command, int32_t login, char* buffer, uint32_t length, char* address,
                               int32_t port, void* user);
    static int DataCallback(int32_t handle, uint32_t dataType, uint8_t* buffer, uint32_t length, void* user);
    static void PositionCallback(int handle, int total, int done, void* user);
    static void SearchCallback(const DhSearchAnswer* answer, void* user);
    static int QueryWorker(void* self);
    void RunQuery();

    bool GetChannelNames(int login, int channel, void* out);
    bool GetTalkFormats(int login, void* out);
    bool GetNetwork(int login, void* out);
    bool SetChannelName(int login, int channel, const void* in);
    bool SetNetwork(int login, const void* in, int extra);
    // Enters a record for an SDK handle (replacing none); the record is owned by the map.
    void AddRecord(int handle, std::unique_ptr<DahuaStreamRecord> record);
    bool StopPlayOrDownload(int handle);
    // Plays a record file back with the adapter's callbacks: the SDK's handle, 0 on failure.
    int32_t PlayFile(int login, const DhRecordFile& file);
    // Under the stream lock: enters the record of a playback the SDK started (handle not 0).
    int EnterPlayback(int32_t handle, PlayDataCallback data, PlayPosCallback position, void* user);

    SearchCollector m_search;
    SearchLogin m_searchLogin; // offered by search answers (dahua_adapter.ini)
    LoginLossWatch m_loginLosses;

    std::mutex m_streamLock;
    std::map<int, std::unique_ptr<DahuaStreamRecord>> m_streams; // SDK handle -> record
    std::map<int, int> m_liveLogins;                             // live stream -> its login

    std::mutex m_queryLock; // the slots below
    std::unique_ptr<RecordQueryInfo> m_query;
    RecordQueryCallback m_queryCallback = nullptr;
    void* m_queryUser = nullptr;
    FrameThread m_queryThread; // last: stops before the rest goes
};
