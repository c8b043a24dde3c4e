// The files a stand-in's search found, walked by its caller: a first "busy" answer, then one file
// a call, then the end.
#pragma once

#include "DevsimClient.h"

#include <vector>

namespace devsim {

struct FoundFiles {
    enum Step { Busy, File, End };

    std::vector<RecordingFile> files;
    size_t next = 0;
    bool answeredBusy = false;

    // Takes the simulator's answer to OpFindFiles; false when it is malformed.
    bool read(const std::vector<uint8_t>& data);
    // The next answer of the walk; with File, *file is the next file.
    Step step(const RecordingFile** file);
};

} // namespace devsim
