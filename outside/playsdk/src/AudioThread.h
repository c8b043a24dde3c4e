// A thread with an event loop for one Qt audio device, which must be used on the thread that made it.
#ifndef VELMO_PLAYSDK_AUDIOTHREAD_H
#define VELMO_PLAYSDK_AUDIOTHREAD_H

#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace velmoplay {

class AudioThread {
public:
    AudioThread();
    // Ends the event loop and waits for the thread; what Post queued and did not run yet is dropped.
    ~AudioThread();
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // Runs work on the thread, later, in the order posted.
    void Post(std::function<void()> work);
    // Runs work on the thread after what was posted before it, and waits for it; not to be called
    // on the thread itself.
    void Call(std::function<void()> work);
    bool IsCurrent() const { return QThread::currentThread() == &m_thread; }
    // The object in whose name what runs on the thread runs (the context of its connections).
    QObject* Context() const { return m_context; }

private:
    // The thread's receiver of the wake-ups; it reads nothing of the event, which Qt allocates
    // and frees in its own code.
    class Waker : public QObject {
    public:
        explicit Waker(AudioThread* owner) : m_owner(owner) {}

    protected:
        void customEvent(QEvent*) override { m_owner->RunQueued(); }

    private:
        AudioThread* const m_owner;
    };

    // Queues work and wakes the thread; returns the work's number in the order of posting.
    unsigned long long Enqueue(std::function<void()> work);
    // On the thread: runs what is queued, in order.
    void RunQueued();

    QThread m_thread;
    Waker* m_context;
    // The work is handed over here, under a mutex of our own, rather than inside Qt's posted events:
    // what it carries and what it did are then ordered between the threads by this mutex.
    std::mutex m_mutex;
    std::condition_variable m_ran;
    std::deque<std::function<void()>> m_queue;
    bool m_wakeQueued = false;
    unsigned long long m_posted = 0; // counts of the work posted and run so far
    unsigned long long m_done = 0;
};

} // namespace velmoplay

#endif
