// Test streams: a moving picture encoded with libx264 through libavcodec, wrapped in the private frame
// format or left as raw Annex B, and a small sink that collects what the display callback shows.
#ifndef VELMO_PLAYSDK_TESTSTREAM_H
#define VELMO_PLAYSDK_TESTSTREAM_H

#include "FrameHeader.h"

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace velmoplay::test {

struct EncodedFrame {
    std::vector<uint8_t> data; // Annex B access unit
    bool key = false;
    int64_t pts = 0; // display position; differs from the decode position with B-frames
};

struct StreamShape {
    StreamShape(int width = 320, int height = 240, int frameRate = 25, int frames = 30, int keyInterval = 10)
        : width(width), height(height), frameRate(frameRate), frames(frames), keyInterval(keyInterval) {}

    int width;
    int height;
    int frameRate;
    int frames;
    int keyInterval;
    // With B-frames the stream is encoded with libx264's default settings (High profile), as cameras do.
    int bFrames = 0;
    std::string x264Params; // further libx264 options, "key=value:key=value"
    // A picture with fine detail everywhere, moving, encoded at this many bits a second, as a camera's
    // scene is; 0: the plain test picture at the encoder's own quality.
    int bitRate = 0;
};

class TestStream {
public:
    static std::vector<EncodedFrame> Encode(const StreamShape& shape);
    // The private frame format; key frames carry start + their index / frame rate as their time. With audio,
    // one A-law frame of 320 samples follows every video frame.
    static std::vector<uint8_t> ToPrivate(const std::vector<EncodedFrame>& frames, const StreamShape& shape,
                                          time_t start, bool withAudio = false);
    static std::vector<uint8_t> ToAnnexB(const std::vector<EncodedFrame>& frames);
    static std::vector<uint8_t> AudioFrame(uint8_t code, size_t samples, uint8_t value);
    // Planar 4:2:0 of the first key frame, decoded with libavcodec directly.
    static std::vector<uint8_t> ReferenceDecode(const EncodedFrame& frame);
    // Checksums of the planar 4:2:0 pictures libavcodec alone makes of the access units, in its output
    // order, the decoder drained at the end; errors counts the units it refused.
    static std::vector<uint64_t> ReferenceChecksums(const std::vector<std::vector<uint8_t>>& units,
                                                    int* errors = nullptr);
    static uint64_t Checksum(const uint8_t* data, size_t length);
    static std::vector<std::vector<uint8_t>> Units(const std::vector<EncodedFrame>& frames);
    // The key flags of the frames in display order.
    static std::vector<int> KeysInDisplayOrder(const std::vector<EncodedFrame>& frames);
    static std::string TempPath(const std::string& name);
    static std::vector<uint8_t> ReadFile(const std::string& path);
};

// Collects the frames of a display callback; pass the sink as the user pointer.
class FrameSink {
public:
    struct Frame {
        int port = 0, size = 0, width = 0, height = 0, number = 0, key = 0;
        uint64_t checksum = 0;
        std::vector<uint8_t> data; // only for the first frame
    };

    static void OnFrame(int port, const unsigned char* frame, int size, int width, int height, int number, int key,
                        void* user);
    static void OnFileEnd(int port, void* user);
    static void OnDecodeError(int port, int code, void* user);

    // Waits (bounded, so that a fault fails the test instead of hanging it) until the condition holds.
    bool WaitFrames(size_t count);
    bool WaitFileEnd();
    bool WaitErrors(size_t count);
    std::vector<Frame> Frames();
    size_t Errors();
    // Frames shown before the file-end callback came; -1 before it came.
    int FramesAtFileEnd();

private:
    template <typename Pred> bool WaitFor(Pred pred);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Frame> m_frames;
    int m_fileEnds = 0;
    int m_framesAtFileEnd = -1;
    size_t m_errors = 0;
};

} // namespace velmoplay::test

#endif
