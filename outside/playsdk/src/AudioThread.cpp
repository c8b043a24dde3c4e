/*
 * Runs one event-loop thread and joins it before deleting the hand-over object living there.
 */
#include "AudioThread.h"

namespace velmoplay {

AudioThread::AudioThread() : m_handOver(new ThreadHandOver(&m_thread)) {
    m_thread.start();
}

AudioThread::~AudioThread() {
    m_thread.quit();
    m_thread.wait();
    delete m_handOver;
}

} // namespace velmoplay
