#pragma once

#include <QString>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

// The device calls a module makes on threads that the end of the program waits for (its own thread,
// a search thread, the thread that tears it down). A device call may take as long as the device does,
// so the end of the program waits for such a thread only so long; then the module is left behind: a
// thread inside a call stays in it for good once the call returns, and a thread about to make one
// stays before it, so that it touches nothing of the program any more. The call itself reaches only
// its adapter, whose maker is then kept from being torn down, and its arguments, which stay with the
// thread's stack.
//
// Every device call of such a thread is made inside a Mark; no lock is held across one.
class DeviceCallWatch {
public:
    class Mark {
    public:
        // Null watch: the call is not watched.
        Mark(const std::shared_ptr<DeviceCallWatch>& watch, int fac, const QString& what);
        ~Mark();
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;

    private:
        std::shared_ptr<DeviceCallWatch> m_watch; // a thread kept in its mark keeps the watch
        std::list<std::pair<int, QString>>::iterator m_call;
    };

    // Leaves the watch behind: each call under way is logged and its maker kept (the adapter is not
    // torn down under it). The number of calls under way.
    int LeaveBehind(const QString& owner);
    // Calls under way, those whose threads stay in them included.
    int CallsUnderWay() const;
    bool IsLeftBehind() const;
    // Threads kept in their marks for good.
    int KeptThreads() const;

private:
    // Keeps the calling thread here for good; called with the lock held.
    [[noreturn]] void Keep(std::unique_lock<std::mutex>& locker);

    mutable std::mutex m_mutex;
    std::condition_variable m_never;            // nothing wakes a kept thread
    std::list<std::pair<int, QString>> m_calls; // maker and what, per call under way
    bool m_leftBehind = false;
    int m_kept = 0;
};
