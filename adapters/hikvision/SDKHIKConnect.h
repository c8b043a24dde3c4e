#pragma once

// The adapter object of hikvision_adapter: the device-adapter interface over HCNetSDK (NET_DVR_
// calls) and, for the LAN search, Sadp. Adapter handles from 1000 (a pool of 1000 slots) for logins,
// live streams, playbacks and downloads; talk handles are the SDK's plus 1, also in the talk data the
// host's callback receives.
//
// A lost connection of a login reaches the host's exception callback once, with the login's
// handle; the host then logs it out (the SDK's own reconnection only serves a host that does not).
//
// Threads: exports come from the host's threads; live and play data, device messages and search
// answers arrive on the SDK's threads and go to the host without any of the adapter's locks held;
// record queries and download progress run on the frame's two threads. A host calling
// Korv_StopDownLoad must not hold a lock its download progress callback takes.

#include "DownloadPoll.h"
#include "LoginRecord.h"
#include "MediaRecords.h"
#include "PoolAdapter.h"
#include "RecordQuery.h"
#include "SearchCollector.h"
#include "SearchLogin.h"

#include "HCNetSDK.h"
#include "Sadp.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SDKHIKConnect : public PoolAdapter, private RecordFileSource, private DownloadProgressSource {
public:
    static constexpr int kHandleBase = 1000;
    static constexpr int kDefaultMaker = 4;
    static constexpr uint32_t kConnectWaitMs = 2000;
    static constexpr uint32_t kReconnectMs = 30000;

    SDKHIKConnect();
    ~SDKHIKConnect() override;

    VENDOR_CONNECTION_OPERATIONS
    VENDOR_TALK_OPERATIONS
    VENDOR_RECORD_OPERATIONS
    bool MakeKeyFrame(int login, int channel, int streamType) override;
    bool SendPtzCtrl(int login, int channel, int command, PtzControlParam* param, void* out, int stop,
                     uint8_t speed) override;
    void SetMessageCallback(int kind, void* callback, void* user) override;
    bool SynDeviceTime(int login) override;

private:
    // SDK callbacks; user is the adapter object.
    static void LiveDataTrampoline(int32_t stream, uint32_t dataType, const uint8_t* data, uint32_t size, void* user);
    static void PlayDataTrampoline(int32_t playback, uint32_t dataType, const uint8_t* data, uint32_t size, void* user);
    static int MessageTrampoline(int32_t command, const char* address, const char* info, uint32_t length, void* user);
    static void ExceptionTrampoline(uint32_t type, int32_t login, int32_t handle, void* user);
    static void SearchTrampoline(const SadpDeviceInfo* device, void* user);
    // The SDK's talk data callback; user is the talk's number in the TalkRegistry. Hands the data on
    // under the talk handle the start answered.
    static void TalkTrampoline(int voice, const char* data, int length, uint8_t flag, void* user);

    // RecordFileSource and DownloadProgressSource (the frame's two threads).
    bool StartFileSearch(const RecordQueryInfo& query) override;
    Fetch NextFile(RecordFileEntry* entry) override;
    void CloseFileSearch() override;
    bool ReadDownloadPercent(int vendorHandle, int* percent) override;

    // A copy of the login's record; false when the SDK login has none.
    bool FindLogin(int vendorLogin, LoginRecord* out) const;
    // The SDK channel of a host channel of a login (unchanged layout when there is no record).
    int VendorChannel(int vendorLogin, int channel, bool live) const;
    // The common tail of both playbacks: record, data callback, start.
    int StartPlayback(int vendorPlayback, const PlaybackRecord& record);
    bool StopPlayOrDownload(int handle, bool download);
    void ClearLiveSlot(const LiveStreamRecord& stream, int vendorStream);
    // PTZ of a channel with no live stream open: the SDK's calls on the login's channel.
    bool SendPtzWithoutStream(int vendorLogin, int vendorChannel, int command, PtzControlParam* param);

    MediaRecords m_media;
    SearchCollector m_search;
    SearchLogin m_searchLogin; // offered by search answers (hikvision_adapter.ini)
    mutable std::mutex m_loginLock;
    std::map<int, LoginRecord> m_logins; // SDK login handle -> record
    int m_find = -1;                     // the SDK's file search of the running query
    // The talks under way: their numbers in the TalkRegistry, closed when the talk stops (a late
    // callback of the SDK then reaches nobody) and when the adapter goes.
    std::mutex m_talkLock;
    std::map<int, void*> m_talks; // SDK talk handle -> number in the TalkRegistry
    // Last: their threads stop before anything they use goes.
    RecordQuery m_query{this};
    DownloadPoll m_downloads{&m_media, this};
};
