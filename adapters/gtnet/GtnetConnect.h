#pragma once

// The adapter object of gtnet_adapter: the device-adapter interface over gtnetsdk (GTNET_ calls).
// Adapter handles 3000-3999 for logins and live streams; playback and download handles are the
// SDK's plus 1; talk handles are the SDK's own.
//
// A lost connection of a login reaches the host's exception callback once, with the login's handle.
//
// Threads: exports come from the host's threads; live and play data and alarm messages arrive on
// the SDK's threads and go to the host without any of the adapter's locks held; record queries and
// download progress run on the frame's two threads. A host calling Korv_StopDownLoad must not hold
// a lock its download progress callback takes.

#include "DownloadPoll.h"
#include "HandlePool.h"
#include "MediaRecords.h"
#include "RecordQuery.h"
#include "VendorAdapter.h"

#include "GtnetSdk.h"

#include <string>

class GtnetConnect : public VendorAdapter, private RecordFileSource, private DownloadProgressSource {
public:
    static constexpr int kHandleBase = 3000;
    static constexpr int kDefaultMaker = 9;
    static constexpr int kSearchDeviceKind = DeviceKindIpc;
    static constexpr int kMaxSearchResults = 100;

    GtnetConnect() = default;
    ~GtnetConnect() override;

    bool InitSDK(int fac) override;
    void UnInitSDK() override;
    int LoginDevice(const char* address, int port, const char* user, const char* password, LoginDeviceInfo* info,
                    int connectType) override;
    bool Logout(int login) override;
    int StartRealPlay(int login, int channel, int streamType, int reserved, RealDataCallback callback, void* user,
                      int* error) override;
    bool StopRealPlay(int stream, int login, int channel) override;
    int StartTalk(int login, const TalkAudioFormat* format, TalkDataCallback callback, void* user) override;
    bool StopTalk(int talk, int reserved) override;
    bool SendTalkData(int talk, const char* data, int length) override;
    int QueryRecrodFile(const RecordQueryInfo* query, RecordQueryCallback callback, void* user) override;
    int PlaybackByRecordFile(int login, int channel, const RecordFileEntry* file, PlayPosCallback position,
                             PlayDataCallback data, void* user) override;
    int DownLoadByRecordFile(int login, int channel, const RecordFileEntry* file, const char* savePath,
                             PlayPosCallback position, void* user) override;
    int PlaybackByTime(int login, int channel, int startTime, int endTime, PlayPosCallback position,
                       PlayDataCallback data, void* user, int window) override;
    bool PlaybackControl(int playback, int direction, int steps) override;
    bool PausePlayback(int playback, int reserved1, int reserved2, bool pause) override;
    bool StopPlayback(int playback, int reserved1, int reserved2) override;
    bool StopDownLoad(int download, int reserved1, int reserved2) override;
    bool SeekPlayBack(int playback, int position, int offset, int reserved1, int reserved2) override;
    bool SearchDevice(DeviceSearchResult* results, int* count, int timeoutMs) override;
    void SetMessageCallback(int kind, void* callback, void* user) override;

private:
    // SDK callbacks; user is the adapter object.
    static void LiveDataTrampoline(int stream, int dataType, const uint8_t* data, int length, void* user);
    static void PlayDataTrampoline(int playback, int dataType, const uint8_t* data, int length, void* user);
    static int AlarmTrampoline(int code, int login, const char* info, int length, void* user);
    static void ExceptionTrampoline(int code, int login, void* user);

    // RecordFileSource and DownloadProgressSource (the frame's two threads).
    bool StartFileSearch(const RecordQueryInfo& query) override;
    Fetch NextFile(RecordFileEntry* entry) override;
    void CloseFileSearch() override;
    bool ReadDownloadPercent(int vendorHandle, int* percent) override;

    // Keeps the record of an opened playback or download under its SDK handle, starts it and
    // answers the host's handle (the SDK's plus 1).
    int StartPlayOrDownload(int vendorHandle, const PlaybackRecord& record);

    HandlePool m_pool{kHandleBase};
    MediaRecords m_media;
    int m_fac = kDefaultMaker;
    int m_find = -1; // the SDK's file search of the running query
    // Last: their threads stop before anything they use goes.
    RecordQuery m_query{this};
    DownloadPoll m_downloads{&m_media, this};
};
