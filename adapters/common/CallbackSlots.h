#pragma once

// The host's callbacks registered with Korv_SetMessageCallback: kind 0 (device messages) and
// kind 3 (disconnections); every other kind is ignored. Readers take a copy and call without lock.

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

    // Stores a callback of kind 0 or 3 (null unregisters); false for every other kind.
    bool Set(int kind, void* callback, void* user);
    Message MessageSlot() const;
    Exception ExceptionSlot() const;
    // Tells the host that the login (the adapter's own handle) is lost; nothing when the login is
    // no handle (0 or below) or no disconnection callback is registered.
    void ReportLoginLost(int login) const;

private:
    mutable std::mutex m_lock;
    Message m_message;
    Exception m_exception;
};
