// Event-loop interface: delayed tasks and per-socket background handlers, run on one thread.
#pragma once

#include <stdint.h>

typedef void TaskFunc(void* clientData);
typedef void* TaskToken;
// Called with the ready conditions (SOCKET_* bits) of the socket.
typedef void BackgroundHandlerProc(void* clientData, int mask);

#define SOCKET_READABLE (1 << 1)
#define SOCKET_WRITABLE (1 << 2)
#define SOCKET_EXCEPTION (1 << 3)

class TaskScheduler {
public:
    virtual ~TaskScheduler() = default;

    // Runs proc(clientData) once, no earlier than microseconds from now; the token names the task.
    virtual TaskToken scheduleDelayedTask(int64_t microseconds, TaskFunc* proc, void* clientData) = 0;
    // Cancels the task if it has not run yet and clears the token; harmless for a null or spent token.
    virtual void unscheduleDelayedTask(TaskToken& prevTask) = 0;
    void rescheduleDelayedTask(TaskToken& task, int64_t microseconds, TaskFunc* proc, void* clientData);

    // conditionSet 0 (or a null handler) stops watching the socket.
    virtual void setBackgroundHandling(int socketNum, int conditionSet, BackgroundHandlerProc* handlerProc,
                                       void* clientData) = 0;
    void turnOffBackgroundReadHandling(int socketNum) { setBackgroundHandling(socketNum, 0, nullptr, nullptr); }

    // Runs steps until *watchVariable is non-zero (forever when it is null).
    virtual void doEventLoop(char volatile* watchVariable = nullptr) = 0;

protected:
    TaskScheduler() = default;
};
