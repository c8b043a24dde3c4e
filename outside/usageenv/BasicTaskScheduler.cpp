/*
 * Runs delayed tasks and socket handlers on the thread that calls singleStep or doEventLoop. A
 * delayed task sits in two maps that must change together: mDelayed, ordered by due time and id,
 * tells what runs next, and mDueOfId leads from a token back to that key for cancelling. A step
 * works out how long poll may wait, calls the handlers of ready sockets and then runs due tasks.
 * The maps have no lock, so scheduling and stepping belong on one thread.
 */
#include "BasicTaskScheduler.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

#include <vector>

namespace {

// The monotonic clock does not jump when the wall clock is set, so stored due times stay valid. 2
// s and 5000000 ns give 2005000.
int64_t monotonicUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The conditions of one poll result that the handler asked for.
int readyMask(short revents, int conditionSet) {
    // poll reports POLLHUP and POLLERR unasked. Passing them on as readable or writable lets the
    // handler's next read or write meet the close or the error.
    int mask = 0;
    if ((conditionSet & SOCKET_READABLE) && (revents & (POLLIN | POLLHUP | POLLERR)))
        mask |= SOCKET_READABLE;
    if ((conditionSet & SOCKET_WRITABLE) && (revents & (POLLOUT | POLLERR | POLLHUP)))
        mask |= SOCKET_WRITABLE;
    if ((conditionSet & SOCKET_EXCEPTION) && (revents & (POLLPRI | POLLERR)))
        mask |= SOCKET_EXCEPTION;
    return mask;
}

} // namespace

void TaskScheduler::rescheduleDelayedTask(TaskToken& task, int64_t microseconds, TaskFunc* proc, void* clientData) {
    // Also fine for a null or spent token, which cancels nothing.
    unscheduleDelayedTask(task);
    task = scheduleDelayedTask(microseconds, proc, clientData);
}

BasicTaskScheduler* BasicTaskScheduler::createNew(unsigned maxSchedulerGranularity) {
    return new BasicTaskScheduler(maxSchedulerGranularity);
}

BasicTaskScheduler::BasicTaskScheduler(unsigned maxSchedulerGranularity)
    : mGranularityUs(maxSchedulerGranularity == 0 ? 10000 : maxSchedulerGranularity) {}

BasicTaskScheduler::~BasicTaskScheduler() = default;

TaskToken BasicTaskScheduler::scheduleDelayedTask(int64_t microseconds, TaskFunc* proc, void* clientData) {
    if (microseconds < 0)
        microseconds = 0;
    // Ids start at 1, so no task gets a null token.
    const uint64_t id = mNextId++;
    const int64_t due = monotonicUs() + microseconds;
    mDelayed[DueKey(due, id)] = Delayed{proc, clientData};
    mDueOfId[id] = due;
    // Tokens are ids, never addresses: a spent token cannot name a newer task.
    return reinterpret_cast<TaskToken>(static_cast<uintptr_t>(id));
}

void BasicTaskScheduler::unscheduleDelayedTask(TaskToken& prevTask) {
    const uint64_t id = reinterpret_cast<uintptr_t>(prevTask);
    prevTask = nullptr;
    // A task that has run or been cancelled is no longer listed, so a late cancel only clears the
    // token.
    auto it = mDueOfId.find(id);
    if (it == mDueOfId.end())
        return;
    mDelayed.erase(DueKey(it->second, id));
    mDueOfId.erase(it);
}

void BasicTaskScheduler::setBackgroundHandling(int socketNum, int conditionSet, BackgroundHandlerProc* handlerProc,
                                               void* clientData) {
    if (socketNum < 0)
        return;
    // No conditions or no handler takes the socket out; otherwise the new entry replaces the old
    // one.
    if (conditionSet == 0 || handlerProc == nullptr)
        mHandlers.erase(socketNum);
    else
        mHandlers[socketNum] = Handler{conditionSet, handlerProc, clientData};
}

// Without a watch variable the loop does not end. Otherwise the variable is read between steps, so
// a change may go unnoticed for one poll wait plus the time the handlers and tasks take.
void BasicTaskScheduler::doEventLoop(char volatile* watchVariable) {
    // The watch variable is set from other threads: read it as an atomic.
    while (watchVariable == nullptr || __atomic_load_n(watchVariable, __ATOMIC_ACQUIRE) == 0)
        singleStep();
}

void BasicTaskScheduler::singleStep(int64_t maxDelayUs) {
    // Tasks scheduled from now on wait for a later step.
    const uint64_t idLimit = mNextId;
    int64_t waitUs = mGranularityUs;
    // A negative maxDelayUs leaves the granularity as the only limit.
    if (maxDelayUs >= 0 && maxDelayUs < waitUs)
        waitUs = maxDelayUs;
    if (!mDelayed.empty()) {
        // The first key is the earliest. With a limit of 10000 us, a task due in 3200 us cuts the
        // wait to 3200, and an overdue one cuts it to 0.
        const int64_t untilDue = mDelayed.begin()->first.first - monotonicUs();
        if (untilDue < waitUs)
            waitUs = untilDue < 0 ? 0 : untilDue;
    }

    std::vector<pollfd> fds;
    fds.reserve(mHandlers.size());
    for (const auto& h : mHandlers) {
        short events = 0;
        if (h.second.conditionSet & SOCKET_READABLE)
            events |= POLLIN;
        if (h.second.conditionSet & SOCKET_WRITABLE)
            events |= POLLOUT;
        if (h.second.conditionSet & SOCKET_EXCEPTION)
            events |= POLLPRI;
        fds.push_back(pollfd{h.first, events, 0});
    }
    // Rounded up: 3200 us becomes 4 ms. Rounding down would wake the step before the task is due
    // and then spin with zero timeouts.
    const int timeoutMs = int((waitUs + 999) / 1000);
    const int n = poll(fds.data(), fds.size(), timeoutMs);
    if (n > 0) {
        for (const pollfd& p : fds) {
            if (p.revents == 0)
                continue;
            // A handler run earlier in this step may have removed or replaced this one.
            auto it = mHandlers.find(p.fd);
            if (it == mHandlers.end())
                continue;
            // A copy, because the handler may remove or replace its own entry while it runs.
            const Handler h = it->second;
            const int mask = readyMask(p.revents, h.conditionSet);
            if (mask != 0)
                h.proc(h.clientData, mask);
        }
    }
    runDueTasks(idLimit);
}

void BasicTaskScheduler::runDueTasks(uint64_t idLimit) {
    // Read once, so tasks that fall due while others run wait for the next step.
    const int64_t now = monotonicUs();
    for (auto it = mDelayed.begin(); it != mDelayed.end() && it->first.first <= now;) {
        // Skipping newer ids keeps a task that reschedules itself with no delay from holding the
        // step forever.
        if (it->first.second >= idLimit) {
            ++it;
            continue;
        }
        // Copied and taken out of both maps before the call, so the task may schedule itself again
        // or cancel its own spent token.
        const Delayed task = it->second;
        mDueOfId.erase(it->first.second);
        mDelayed.erase(it);
        task.proc(task.clientData);
        // The task may have scheduled or cancelled others: start again from the earliest.
        it = mDelayed.begin();
    }
}
