#pragma once

// The adapter object of gtnet_adapter: the device-adapter interface over gtnetsdk (GTNET_ calls).
// Adapter handles from 3000 (a pool of 1000 slots) for logins and live streams; playback and download handles are the
// SDK's plus 1; talk handles are the SDK's own.
//
// A lost connection of a login reaches the host's exception callback once, with the login's handle.
//
// Threads: exports come from the host's threads; live and play data and alarm messages arrive on
// the SDK's threads and go to the host without any of the adapter's locks held; record queries and
// download progress run on the frame's two threads. A host calling Korv_StopDownLoad must not hold
// a lock its download progress callback takes.

#include "DownloadPoll.h"
#include "MediaRecords.h"
#include "PoolAdapter.h"
#include "RecordQuery.h"

#include "GtnetSdk.h"

#include <string>

class GtnetConnect : public PoolAdapter, private RecordFileSource, private DownloadProgressSource {
public:
    static constexpr int kHandleBase = 3000;
    static constexpr int kDefaultMaker = 9;
    static constexpr int kSearchDeviceKind = DeviceKindIpc;
    static constexpr int kMaxSearchResults = 100;

    GtnetConnect() : PoolAdapter(kHandleBase, kDefaultMaker) {}
    ~GtnetConnect() override;

    VENDOR_CONNECTION_OPERATIONS
    VENDOR_TALK_OPERATIONS
    VENDOR_RECORD_OPERATIONS
    void SetMessageCallback(int kind, void* callback, void* user) override;

private:
    // SDK callbacks; user is the adapter object.
    static void LiveDataTrampoline(int stream, int dataType, const uint8_t* data, int length, void* user);
    static void PlayDataTrampoline(int playback, int dataType, const uint8_t* data, int length, void* user);
    static int AlarmTrampoline(int code, int login, const char* info, int length, void* user);
    static void ExceptionTrampoline(int code, int handle, void* user);

    // RecordFileSource and DownloadProgressSource (the frame's two threads).
    bool StartFileSearch(const RecordQueryInfo& query) override;
    Fetch NextFile(RecordFileEntry* entry) override;
    void CloseFileSearch() override;
    bool ReadDownloadPercent(int vendorHandle, int* percent) override;

    // Keeps the record of an opened playback or download under its SDK handle, starts it and
    // answers the host's handle (the SDK's plus 1).
    int StartPlayOrDownload(int vendorHandle, const PlaybackRecord& record);

    MediaRecords m_media;
    int m_find = -1; // the SDK's file search of the running query
    // Last: their threads stop before anything they use goes.
    RecordQuery m_query{this};
    DownloadPoll m_downloads{&m_media, this};
};
