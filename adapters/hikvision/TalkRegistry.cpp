/*
 * Links the numbers given to the SDK with the host's callbacks: Open files an entry, Deliver looks
 * it up when talk data comes, and Close erases it. All of them work on the single instance from
 * Get, under its lock.
 */
#include "TalkRegistry.h"

TalkRegistry& TalkRegistry::Get() {
    static TalkRegistry registry;
    return registry;
}

void* TalkRegistry::Open(TalkDataCallback callback, void* user) {
    auto entry = std::make_shared<Entry>();
    entry->callback = callback;
    entry->user = user;
    TalkRegistry& self = Get();
    std::lock_guard<std::mutex> lock(self.m_lock);
    const uintptr_t number = self.m_next++;
    self.m_entries.emplace(number, std::move(entry));
    return reinterpret_cast<void*>(number);
}

void TalkRegistry::Close(void* number) {
    // Declared ahead of the lock because locals are destroyed in reverse order.
    std::shared_ptr<const Entry> gone; // freed outside the lock
    TalkRegistry& self = Get();
    std::lock_guard<std::mutex> lock(self.m_lock);
    auto found = self.m_entries.find(reinterpret_cast<uintptr_t>(number));
    if (found == self.m_entries.end())
        return;
    gone = std::move(found->second);
    self.m_entries.erase(found);
}

void TalkRegistry::Deliver(void* number, int talk, const char* data, int length, uint8_t flag) {
    std::shared_ptr<const Entry> entry;
    {
        TalkRegistry& self = Get();
        std::lock_guard<std::mutex> lock(self.m_lock);
        auto found = self.m_entries.find(reinterpret_cast<uintptr_t>(number));
        if (found == self.m_entries.end())
            return;
        // The shared copy keeps the entry alive if Close runs during the callback, so a delivery
        // already begun can still finish after Close.
        entry = found->second;
    }
    if (entry->callback)
        entry->callback(talk, data, length, flag, entry->user);
}

size_t TalkRegistry::OpenCount() {
    TalkRegistry& self = Get();
    std::lock_guard<std::mutex> lock(self.m_lock);
    return self.m_entries.size();
}
