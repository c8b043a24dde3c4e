// A thread with an event loop for one Qt audio device, which must be used on the thread that made it.
#ifndef VELMO_PLAYSDK_AUDIOTHREAD_H
#define VELMO_PLAYSDK_AUDIOTHREAD_H

#include "ThreadHandOver.h"

#include <QObject>
#include <QThread>

#include <functional>

namespace velmoplay {

class AudioThread {
public:
    AudioThread();
    // Ends the event loop and waits for the thread; what Post queued and did not run yet is dropped.
    ~AudioThread();
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // Runs work on the thread, later, in the order posted.
    void Post(std::function<void()> work) { m_handOver->Post(std::move(work)); }
    // Runs work on the thread after what was posted before it, and waits for it.
    void Call(std::function<void()> work) { m_handOver->Call(std::move(work)); }
    bool IsCurrent() const { return QThread::currentThread() == &m_thread; }
    // The object in whose name what runs on the thread runs (the context of its connections).
    QObject* Context() const { return m_handOver; }

private:
    QThread m_thread;
    ThreadHandOver* m_handOver; // lives in m_thread
};

} // namespace velmoplay

#endif
