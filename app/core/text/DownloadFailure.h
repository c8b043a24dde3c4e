#pragma once

// Why a download did not start, or ended without its file: the result of its start (request 403)
// and the result of its failure event (event 7), shown with the row of the download list. Only a
// device that is offline lets a download wait; every other reason fails it.
namespace DownloadFailure {

constexpr int kDeviceOffline = -3;      // the device is not logged in, or did not answer
constexpr int kFolderNotWritable = -20; // the target folder refuses new files (read-only, no right)
constexpr int kDiskFull = -21;          // no space left where the file goes
constexpr int kPathTooLong = -22;       // the target path does not fit
constexpr int kWriteFailed = -23;       // the file could not take the data (full disk, size limit, error)
constexpr int kNoData = -24;            // the device sent nothing for the stall time
constexpr int kBrokeOff = -25;          // the transfer broke off (its connection closed or failed)
constexpr int kMoreThanListed = -26;    // the device sent more than the recording's listed size

struct Reason {
    int code;
    const char* key;  // the text shown (a language key)
    const char* text; // the text of the log
};
constexpr Reason kReasons[] = {
    {kDeviceOffline, "Playback.Device offline", "device offline"},
    {kFolderNotWritable, "Playback.Folder not writable", "folder not writable"},
    {kDiskFull, "Tip.There is no enough disk space!", "disk full"},
    {kPathTooLong, "Tip.The path is too long!", "path too long"},
    {kWriteFailed, "Playback.Write failed", "write failed"},
    {kNoData, "Playback.No data", "no data from the device"},
    {kBrokeOff, "Tip.Playback or download error!", "broke off"},
    {kMoreThanListed, "Playback.More than listed", "the device sent more than it listed"},
};

// The reason of a code, or null for a code that is not one.
inline const Reason* Find(int code) {
    for (const Reason& reason : kReasons)
        if (reason.code == code)
            return &reason;
    return nullptr;
}

} // namespace DownloadFailure
