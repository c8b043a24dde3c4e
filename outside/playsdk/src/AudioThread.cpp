#include "AudioThread.h"

#include <QMetaObject>

namespace velmoplay {

AudioThread::AudioThread() : m_context(new QObject) {
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

AudioThread::~AudioThread() {
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

void AudioThread::Post(std::function<void()> work) {
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

void AudioThread::Call(std::function<void()> work) {
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::BlockingQueuedConnection);
}

} // namespace velmoplay
