/*
 * Keeps the stream records in two maps behind one mutex, so that each lookup, removal or change of
 * state is a single step to other threads. The SDK's handle is the key, while LiveOfLogin and
 * ReportBrokeOff pass on the adapter's handle stored in the record. A copy handed out does not
 * follow later changes of speed or finished.
 */
#include "MediaRecords.h"

namespace {

template <typename Map, typename Record> bool Lookup(const Map& map, int key, Record* out) {
    auto it = map.find(key);
    if (it == map.end())
        return false;
    if (out)
        *out = it->second;
    return true;
}

// Copying and erasing under the caller's one lock means that of two threads taking the same handle
// only one gets true. A null out still removes the record.
template <typename Map, typename Record> bool Take(Map& map, int key, Record* out) {
    auto it = map.find(key);
    if (it == map.end())
        return false;
    if (out)
        *out = it->second;
    map.erase(it);
    return true;
}

} // namespace

void MediaRecords::AddLive(int vendorHandle, const LiveStreamRecord& record) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Assignment replaces a record left under a reused SDK handle; insert would keep the old one.
    m_live[vendorHandle] = record;
}

bool MediaRecords::FindLive(int vendorHandle, LiveStreamRecord* out) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return Lookup(m_live, vendorHandle, out);
}

bool MediaRecords::TakeLive(int vendorHandle, LiveStreamRecord* out) {
    std::lock_guard<std::mutex> lock(m_lock);
    return Take(m_live, vendorHandle, out);
}

void MediaRecords::AddPlay(int vendorHandle, const PlaybackRecord& record) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_play[vendorHandle] = record;
}

bool MediaRecords::FindPlay(int vendorHandle, PlaybackRecord* out) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return Lookup(m_play, vendorHandle, out);
}

bool MediaRecords::TakePlay(int vendorHandle, PlaybackRecord* out) {
    std::lock_guard<std::mutex> lock(m_lock);
    return Take(m_play, vendorHandle, out);
}

bool MediaRecords::SetPlaySpeed(int vendorHandle, int speed) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_play.find(vendorHandle);
    if (it == m_play.end())
        return false;
    it->second.speed = speed;
    return true;
}

std::vector<int> MediaRecords::RunningDownloads() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<int> handles;
    // The list is a snapshot: a download in it may finish or be taken before the caller gets to
    // it, so FinishDownload's answer decides who reports the end.
    for (const auto& [handle, record] : m_play)
        if (record.IsDownload() && !record.finished)
            handles.push_back(handle);
    return handles;
}

bool MediaRecords::FinishDownload(int vendorHandle) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_play.find(vendorHandle);
    // Test and mark share one lock, so two threads that both see the end cannot both get true. A
    // record already taken answers false as well.
    if (it == m_play.end() || it->second.finished)
        return false;
    it->second.finished = true;
    return true;
}

std::vector<int> MediaRecords::LiveOfLogin(int vendorLogin) const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<int> handles;
    for (const auto& entry : m_live)
        if (entry.second.vendorLogin == vendorLogin)
            handles.push_back(entry.second.handle);
    return handles;
}

void MediaRecords::ReportBrokeOff(int vendorHandle) const {
    PlaybackRecord record;
    // FindPlay releases the lock before the callback runs. The mutex is not recursive, so a
    // callback that came back into these records under it would deadlock.
    if (!FindPlay(vendorHandle, &record) || !record.brokeOff)
        return;
    record.brokeOff(record.handle, static_cast<int>(record.total), PlayPosBrokeOff, record.user);
}
