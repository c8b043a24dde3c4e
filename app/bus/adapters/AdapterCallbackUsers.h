#pragma once

#include <map>
#include <mutex>

// The user values a module registers with the adapters' message callbacks: one per adapter,
// carrying the module and the adapter's maker number. Every adapter numbers its handles on its own
// (several start at the same number), so a handle a callback reports names a device or stream only
// together with the maker of the adapter that reported it.
template <typename Module> class AdapterCallbackUsers {
public:
    struct User {
        Module* module;
        int fac;
    };

    explicit AdapterCallbackUsers(Module* module) : m_module(module) {}

    // The user value for the adapter of maker fac; it stays valid as long as this object.
    void* For(int fac) {
        std::lock_guard<std::mutex> locker(m_mutex);
        return &m_users.emplace(fac, User{m_module, fac}).first->second;
    }

    // The user value given back by a callback; null for null.
    static const User* From(void* user) { return static_cast<const User*>(user); }

private:
    Module* const m_module;
    std::mutex m_mutex;
    std::map<int, User> m_users; // nodes never move
};
