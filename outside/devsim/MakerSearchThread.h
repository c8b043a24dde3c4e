// The LAN search of a maker's search library stand-in: one thread that asks for the maker's
// simulated devices every second and hands each device it hears of (once a run) to the caller's
// handler on that thread.
#pragma once

#include "DevsimPersonality.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace devsim {

class MakerSearchThread {
public:
    using Handler = std::function<void(const MakerLanEntry&)>;

    explicit MakerSearchThread(std::string maker) : m_maker(std::move(maker)) {}
    ~MakerSearchThread() { stop(); }
    MakerSearchThread(const MakerSearchThread&) = delete;
    MakerSearchThread& operator=(const MakerSearchThread&) = delete;

    // Starts the thread; false when it runs already.
    bool start(Handler handler);
    // Ends the thread (without waiting when called from the handler); false when none runs.
    bool stop();
    // Tests: every answer is handed on this many times (below 1: once).
    void setAnswerCopies(int copies) { m_copies = copies > 0 ? copies : 1; }

private:
    void run(const Handler& handler);

    const std::string m_maker;
    std::mutex m_mutex; // the thread handle
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_copies{1};
};

} // namespace devsim
