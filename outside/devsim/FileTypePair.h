// The file types a maker SDK names the simulator's recording types by: each stand-in keeps its own
// table of pairs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace devsim {

// One of the SDK's file types and the simulator's recording type it stands for.
struct FileTypePair {
    int64_t sdk;
    int sim;
};

// The simulator's type for a searched file type: 0 for the SDK's "every type", -1 for a type
// nothing is recorded as.
template <size_t N> int simFileType(const FileTypePair (&table)[N], int64_t everyType, int64_t sdkType) {
    if (sdkType == everyType)
        return 0;
    for (const FileTypePair& t : table)
        if (t.sdk == sdkType)
            return t.sim;
    return -1;
}

// The SDK's file type of a recording type, 0 for one the table does not name.
template <size_t N> int64_t sdkFileType(const FileTypePair (&table)[N], int simType) {
    for (const FileTypePair& t : table)
        if (t.sim == simType)
            return t.sdk;
    return 0;
}

} // namespace devsim
