// Work handed to the thread of an event loop. What one thread hands over goes through a queue under
// a standard mutex, so that the thread sanitizer sees the other thread take it (Qt's own event queue
// locks inside its library, out of the sanitizer's sight); one queued call wakes the thread for
// everything posted until it runs. A turn runs work for at most kTurnMs and queues the next one, so
// that a flood of work leaves the thread's other events (timers, input, painting) their turns.
#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class QThread;

class ThreadHandOver : public QObject {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 10;

    // Hands work to thread (the thread that makes the object when null), which runs an event loop. The
    // object is made before that thread starts or on it, so that the thread sees it complete.
    explicit ThreadHandOver(QThread* thread = nullptr);
    ~ThreadHandOver() override;
    ThreadHandOver(const ThreadHandOver&) = delete;
    ThreadHandOver& operator=(const ThreadHandOver&) = delete;

    // Runs work later on the thread, in the order posted.
    void Post(std::function<void()> work);
    // Runs work on the thread after what was posted before it and waits until it has run; on the thread
    // itself it runs at once.
    void Call(std::function<void()> work);

private slots:
    void slot_RunQueued();

private:
    // Queues work and wakes the thread; returns the work's number in the order of posting.
    unsigned long long Enqueue(std::function<void()> work);

    std::mutex m_mutex; // everything below
    std::condition_variable m_ran;
    std::deque<std::function<void()>> m_queue;
    unsigned long long m_posted = 0, m_done = 0;
    bool m_wakeQueued = false;
};
