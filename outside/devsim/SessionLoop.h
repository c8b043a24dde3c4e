// The reader of every login's control connection in a process: one thread waits on all of them at
// once (epoll), takes in what the devices send, answers waiting requests and keeps quiet logins alive;
// the logins' events and losses run on a small pool of threads shared by every login, in order for
// each login. The threads are as many at ten thousand logins as at one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace devsim {

// What the loop asks of a watched login, on its thread.
class LoopMember {
public:
    virtual ~LoopMember() = default;
    virtual int loopFd() const = 0;
    // Takes in what arrived; false when the connection has ended (the login is then no longer watched).
    virtual bool loopReadable() = 0;
    // Its time fell due: keepalive and silence; the next due time (steady ms), -1 for none, or -2 when
    // the login has ended.
    virtual int64_t loopDue(int64_t nowMs) = 0;
    // Runs some of its events on a pool thread; true when events are left for another turn.
    virtual bool loopDispatch() = 0;
};

class SessionLoop {
public:
    // The process's loop (never destroyed: its threads stay, idle, once made).
    static SessionLoop& instance();

    // Watches the member's connection; its first due time is dueMs (-1: none).
    void add(const std::shared_ptr<LoopMember>& member, int64_t dueMs);
    // Stops watching it: once this returns the loop's thread is not inside it, nor will be.
    void remove(const LoopMember* member);
    // Runs the member's loopDispatch on a pool thread.
    void post(std::shared_ptr<LoopMember> member);

    // The loop's threads now (its reader and the pool's), for tests and benchmarks.
    int threads() const;

    static int64_t steadyMs();

private:
    SessionLoop();
    void run();
    void work();
    void wake();
    void lost(uint64_t serial);

    struct Due {
        int64_t atMs;
        uint64_t serial;
        bool operator>(const Due& other) const { return atMs > other.atMs; }
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_idle; // the loop's thread left a member
    int m_epoll = -1;
    int m_wake = -1; // eventfd
    uint64_t m_nextSerial = 1;
    std::map<uint64_t, std::shared_ptr<LoopMember>> m_members;
    std::map<const LoopMember*, uint64_t> m_serials;
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> m_dues;
    uint64_t m_busy = 0; // the member the loop's thread is inside
    std::thread m_reader;

    // The pool.
    mutable std::mutex m_poolMutex;
    std::condition_variable m_work;
    std::deque<std::shared_ptr<LoopMember>> m_posted;
    int m_workers = 0, m_idleWorkers = 0;
    std::vector<std::thread> m_pool;
};

} // namespace devsim
