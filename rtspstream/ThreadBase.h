#pragma once

#include <atomic>
#include <pthread.h>

// Worker thread that calls Run() in a loop until stopped or until Run() returns a
// negative value. A derived class must call Stop() in its own destructor, because
// Run() cannot be called once the derived part is gone.
class ThreadBase {
public:
    explicit ThreadBase(int stackSize = 0);
    virtual ~ThreadBase();
    ThreadBase(const ThreadBase&) = delete;
    ThreadBase& operator=(const ThreadBase&) = delete;

    virtual bool Start();
    // Asks the loop to end and waits for it. Called on the thread itself it only asks.
    virtual bool Stop();
    virtual int Run() = 0;

    bool IsRunning() const { return m_running; }

protected:
    // Called by Stop once the loop was told to end: a Run step that waits must return soon.
    virtual void WakeUp() {}

private:
    static void* ThreadProc(void* arg);

    int m_stackSize;
    std::atomic<bool> m_running;
    std::atomic<bool> m_stop;
    pthread_t m_thread;
    bool m_joinable;
    std::atomic<unsigned> m_threadId;
};

// Sleeps the calling thread for the given milliseconds.
void RtspSleepMs(int ms);
