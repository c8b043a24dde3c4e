/*
 * Runs one function at a time on a reusable Qt thread, tracked by a flag under the object's own
 * mutex. Start claims the flag and stores the job, and Run fetches the job on the thread, calls it
 * unlocked and clears the flag. Join waits for the flag first and then for the thread itself.
 */
#include "FrameThread.h"

bool FrameThread::Start(CMyThread::ThreadFunc func, void* context) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_running)
            return false;
        // Claimed before the thread starts, so a second Start in the meantime returns false
        // instead of overwriting the job.
        m_running = true;
        m_func = func;
        m_context = context;
    }
    m_thread.wait(); // the last run has ended: its thread leaves run() at once
    m_thread.SetThreadFunc(&FrameThread::Run, this);
    m_thread.start(QThread::InheritPriority);
    return true;
}

bool FrameThread::Running() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_running;
}

void FrameThread::Join() {
    // A thread that waited here for its own run would never wake.
    if (QThread::currentThread() == &m_thread)
        return;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_ended.wait(lock, [this] { return !m_running; });
    }
    m_thread.wait();
}

int FrameThread::Run(void* self) {
    auto* thread = static_cast<FrameThread*>(self);
    CMyThread::ThreadFunc func;
    void* context;
    {
        std::lock_guard<std::mutex> lock(thread->m_lock);
        func = thread->m_func;
        context = thread->m_context;
    }
    func(context);
    std::lock_guard<std::mutex> lock(thread->m_lock);
    thread->m_running = false;
    thread->m_ended.notify_all();
    return 0;
}
