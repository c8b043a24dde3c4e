#include "CMyThread.h"

CMyThread::CMyThread(QObject* parent) : QThread(parent) {}

CMyThread::~CMyThread() {
    // Destroying a QThread that still runs aborts the process; join instead. The function
    // pointer stays set until the thread has finished, so run() never sees a half-cleared state.
    if (isRunning()) {
        quit();
        wait();
    }
    m_func = nullptr;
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
}
