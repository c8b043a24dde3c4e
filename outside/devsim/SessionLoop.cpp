#include "SessionLoop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <dlfcn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace devsim {

namespace {

// The pool grows only while every one of its threads is held up by a handler that waits (for a
// device's answer, for instance), up to this many.
constexpr int kMostWorkers = 32;
// How late a member's due time may be taken, gathered with others.
constexpr int64_t kDueSlackMs = 40;

// The threads stay for the program's life: the library that holds this code is kept loaded even
// when its user lets it go, so that no thread runs in unmapped code.
void KeepThisLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&KeepThisLibrary), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

int64_t SessionLoop::steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SessionLoop& SessionLoop::instance() {
    static SessionLoop* loop = new SessionLoop;
    return *loop;
}

SessionLoop::SessionLoop() {
    KeepThisLibrary();
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = 0;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &e);
    m_reader = std::thread([this] { run(); });
    m_reader.detach();
}

int SessionLoop::threads() const {
    std::lock_guard<std::mutex> lock(m_poolMutex);
    return 1 + m_workers;
}

void SessionLoop::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

void SessionLoop::add(const std::shared_ptr<LoopMember>& member, int64_t dueMs) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint64_t serial = m_nextSerial++;
        m_members[serial] = member;
        m_serials[member.get()] = serial;
        epoll_event e{};
        e.events = EPOLLIN | EPOLLRDHUP;
        e.data.u64 = serial;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, member->loopFd(), &e);
        if (dueMs >= 0)
            m_dues.push(Due{dueMs, serial});
    }
    wake(); // its first due time may be the soonest
}

void SessionLoop::remove(const LoopMember* member) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto found = m_serials.find(member);
    if (found == m_serials.end())
        return;
    const uint64_t serial = found->second;
    m_serials.erase(found);
    std::shared_ptr<LoopMember> kept = std::move(m_members[serial]);
    m_members.erase(serial);
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, member->loopFd(), nullptr);
    if (m_reader.get_id() != std::this_thread::get_id())
        m_idle.wait(lock, [&] { return m_busy != serial; });
    lock.unlock();
    kept.reset(); // may be the last owner: let go outside the lock
}

void SessionLoop::lost(uint64_t serial) {
    std::shared_ptr<LoopMember> kept;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_members.find(serial);
        if (found == m_members.end())
            return;
        kept = std::move(found->second);
        m_members.erase(found);
        m_serials.erase(kept.get());
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, kept->loopFd(), nullptr);
    }
}

void SessionLoop::run() {
    std::vector<epoll_event> ready(256);
    for (;;) {
        int waitMs = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The loop wakes a little after the first due, and takes every member due by then
            // together: thousands of logins' keepalives would cost a wake of the loop each.
            if (!m_dues.empty())
                waitMs = int(std::clamp<int64_t>(m_dues.top().atMs - steadyMs() + kDueSlackMs, 0, 60000));
        }
        const int count = epoll_wait(m_epoll, ready.data(), int(ready.size()), waitMs);
        if (count < 0 && errno != EINTR)
            continue;
        for (int i = 0; i < count; ++i) {
            const uint64_t serial = ready[size_t(i)].data.u64;
            if (serial == 0) {
                uint64_t drained;
                while (::read(m_wake, &drained, sizeof drained) > 0) {
                }
                continue;
            }
            std::shared_ptr<LoopMember> member;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                const auto found = m_members.find(serial);
                if (found == m_members.end())
                    continue; // removed since the wait
                member = found->second;
                m_busy = serial;
            }
            const bool open = member->loopReadable();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_busy = 0;
            }
            m_idle.notify_all();
            if (!open)
                lost(serial);
        }
        // The members whose time fell due.
        const int64_t now = steadyMs();
        for (;;) {
            std::shared_ptr<LoopMember> member;
            uint64_t serial;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_dues.empty() || m_dues.top().atMs > now)
                    break;
                serial = m_dues.top().serial;
                m_dues.pop();
                const auto found = m_members.find(serial);
                if (found == m_members.end())
                    continue;
                member = found->second;
                m_busy = serial;
            }
            const int64_t next = member->loopDue(now);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_busy = 0;
                if (next >= 0 && m_members.count(serial))
                    m_dues.push(Due{std::max(next, now + 1), serial});
            }
            m_idle.notify_all();
            if (next == -2)
                lost(serial);
        }
    }
}

void SessionLoop::post(std::shared_ptr<LoopMember> member) {
    std::lock_guard<std::mutex> lock(m_poolMutex);
    m_posted.push_back(std::move(member));
    if (m_idleWorkers == 0 && m_workers < kMostWorkers) {
        ++m_workers;
        m_pool.emplace_back([this] { work(); });
        m_pool.back().detach();
        return;
    }
    m_work.notify_one();
}

void SessionLoop::work() {
    std::unique_lock<std::mutex> lock(m_poolMutex);
    for (;;) {
        ++m_idleWorkers;
        m_work.wait(lock, [this] { return !m_posted.empty(); });
        --m_idleWorkers;
        std::shared_ptr<LoopMember> member = std::move(m_posted.front());
        m_posted.pop_front();
        lock.unlock();
        const bool more = member->loopDispatch();
        lock.lock();
        if (more) {
            m_posted.push_back(std::move(member));
        } else {
            lock.unlock();
            member.reset(); // may be the last owner
            lock.lock();
        }
    }
}

} // namespace devsim
