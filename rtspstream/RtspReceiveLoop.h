#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The receive loop of every connection of the process: one thread waits on all their sockets
// with epoll and serves those that are ready, one after another, so that a frame interval of
// every session costs one wake-up of the process instead of one per session. After a round that
// brought media the thread pauses a frame interval, so that one round takes what an interval
// brought on every socket; the pause ends early for Wake and for a connection that has brought
// no media yet (one that starts, whose answers are waited for) when its socket becomes readable.
//
// A connection is served by one thread at a time, in the order its bytes came. When a round is
// held up for longer than kStallMs (a consumer's callback that does not return), a watchdog
// hands the loop to another thread: the held-up thread finishes the connection it is in and
// leaves the rest of its round to the new one, so that other sessions wait about kStallMs at
// most. The held-up connection is not served elsewhere until its call returns. The watchdog
// sleeps on a timer that each round sets kStallMs ahead, so that while rounds follow each
// other it never wakes.
class RtspReceiveLoop {
public:
    // What a served connection reports back.
    enum { kMedia = 1, kFilled = 2 };
    enum { kMediaPauseMs = 40, kStallMs = 100 };

    class Client {
    public:
        // The socket is ready (epoll events; 0 when only asked to look). Returns kMedia when
        // media arrived, kFilled when a receive filled the whole buffer (more is waiting).
        virtual int OnReady(uint32_t events) = 0;

    protected:
        ~Client() = default;
    };

    // The process's loop, created on first use and never destroyed.
    static RtspReceiveLoop& Instance();

    // Watches fd for the client and starts the threads when they do not run; returns the
    // registration's token, 0 when it failed.
    uint64_t Add(Client* client, int fd);
    // Ends a registration; when a thread is serving it, waits until that call returned. Never
    // called on the thread that serves it.
    void Remove(uint64_t token);
    // The socket is about to be closed: stops watching it without waiting (the registration
    // stays until Remove). Safe on the serving thread.
    void Forget(uint64_t token);
    // Adds or drops interest in the socket being writable.
    void WatchWrite(uint64_t token, bool on);
    // Ends the pause between rounds at once.
    void Wake();
    // Ends the threads (they start again with the next Add). Every registration should be gone.
    void Stop();

    // Threads of the loop alive now (for tests).
    int Threads();

private:
    struct Slot {
        Client* client = nullptr;
        int fd = -1;
        uint32_t generation = 1;
        uint32_t events = 0; // wanted
        bool armed = false;  // registered with the wanted events (not held back while served elsewhere)
        bool serving = false;
        bool starting = true; // no media yet: its readiness ends the pause
        uint32_t index = 0;
    };

    RtspReceiveLoop();
    ~RtspReceiveLoop() = delete;

    uint64_t Register(Client* client, int fd);
    bool StartLocked();
    bool SpawnLocked(std::function<void()> body);
    void Worker(int id);
    void Watchdog();
    // One round's served connection: claims it, calls it, gives it back. Returns its flags.
    int Serve(uint64_t token, uint32_t events);
    Slot* Find(uint64_t token);
    void ApplyLocked(Slot& slot);
    void Pause(int ms);
    // Sets the watchdog's timer to fire after ms (0 stops it).
    void ArmStallTimer(long ms);
    void ThreadEnds();
    static uint64_t Token(const Slot& slot) { return uint64_t(slot.generation) << 32 | slot.index; }

    const int m_epoll;
    const int m_wakeFd;
    const int m_stallTimer; // the watchdog's: due kStallMs after the latest round began
    std::mutex m_mutex;
    std::condition_variable m_servingDone; // a call on a connection returned
    std::condition_variable m_leaderNamed; // for parked threads, and stop
    std::condition_variable m_threadsDone;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<uint32_t> m_freeSlots;
    int m_inUse = 0;
    int m_removeWaiters = 0;
    bool m_running = false;
    bool m_stop = false;
    int m_threads = 0;
    int m_nextId = 1;
    std::vector<int> m_parked;
    std::atomic<int> m_leader{0};
    std::atomic<int64_t> m_busySince{0}; // monotonic ms at which the leader's round began; 0 between rounds
};
