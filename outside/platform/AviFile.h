#pragma once

// The AVI file functions a recording writer calls, with their call shapes, over AviWriter: a file
// is created for writing, streams are added with their information and format, samples are
// appended, and the file is finished (headers, sizes and index) when its last reference is
// released. Results are 0 on success and one of the negative AVIERR_ codes otherwise.

#include <cstdint>

namespace platform {

struct AviFile;
struct AviStream;

constexpr int32_t AviError(int code) {
    return static_cast<int32_t>(0x80044000u | static_cast<uint32_t>(code));
}
constexpr int32_t AVIERR_OK = 0;
constexpr int32_t AVIERR_UNSUPPORTED = AviError(101); // a mode or a use this writer lacks
constexpr int32_t AVIERR_BADFORMAT = AviError(102);   // no format, or one that cannot be stored
constexpr int32_t AVIERR_MEMORY = AviError(103);
constexpr int32_t AVIERR_BADPARAM = AviError(106);
constexpr int32_t AVIERR_FILEOPEN = AviError(111);  // the file cannot be created
constexpr int32_t AVIERR_FILEWRITE = AviError(110); // writing failed, or the file would pass 4 GB
constexpr int32_t AVIERR_DISKFULL = AviError(120);  // writing failed: the disk is full

// Open modes; the writer only creates files.
constexpr uint32_t kAviOpenWrite = 0x0001;
constexpr uint32_t kAviOpenCreate = 0x1000;
// Sample flag of a key frame.
constexpr uint32_t kAviKeyFrame = 0x10;

constexpr uint32_t AviFourCC(char a, char b, char c, char d) {
    return static_cast<uint8_t>(a) | static_cast<uint8_t>(b) << 8 | static_cast<uint8_t>(c) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

struct AviRect {
    int32_t left, top, right, bottom;
};

// A stream's information (wide-character form).
struct AviStreamInfoW {
    uint32_t type;    // AviFourCC "vids" or "auds"
    uint32_t handler; // codec four-character code
    uint32_t flags;
    uint32_t capabilities;
    uint16_t priority;
    uint16_t language;
    uint32_t scale; // rate / scale: samples a second
    uint32_t rate;
    uint32_t start;
    uint32_t length;
    uint32_t initialFrames;
    uint32_t suggestedBufferSize;
    int32_t quality;     // -1: default
    uint32_t sampleSize; // 0: samples of varying size
    AviRect frame;
    uint32_t editCount;
    uint32_t formatChangeCount;
    wchar_t name[64];
};

// The format of a video stream (40 bytes).
struct AviBitmapInfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
};
static_assert(sizeof(AviBitmapInfoHeader) == 40, "bitmap information header");

// The format of an audio stream (18 bytes).
#pragma pack(push, 2)
struct AviWaveFormat {
    uint16_t formatTag; // 1: PCM
    uint16_t channels;
    uint32_t samplesPerSecond;
    uint32_t averageBytesPerSecond;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(AviWaveFormat) == 18, "wave format");

// Nothing to set up; kept for the callers' shape.
void AVIFileInit();
// Creates (or truncates) the file at the wide-character path; mode must hold kAviOpenCreate and
// kAviOpenWrite; handler must be null.
int32_t AVIFileOpenW(AviFile** file, const wchar_t* path, uint32_t mode, const void* handler);
// Adds a stream; its samples go to chunks "NNdc" (video) or "NNwb" (audio), NN its number.
int32_t AVIFileCreateStreamW(AviFile* file, AviStream** stream, const AviStreamInfoW* info);
// Sets the stream's format (at most 1024 bytes), before its first sample; position is not used.
int32_t AVIStreamSetFormat(AviStream* stream, int32_t position, const void* format, int32_t size);
// Appends one sample (samples are stored in the order written; start is not used).
int32_t AVIStreamWrite(AviStream* stream, int32_t start, int32_t samples, const void* data, int32_t bytes,
                       uint32_t flags, int32_t* samplesWritten, int32_t* bytesWritten);
// Release a reference; the remaining references are returned. A file holds one for its opener
// and one for each stream; when the last goes, the file is finished and closed.
uint32_t AVIStreamRelease(AviStream* stream);
uint32_t AVIFileRelease(AviFile* file);

} // namespace platform
