/*
 * Runs a search on its own thread and hands newly heard devices to the handler there. The mutex
 * guards only the thread handle; run() watches the atomic m_stop.
 */
#include "MakerSearchThread.h"

#include "MakerLanSearch.h"

#include <chrono>

namespace devsim {

bool MakerSearchThread::start(Handler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable())
        return false;
    m_stop = false;
    m_thread = std::thread([this, handler = std::move(handler)] { run(handler); });
    return true;
}

bool MakerSearchThread::stop() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return false;
        m_stop = true;
        // Taking the handle out under the lock lets the join run without it, and a second stop()
        // finds nothing to end.
        thread = std::move(m_thread);
    }
    // A handler that calls stop() is on this very thread, which cannot join itself.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
    return true;
}

void MakerSearchThread::run(const Handler& handler) {
    MakerLanSearch lan(m_maker);
    if (!lan.isOpen())
        return;
    MakerLanEntry entry;
    while (!m_stop) {
        lan.askEvery(std::chrono::seconds(1));
        // The 50 ms wait bounds how long an idle search takes to notice m_stop.
        if (!lan.next(50, &entry) || !lan.firstHeard(entry)) // each device (MAC, port) once a run
            continue;
        for (int i = m_copies; i > 0 && !m_stop; --i)
            handler(entry);
    }
}

} // namespace devsim
