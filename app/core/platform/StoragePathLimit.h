#pragma once

#include <QString>

// The local record index keeps a file's full path in 255 bytes of UTF-8: a recording or picture with
// a longer path would be written but never found by local search or the disk clean-up. A storage
// folder is accepted only when the names the client writes into it still fit.
class StoragePathLimit {
public:
    static constexpr int kMaxPathBytes = 255;
    // Room kept for a file name (a recording's name with the longest device name takes about 90).
    static constexpr int kNameRoom = 96;

    static bool PathFits(const QString& path);
    // The absolute folder, a separator and kNameRoom bytes fit.
    static bool FolderFits(const QString& folder);
};
