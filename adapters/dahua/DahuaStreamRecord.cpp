#include "DahuaStreamRecord.h"

#include "CAVIConver.h"
#include "CFileNoConvert.h"
#include "PrivateFrameHeader.h"
#include "StreamReaderModule.h"

#include <algorithm>
#include <cstring>

namespace {

// Callback data types of the headers and frames.
constexpr int kKeyHeaderType = 1;
constexpr int kVideoType = 3;
constexpr int kAudioType = 10;
} // namespace

DahuaStreamRecord::DahuaStreamRecord(int handle) : m_handle(handle) {
    m_parser = STREAM_PARSER_Create(0, 0);
}

DahuaStreamRecord::~DahuaStreamRecord() {
    if (m_parser)
        STREAM_PARSER_Destroy(m_parser);
}

void DahuaStreamRecord::SetCallbacks(RealDataCallback data, PlayPosCallback position, void* user) {
    m_realData = data;
    m_playData = nullptr;
    m_position = position;
    m_user = user;
}

void DahuaStreamRecord::SetCallbacks(PlayDataCallback data, PlayPosCallback position, void* user) {
    m_realData = nullptr;
    m_playData = data;
    m_position = position;
    m_user = user;
}

void DahuaStreamRecord::SetTotal(uint32_t bytes) {
    m_total = bytes;
}

void DahuaStreamRecord::Deliver(int handle, int dataType, const uint8_t* data, int length) {
    if (m_realData)
        m_realData(handle, dataType, data, length, m_user);
    else if (m_playData)
        m_playData(handle, dataType, data, length, m_user);
}

void DahuaStreamRecord::Report(int handle, int done) {
    if (PlayPosCallback position = m_position.load())
        position(handle, static_cast<int>(m_total.load()), done, m_user.load());
}

void DahuaStreamRecord::ReportProgress(int handle) {
    // The bytes written, never over a noted end; past the total as they are (a device that sends more
    // than it listed is seen doing so).
    const uint32_t written = static_cast<uint32_t>(std::min<uint64_t>(m_written, 0x7FFFFFFF));
    uint32_t done = m_done.load();
    while (done != kFinished && !m_done.compare_exchange_weak(done, written)) {
    }
    if (done != kFinished && m_position.load())
        Report(handle, static_cast<int>(written));
}

void DahuaStreamRecord::EndAsFailed(int handle) {
    m_writeFailed = true;
    uint32_t done = m_done.load();
    while (done != kFinished) {
        if (m_done.compare_exchange_weak(done, kFinished)) {
            Report(handle, -2);
            return;
        }
    }
}

void DahuaStreamRecord::FeedData(int handle, const uint8_t* buffer, int length) {
    if (length < 0 || (!buffer && length > 0))
        return;
    if (!m_parser || STREAM_PARSER_InputData(m_parser, buffer, length) != 0)
        return;
    const bool delivering = m_realData || m_playData;
    while (const StreamFrameInfo* frame = STREAM_PARSER_GetNextFrame(m_parser)) {
        if (!delivering && !m_writing)
            break; // the other frames wait in the parser for the next buffer
        uint8_t header[kKeyFrameHeaderSize];
        int headerLength, headerType;
        if (frame->frameType == STREAM_FRAME_VIDEO && frame->frameSubType == STREAM_VIDEO_KEY) {
            WriteKeyFrameHeader(
                header, frame->frameRate, frame->width, frame->height,
                PackFrameTime(frame->year, frame->month, frame->day, frame->hour, frame->minute, frame->second),
                static_cast<uint32_t>(frame->frameLength));
            headerLength = kKeyFrameHeaderSize;
            headerType = kKeyHeaderType;
        } else if (frame->frameType == STREAM_FRAME_VIDEO && frame->frameSubType == STREAM_VIDEO_OTHER) {
            WriteVideoFrameHeader(header, static_cast<uint32_t>(frame->frameLength));
            headerLength = kVideoFrameHeaderSize;
            headerType = kVideoType;
        } else if (frame->frameType == STREAM_FRAME_AUDIO) {
            // The audio header holds the length in 16 bits, the format's limit.
            WriteAudioFrameHeader(header, frame->audioCode, frame->bitsPerSample,
                                  static_cast<uint16_t>(frame->frameLength));
            headerLength = kAudioFrameHeaderSize;
            headerType = kAudioType;
        } else {
            continue;
        }
        if (delivering) {
            // One call per frame: its header and its data joined.
            const uint8_t* whole = m_frame.Join(header, static_cast<size_t>(headerLength), frame->frameData,
                                                static_cast<size_t>(std::max(frame->frameLength, 0)));
            Deliver(handle, headerType, whole, m_frame.Size());
        }
        if (m_writing && m_writer && !m_writeFailed) {
            const int r = m_writer->Write(header, headerLength, frame->width, frame->height, frame->frameRate, frame);
            if (r == -2) { // the file could not take the frame; a frame refused (-1) is only skipped
                EndAsFailed(handle);
                continue;
            }
            if (r == 0)
                m_written += static_cast<uint64_t>(headerLength) + static_cast<uint64_t>(frame->frameLength);
            ReportProgress(handle);
        }
    }
}

bool DahuaStreamRecord::AttachWriter(const char* savePath) {
    if (!savePath || m_writer)
        return false;
    std::unique_ptr<CDecodeConvert> writer;
    if (std::strstr(savePath, ".avi"))
        writer = std::make_unique<CAVIConver>();
    else
        writer = std::make_unique<CFileNoConvert>();
    if (writer->Open(savePath, false) != 0)
        return false;
    m_writer = std::move(writer);
    m_writing = true;
    return true;
}

void DahuaStreamRecord::EndOfStream() {
    if (!m_writing) {
        // A playback's end goes to the host as it comes (once per stream the SDK sends: a seek starts
        // another); the host ends the playback when its pane has shown what came before.
        if (m_playData)
            Report(m_handle, PlayPosFinished);
        return;
    }
    uint32_t done = m_done.load();
    while (done != kFinished) {
        if (m_done.compare_exchange_weak(done, kFinished)) {
            Report(m_handle, -1);
            return;
        }
    }
}

void DahuaStreamRecord::BrokeOff() {
    Report(m_handle, PlayPosBrokeOff);
}

void DahuaStreamRecord::DetachWriter() {
    if (!m_writing || !m_writer)
        return;
    m_writer->Close();
    m_writing = false;
}
