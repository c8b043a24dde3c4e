// Headers of the private frame format: what precedes every frame of a device stream.
#ifndef VELMO_PLAYSDK_FRAMEHEADER_H
#define VELMO_PLAYSDK_FRAMEHEADER_H

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace velmoplay {

enum class FrameKind { None, KeyVideo, Video, Audio };

struct FrameTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool valid() const { return year >= 2000 && month >= 1 && month <= 12 && day >= 1 && day <= 31; }
};

struct FrameHeader {
    FrameKind kind = FrameKind::None;
    size_t headerSize = 0;     // 16 for a key frame, 8 otherwise
    uint32_t payloadSize = 0;  // bytes of frame data behind the header
    int frameRate = 0;         // key frames only
    int width = 0, height = 0; // key frames only, as far as the header can carry them
    FrameTime time;            // key frames only
    uint8_t audioCode = 0;     // audio only: 14 A-law, 10 or 22 mu-law, 7 8-bit PCM, 12 16-bit PCM
    uint8_t audioParam = 0;    // audio only
};

class FrameHeaderCodec {
public:
    static constexpr size_t kKeyHeaderSize = 16;
    static constexpr size_t kShortHeaderSize = 8;

    // The kind of header the first four bytes announce (None when they announce none); needs 4 bytes.
    static FrameKind Announced(const uint8_t* data, size_t length);
    // Reads a complete header; false when the bytes are not one or are too few.
    static bool Read(const uint8_t* data, size_t length, FrameHeader& header);

    // Writers, used by the recorder's callers and by the tests that build streams.
    static void WriteKey(uint8_t out[16], int width, int height, int frameRate, const FrameTime& time,
                         uint32_t payloadSize);
    static void WriteVideo(uint8_t out[8], uint32_t payloadSize);
    static void WriteAudio(uint8_t out[8], uint8_t audioCode, uint8_t audioParam, uint16_t payloadSize);

    static uint32_t PackTime(const FrameTime& time);
    static FrameTime UnpackTime(uint32_t packed);
    static FrameTime FromLocalTime(time_t seconds);
    // A frame time as seconds on a plain calendar clock (no time zone, no daylight saving), so that
    // frame times can be counted forward without asking the system; -1 when the time is not valid.
    static int64_t ToClock(const FrameTime& time);
    static FrameTime FromClock(int64_t seconds);
};

} // namespace velmoplay

#endif
