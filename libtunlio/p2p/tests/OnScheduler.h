// Runs code of a test on the scheduler thread, where the components under test live.
#pragma once

#include "vantor/MyUsageEnvironment.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vantor_test {

// Runs fn on the thread of env's loop after everything posted before, and waits for it; false when
// the environment refused it or it did not run within the time limit.
inline bool runOnScheduler(vantor::MyUsageEnvironment& env, std::function<void()> fn, int seconds = 20) {
    struct Job {
        std::function<void()> fn;
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    } job;
    job.fn = std::move(fn);
    if (env.triggerTask_l(
            [](void* d) {
                auto* j = static_cast<Job*>(d);
                j->fn();
                std::lock_guard<std::mutex> g(j->m);
                j->done = true;
                j->cv.notify_all();
            },
            &job) == nullptr)
        return false;
    std::unique_lock<std::mutex> g(job.m);
    return job.cv.wait_for(g, std::chrono::seconds(seconds), [&] { return job.done; });
}

} // namespace vantor_test
