#pragma once

#include <mutex>

// Copies the value stored under key out of a map guarded by mutex; false (out untouched) when absent.
template <class Map, class Key, class Value>
bool CopyOutLocked(std::mutex& mutex, const Map& map, const Key& key, Value* out) {
    std::lock_guard<std::mutex> locker(mutex);
    auto it = map.constFind(key);
    if (it == map.constEnd())
        return false;
    *out = it.value();
    return true;
}
