// The recordings of the simulated devices: a fixed catalogue per channel and day (71 files of
// two minutes, at 10, 30 and 50 past the hour, the last at 23:30, and one over midnight, 23:55 to
// 00:05) for the last 30 days, holding a pre-encoded loop of the recording shape stamped with the recorded
// time. A recording's size is exactly the bytes of its frames with their heads.
#pragma once

#include "../DevsimClient.h"
#include "H264Encoder.h"

#include <mutex>

namespace devsim {

class RecordingStore {
public:
    RecordingStore(int width, int height, int fps);
    int width() const { return m_width; }
    int height() const { return m_height; }
    int fps() const { return m_fps; }

    // Encodes the loop on first use; false when the encoder is missing.
    bool ready();
    // Files of a channel overlapping [from, to), oldest first, at most max, only finished ones
    // (ending at or before now). type 0 lists every type.
    std::vector<RecordingFile> find(int channel, int type, uint32_t from, uint32_t to, size_t max, time_t now) const;
    // The recorded spans inside [from, to), in order.
    std::vector<std::pair<uint32_t, uint32_t>> spans(uint32_t from, uint32_t to, time_t now) const;
    // Bytes of the frames (heads included) of the seconds [start, end).
    uint32_t bytesOf(uint32_t start, uint32_t end) const;
    // Frame f (0..fps-1) of second s: its data without head; key is true for f == 0.
    const std::vector<uint8_t>& frame(uint32_t s, int f) const;

private:
    struct Slot {
        uint32_t start, end;
        int32_t type;
    };
    std::vector<Slot> slotsOfDay(time_t dayStart) const;

    static constexpr int kLoopSeconds = 4;
    static constexpr time_t kKeptSeconds = 30 * 86400; // older recordings are overwritten
    const int m_width, m_height, m_fps;
    std::mutex m_mutex;
    bool m_encoded = false;
    bool m_failed = false;
    std::vector<std::vector<uint8_t>> m_frames;
    uint32_t m_secondBytes[kLoopSeconds] = {};
};

} // namespace devsim
