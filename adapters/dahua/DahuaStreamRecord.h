#pragma once

// What the Dahua adapter keeps per SDK handle that carries media (live stream, playback, the
// playback behind a video download): the SDK's buffers go through a container parser, and each
// parsed frame goes whole, behind its private frame header, to the client's data callback and, for a
// download, to a recording writer, with progress (the bytes written) through the position callback.
// A download ends (done -1) when the SDK reports the end of its stream; a watchdog also ends it
// once data has stopped coming after the whole file was written (one cut short is left to the
// host, which fails it). The first write the writer refuses (full disk, file-size limit, any other
// error) ends it as failed instead: done -2 once, and neither progress nor -1 after it. A playback
// tells the end of each stream the SDK sends as done -1, and a channel that broke off as -2.
//
// FeedData, AttachWriter and DetachWriter run under the adapter's stream lock; the watchdog runs
// on its own thread, takes no lock of the adapter, and shares only atomics with the rest.

#include "DeviceAdapterTypes.h"
#include "FrameThread.h"
#include "WholeFrame.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class CDecodeConvert;
struct StreamFrameInfo;

class DahuaStreamRecord {
public:
    // done of a transfer that has ended.
    static constexpr uint32_t kFinished = 0xFFFFFFFFu;
    static constexpr int kDefaultLookMs = 15000;
    static constexpr int kDefaultSilenceMs = 30000;

    // handle: the SDK handle the record serves, which the watchdog's report carries.
    explicit DahuaStreamRecord(int handle);
    ~DahuaStreamRecord();
    DahuaStreamRecord(const DahuaStreamRecord&) = delete;
    DahuaStreamRecord& operator=(const DahuaStreamRecord&) = delete;

    // A live stream's data callback, or a playback's; a download has none.
    void SetCallbacks(RealDataCallback data, PlayPosCallback position, void* user);
    void SetCallbacks(PlayDataCallback data, PlayPosCallback position, void* user);
    void SetTotal(uint32_t bytes);

    void FeedData(int handle, const uint8_t* buffer, int length);
    // Writes the frames from now on to a file at savePath (UTF-8): AVI when the path contains
    // ".avi" (case-sensitive), raw otherwise. False, with nothing attached, when the writer
    // cannot open its file or a writer is attached already.
    bool AttachWriter(const char* savePath);
    // The SDK has sent everything: a download reports its end (-1) now, once, as the watchdog
    // would after the silence; a playback reports it (-1) to the host, whose pane may still be
    // showing what came before.
    void EndOfStream();
    // The SDK's channel broke off before its end: the host hears (handle, total, -2).
    void BrokeOff();
    // Stops the watchdog and closes the writer's file; the writer goes with the record.
    void DetachWriter();

    // The watchdog looks every lookMs and ends a transfer that wrote its whole file and then had no
    // data for more than silenceMs. Set before AttachWriter; tests shorten them.
    void SetWatchdogLimits(int lookMs, int silenceMs);

    bool Writing() const { return m_writing; }
    uint32_t Done() const { return m_done.load(); }

private:
    static int Watchdog(void* self);
    void StopWatchdog();
    void Deliver(int handle, int dataType, const uint8_t* data, int length);
    // Progress after a frame the writer took.
    void ReportProgress(int handle);
    // A write failed: the transfer ends, told once as done -2 (unless its end was told already).
    void EndAsFailed(int handle);
    void Report(int handle, int done);

    void* m_parser = nullptr;
    RealDataCallback m_realData = nullptr;
    PlayDataCallback m_playData = nullptr;
    std::atomic<PlayPosCallback> m_position{nullptr};
    std::atomic<void*> m_user{nullptr};
    bool m_writing = false;
    std::unique_ptr<CDecodeConvert> m_writer;
    WholeFrame m_frame; // the frame handed to the data callback

    bool m_watchdogRunning = false; // under m_watchLock
    std::mutex m_watchLock;
    std::condition_variable m_watchWake;
    FrameThread m_watchdog;
    std::atomic<int> m_lookMs{kDefaultLookMs};
    std::atomic<int> m_silenceMs{kDefaultSilenceMs};

    const int m_handle;
    std::atomic<int64_t> m_lastDataTime{0};  // steady milliseconds
    std::atomic<int64_t> m_referenceTime{0}; // steady milliseconds; 0 before the first look
    std::atomic<uint32_t> m_total{0};
    std::atomic<uint32_t> m_done{0};
    uint64_t m_written = 0;     // bytes the writer took
    bool m_writeFailed = false; // no frame goes to the writer after a failed write
};
