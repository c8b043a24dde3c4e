/*
 * Runs a derived class's Run in a loop on its own pthread. Start creates the thread, and Stop sets
 * the stop flag, calls WakeUp and joins. The running and stop flags are atomic because both
 * threads use them, while the joinable flag belongs to the controlling side and records that a
 * thread is still to be collected, even when its loop has already ended by itself.
 */
#include "ThreadBase.h"

#include "RtspLog.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

ThreadBase::ThreadBase(int stackSize)
    : m_stackSize(stackSize), m_running(false), m_stop(true), m_thread(), m_joinable(false), m_threadId(0) {}

ThreadBase::~ThreadBase() {
    Stop();
    RtspLog::Release(this);
}

bool ThreadBase::Start() {
    if (m_running)
        return true;
    if (m_joinable) { // the loop ended by itself: collect the old thread first
        pthread_join(m_thread, nullptr);
        m_joinable = false;
    }
    // Both flags are set before the thread exists: it tests the stop flag at once, and one that
    // ends quickly must not have its cleared running flag overwritten.
    m_stop = false;
    m_running = true;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (m_stackSize > 0)
        pthread_attr_setstacksize(&attr, static_cast<size_t>(m_stackSize));
    if (pthread_create(&m_thread, &attr, &ThreadBase::ThreadProc, this) != 0) {
        m_stop = true;
        m_running = false;
    } else {
        m_joinable = true;
    }
    pthread_attr_destroy(&attr);
    return true;
}

bool ThreadBase::Stop() {
    if (!m_joinable)
        return true;
    // The flag goes first, so a Run step released by WakeUp finds it set when the loop tests it.
    m_stop = true;
    WakeUp();
    // A thread cannot join itself, so it stays joinable for a later Stop or Start.
    if (pthread_equal(m_thread, pthread_self()))
        return false; // the loop ends after the current step; the controller joins it later
    pthread_join(m_thread, nullptr);
    m_joinable = false;
    m_running = false;
    return true;
}

void* ThreadBase::ThreadProc(void* arg) {
    ThreadBase* self = static_cast<ThreadBase*>(arg);
    self->m_threadId = static_cast<unsigned>(gettid());
    while (!self->m_stop) {
        if (self->Run() < 0) {
            RtspLog::Write(self, "thread=%u exit because of return value!\n", self->m_threadId.load());
            break;
        }
    }
    self->m_stop = true;
    self->m_running = false;
    RtspLog::Write(self, "thread exit: %u\n", self->m_threadId.load());
    return nullptr;
}

void RtspSleepMs(int ms) {
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // nanosleep stores the unslept rest in ts, so a signal does not lengthen or shorten the sleep
    // noticeably.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
