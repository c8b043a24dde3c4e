// Cuts an input byte stream into media units. The stream is either the private frame format or raw H.264
// Annex B; which one is decided by the first recognisable bytes and kept until Reset. Input may arrive in
// pieces of any size. Damaged input is skipped up to the next recognisable frame start; nothing that the
// input says can make the parser hold more than its frame limit for one frame, and what it holds shrinks
// again once the input that needed it has been handed out.
#ifndef VELMO_PLAYSDK_STREAMPARSER_H
#define VELMO_PLAYSDK_STREAMPARSER_H

#include "MediaUnit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmoplay {

class StreamParser {
public:
    enum class Format { Unknown, Private, AnnexB };

    static constexpr size_t kDefaultFrameLimit = 8 * 1024 * 1024;

    explicit StreamParser(size_t frameLimit = kDefaultFrameLimit);

    void Feed(const uint8_t* data, size_t length);
    // Takes the next complete unit; false when more input is needed.
    bool Next(MediaUnit& unit);
    // The input has ended: a raw access unit still open becomes complete.
    void Finish();
    void Reset();

    Format StreamFormat() const { return m_format; }
    size_t Pending() const { return m_buffer.size() - m_pos; }
    // The bytes the parser keeps for its input (its buffer's room, used or not).
    size_t Held() const { return m_buffer.capacity(); }

private:
    bool NextPrivate(MediaUnit& unit);
    bool NextAnnexB(MediaUnit& unit);
    void DetectFormat();
    void Skip(size_t count);
    void Compact();
    // Position of the next 00 00 01 at or after from (relative to the buffer), or npos.
    size_t FindStartCode(size_t from) const;
    // Position of the next frame header start in [from, end), or npos. With acceptCut, a start code whose
    // fourth byte has not arrived yet at the end of the buffer counts as one.
    size_t FindHeaderStart(size_t from, size_t end, bool acceptCut) const;
    void TakeUnit(size_t end, MediaUnit& unit);

    size_t m_frameLimit;
    std::vector<uint8_t> m_buffer;
    size_t m_pos = 0;      // first byte not yet handed out
    uint64_t m_origin = 0; // stream offset of m_buffer[0]
    Format m_format = Format::Unknown;
    bool m_finished = false;

    // Annex B access unit being collected: it starts at m_pos, start codes are searched from m_scan.
    size_t m_scan = 0;
    bool m_auHasSlice = false;
    bool m_auIsKey = false;
};

} // namespace velmoplay

#endif
