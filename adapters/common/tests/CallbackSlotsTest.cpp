// The host's callbacks kept by an adapter: a host that unregisters is not called afterwards, even by a
// call that had taken its callback just before.
#include "CallbackSlots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A disconnection callback that stays inside its call until the test lets it go.
struct SlowHost {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, letGo = false;
    std::atomic<int> calls{0};
    CallbackSlots* slots = nullptr;

    static void Lost(int, int, int, void* user) {
        auto* self = static_cast<SlowHost*>(user);
        ++self->calls;
        std::unique_lock<std::mutex> lock(self->mutex);
        self->inside = true;
        self->changed.notify_all();
        self->changed.wait(lock, [&] { return self->letGo; });
    }
    // Unregisters itself from inside its own call.
    static void LostAndLeave(int, int, int, void* user) {
        auto* self = static_cast<SlowHost*>(user);
        ++self->calls;
        self->slots->Set(MessageCallbackException, nullptr, nullptr);
    }
};

TEST(CallbackSlots, UnregisteringWaitsForACallInProgress) {
    CallbackSlots slots;
    SlowHost host;
    ASSERT_TRUE(slots.Set(MessageCallbackException, reinterpret_cast<void*>(&SlowHost::Lost), &host));
    std::thread sdk([&] { slots.ReportLoginLost(7); });
    {
        std::unique_lock<std::mutex> lock(host.mutex);
        ASSERT_TRUE(host.changed.wait_for(lock, std::chrono::seconds(15), [&] { return host.inside; }));
    }
    std::atomic<bool> unregistered{false};
    std::thread leaving([&] {
        slots.Set(MessageCallbackException, nullptr, nullptr);
        unregistered = true;
    });
    // The host may go once the unregistration returns: it must not while its callback still runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(unregistered) << "unregistered while the callback still ran";
    {
        std::lock_guard<std::mutex> lock(host.mutex);
        host.letGo = true;
        host.changed.notify_all();
    }
    sdk.join();
    leaving.join();
    EXPECT_TRUE(unregistered);
    slots.ReportLoginLost(7);
    EXPECT_EQ(host.calls, 1) << "called after it unregistered";
}

TEST(CallbackSlots, ACallbackMayUnregisterItself) {
    CallbackSlots slots;
    SlowHost host;
    host.slots = &slots;
    ASSERT_TRUE(slots.Set(MessageCallbackException, reinterpret_cast<void*>(&SlowHost::LostAndLeave), &host));
    slots.ReportLoginLost(3); // returns: the callback does not wait for itself
    slots.ReportLoginLost(3);
    EXPECT_EQ(host.calls, 1);
    EXPECT_FALSE(slots.Set(5, nullptr, nullptr)) << "a kind the slots do not keep";
}

} // namespace
