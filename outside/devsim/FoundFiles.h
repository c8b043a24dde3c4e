// The files a stand-in's search found, walked by its caller: a first "busy" answer, then one file
// a call, then the end. A found file is named after its SDK's prefix, the channel number searched
// and its period ("ch05_<start>_<end>", seconds since 1970); playback and download of a file read
// the period back from the name.
#pragma once

#include "CalendarRecord.h"
#include "DevsimClient.h"
#include "FileTypePair.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace devsim {

struct FoundFiles {
    enum Step { Busy, File, End };

    int channel = 0; // the channel searched, as the SDK numbers it
    std::vector<RecordingFile> files;
    size_t next = 0;
    bool answeredBusy = false;

    // Asks for the recordings of a device channel of the simulator's type (nothing for a type
    // below 0) over a period, at most `most`: the simulator's result, ResultNoConnection for a
    // malformed answer.
    int32_t search(DevsimSession& session, int deviceChannel, int simType, uint32_t from, uint32_t to, int most);
    // Takes the simulator's answer to OpFindFiles; false when it is malformed.
    bool read(const std::vector<uint8_t>& data);
    // The next answer of the walk; with File, *file is the next file.
    Step step(const RecordingFile** file);
};

// The searches a stand-in has answered and its caller walks, by the handle it was given.
class FileSearches {
public:
    // One answer of a walk: with File, the file found.
    struct Answer {
        FoundFiles::Step step = FoundFiles::End;
        int channel = 0;        // the channel searched, as the SDK numbers it
        bool foundNone = false; // the search found no file at all
        RecordingFile file;
    };

    explicit FileSearches(int firstHandle) : m_first(firstHandle), m_next(firstHandle) {}

    // Keeps an answered search under a new handle.
    int add(FoundFiles find);
    // The next answer of the search's walk; false when there is no such search.
    bool next(int handle, Answer* out);
    // Ends the search; false when there is no such search.
    bool close(int handle);
    // Ends every search; with restart, handles count from the first one again.
    void clear(bool restart);

private:
    const int m_first;
    std::mutex m_mutex; // the fields below
    std::map<int, FoundFiles> m_searches;
    int m_next;
};

// The name of a found file of the channel and period.
void nameFoundFile(char* out, size_t size, const char* prefix, int channel, uint32_t from, uint32_t to);
// The channel and period a found file's name names; false for a name never given.
bool parseFoundFileName(const std::string& name, const char* prefix, int* channel, uint32_t* from, uint32_t* to);

// The SDK's record of a found file: its name, period, size and the SDK's file type (the rest zero).
template <typename Info, size_t N>
void describeFoundFile(Info* info, const char* prefix, int channel, const RecordingFile& f,
                       const FileTypePair (&types)[N]) {
    memset(info, 0, sizeof *info);
    nameFoundFile(info->fileName, sizeof info->fileName, prefix, channel, f.start, f.end);
    info->start = calendarOf<decltype(info->start)>(f.start);
    info->end = calendarOf<decltype(info->end)>(f.end);
    info->fileSize = static_cast<int32_t>(std::min<uint32_t>(f.size, INT32_MAX));
    info->fileType = static_cast<uint8_t>(sdkFileType(types, f.type));
}

} // namespace devsim
