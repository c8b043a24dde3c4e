/*
 * Indexes a recording by running it once through the stream parser, then reads single units back
 * by seeking. Open fills two lists: the entries of the units in file order, and the positions of
 * the video units among them, which turn a frame number into an entry. Read depends on the file
 * staying open and on the offsets and sizes Open stored.
 */
#include "FileSource.h"

#include "StreamParser.h"

#include <algorithm>

namespace velmoplay {

FileSource::~FileSource() {
    if (m_file)
        std::fclose(m_file);
}

bool FileSource::Open(const std::string& path) {
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        return false;
    StreamParser parser;
    MediaUnit unit;
    std::vector<uint8_t> chunk(1024 * 1024);
    auto collect = [&] {
        while (parser.Next(unit)) {
            Entry entry;
            entry.offset = unit.streamOffset;
            entry.size = static_cast<uint32_t>(unit.bytes.size());
            entry.kind = unit.header.kind;
            if (unit.IsVideo()) {
                // For the units key, audio, video the video list becomes 0, 2, and the last unit
                // gets ordinal 1.
                entry.videoOrdinal = m_videoEntries.size();
                m_videoEntries.push_back(m_entries.size());
            }
            m_entries.push_back(entry);
        }
    };
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), m_file);
        if (got == 0)
            break;
        parser.Feed(chunk.data(), got);
        collect();
    }
    // Finish tells the parser that no more bytes follow; the second collect takes what it still
    // yields.
    parser.Finish();
    collect();
    m_raw = parser.StreamFormat() == StreamParser::Format::AnnexB;
    return !std::ferror(m_file) && !m_videoEntries.empty();
}

bool FileSource::Read(size_t index, MediaUnit& unit) {
    if (!m_file || index >= m_entries.size())
        return false;
    const Entry& entry = m_entries[index];
    unit.bytes.resize(entry.size);
    if (fseeko(m_file, static_cast<off_t>(entry.offset), SEEK_SET) != 0 ||
        std::fread(unit.bytes.data(), 1, entry.size, m_file) != entry.size)
        return false;
    unit.streamOffset = entry.offset;
    unit.raw = m_raw;
    // A raw unit has no header to parse, so its kind comes from the index and its payload starts
    // at byte 0.
    if (m_raw) {
        unit.header = FrameHeader();
        unit.header.kind = entry.kind;
        unit.header.payloadSize = entry.size;
        unit.payloadOffset = 0;
        return true;
    }
    // The file may have changed since it was indexed: check the header again.
    if (!FrameHeaderCodec::Read(unit.bytes.data(), unit.bytes.size(), unit.header) ||
        unit.header.headerSize + unit.header.payloadSize != entry.size)
        return false;
    unit.payloadOffset = unit.header.headerSize;
    return true;
}

size_t FileSource::VideoEntry(size_t ordinal) const {
    if (m_videoEntries.empty())
        return 0;
    return m_videoEntries[std::min(ordinal, m_videoEntries.size() - 1)];
}

size_t FileSource::KeyBefore(size_t index) const {
    // The test lowers i before the body runs, so the search begins at the clamped index itself:
    // with 5 entries, index 9 starts at entry 4.
    for (size_t i = std::min(index, m_entries.empty() ? 0 : m_entries.size() - 1) + 1; i-- > 0;) {
        if (m_entries[i].kind == FrameKind::KeyVideo)
            return i;
    }
    return 0;
}

} // namespace velmoplay
