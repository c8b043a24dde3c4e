/*
 * Fetches a device's recordings with one request, lets a caller walk them by handle, and converts
 * between a file's name and its channel and period. A FoundFiles filled by search() is moved into
 * the map by add(), and next() advances it until close() or clear() drops it. One mutex guards the
 * map, the walk positions and the handle counter.
 */
#include "FoundFiles.h"

#include <cinttypes>
#include <cstdio>

namespace devsim {

int32_t FoundFiles::search(DevsimSession& session, int deviceChannel, int simType, uint32_t from, uint32_t to,
                           int most) {
    // simFileType gives -1 for a type nothing is recorded as: the search then succeeds with no
    // files, without asking the device.
    if (simType < 0)
        return ResultOk;
    Writer w;
    w.i32(deviceChannel).i32(simType).u32(from).u32(to).i32(most);
    std::vector<uint8_t> data;
    const int32_t r = session.request(OpFindFiles, w.data(), &data, 5000);
    if (r != ResultOk)
        return r;
    return read(data) ? ResultOk : ResultNoConnection;
}

bool FoundFiles::read(const std::vector<uint8_t>& data) {
    Reader r(data);
    const uint32_t n = r.u32();
    // The count comes from the device, so the loop also ends when the data runs out.
    for (uint32_t i = 0; i < n && r.ok(); ++i) {
        RecordingFile f;
        if (f.read(r))
            files.push_back(f);
    }
    // Bytes left over make the answer malformed too; files read so far stay in the list.
    return r.atEnd();
}

int FileSearches::add(FoundFiles find) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int handle = m_next++;
    m_searches[handle] = std::move(find);
    return handle;
}

bool FileSearches::next(int handle, Answer* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_searches.find(handle);
    if (it == m_searches.end())
        return false;
    FoundFiles& find = it->second;
    const RecordingFile* file = nullptr;
    out->step = find.step(&file);
    out->channel = find.channel;
    out->foundNone = find.files.empty();
    // Copied under the lock, since the pointer leads into the map, where close() may erase the
    // search.
    if (file)
        out->file = *file;
    return true;
}

bool FileSearches::close(int handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_searches.erase(handle) != 0;
}

void FileSearches::clear(bool restart) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_searches.clear();
    if (restart)
        m_next = m_first;
}

FoundFiles::Step FoundFiles::step(const RecordingFile** file) {
    if (!answeredBusy) {
        answeredBusy = true;
        return Busy;
    }
    if (next >= files.size())
        return End;
    *file = &files[next++];
    return File;
}

void nameFoundFile(char* out, size_t size, const char* prefix, int channel, uint32_t from, uint32_t to) {
    // Prefix "ch", channel 5 and period 100 to 200 give "ch05_100_200".
    snprintf(out, size, "%s%02d_%" PRIu32 "_%" PRIu32, prefix, channel, from, to);
}

bool parseFoundFileName(const std::string& name, const char* prefix, int* channel, uint32_t* from, uint32_t* to) {
    const size_t head = strlen(prefix);
    if (name.compare(0, head, prefix) != 0)
        return false;
    int used = 0;
    unsigned long long a = 0, b = 0;
    // %n stores the characters consumed and is not counted in the 3, so the length comparison
    // refuses trailing text. *channel may be written even when the name is refused.
    if (sscanf(name.c_str() + head, "%d_%llu_%llu%n", channel, &a, &b, &used) != 3 ||
        head + static_cast<size_t>(used) != name.size() || a >= b || b > UINT32_MAX)
        return false;
    *from = static_cast<uint32_t>(a);
    *to = static_cast<uint32_t>(b);
    return true;
}

} // namespace devsim
