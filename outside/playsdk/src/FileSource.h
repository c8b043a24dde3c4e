// A recording opened for playback: the file is cut into units once when it is opened, and each unit is
// read back by its index while it plays.
#ifndef VELMO_PLAYSDK_FILESOURCE_H
#define VELMO_PLAYSDK_FILESOURCE_H

#include "MediaUnit.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velmoplay {

class FileSource {
public:
    struct Entry {
        uint64_t offset = 0;
        uint32_t size = 0;
        FrameKind kind = FrameKind::None;
        size_t videoOrdinal = 0; // for video entries: their number among the video entries
    };

    FileSource() = default;
    ~FileSource();
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // False when the file cannot be read or holds no video frame.
    bool Open(const std::string& path);
    size_t Count() const { return m_entries.size(); }
    size_t VideoCount() const { return m_videoEntries.size(); }
    const Entry& At(size_t index) const { return m_entries[index]; }
    bool Read(size_t index, MediaUnit& unit);
    // Entry index of the video frame with this ordinal (clamped to the last one).
    size_t VideoEntry(size_t ordinal) const;
    // The key frame at or before an entry from which decoding can start; the first entry when none.
    size_t KeyBefore(size_t index) const;

private:
    FILE* m_file = nullptr;
    bool m_raw = false;
    std::vector<Entry> m_entries;
    std::vector<size_t> m_videoEntries;
};

} // namespace velmoplay

#endif
