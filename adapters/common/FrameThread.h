#pragma once

// One of the frame's two worker threads: a CMyThread that runs one function at a time, whose
// running state is kept under a lock of its own. What the function did is therefore seen by
// whoever learns that it has ended (Running, Start, Join): also by the thread sanitizer, which
// cannot see the ordering inside Qt's own thread end and wait.

#include "CMyThread.h"

#include <condition_variable>
#include <mutex>

class FrameThread {
public:
    ~FrameThread() { Join(); }

    // Runs func(context) on the thread; false (nothing started) while an earlier run goes on.
    bool Start(CMyThread::ThreadFunc func, void* context);
    bool Running() const;
    // Returns once no run goes on (at once when called from the run itself).
    void Join();

private:
    static int Run(void* self);

    mutable std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_running = false;
    CMyThread::ThreadFunc m_func = nullptr;
    void* m_context = nullptr;
    CMyThread m_thread;
};
