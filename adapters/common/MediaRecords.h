#pragma once

// The records a pool adapter keeps per live stream and per playback or download, keyed by the SDK's
// handle, under one lock. Lookups hand out copies, so callers call the host without the lock.

#include "DeviceAdapterTypes.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct LiveStreamRecord {
    RealDataCallback callback = nullptr;
    void* user = nullptr;
    int handle = 0;       // the adapter's handle of the stream
    int vendorLogin = -1; // the SDK login it was opened on
    int channel = -1;     // the host's channel
};

struct PlaybackRecord {
    enum Kind { FilePlayback = 0, TimePlaybackOrDownload = 1 };
    PlayDataCallback data = nullptr;    // playbacks
    PlayPosCallback position = nullptr; // downloads: progress
    void* user = nullptr;
    int kind = FilePlayback;
    int64_t total = 0;                  // file size in bytes, span in seconds, or 100 for a download
    int handle = 0;                     // the adapter's handle
    int speed = 0;                      // playbacks: steps from normal speed, -3 (1/8) .. 3 (8x); normal at the start
    bool finished = false;              // downloads: the end (handle, 100, -1) or the failure (-2) was reported
    PlayPosCallback brokeOff = nullptr; // playbacks: told (handle, total, -2) when it broke off
    // Downloads of a listed file: its target and listed size in bytes (0: unknown), so that
    // progress follows the bytes on disk rather than the SDK's percentage.
    std::string savePath = {};
    int64_t listedBytes = 0;
    bool IsDownload() const { return position != nullptr; }
};

class MediaRecords {
public:
    void AddLive(int vendorHandle, const LiveStreamRecord& record);
    // Copies the record; false when there is none.
    bool FindLive(int vendorHandle, LiveStreamRecord* out) const;
    // Removes and returns the record; false when there is none.
    bool TakeLive(int vendorHandle, LiveStreamRecord* out);
    // The adapter's handles of the live streams opened on an SDK login.
    std::vector<int> LiveOfLogin(int vendorLogin) const;

    void AddPlay(int vendorHandle, const PlaybackRecord& record);
    bool FindPlay(int vendorHandle, PlaybackRecord* out) const;
    bool TakePlay(int vendorHandle, PlaybackRecord* out);
    // Stores the playback's speed; false when there is no such record.
    bool SetPlaySpeed(int vendorHandle, int speed);
    // The SDK handles of the downloads whose end is not reported yet.
    std::vector<int> RunningDownloads() const;
    // Marks the download finished; true only for the call that did so.
    bool FinishDownload(int vendorHandle);
    // A playback broke off before its end: its brokeOff callback hears (handle, total, -2), without the
    // lock; nothing for another record.
    void ReportBrokeOff(int vendorHandle) const;

private:
    mutable std::mutex m_lock;
    std::map<int, LiveStreamRecord> m_live;
    std::map<int, PlaybackRecord> m_play;
};
