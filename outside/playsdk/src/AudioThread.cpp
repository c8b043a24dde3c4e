#include "AudioThread.h"

#include <QCoreApplication>
#include <QEvent>

namespace velmoplay {

AudioThread::AudioThread() : m_context(new Waker(this)) {
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

AudioThread::~AudioThread() {
    m_thread.quit();
    m_thread.wait();
    delete m_context;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

void AudioThread::Post(std::function<void()> work) {
    Enqueue(std::move(work));
}

void AudioThread::Call(std::function<void()> work) {
    const unsigned long long mine = Enqueue(std::move(work));
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ran.wait(lock, [&] { return m_done >= mine; });
}

unsigned long long AudioThread::Enqueue(std::function<void()> work) {
    unsigned long long number;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(work));
        number = ++m_posted;
        wake = !m_wakeQueued;
        m_wakeQueued = true;
    }
    if (wake)
        QCoreApplication::postEvent(m_context, new QEvent(QEvent::User));
    return number;
}

void AudioThread::RunQueued() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wakeQueued = false;
    while (!m_queue.empty()) {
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

} // namespace velmoplay
