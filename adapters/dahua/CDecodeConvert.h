#pragma once

// A recording writer: stores the frames of a downloaded recording in a file.

#include <cstdint>

struct StreamFrameInfo;

class CDecodeConvert {
public:
    virtual ~CDecodeConvert() = default;

    // Opens the file at path (UTF-8); with useOwnParser the writer also takes raw container bytes
    // through InputData. 0 on success.
    virtual int Open(const char* path, bool useOwnParser) = 0;
    // Finishes the file; may be called more than once. Always 0.
    virtual int Close() = 0;
    // Stores one parsed frame behind its private header: 0 written, -1 refused (not a frame the file
    // takes, or no file), -2 the file could not take it (full disk, file-size limit, a write error).
    virtual int Write(const uint8_t* header, int headerLength, int width, int height, int frameRate,
                      const StreamFrameInfo* frame) = 0;
    // Stores raw stream bytes; consumed is set to what was taken. Results as Write.
    virtual int InputData(const uint8_t* buffer, int length, int& consumed) = 0;
};
