#include "FoundFiles.h"

namespace devsim {

bool FoundFiles::read(const std::vector<uint8_t>& data) {
    Reader r(data);
    const uint32_t n = r.u32();
    for (uint32_t i = 0; i < n && r.ok(); ++i) {
        RecordingFile f;
        if (f.read(r))
            files.push_back(f);
    }
    return r.atEnd();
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

} // namespace devsim
