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
} // namespace DownloadFailure
