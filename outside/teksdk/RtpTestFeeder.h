#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

// Hands RTP packets to a sink in a disturbed order: shuffled within a window, with chosen
// packets dropped or sent twice. Deterministic for a given seed.
class RtpTestFeeder {
public:
    using Packet = std::vector<uint8_t>;
    using Sink = std::function<void(Packet&)>;

    explicit RtpTestFeeder(uint32_t seed) : m_random(seed) {}

    // Packets are shuffled within consecutive groups of this many (1: in order).
    void SetReorderWindow(int packets) { m_window = packets < 1 ? 1 : packets; }
    // Each packet is dropped, or sent twice, with these chances (0 to 1).
    void SetDropChance(double chance) { m_drop = chance; }
    void SetRepeatChance(double chance) { m_repeat = chance; }

    // Sends the packets; returns how many were dropped.
    int Feed(std::vector<Packet> packets, const Sink& sink);

private:
    std::mt19937 m_random;
    int m_window = 1;
    double m_drop = 0;
    double m_repeat = 0;
};
