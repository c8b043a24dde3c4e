#pragma once

// Ending a login's live streams before the login itself ends, so that no frame of them reaches the
// host after the logout. The adapters keep a map from live stream to the login that opened it,
// under a lock they share with their other stream records.

#include <map>
#include <mutex>
#include <vector>

// Calls stop(stream) for every stream of liveLogins whose login is owner; the lock is taken only
// while the streams are looked up, so stop may take it again.
template <typename Stop>
void StopLoginStreams(std::mutex& lock, const std::map<int, int>& liveLogins, int owner, Stop stop) {
    std::vector<int> streams;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& [stream, login] : liveLogins)
            if (login == owner)
                streams.push_back(stream);
    }
    for (int stream : streams)
        stop(stream);
}
