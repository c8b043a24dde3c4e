// The fate of each datagram on an emulated bad link: lost, or delivered after a delay that now
// and then holds it back long enough for later ones to overtake it.
#pragma once

#include <chrono>
#include <random>
#include <stdint.h>

class LossyLink {
public:
    struct Options {
        int lossPerMille = 50;    // 5 % lost
        int delayUs = 3000;       // every datagram is delayed this long
        int reorderPerMille = 30; // and these are held back a further 1 to 4 ms
        uint32_t seed = 12345;
    };
    using Clock = std::chrono::steady_clock;

    explicit LossyLink(const Options& options) : m_options(options), m_rng(options.seed) {}

    // False when the datagram is lost; otherwise its delivery time.
    bool admit(Clock::time_point& due) {
        if (m_perMille(m_rng) < m_options.lossPerMille)
            return false;
        int delay = m_options.delayUs;
        if (m_perMille(m_rng) < m_options.reorderPerMille)
            delay += m_holdBack(m_rng);
        due = Clock::now() + std::chrono::microseconds(delay);
        return true;
    }

private:
    Options m_options;
    std::mt19937 m_rng;
    std::uniform_int_distribution<int> m_perMille{0, 999};
    std::uniform_int_distribution<int> m_holdBack{1000, 4000};
};
