// Timers on a clock of the test's own: a scheduled task runs only when the test moves the clock
// past its time (on the thread that moves it; tests move it on the scheduler thread). Sockets stay
// with the real scheduler. The test thread may look at the pending tasks while the scheduler thread
// adds some, hence the lock.
#pragma once

#include "TaskScheduler.h"

#include <stdint.h>

#include <map>
#include <mutex>

namespace discovery_test {

class ManualTimers : public TaskScheduler {
public:
    explicit ManualTimers(TaskScheduler& real) : mReal(real) {}

    TaskToken scheduleDelayedTask(int64_t microseconds, TaskFunc* proc, void* clientData) override {
        std::lock_guard<std::mutex> lock(mMutex);
        const uintptr_t token = ++mLastToken;
        mPending[token] = {mNow + microseconds, proc, clientData};
        return reinterpret_cast<TaskToken>(token);
    }
    void unscheduleDelayedTask(TaskToken& task) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mPending.erase(reinterpret_cast<uintptr_t>(task));
        task = nullptr;
    }
    void setBackgroundHandling(int socketNum, int conditionSet, BackgroundHandlerProc* handlerProc,
                               void* clientData) override {
        mReal.setBackgroundHandling(socketNum, conditionSet, handlerProc, clientData);
    }
    void doEventLoop(char volatile* watchVariable) override { mReal.doEventLoop(watchVariable); }

    // Moves the clock on by microseconds, running every task that falls due on the way in time order.
    void advance(int64_t microseconds) {
        std::unique_lock<std::mutex> lock(mMutex);
        const int64_t target = mNow + microseconds;
        for (;;) {
            auto next = mPending.end();
            for (auto it = mPending.begin(); it != mPending.end(); ++it)
                if (it->second.due <= target && (next == mPending.end() || it->second.due < next->second.due))
                    next = it;
            if (next == mPending.end())
                break;
            const Pending p = next->second;
            mPending.erase(next);
            mNow = p.due;
            lock.unlock();
            p.proc(p.data);
            lock.lock();
        }
        mNow = target;
    }
    // The clock, in microseconds.
    int64_t now() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mNow;
    }
    size_t pending() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mPending.size();
    }
    // Time until the earliest pending task; -1 when none is pending.
    int64_t nextIn() const {
        std::lock_guard<std::mutex> lock(mMutex);
        int64_t best = -1;
        for (const auto& [token, p] : mPending)
            if (best < 0 || p.due - mNow < best)
                best = p.due - mNow;
        return best;
    }

private:
    struct Pending {
        int64_t due;
        TaskFunc* proc;
        void* data;
    };
    TaskScheduler& mReal;
    mutable std::mutex mMutex;
    std::map<uintptr_t, Pending> mPending;
    uintptr_t mLastToken = 0;
    int64_t mNow = 0;
};

} // namespace discovery_test
