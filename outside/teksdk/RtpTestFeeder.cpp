/*
 * Shuffles the whole list group by group, then walks it once, dropping, sending or repeating
 * packets. Every random choice draws from m_random, so results depend on earlier calls too.
 */
#include "RtpTestFeeder.h"

#include <algorithm>

int RtpTestFeeder::Feed(std::vector<Packet> packets, const Sink& sink) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (size_t at = 0; at < packets.size(); at += static_cast<size_t>(m_window)) {
        const size_t end = std::min(packets.size(), at + static_cast<size_t>(m_window));
        std::shuffle(packets.begin() + static_cast<long>(at), packets.begin() + static_cast<long>(end), m_random);
    }
    int dropped = 0;
    for (Packet& p : packets) {
        if (m_drop > 0 && chance(m_random) < m_drop) {
            ++dropped;
            continue;
        }
        // Taken before the sink runs, since the sink gets a mutable reference and could alter the
        // packet that the repeat should match.
        Packet copy = p;
        sink(p);
        if (m_repeat > 0 && chance(m_random) < m_repeat)
            sink(copy);
    }
    return dropped;
}
