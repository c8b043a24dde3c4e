// Raw threads of the host and their priorities (accepted, not applied).
#pragma once

#include "vantor/Export.h"

#include <stddef.h>
#include <stdint.h>

// Defines the C interface for starting threads and reading their ids, and repeats its constants
// and types inside namespace vantor for C++ code. A thread is given as a plain function and one
// void pointer for it; the longer calls also take a name, priority, stack size and a place for the
// new id. The creation function can be replaced, so its signature has a type of its own.
typedef int32_t vantor_thread_id_t;
// Thread::_threadLoop has this form: a static function, since a pointer to an ordinary member
// function would not convert to this type.
typedef int (*vantor_thread_func_t)(void*);
// Keep the parameters equal to those of vantorCreateRawThreadEtc, or that function no longer fits
// this type.
typedef int (*vantor_create_thread_fn)(vantor_thread_func_t entryFunction, void* userData, const char* threadName,
                                       int32_t threadPriority, size_t threadStackSize, vantor_thread_id_t* threadId);

// Smaller numbers rank higher. The last two are steps to add: VANTOR_PRIORITY_DISPLAY plus
// VANTOR_PRIORITY_MORE_FAVORABLE is -4 - 1 = -5.
enum {
    VANTOR_PRIORITY_LOWEST = 19,
    VANTOR_PRIORITY_BACKGROUND = 10,
    VANTOR_PRIORITY_NORMAL = 0,
    VANTOR_PRIORITY_FOREGROUND = -2,
    VANTOR_PRIORITY_DISPLAY = -4,
    VANTOR_PRIORITY_URGENT_DISPLAY = -8,
    VANTOR_PRIORITY_AUDIO = -16,
    VANTOR_PRIORITY_URGENT_AUDIO = -19,
    VANTOR_PRIORITY_HIGHEST = -20,
    VANTOR_PRIORITY_DEFAULT = VANTOR_PRIORITY_NORMAL,
    VANTOR_PRIORITY_MORE_FAVORABLE = -1,
    VANTOR_PRIORITY_LESS_FAVORABLE = +1,
};

extern "C" {
// 1 when the detached thread started, 0 otherwise. Name, priority and stack size are not applied.
VANTOR_EXPORT int vantorCreateRawThreadEtc(vantor_thread_func_t entryFunction, void* userData, const char* threadName,
                                           int32_t threadPriority, size_t threadStackSize,
                                           vantor_thread_id_t* threadId);
VANTOR_EXPORT int vantorCreateThreadEtc(vantor_thread_func_t entryFunction, void* userData, const char* threadName,
                                        int32_t threadPriority, size_t threadStackSize, vantor_thread_id_t* threadId);
VANTOR_EXPORT int vantorCreateThread(vantor_thread_func_t fn, void* arg);
VANTOR_EXPORT int vantorCreateThreadGetID(vantor_thread_func_t fn, void* arg, vantor_thread_id_t* id);
// Replaces the creation function; replace it before threads are started.
VANTOR_EXPORT void vantorSetCreateThreadFunc(vantor_create_thread_fn func);
VANTOR_EXPORT vantor_thread_id_t vantorGetThreadId(void);
VANTOR_EXPORT int32_t vantorGetTid(void);
}

namespace vantor {
// Each value is taken from its C constant, so the two sets cannot drift apart. Thread::run uses
// PRIORITY_DEFAULT when no priority is given.
enum {
    PRIORITY_LOWEST = VANTOR_PRIORITY_LOWEST,
    PRIORITY_BACKGROUND = VANTOR_PRIORITY_BACKGROUND,
    PRIORITY_NORMAL = VANTOR_PRIORITY_NORMAL,
    PRIORITY_FOREGROUND = VANTOR_PRIORITY_FOREGROUND,
    PRIORITY_DISPLAY = VANTOR_PRIORITY_DISPLAY,
    PRIORITY_URGENT_DISPLAY = VANTOR_PRIORITY_URGENT_DISPLAY,
    PRIORITY_AUDIO = VANTOR_PRIORITY_AUDIO,
    PRIORITY_URGENT_AUDIO = VANTOR_PRIORITY_URGENT_AUDIO,
    PRIORITY_HIGHEST = VANTOR_PRIORITY_HIGHEST,
    PRIORITY_DEFAULT = VANTOR_PRIORITY_DEFAULT,
    PRIORITY_MORE_FAVORABLE = VANTOR_PRIORITY_MORE_FAVORABLE,
    PRIORITY_LESS_FAVORABLE = VANTOR_PRIORITY_LESS_FAVORABLE,
};
typedef vantor_thread_id_t thread_id_t;
typedef vantor_thread_func_t thread_func_t;
} // namespace vantor
