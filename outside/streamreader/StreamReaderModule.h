// libStreamReaderModule.so: splits a recorder's container stream into frames.
//
// The container is a byte stream of frames. Every frame is a 28-byte header followed by its
// payload; multi-byte fields are little-endian:
//
//   offset size field
//        0    4 magic "VSRF"
//        4    1 type: 1 video, 2 audio (other values are passed on as they are)
//        5    1 sub-type: video 0 key frame, 1 other frame
//        6    1 frame rate
//        7    1 audio code (14: G.711 A-law)
//        8    4 payload length, at most STREAM_PARSER_MAX_FRAME
//       12    2 year
//       14    1 month (1-12)
//       15    1 day
//       16    1 hour
//       17    1 minute
//       18    1 second
//       19    1 audio bits per sample
//       20    2 width in pixels
//       22    2 height in pixels
//       24    4 audio samples per second
//
// Video payloads are H.264 access units in Annex B form; audio payloads are G.711 A-law bytes.
// A parser takes input in chunks of any size and keeps partial frames between inputs. Input it
// cannot frame (a header without the magic, or with a payload length above the limit) is refused:
// everything from the end of the last whole frame on is dropped, the whole frames stay. Input that
// would make a parser hold more than eight frames of the largest size is refused and not kept.
#pragma once

#include <cstdint>

#define STREAM_PARSER_EXPORT extern "C" __attribute__((visibility("default")))

#define STREAM_PARSER_HEADER_SIZE 28
#define STREAM_PARSER_MAX_FRAME (4 * 1024 * 1024)

enum StreamParserFrameType { STREAM_FRAME_VIDEO = 1, STREAM_FRAME_AUDIO = 2 };
enum StreamParserVideoType { STREAM_VIDEO_KEY = 0, STREAM_VIDEO_OTHER = 1 };
// Answers of STREAM_PARSER_GetStreamType.
enum StreamParserStreamType {
    STREAM_TYPE_UNKNOWN = 0,   // no frame header seen yet
    STREAM_TYPE_CONTAINER = 1, // frames of this container
    STREAM_TYPE_REFUSED = -1,  // the last input could not be framed
};

// One parsed frame. The record and the bytes it points to belong to the parser and stay valid
// until the next call on that parser.
struct StreamFrameInfo {
    const uint8_t* frameData;
    int32_t frameLength;
    int32_t frameType;    // StreamParserFrameType
    int32_t frameSubType; // StreamParserVideoType for video
    uint8_t audioCode;
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t frameRate;
    int32_t width;
    int32_t height;
    uint16_t bitsPerSample;
    int32_t samplesPerSecond;
};

// Both arguments are reserved and must be 0. Null when no parser can be made.
STREAM_PARSER_EXPORT void* STREAM_PARSER_Create(int reserved1, int reserved2);
STREAM_PARSER_EXPORT void STREAM_PARSER_Destroy(void* parser);
// 0 when the input was taken; -1 when it was refused (see above) or the arguments are wrong.
STREAM_PARSER_EXPORT int STREAM_PARSER_InputData(void* parser, const uint8_t* data, int length);
// Drops every byte held; 0, or -1 for a null parser.
STREAM_PARSER_EXPORT int STREAM_PARSER_Reset(void* parser);
// The next whole frame, or null when none is left.
STREAM_PARSER_EXPORT StreamFrameInfo* STREAM_PARSER_GetNextFrame(void* parser);
// The next video key frame, the frames before it being dropped; null when none is left.
STREAM_PARSER_EXPORT StreamFrameInfo* STREAM_PARSER_GetNextKeyFrame(void* parser);
// A StreamParserStreamType.
STREAM_PARSER_EXPORT int STREAM_PARSER_GetStreamType(void* parser);

// The functions' types, for callers that bind them by name.
typedef void* (*StreamParserCreateFn)(int, int);
typedef void (*StreamParserDestroyFn)(void*);
typedef int (*StreamParserInputDataFn)(void*, const uint8_t*, int);
typedef int (*StreamParserResetFn)(void*);
typedef StreamFrameInfo* (*StreamParserGetFrameFn)(void*);
typedef int (*StreamParserGetStreamTypeFn)(void*);
