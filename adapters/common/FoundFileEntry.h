#pragma once

// A file an SDK's search found, as the host's record entry: the SDK's file record names its type
// (fileType, a pool adapter's SDK file type), period (start, end: the SDK's calendar records), name
// (fileName, a char array that may lack the NUL) and size (fileSize).

#include "CalendarTime.h"
#include "DeviceAdapterTypes.h"
#include "RecordQuery.h"
#include "RecordTypes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

template <typename SdkFile> void FoundFileToEntry(const SdkFile& file, RecordFileEntry* entry) {
    entry->recordType = static_cast<uint8_t>(SdkFileTypeToRecord(file.fileType));
    entry->startTime = FromSdkTime(file.start);
    entry->endTime = FromSdkTime(file.end);
    const size_t length = std::min(strnlen(file.fileName, sizeof file.fileName), sizeof entry->fileName - 1);
    std::memcpy(entry->fileName, file.fileName, length);
    entry->fileName[length] = 0;
    entry->fileSize = file.fileSize;
}

// One answer of an SDK's file search as the frame's fetch: the SDK's answer code, its codes for "a
// file" and "still searching" (anything else ends the search), and the file record it filled.
template <typename SdkFile>
RecordFileSource::Fetch FetchFoundFile(int answer, int fileAnswer, int busyAnswer, const SdkFile& file,
                                       RecordFileEntry* entry) {
    if (answer == busyAnswer)
        return RecordFileSource::StillSearching;
    if (answer != fileAnswer)
        return RecordFileSource::SearchEnded;
    FoundFileToEntry(file, entry);
    return RecordFileSource::FileFound;
}
