#pragma once

// The host's callbacks registered with Korv_SetMessageCallback: kind 0 (device messages), kind 3
// (disconnections) and kind 10 (live stream exceptions); every other kind is ignored. Readers take
// a copy and call without lock.

#include "DeviceAdapterTypes.h"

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

    // Stores a callback of kind 0, 3 or 10 (null unregisters); false for every other kind.
    bool Set(int kind, void* callback, void* user);
    Message MessageSlot() const;
    Exception ExceptionSlot() const;
    // Tells the host that the login (the adapter's own handle) is lost; nothing when the login is
    // no handle (0 or below) or no disconnection callback is registered.
    void ReportLoginLost(int login) const;
    // Tells the host that a live stream (the adapter's own handle) broke off; nothing when the
    // stream is no handle (0 or below) or no stream exception callback is registered.
    void ReportStreamBroken(int stream) const;

private:
    mutable std::mutex m_lock;
    Message m_message;
    Exception m_exception;
    RealPlay m_realPlay;
};
