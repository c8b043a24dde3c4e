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
// those callbacks only queue work or feed decoders and never call back into the adapter. No call
// into the SDK is made under the stream lock: what a playback or download sends before its open
// has returned is kept aside and handed to its record once the record is there.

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
#include <vector>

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
    // Enters the record of a playback the SDK started (0: none started) and ends the open.
    int EnterPlayback(int32_t handle, PlayDataCallback data, PlayPosCallback position, void* user);
    // An SDK open of a playback or download begins or has returned (with handle, 0 for none): until
    // the last open in progress returns, callbacks of handles without a record are kept aside.
    void BeginOpen();
    void EndOpenLocked(int32_t handle, std::unique_ptr<DahuaStreamRecord> record);
    // Under the stream lock: keeps a callback of a handle without a record while opens are in progress;
    // false when nothing is kept.
    bool KeepEarlyLocked(int handle, int position, const uint8_t* data, int length);

    // A callback that came before its record: position 0 for data, else the position's done value.
    struct EarlyCall {
        int position = 0;
        std::vector<uint8_t> data;
    };
    static constexpr size_t kMaxEarlyBytes = 4u << 20;

    SearchCollector m_search;
    SearchLogin m_searchLogin; // offered by search answers (dahua_adapter.ini)
    LoginLossWatch m_loginLosses;

    std::mutex m_streamLock;
    std::map<int, std::unique_ptr<DahuaStreamRecord>> m_streams; // SDK handle -> record
    std::map<int, int> m_liveLogins;                             // live stream -> its login
    int m_opening = 0;                                           // SDK opens in progress
    std::map<int, std::vector<EarlyCall>> m_early;               // kept while opens are in progress
    size_t m_earlyBytes = 0;

    std::mutex m_queryLock; // the slots below
    std::unique_ptr<RecordQueryInfo> m_query;
    RecordQueryCallback m_queryCallback = nullptr;
    void* m_queryUser = nullptr;
    FrameThread m_queryThread; // last: stops before the rest goes
};
