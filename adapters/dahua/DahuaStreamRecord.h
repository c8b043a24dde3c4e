#pragma once

// What the Dahua adapter keeps per SDK handle that carries media (live stream, playback, the
// playback behind a video download): the SDK's buffers go through a container parser, and each
// parsed frame goes whole, behind its private frame header, to the client's data callback and, for a
// download, to a recording writer, with progress (the bytes written) through the position callback.
// A download ends (done -1) when the SDK reports the end of its stream, and only then: its listed
// size is the device's count of whole KB, which tells nothing exact of the bytes that make the file
// whole, and one that stops coming short of its end is left to the host, which fails it. The first
// write the writer refuses (full disk, file-size limit, any other error) ends it as failed instead:
// done -2 once, and neither progress nor -1 after it. A playback tells the end of each stream the
// SDK sends as done -1, and a channel that broke off as -2.
//
// FeedData, AttachWriter and DetachWriter run under the adapter's stream lock.

#include "DeviceAdapterTypes.h"
#include "WholeFrame.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CDecodeConvert;
struct StreamFrameInfo;

class DahuaStreamRecord {
public:
    // done of a transfer that has ended.
    static constexpr uint32_t kFinished = 0xFFFFFFFFu;

    // handle: the SDK handle the record serves, which its reports carry.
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
    // The SDK has sent everything: a download reports its end (-1) now, once; a playback reports it
    // (-1) to the host, whose pane may still be showing what came before.
    void EndOfStream();
    // The SDK's channel broke off before its end: the host hears (handle, total, -2).
    void BrokeOff();
    // Closes the writer's file; the writer goes with the record.
    void DetachWriter();

    bool Writing() const { return m_writing; }
    uint32_t Done() const { return m_done.load(); }

private:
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

    const int m_handle;
    std::atomic<uint32_t> m_total{0};
    std::atomic<uint32_t> m_done{0};
    uint64_t m_written = 0;     // bytes the writer took
    bool m_writeFailed = false; // no frame goes to the writer after a failed write
};
