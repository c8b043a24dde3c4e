#include "ThreadHandOver.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

ThreadHandOver::ThreadHandOver(QThread* thread) {
    if (thread)
        moveToThread(thread);
}

ThreadHandOver::~ThreadHandOver() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

void ThreadHandOver::Post(std::function<void()> work) {
    Enqueue(std::move(work));
}

void ThreadHandOver::Call(std::function<void()> work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    const unsigned long long mine = Enqueue(std::move(work));
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ran.wait(lock, [&] { return m_done >= mine; });
}

unsigned long long ThreadHandOver::Enqueue(std::function<void()> work) {
    unsigned long long number;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(work));
        number = ++m_posted;
        wake = !m_wakeQueued;
        m_wakeQueued = true;
    }
    // The call names a slot: Qt makes and reads the event in its own code, ours reads nothing of it.
    if (wake)
        QMetaObject::invokeMethod(this, "slot_RunQueued", Qt::QueuedConnection);
    return number;
}

void ThreadHandOver::slot_RunQueued() {
    QElapsedTimer turn;
    turn.start();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wakeQueued = false;
    while (!m_queue.empty()) {
        if (turn.elapsed() >= kTurnMs) {
            // A flood of work takes turns with the thread's other events (its timers, input, painting).
            m_wakeQueued = true;
            lock.unlock();
            QMetaObject::invokeMethod(this, "slot_RunQueued", Qt::QueuedConnection);
            return;
        }
        std::function<void()> work = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        work();
        work = nullptr; // what it holds goes on this thread, before the caller of Call hears of it
        lock.lock();
        ++m_done;
        m_ran.notify_all();
    }
}
