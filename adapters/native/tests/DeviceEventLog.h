/*
 * Both callbacks append under one lock and then signal, so a test can hold the lock and wait on
 * changed until the entries it expects are there. The user pointer given to the adapter must be
 * this log, which has to outlive the last callback.
 */
#pragma once

// Collects what an adapter reports through DeviceMessageCallback and DeviceExceptionCallback, from
// whatever thread it calls on.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

struct DeviceEventLog {
    struct Message {
        int login, kind;
        std::vector<uint8_t> row;
    };

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Message> messages;
    std::vector<int> exceptions;

    static void OnMessage(int login, int kind, const uint8_t* data, int length, void* user) {
        auto* self = static_cast<DeviceEventLog*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        // The row is a copy, so it stays valid whatever the caller does with data afterwards.
        self->messages.push_back({login, kind, std::vector<uint8_t>(data, data + length)});
        self->changed.notify_all();
    }
    static void OnException(int login, int, int, void* user) {
        auto* self = static_cast<DeviceEventLog*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->exceptions.push_back(login);
        self->changed.notify_all();
    }
};
