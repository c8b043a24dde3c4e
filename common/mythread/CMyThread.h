#pragma once

#include <QThread>

#include <climits>

// General-purpose worker thread: runs one plain function with a context pointer, once per start.
// The owner writes its loop in that function and ends it with a flag of its own.
class CMyThread : public QThread {
    Q_OBJECT
public:
    using ThreadFunc = int (*)(void* context);

    explicit CMyThread(QObject* parent = nullptr);
    // Waits for a running function to return before the object goes away; the owner must have
    // set its stop flag first, or this blocks until the function ends by itself.
    ~CMyThread() override;

    // QThread::wait, after which what the thread function did counts as done for the thread
    // sanitizer too (true: the thread has ended).
    bool wait(unsigned long time = ULONG_MAX);

    // Stores the function and its context; call before start().
    void SetThreadFunc(ThreadFunc func, void* context);

    static void Sleep(unsigned long milliseconds);

protected:
    void run() override;

private:
    ThreadFunc m_func = nullptr;
    void* m_context = nullptr;
};
