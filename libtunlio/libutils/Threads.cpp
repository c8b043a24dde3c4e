/*
 * Starts detached pthreads through a replaceable creation function and hands the new thread's
 * kernel id back to the creator. The convenience calls lead to vantorCreateThreadEtc, which
 * forwards to the current hook, by default vantorCreateRawThreadEtc. That one waits on a semaphore
 * until the new thread has reported its id, so a successful call returns with the id already
 * known.
 */
#include "vantor/ThreadDefs.h"

#include "vantor/log.h"

#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct threadDetails {
    vantor_thread_func_t func;
    void* arg;
    vantor_thread_id_t* idOut; // the creator's variable, valid until started is posted
    sem_t* started;
};

void* threadIntermediary(void* vDetails) {
    threadDetails* details = static_cast<threadDetails*>(vDetails);
    // Copied to locals because details is freed before func runs, and func may last as long as the
    // thread.
    vantor_thread_func_t func = details->func;
    void* arg = details->arg;
    *details->idOut = vantorGetThreadId();
    // Must come after the id is written: once this is posted the creator may return, and idOut and
    // started both point into its stack frame.
    sem_post(details->started);
    delete details;

    const int result = func(arg);
    __vantor_log_print(VANTOR_LOG_VERBOSE, "thread", "thread exiting\n");
    return reinterpret_cast<void*>(intptr_t(result));
}

vantor_create_thread_fn gCreateThreadFn = vantorCreateRawThreadEtc;

} // namespace

extern "C" int vantorCreateRawThreadEtc(vantor_thread_func_t entryFunction, void* userData, const char*, int32_t,
                                        size_t, vantor_thread_id_t* threadId) {
    sem_t started;
    sem_init(&started, 0, 0);
    vantor_thread_id_t id = -1;
    threadDetails* details = new threadDetails{entryFunction, userData, &id, &started};

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int err = pthread_create(&thread, &attr, threadIntermediary, details);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        // No thread took over details, so it is still owned here; on success the new thread
        // deletes it.
        delete details;
        sem_destroy(&started);
        __vantor_log_print(VANTOR_LOG_WARN, "thread", "WARNING: thread create failed\n");
        return 0;
    }
    // sem_wait can return early on a signal, and leaving then would end the life of id and started
    // while the thread still uses them.
    while (sem_wait(&started) != 0) {
    }
    sem_destroy(&started);
    if (threadId)
        *threadId = id;
    return 1;
}

extern "C" int vantorCreateThreadEtc(vantor_thread_func_t entryFunction, void* userData, const char* threadName,
                                     int32_t threadPriority, size_t threadStackSize, vantor_thread_id_t* threadId) {
    return gCreateThreadFn(entryFunction, userData, threadName, threadPriority, threadStackSize, threadId);
}

extern "C" int vantorCreateThread(vantor_thread_func_t fn, void* arg) {
    return vantorCreateThreadEtc(fn, arg, "vantor:unnamed_thread", VANTOR_PRIORITY_DEFAULT, 0, nullptr);
}

extern "C" int vantorCreateThreadGetID(vantor_thread_func_t fn, void* arg, vantor_thread_id_t* id) {
    return vantorCreateThreadEtc(fn, arg, "vantor:unnamed_thread", VANTOR_PRIORITY_DEFAULT, 0, id);
}

extern "C" void vantorSetCreateThreadFunc(vantor_create_thread_fn func) {
    gCreateThreadFn = func;
}

extern "C" vantor_thread_id_t vantorGetThreadId(void) {
    return vantor_thread_id_t(syscall(SYS_gettid));
}

extern "C" int32_t vantorGetTid(void) {
    return int32_t(getpid());
}
