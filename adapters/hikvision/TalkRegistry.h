#pragma once

#include "DeviceAdapterTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

// The host's callbacks of the talks under way, for the SDK's talk callback to find. The SDK is given
// a number, never a pointer, as its user value: a callback that comes after its talk stopped (the SDK
// may call back late) finds nothing and reaches nobody, and a stopped talk's entry is freed at once.
// Numbers are never given twice; one registry serves every adapter object of the process.
class TalkRegistry {
public:
    // A new entry for the host's callback and user value; its number, as the SDK's user value.
    static void* Open(TalkDataCallback callback, void* user);
    // Forgets the entry: no callback of the SDK reaches its host from now on. Unknown numbers are ignored.
    static void Close(void* number);
    // Hands the SDK's talk data to the host of the entry, under the talk handle given; nothing when the
    // entry is closed. The registry's lock is not held across the host's callback.
    static void Deliver(void* number, int talk, const char* data, int length, uint8_t flag);
    // How many entries are open (the talks under way of every adapter object).
    static size_t OpenCount();

private:
    struct Entry {
        TalkDataCallback callback = nullptr;
        void* user = nullptr;
    };
    static TalkRegistry& Get();

    std::mutex m_lock;
    uintptr_t m_next = 1;
    std::map<uintptr_t, std::shared_ptr<const Entry>> m_entries;
};
