#pragma once

// A small writer of RIFF AVI files: "hdrl" with "avih" and one "strl" ("strh", "strf") per stream,
// "movi" with one chunk per sample, and "idx1" with each sample's key-frame flag, offset and size.
// Samples are written to the file as they come, behind room kept for the headers; the headers,
// the sizes and the index are written when the file is finished.

#include "AviFile.h"

#include <string>
#include <vector>

namespace platform {

class AviWriter {
public:
    static constexpr int kMaxStreams = 4;
    static constexpr size_t kMaxFormat = 1024;

    AviWriter() = default;
    ~AviWriter() { Finish(); }
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    int32_t Open(const std::string& path);
    // The new stream's number, or -1 when no more can be added.
    int AddStream(const AviStreamInfoW& info);
    // Drops the last stream added, when it has neither format nor samples.
    void DropUnused(int stream);
    int32_t SetFormat(int stream, const void* format, size_t size);
    int32_t Write(int stream, const void* data, size_t bytes, bool key);
    // Writes headers, sizes and index and closes the file; nothing when no file is open.
    int32_t Finish();

private:
    struct Stream {
        AviStreamInfoW info;
        std::vector<uint8_t> format;
        uint32_t chunkId = 0;
        uint32_t samples = 0; // chunks written
        uint64_t bytes = 0;
        uint32_t largest = 0;
    };
    struct IndexEntry {
        uint32_t chunkId, flags, offset, size;
    };

    int32_t WriteAt(uint64_t offset, const void* data, size_t size);
    std::vector<uint8_t> Headers() const;

    int m_fd = -1;
    std::vector<Stream> m_streams;
    std::vector<IndexEntry> m_index;
    uint64_t m_end = 0; // where the next chunk goes
};

} // namespace platform
