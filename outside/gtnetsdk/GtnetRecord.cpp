// File search, playback and download of the gtnetsdk stand-in. A file found is named after its
// channel and period ("gt00_<start>_<end>", seconds since 1970); playback and download of a file
// read the period back from the name.
#include "GtnetState.h"

#include <cstring>
#include <ctime>

using namespace devsim;
using namespace gtnet;

namespace {

// The simulator's recording types (1 and 2) as this SDK's file types (3 and 1), both ways.
constexpr FileTypePair kFileTypes[] = {{3, 1}, {1, 2}};
constexpr char kFilePrefix[] = "gt";

// The channel and period a found file's name names; false for a name this SDK never gave.
bool parseFileName(const RecordFileEntry* file, int* channel, uint32_t* from, uint32_t* to) {
    // strnlen stops at the end of the array, so a name that fills it without a NUL is not read
    // past its end.
    return file && parseFoundFileName(std::string(file->fileName, strnlen(file->fileName, sizeof file->fileName)),
                                      kFilePrefix, channel, from, to);
}

// Opens a playback or download of a login's channel over a period (not started yet); the handle,
// or -1 (error set).
int openRecorded(int login, Media::Kind kind, int channel, uint32_t from, uint32_t to, std::shared_ptr<Media>& out,
                 uint32_t* total = nullptr) {
    auto l = loginOf(login);
    if (!l)
        return fail(GTNET_ERR_HANDLE, -1);
    // The channel may come from a file name found on another login, so it is checked against this
    // login's device.
    if (channel < 0 || channel >= l->description.channels)
        return fail(GTNET_ERR_CHANNEL, -1);
    auto m = std::make_shared<Media>();
    m->kind = kind;
    m->login = login;
    m->channel = channel;
    Writer args;
    args.i32(channel).u32(from).u32(to);
    if (!openMedia(login, kind == Media::Download ? MediaDownload : MediaPlayback, args.data(), m->media, total))
        return -1;
    // The login can end while the connection is being opened. The recording is then refused, and
    // the connection just opened has to be closed here, since no handle exists to close it by.
    if (!addMedia(m)) {
        closeMedia(m);
        return fail(GTNET_ERR_HANDLE, -1);
    }
    out = m;
    // 0 is a valid number here, which is why failures of this function are -1.
    return m->id;
}

// A playback or download of the play numbering; null (error set) for any other handle.
std::shared_ptr<Media> playOrDownload(int handle) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Playbacks and downloads share the Play numbering, so one lookup finds either. GTNET_Start
    // relies on this; calls meant for one kind use mediaOf instead.
    auto it = state().media.find({Numbering::Play, handle});
    return it == state().media.end() ? fail(GTNET_ERR_HANDLE, nullptr) : it->second;
}

// One control of a running playback (logged with the caller's argument); false (error set) when it
// cannot be sent.
bool control(const char* name, int playback, int argument, int32_t code, int32_t value) {
    logCall("%s %d %d", name, playback, argument);
    auto m = mediaOf(playback, Media::Playback);
    if (!m)
        return fail(GTNET_ERR_HANDLE, false);
    // The state check and the send stay under one lock, so the playback is not marked stopped
    // between them. A playback that GTNET_Start has not started yet is refused like an unknown
    // handle.
    std::lock_guard<std::mutex> lock(m->mutex);
    if (!m->media || m->stopped || !m->started)
        return fail(GTNET_ERR_HANDLE, false);
    return m->media->control(code, value) ? true : fail(GTNET_ERR_CONNECT, false);
}

// One step of speed: the simulator's control 3 (2^value) or 4 (2^-value).
int step(int playback, const char* name, int by) {
    logCall("%s %d", name, playback);
    auto m = mediaOf(playback, Media::Playback);
    if (!m)
        return fail(GTNET_ERR_HANDLE, 0);
    std::lock_guard<std::mutex> lock(m->mutex);
    if (!m->media || m->stopped || !m->started)
        return fail(GTNET_ERR_ARGUMENT, 0);
    // The step is relative, +1 or -1, so the current speed is kept with the playback and must be
    // changed under its mutex.
    const int32_t r = m->stepSpeed(by);
    return r == ResultOk ? 1 : fail(errorOf(r), 0);
}

} // namespace

GTNET_API int GTNET_FindFile(int login, int channel, int fileType, int reserved1, const GtnetTime* start,
                             const GtnetTime* end, int reserved2, int maxFiles) {
    logCall("FindFile %d %d %d %d %d %d", login, channel, fileType, reserved1, reserved2, maxFiles);
    auto l = loginOf(login);
    if (!l)
        return fail(GTNET_ERR_HANDLE, -1);
    if (channel < 0 || channel >= l->description.channels)
        return fail(GTNET_ERR_CHANNEL, -1);
    uint32_t from, to;
    // maxFiles must be at least 1; 0 does not mean unlimited but is refused like an invalid
    // period.
    if (!periodOf(start, end, &from, &to) || maxFiles <= 0)
        return fail(GTNET_ERR_ARGUMENT, -1);
    Find find;
    find.channel = channel;
    // The search runs before a handle exists, so a failure leaves nothing for the caller to close.
    // The caller's file type is translated to the simulator's first: 3 becomes 1, and 1 becomes 2.
    const int32_t r =
        find.search(*l->session, channel, simFileType(kFileTypes, GTNET_FILE_ALL, fileType), from, to, maxFiles);
    if (r != ResultOk)
        return fail(errorOf(r), -1);
    // Ownership of the results moves into the shared searches, and from here on they are reached
    // by this handle until GTNET_CloseHandle or GTNET_Cleanup.
    const int id = state().finds.add(std::move(find));
    setError(GTNET_OK);
    return id;
}

GTNET_API int GTNET_FindNextFile(int search, GtnetFileInfo* info) {
    logCall("FindNextFile %d", search);
    if (!info)
        return fail(GTNET_ERR_ARGUMENT, -1);
    FileSearches::Answer answer;
    if (!state().finds.next(search, &answer))
        return fail(GTNET_ERR_HANDLE, -1);
    // Busy and End return before info is touched, so the record is filled only together with
    // GTNET_FIND_FILE.
    switch (answer.step) {
    case FoundFiles::Busy:
        return GTNET_FIND_BUSY;
    case FoundFiles::End:
        return GTNET_FIND_END;
    case FoundFiles::File:
        break;
    }
    describeFoundFile(info, kFilePrefix, answer.channel, answer.file, kFileTypes);
    info->channel = answer.channel;
    return GTNET_FIND_FILE;
}

GTNET_API int GTNET_CloseHandle(int handle) {
    logCall("CloseHandle %d", handle);
    // Searches are tried first, then downloads. The two do not collide because searches are
    // numbered from GTNET_SEARCH_BASE, 0x40000000, and downloads from 0.
    if (state().finds.close(handle))
        return 1;
    return stopMedia(handle, Media::Download) ? 1 : 0;
}

GTNET_API int GTNET_PlayFile(int login, const RecordFileEntry* file, int reserved) {
    logCall("PlayFile %d %.108s %d", login, file ? file->fileName : "-", reserved);
    int channel;
    uint32_t from, to;
    // Channel and period come from the name alone, so the caller needs to keep nothing else of the
    // found file.
    if (!parseFileName(file, &channel, &from, &to))
        return fail(GTNET_ERR_ARGUMENT, -1);
    std::shared_ptr<Media> m;
    // The playback is only opened. Data waits for GTNET_Start, which leaves time to set the data
    // callback first. The local pointer is not needed afterwards, as the library's media map holds
    // the playback.
    return openRecorded(login, Media::Playback, channel, from, to, m);
}

GTNET_API int GTNET_PlayTime(int login, int channel, const GtnetTime* start, const GtnetTime* end, int reserved) {
    logCall("PlayTime %d %d %d", login, channel, reserved);
    uint32_t from, to;
    if (!periodOf(start, end, &from, &to))
        return fail(GTNET_ERR_ARGUMENT, 0);
    {
        // Only a fresh numbering is moved. After GTNET_Init a first time playback gets 1, where a
        // first GTNET_PlayFile would get 0. If 0 is already taken, nothing changes here.
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().nextPlay == 0) // 0 is this call's failure
            state().nextPlay = 1;
    }
    std::shared_ptr<Media> m;
    const int id = openRecorded(login, Media::Playback, channel, from, to, m);
    // Turns the -1 of openRecorded into this call's own failure value, 0.
    return id > 0 ? id : 0;
}

GTNET_API int GTNET_StopPlay(int playback) {
    logCall("StopPlay %d", playback);
    return stopMedia(playback, Media::Playback) ? 1 : 0;
}

GTNET_API int GTNET_DownloadFile(int login, const RecordFileEntry* file, const char* savePath) {
    logCall("DownloadFile %d %.108s", login, file ? file->fileName : "-");
    int channel;
    uint32_t from, to;
    if (!parseFileName(file, &channel, &from, &to) || !savePath || !*savePath)
        return fail(GTNET_ERR_ARGUMENT, -1);
    // The file is opened before the device is asked for anything, so a path that cannot be written
    // fails without opening a connection.
    DownloadFile out(savePath);
    if (!out.isOpen())
        return fail(GTNET_ERR_FILE, -1);
    std::shared_ptr<Media> m;
    uint32_t total = 0;
    const int id = openRecorded(login, Media::Download, channel, from, to, m, &total);
    if (id < 0)
        return -1; // the file goes again
    // From here the download owns the file, so leaving this function no longer removes it. This
    // comes before the handle is returned, so the file is in place before GTNET_Start lets data
    // flow.
    out.handTo(*m, total);
    return id;
}

GTNET_API int GTNET_DownloadProgress(int download, int* total, int* progress) {
    logCall("DownloadProgress %d", download);
    auto m = mediaOf(download, Media::Download);
    if (!m || !progress)
        return fail(GTNET_ERR_HANDLE, 0);
    // Progress is already a percentage, so the total is fixed at 100 and may be left out by
    // passing null.
    if (total)
        *total = 100;
    bool writeFailed = false;
    // A negative percentage means the download failed, and writeFailed tells a file that could not
    // be written from a broken connection. *progress is left as it was in that case.
    const int percent = m->downloadPercent(&writeFailed);
    if (percent < 0)
        return fail(writeFailed ? GTNET_ERR_FILE : GTNET_ERR_CONNECT, 0);
    *progress = percent;
    return 1;
}

GTNET_API int GTNET_Start(int handle) {
    logCall("Start %d", handle);
    auto m = playOrDownload(handle);
    if (!m)
        return 0;
    std::lock_guard<std::mutex> lock(m->mutex);
    if (!m->media || m->stopped)
        return fail(GTNET_ERR_HANDLE, 0);
    // One start serves both kinds, and the flag tells a download from a playback. It runs under
    // the mutex, so the check above still holds when the recording starts.
    startRecording(m, m->kind == Media::Download, dataHandler(m), brokenReport(m, GTNET_EXCEPTION_PLAYBACK));
    return 1;
}

GTNET_API int GTNET_Pause(int playback, uint8_t pause) {
    // The simulator's codes run opposite to the argument: pausing sends control 0 and resuming
    // sends control 1. The log keeps the caller's own value.
    return control("Pause", playback, pause, pause ? 0 : 1, 0) ? 1 : 0;
}

GTNET_API int GTNET_Faster(int playback) {
    return step(playback, "Faster", 1);
}

GTNET_API int GTNET_Slower(int playback) {
    return step(playback, "Slower", -1);
}

GTNET_API int GTNET_SetPosition(int playback, int percent) {
    // A refused percentage does not reach control, which does the logging otherwise. It is logged
    // here so that each call leaves exactly one line.
    if (percent < 0 || percent > 100) {
        logCall("SetPosition %d %d", playback, percent);
        return fail(GTNET_ERR_ARGUMENT, 0);
    }
    // 50 percent is sent as 500 and 100 percent as 1000, while the log shows the 50 or 100 the
    // caller gave.
    return control("SetPosition", playback, percent, 2, percent * 10) ? 1 : 0; // thousandths of the period
}
