#include "CMyThread.h"

#if defined(__SANITIZE_THREAD__)
#define CMYTHREAD_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CMYTHREAD_UNDER_TSAN 1
#endif
#endif

#ifdef CMYTHREAD_UNDER_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace {

// QThread::wait() orders the end of run() before its own return through a lock inside Qt, which the
// thread sanitizer cannot see (Qt is not instrumented): these two tell it about that hand-off, so
// that what the thread function did counts as done before the owner goes on.
void threadFinished(const void* thread) {
#ifdef CMYTHREAD_UNDER_TSAN
    __tsan_release(const_cast<void*>(thread));
#else
    (void)thread;
#endif
}

void threadJoined(const void* thread) {
#ifdef CMYTHREAD_UNDER_TSAN
    __tsan_acquire(const_cast<void*>(thread));
#else
    (void)thread;
#endif
}

} // namespace

CMyThread::CMyThread(QObject* parent) : QThread(parent) {}

CMyThread::~CMyThread() {
    // Destroying a QThread that still runs aborts the process; join instead. The function
    // pointer stays set until the thread has finished, so run() never sees a half-cleared state.
    if (isRunning()) {
        quit();
        QThread::wait();
    }
    threadJoined(this);
    m_func = nullptr;
}

bool CMyThread::wait(unsigned long time) {
    if (!QThread::wait(time))
        return false;
    threadJoined(this);
    return true;
}

void CMyThread::SetThreadFunc(ThreadFunc func, void* context) {
    m_func = func;
    m_context = context;
}

void CMyThread::Sleep(unsigned long milliseconds) {
    QThread::msleep(milliseconds);
}

void CMyThread::run() {
    if (m_func)
        m_func(m_context);
    threadFinished(this);
}
