#pragma once

// The host's callbacks registered with Korv_SetMessageCallback: kind 0 (device messages), kind 3
// (disconnections) and kind 10 (live stream exceptions); every other kind is ignored. Readers hold a
// copy while they call it without the lock; replacing or removing a callback waits until the calls
// of copies taken before have returned (unless it is made from inside such a call), so a host that
// unregisters before it goes is never called afterwards.

#include "DeviceAdapterTypes.h"

#include <condition_variable>
#include <mutex>

class CallbackSlots {
public:
    struct Message {
        DeviceMessageCallback callback = nullptr;
        void* user = nullptr;
    };
    struct Exception {
        DeviceExceptionCallback callback = nullptr;
        void* user = nullptr;
    };
    struct RealPlay {
        RealPlayEventCallback callback = nullptr;
        void* user = nullptr;
    };

    // A copy of a slot that the slots count as in use until it goes: call through it, then let it go.
    template <typename Slot> class Held {
    public:
        Held(const CallbackSlots& owner, const Slot& slot);
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        decltype(Slot::callback) callback;
        void* user;

    private:
        const CallbackSlots& m_owner;
    };

    // Stores a callback of kind 0, 3 or 10 (null unregisters); false for every other kind.
    bool Set(int kind, void* callback, void* user);
    Held<Message> MessageSlot() const;
    Held<Exception> ExceptionSlot() const;
    // Tells the host that the login (the adapter's own handle) is lost; nothing when the login is
    // no handle (0 or below) or no disconnection callback is registered.
    void ReportLoginLost(int login) const;
    // Tells the host that a live stream (the adapter's own handle) broke off; nothing when the
    // stream is no handle (0 or below) or no stream exception callback is registered.
    void ReportStreamBroken(int stream) const;

private:
    void Release() const;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_idle;
    mutable int m_inUse = 0; // held copies
    Message m_message;
    Exception m_exception;
    RealPlay m_realPlay;
};
