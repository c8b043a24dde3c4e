// An emulated bad link: each datagram is lost, or delivered after a delay that now and then
// holds it back long enough for later ones to overtake it. DelayLine keeps the datagrams in
// flight until they are due.
#pragma once

#include <chrono>
#include <queue>
#include <random>
#include <stdint.h>
#include <vector>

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

// Datagrams in flight on a LossyLink, each with where it goes (Target).
template <typename Target> class DelayLine {
public:
    explicit DelayLine(const LossyLink::Options& options) : m_link(options) {}

    // Puts a datagram on the line; false when the link loses it.
    bool offer(const Target& to, const uint8_t* data, size_t size) {
        LossyLink::Clock::time_point due;
        if (!m_link.admit(due))
            return false;
        m_queue.push(Item{due, m_order++, to, std::vector<uint8_t>(data, data + size)});
        return true;
    }

    // How long a poll may wait before the next datagram is due (at most 20 ms).
    int waitMs() const {
        if (m_queue.empty())
            return 20;
        auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_queue.top().due - LossyLink::Clock::now()).count();
        return wait < 0 ? 0 : int(wait < 20 ? wait : 20);
    }

    // Hands every due datagram to deliver(target, bytes); returns how many.
    template <typename Deliver> int deliverDue(Deliver deliver) {
        int n = 0;
        const auto now = LossyLink::Clock::now();
        for (; !m_queue.empty() && m_queue.top().due <= now; m_queue.pop(), ++n)
            deliver(m_queue.top().to, m_queue.top().bytes);
        return n;
    }

private:
    struct Item {
        LossyLink::Clock::time_point due;
        uint64_t order; // keeps datagrams due at the same time in arrival order
        Target to;
        std::vector<uint8_t> bytes;
        bool operator>(const Item& o) const { return due != o.due ? due > o.due : order > o.order; }
    };
    LossyLink m_link;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> m_queue;
    uint64_t m_order = 0;
};
