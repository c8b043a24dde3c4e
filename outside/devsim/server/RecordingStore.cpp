/*
 * Invents a catalogue of recordings by arithmetic and backs all of it with one short encoded loop.
 * find() walks the days of a range, takes the slots of each and sizes them with bytesOf(); frame()
 * maps any second onto the loop by its remainder. ready() has to return true before frame() is
 * used or the sizes mean anything.
 */
#include "RecordingStore.h"

#include "../PrivateFrame.h"

#include <algorithm>

namespace devsim {

RecordingStore::RecordingStore(int width, int height, int fps) : m_width(width), m_height(height), m_fps(fps) {}

bool RecordingStore::ready() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The outcome of the first attempt is final: neither a success nor a failure is encoded again.
    if (m_encoded || m_failed)
        return m_encoded;
    H264Encoder encoder;
    if (!encoder.open(m_width, m_height, m_fps)) {
        m_failed = true;
        return false;
    }
    TestPicture picture(m_width, m_height);
    for (int s = 0; s < kLoopSeconds; ++s) {
        m_secondBytes[s] = 0;
        for (int f = 0; f < m_fps; ++f) {
            int64_t n = s * m_fps + f;
            picture.drawScene(n, "RECORDED");
            picture.drawBand("PLAYBACK");
            // Each second starts with a key frame, so playback can begin at any second of the
            // loop.
            std::vector<uint8_t> data = encoder.encode(picture, f == 0, nullptr);
            if (data.empty()) {
                m_failed = true;
                return false;
            }
            m_secondBytes[s] += static_cast<uint32_t>((f == 0 ? kKeyHeadSize : kFrameHeadSize) + data.size());
            m_frames.push_back(std::move(data));
        }
    }
    m_encoded = true;
    return true;
}

std::vector<RecordingStore::Slot> RecordingStore::slotsOfDay(time_t dayStart) const {
    std::vector<Slot> slots;
    for (int k = 0; k < 71; ++k) {
        // The last pass, k = 70, gives 600 + 84000 = 84600 seconds, which is 23:30 on a day
        // without a clock change.
        uint32_t start = static_cast<uint32_t>(dayStart) + 600 + 1200 * static_cast<uint32_t>(k);
        slots.push_back({start, start + 120, k % 2 ? 2 : 1});
    }
    uint32_t late = static_cast<uint32_t>(dayStart) + 23 * 3600 + 55 * 60;
    slots.push_back({late, late + 600, 1});
    return slots;
}

static time_t dayStartOf(time_t t) {
    tm lt{};
    localtime_r(&t, &lt);
    lt.tm_hour = lt.tm_min = lt.tm_sec = 0;
    lt.tm_isdst = -1;
    return mktime(&lt);
}

// Steps by calendar day, not by 86400 seconds, because a day with a clock change has 23 or 25
// hours.
static time_t nextDay(time_t dayStart) {
    tm lt{};
    localtime_r(&dayStart, &lt);
    lt.tm_mday += 1;
    lt.tm_hour = lt.tm_min = lt.tm_sec = 0;
    lt.tm_isdst = -1;
    return mktime(&lt);
}

std::vector<RecordingFile> RecordingStore::find(int channel, int type, uint32_t from, uint32_t to, size_t max,
                                                time_t now) const {
    std::vector<RecordingFile> out;
    if (from >= to)
        return out;
    // Start one day early: that day's last file runs into the first day.
    for (time_t day = dayStartOf(static_cast<time_t>(from) - 86400); day < static_cast<time_t>(to) && out.size() < max;
         day = nextDay(day)) {
        for (const Slot& s : slotsOfDay(day)) {
            if (s.end <= from || s.start >= to || s.end > now || s.start + kKeptSeconds < now ||
                (type != 0 && type != s.type))
                continue;
            out.push_back({channel, s.type, s.start, s.end, bytesOf(s.start, s.end)});
            if (out.size() >= max)
                break;
        }
    }
    return out;
}

std::vector<std::pair<uint32_t, uint32_t>> RecordingStore::spans(uint32_t from, uint32_t to, time_t now) const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const RecordingFile& f : find(0, 0, from, to, 100000, now))
        out.emplace_back(std::max(f.start, from), std::min(f.end, to));
    return out;
}

uint32_t RecordingStore::bytesOf(uint32_t start, uint32_t end) const {
    // Summed in 64 bits, so a long range ends at the largest 32-bit value instead of wrapping.
    uint64_t total = 0;
    for (uint32_t s = start; s < end; ++s)
        total += m_secondBytes[s % kLoopSeconds];
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

const std::vector<uint8_t>& RecordingStore::frame(uint32_t s, int f) const {
    // With 25 frames a second, s = 6 and f = 3 give (6 % 4) * 25 + 3 = 53.
    return m_frames[static_cast<size_t>((s % kLoopSeconds) * static_cast<uint32_t>(m_fps) + static_cast<uint32_t>(f))];
}

} // namespace devsim
