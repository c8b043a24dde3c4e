/*
 * Keeps a table of socket registrations and runs the threads that serve them. Add puts a socket
 * into a slot and into epoll under a token; the leading Worker gets that token back from
 * epoll_wait, and Serve finds the slot and calls OnReady, whose flags decide whether Pause
 * follows. Watchdog replaces a leader whose round takes too long. m_mutex guards the slots and
 * thread bookkeeping and is not held during OnReady; Find and the functions ending in Locked
 * expect it held.
 */
#include "RtspReceiveLoop.h"

#include "RtspClock.h"
#include "RtspLog.h"
#include "ThreadBase.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {
constexpr int kEvents = 64;         // more than the sessions a process may run
constexpr uint64_t kWakeToken = 0;  // the event descriptor's; no registration has it
constexpr int kMaxPauseFds = 64;
} // namespace

RtspReceiveLoop& RtspReceiveLoop::Instance() {
    // Created once even when several sessions start together; never destroyed, because its
    // threads may still wait while the process ends.
    static RtspReceiveLoop* const loop = new RtspReceiveLoop;
    return *loop;
}

RtspReceiveLoop::RtspReceiveLoop()
    : m_epoll(epoll_create1(EPOLL_CLOEXEC)), m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_stallTimer(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (m_epoll >= 0 && m_wakeFd >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kWakeToken;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeFd, &event);
    }
}

// The low half of a token is the slot index, the high half the generation: 0x300000002 means slot
// 2, generation 3. Once Remove has moved that slot to generation 4, the old token finds nothing,
// so a late event cannot reach the slot's next user.
RtspReceiveLoop::Slot* RtspReceiveLoop::Find(uint64_t token) {
    const uint32_t index = static_cast<uint32_t>(token);
    if (index >= m_slots.size())
        return nullptr;
    Slot* slot = m_slots[index].get();
    return slot->generation == static_cast<uint32_t>(token >> 32) ? slot : nullptr;
}

void RtspReceiveLoop::ApplyLocked(Slot& slot) {
    if (slot.fd < 0) {
        slot.armed = false;
        return;
    }
    epoll_event event{};
    event.events = slot.events;
    event.data.u64 = Token(slot);
    if (epoll_ctl(m_epoll, slot.armed ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, slot.fd, &event) == 0)
        slot.armed = true;
}

uint64_t RtspReceiveLoop::Add(Client* client, int fd) {
    if (!client || fd < 0 || m_epoll < 0 || m_wakeFd < 0 || m_stallTimer < 0)
        return 0;
    const uint64_t token = Register(client, fd);
    if (token == 0)
        RtspLog::Write(this, "RtspReceiveLoop: socket %d could not be watched\n", fd);
    return token;
}

uint64_t RtspReceiveLoop::Register(Client* client, int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running && !StartLocked())
        return 0;
    Slot* slot;
    if (!m_freeSlots.empty()) {
        slot = m_slots[m_freeSlots.back()].get();
        m_freeSlots.pop_back();
    } else {
        m_slots.push_back(std::make_unique<Slot>());
        slot = m_slots.back().get();
        slot->index = static_cast<uint32_t>(m_slots.size() - 1);
    }
    slot->client = client;
    slot->fd = fd;
    slot->events = EPOLLIN;
    slot->armed = false;
    slot->serving = false;
    slot->starting = true;
    ApplyLocked(*slot);
    if (!slot->armed) {
        slot->client = nullptr;
        slot->fd = -1;
        m_freeSlots.push_back(slot->index);
        return 0;
    }
    ++m_inUse;
    return Token(*slot);
}

// The order matters: the client is cleared so that Serve turns new events away, the wait lets a
// running call finish, and only then is the slot freed for reuse. On the serving thread the wait
// would never end, since serving is cleared after OnReady returns.
void RtspReceiveLoop::Remove(uint64_t token) {
    std::unique_lock<std::mutex> lock(m_mutex);
    Slot* slot = Find(token);
    if (!slot || !slot->client)
        return;
    slot->client = nullptr; // no new call begins
    if (slot->armed)
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, slot->fd, nullptr);
    slot->armed = false;
    slot->fd = -1;
    ++m_removeWaiters;
    m_servingDone.wait(lock, [slot] { return !slot->serving; });
    --m_removeWaiters;
    // Generation 0 is skipped on wrap-around, because slot 0 with generation 0 would give token 0,
    // which is both the wake token and Add's failure result.
    if (++slot->generation == 0)
        slot->generation = 1;
    m_freeSlots.push_back(slot->index);
    --m_inUse;
}

void RtspReceiveLoop::Forget(uint64_t token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* slot = Find(token);
    if (!slot || slot->fd < 0)
        return;
    if (slot->armed)
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, slot->fd, nullptr);
    slot->armed = false;
    // With fd at -1, ApplyLocked will not arm the slot again when the running call returns; by
    // then the number may belong to another socket.
    slot->fd = -1;
}

void RtspReceiveLoop::WatchWrite(uint64_t token, bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* slot = Find(token);
    if (!slot)
        return;
    const uint32_t events = EPOLLIN | (on ? EPOLLOUT : 0u);
    if (slot->events == events)
        return;
    slot->events = events;
    if (slot->armed)
        ApplyLocked(*slot); // a connection held back gets them when its call returns
}

void RtspReceiveLoop::Wake() {
    const uint64_t one = 1;
    if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof(one)) < 0) {
        // the counter is full: a wake-up is pending anyway
    }
}

bool RtspReceiveLoop::StartLocked() {
    const int id = m_nextId++;
    // Named before the thread exists, so that the new Worker finds itself leader instead of
    // parking.
    m_leader = id;
    if (!SpawnLocked([this, id] { Worker(id); }))
        return false;
    // Without the watchdog the loop still serves; it only cannot hand a held-up round on.
    SpawnLocked([this] { Watchdog(); });
    m_running = true;
    return true;
}

bool RtspReceiveLoop::SpawnLocked(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        return false;
    }
    ++m_threads;
    return true;
}

void RtspReceiveLoop::ThreadEnds() {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_threads;
    m_threadsDone.notify_all();
}

void RtspReceiveLoop::Stop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_running)
        return;
    // Each kind of thread sleeps elsewhere and needs its own signal: parked workers the condition
    // variable, the watchdog its timer, the leader the event descriptor. The wait below releases
    // the mutex, which ThreadEnds needs; a loop thread calling Stop would wait for itself.
    m_stop = true;
    m_leaderNamed.notify_all();
    ArmStallTimer(-1); // the watchdog wakes at once
    Wake();
    m_threadsDone.wait(lock, [this] { return m_threads == 0; });
    uint64_t count;
    if (read(m_wakeFd, &count, sizeof(count)) < 0) {
        // nothing was pending
    }
    m_stop = false;
    m_running = false;
    m_parked.clear();
    m_leader = 0;
    m_busySince = 0;
}

void RtspReceiveLoop::ArmStallTimer(long ms) {
    itimerspec due{};
    // An all-zero time would disarm the timer, so one nanosecond stands for "at once". In the
    // other branch 101 ms becomes 0 s and 101000000 ns.
    if (ms < 0)
        due.it_value.tv_nsec = 1;
    else {
        due.it_value.tv_sec = ms / 1000;
        due.it_value.tv_nsec = ms % 1000 * 1000000L;
    }
    timerfd_settime(m_stallTimer, 0, &due, nullptr);
}

int RtspReceiveLoop::Threads() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
}

int RtspReceiveLoop::Serve(uint64_t token, uint32_t events) {
    Client* client;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Slot* slot = Find(token);
        if (!slot || !slot->client)
            return 0;
        // Unread bytes would make the level-triggered epoll_wait return at once in each round, so
        // the socket is taken out; the end of the running call puts it back.
        if (slot->serving) {
            // A thread is held up in a call on it: not reported again until that call returns.
            if (slot->armed)
                epoll_ctl(m_epoll, EPOLL_CTL_DEL, slot->fd, nullptr);
            slot->armed = false;
            return 0;
        }
        slot->serving = true;
        client = slot->client;
    }
    // Called without the mutex, so that the client may use Forget or WatchWrite, which take it.
    const int flags = client->OnReady(events);
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* slot = Find(token); // Remove waits for this call, so the registration is the same
    if (!slot)
        return flags;
    slot->serving = false;
    if (flags & kMedia)
        slot->starting = false;
    // Puts back a socket taken out meanwhile, with the events WatchWrite stored since; a cleared
    // client means Remove is waiting, so it stays out.
    if (!slot->armed && slot->client)
        ApplyLocked(*slot);
    if (m_removeWaiters > 0)
        m_servingDone.notify_all();
    return flags;
}

// Polls the wake descriptor and up to 63 armed sockets still without media; data on other sockets
// waits out the pause. The wake count is read here, or epoll_wait would return for it again.
void RtspReceiveLoop::Pause(int ms) {
    pollfd fds[kMaxPauseFds];
    int count = 0;
    fds[count++] = pollfd{m_wakeFd, POLLIN, 0};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& slot : m_slots)
            if (slot->client && slot->starting && slot->armed && count < kMaxPauseFds)
                fds[count++] = pollfd{slot->fd, POLLIN, 0};
    }
    if (poll(fds, static_cast<nfds_t>(count), ms) > 0 && (fds[0].revents & POLLIN)) {
        uint64_t value;
        if (read(m_wakeFd, &value, sizeof(value)) < 0) {
            // another thread took it
        }
    }
}

void RtspReceiveLoop::Worker(int id) {
    epoll_event events[kEvents];
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // A worker that lost the lead during a held-up call parks as the spare, or ends when
            // there already is one.
            if (!m_stop && m_leader != id) {
                if (!m_parked.empty()) { // one spare thread is enough
                    lock.unlock();
                    ThreadEnds();
                    return;
                }
                m_parked.push_back(id);
                m_leaderNamed.wait(lock, [&] { return m_stop || m_leader == id; });
                m_parked.erase(std::find(m_parked.begin(), m_parked.end(), id));
            }
            if (m_stop) {
                lock.unlock();
                ThreadEnds();
                return;
            }
        }
        const int ready = epoll_wait(m_epoll, events, kEvents, -1);
        if (ready < 0) {
            if (errno != EINTR)
                RtspSleepMs(5); // the wait itself failed: do not spin
            continue;
        }
        int64_t began = RtspMonotonicMs();
        m_busySince = began ? began : 1;
        // One more than the limit, because the watchdog still accepts 100 ms as in time: woken at
        // exactly 100 it would go back to sleep, and the one-shot timer would not fire again for
        // this round.
        ArmStallTimer(kStallMs + 1);
        int flags = ready == kEvents ? kFilled : 0; // more may be ready than one wait returns
        for (int i = 0; i < ready; ++i) {
            if (events[i].data.u64 == kWakeToken) {
                uint64_t value;
                if (read(m_wakeFd, &value, sizeof(value)) < 0) {
                    // another thread took it
                }
                continue;
            }
            flags |= Serve(events[i].data.u64, events[i].events);
            // Sockets skipped here are still ready, so the new leader's epoll_wait reports them
            // again.
            if (m_leader != id)
                break; // handed on while held up: the new leader serves the rest
        }
        began = began ? began : 1;
        // Clears only this round's own start: after a hand-over the field holds 0 or the new
        // leader's start, which must stay.
        m_busySince.compare_exchange_strong(began, 0);
        if (m_leader == id && (flags & kMedia) && !(flags & kFilled))
            Pause(kMediaPauseMs);
    }
}

void RtspReceiveLoop::Watchdog() {
    for (;;) {
        pollfd timer{m_stallTimer, POLLIN, 0};
        if (poll(&timer, 1, -1) < 0 && errno != EINTR)
            RtspSleepMs(5); // the wait itself failed: do not spin
        uint64_t expirations;
        if (read(m_stallTimer, &expirations, sizeof(expirations)) < 0) {
            // not due yet
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                break;
            const int64_t began = m_busySince;
            if (began == 0 || RtspMonotonicMs() - began <= kStallMs)
                continue; // the rounds end in time
            // The leader is held up: the loop goes on on a spare thread, or a new one.
            if (!m_parked.empty()) {
                m_leader = m_parked.back();
                m_leaderNamed.notify_all();
            } else {
                const int id = m_nextId++;
                const int old = m_leader;
                m_leader = id;
                if (!SpawnLocked([this, id] { Worker(id); })) {
                    m_leader = old;
                    // The start time is kept, so when the timer fires in 100 ms the check above
                    // lets the hand-over be tried again if the round is still held up.
                    ArmStallTimer(kStallMs); // tried again
                    continue;
                }
            }
            // Keeps the same stall from being handed on twice; the new leader stores its own start
            // with its first round.
            m_busySince = 0;
        }
        // Written after the mutex is released, because the line may end in the host's callback,
        // which can take long.
        RtspLog::Write(this, "RtspReceiveLoop: a round held up for more than %d ms, handed on\n", int(kStallMs));
    }
    ThreadEnds();
}
