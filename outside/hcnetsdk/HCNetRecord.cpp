// File search, playback and download of the HCNetSDK stand-in. A file found is named after its SDK
// channel number and period ("ch33_<start>_<end>", seconds since 1970); playback and download by
// name read the period back from the name.
#include "HCNetState.h"

#include <cstring>
#include <ctime>

using namespace devsim;
using namespace hcnet;

namespace {

// The simulator's recording types (1 and 2) as this SDK's file types (3 and 1), both ways.
constexpr FileTypePair kFileTypes[] = {{3, 1}, {1, 2}};
// One prefix serves both directions: describeFoundFile writes it into the names a search returns
// and parseFileName demands it back, so names kept by a caller stop parsing if it changes.
constexpr char kFilePrefix[] = "ch";

// The SDK channel and period a file name names; false for a name this SDK never gave.
bool parseFileName(const char* name, int* sdkChannel, uint32_t* from, uint32_t* to) {
    // The limit of 100 is the size of HCNetFileInfo::fileName. A name with no terminator within
    // those bytes is refused before the parser reads it; the longest that passes has 99
    // characters.
    return name && strnlen(name, 100) < 100 && parseFoundFileName(name, kFilePrefix, sdkChannel, from, to);
}

// Opens a playback or download media channel of a login over a period (not started yet).
int32_t openRecorded(int login, Media::Kind kind, int sdkChannel, uint32_t from, uint32_t to,
                     std::shared_ptr<Media>& out, uint32_t* total) {
    auto l = state().loginOf(login);
    if (!l)
        return fail(HCNET_ERR_HANDLE, -1);
    const int channel = l->personality.deviceChannel(sdkChannel);
    if (channel < 0)
        return fail(HCNET_ERR_CHANNEL, -1);
    auto session = state().sessionOf(login);
    if (!session)
        return fail(HCNET_ERR_HANDLE, -1);
    auto m = std::make_shared<Media>();
    m->kind = kind;
    m->login = login;
    m->deviceChannel = channel;
    m->from = from;
    m->to = to;
    Writer args = periodArgs(channel, from, to);
    const int32_t r =
        DevsimMedia::open(session->host(), session->port(), session->token(),
                          kind == Media::Download ? MediaDownload : MediaPlayback, args.data(), 5000, m->media, total);
    // When opening recorded media, ResultFailed is answered as "no recording"; every other failure
    // goes through errorOf.
    if (r == ResultFailed)
        return fail(HCNET_ERR_NO_RECORDING, -1);
    if (r != ResultOk)
        return fail(errorOf(r), -1);
    {
        // Playbacks and downloads draw their handles from the same counter, so control() can look
        // up either kind by number alone. A number taken here is not given back if addMedia then
        // refuses.
        std::lock_guard<std::mutex> lock(state().mutex);
        m->id = state().nextPlay++;
    }
    // The connection to the device is already open at this point, so a refused registration has to
    // release it before failing.
    if (!addMedia(m)) {
        m->release();
        return fail(HCNET_ERR_HANDLE, -1);
    }
    out = m;
    setError(HCNET_OK);
    return m->id;
}

// One playback control; false (error set) for a control the handle does not take.
bool control(int32_t handle, uint32_t code, uint32_t value) {
    std::shared_ptr<Media> m;
    {
        // The state lock covers only the lookup. The shared pointer keeps the media alive
        // afterwards, and the media's own lock is taken once this one is released.
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().media.find(handle);
        if (it != state().media.end() && (it->second->kind == Media::Playback || it->second->kind == Media::Download))
            m = it->second;
    }
    if (!m)
        return fail(HCNET_ERR_HANDLE, false);
    // Held to the end of the function, so the stopped test and the control that follows count as
    // one step for other threads taking this lock. Nothing called below may lock m->mutex again.
    std::lock_guard<std::mutex> lock(m->mutex);
    if (!m->media || m->stopped)
        return fail(HCNET_ERR_HANDLE, false);
    if (code == HCNET_PLAY_START) {
        // No result comes back from the start, so the call reports success at once; a connection
        // that breaks later is reported through the exception callback.
        startRecording(m, m->kind == Media::Download, dataHandler(m),
                       state().brokenMediaReport(m, HCNET_EXCEPTION_PLAYBACK));
        return true;
    }
    // A download takes no control but the start, so pause, speed and position are refused before
    // the switch.
    if (m->kind == Media::Download)
        return fail(HCNET_ERR_NOT_SUPPORTED, false);
    bool sent;
    switch (code) {
    case HCNET_PLAY_PAUSE:
    case HCNET_PLAY_RESUME:
        sent = m->media->control(code == HCNET_PLAY_PAUSE ? 0 : 1, 0);
        break;
    case HCNET_PLAY_FASTER:
    case HCNET_PLAY_SLOWER: {
        // stepSpeed answers with a result code rather than a bool, so this case returns by itself
        // and can report more than a connection error.
        const int32_t r = m->stepSpeed(code == HCNET_PLAY_FASTER ? 1 : -1);
        return r == ResultOk ? true : fail(errorOf(r), false);
    }
    case HCNET_PLAY_SET_POS:
        // Checked before the multiplication: 25 becomes 250 and 100 becomes 1000. The value is
        // unsigned, so it needs no lower bound.
        if (value > 100)
            return fail(HCNET_ERR_ARGUMENT, false);
        sent = m->media->control(2, static_cast<int32_t>(value * 10)); // thousandths of the period
        break;
    default:
        return fail(HCNET_ERR_NOT_SUPPORTED, false);
    }
    return sent ? true : fail(HCNET_ERR_CONNECT, false);
}

} // namespace

HCNET_API int32_t NET_DVR_FindFile(int32_t login, int32_t sdkChannel, uint32_t fileType, const HCNetTime* start,
                                   const HCNetTime* end) {
    auto l = state().loginOf(login);
    if (!l)
        return fail(HCNET_ERR_HANDLE, -1);
    if (!start || !end)
        return fail(HCNET_ERR_ARGUMENT, -1);
    const int channel = l->personality.deviceChannel(sdkChannel);
    if (channel < 0)
        return fail(HCNET_ERR_CHANNEL, -1);
    // The upper limit on the end also bounds the start, since the start may not lie after it; the
    // casts to 32 bits below therefore lose nothing. An equal start and end is accepted.
    const time_t from = secondsOf(*start), to = secondsOf(*end);
    if (from < 0 || to < 0 || from > to || to > UINT32_MAX)
        return fail(HCNET_ERR_ARGUMENT, -1);
    auto session = state().sessionOf(login);
    if (!session)
        return fail(HCNET_ERR_HANDLE, -1);
    Find find;
    // The search keeps the SDK channel number while the device is asked with its own. File names
    // then carry the SDK number, which openRecorded maps again on playback.
    find.channel = sdkChannel;
    const int32_t r = find.search(*session, channel, simFileType(kFileTypes, HCNET_FILE_ALL, fileType),
                                  static_cast<uint32_t>(from), static_cast<uint32_t>(to), 1000);
    if (r != ResultOk)
        return fail(errorOf(r), -1);
    const int id = state().finds.add(std::move(find));
    setError(HCNET_OK);
    return id;
}

HCNET_API int32_t NET_DVR_FindNextFile_V30(int32_t id, HCNetFileInfo* info) {
    if (!info)
        return fail(HCNET_ERR_ARGUMENT, -1);
    FileSearches::Answer answer;
    if (!state().finds.next(id, &answer))
        return fail(HCNET_ERR_HANDLE, -1);
    switch (answer.step) {
    case FoundFiles::Busy:
        return HCNET_FIND_BUSY;
    case FoundFiles::End:
        // foundNone tells a search without any result from a list that has been read to its end.
        return answer.foundNone ? HCNET_FIND_NOTHING : HCNET_FIND_END;
    case FoundFiles::File:
        break;
    }
    describeFoundFile(info, kFilePrefix, answer.channel, answer.file, kFileTypes);
    return HCNET_FIND_FILE;
}

HCNET_API int NET_DVR_FindClose_V30(int32_t id) {
    return state().finds.close(id) ? 1 : fail(HCNET_ERR_HANDLE, 0);
}

// The name alone decides what is played: "ch33_1000_1600" gives SDK channel 33 from second 1000 to
// 1600. No search has to be open, and the channel is mapped for the login passed here.
HCNET_API int32_t NET_DVR_PlayBackByName(int32_t login, const char* name, uint64_t window) {
    int sdkChannel;
    uint32_t from, to;
    if (window != 0 || !parseFileName(name, &sdkChannel, &from, &to))
        return fail(HCNET_ERR_ARGUMENT, -1);
    std::shared_ptr<Media> m;
    return openRecorded(login, Media::Playback, sdkChannel, from, to, m, nullptr);
}

HCNET_API int32_t NET_DVR_PlayBackByTime(int32_t login, int32_t sdkChannel, const HCNetTime* start,
                                         const HCNetTime* end, uint64_t window) {
    uint32_t from, to;
    if (window != 0 || !periodOf(start, end, &from, &to))
        return fail(HCNET_ERR_ARGUMENT, -1);
    std::shared_ptr<Media> m;
    return openRecorded(login, Media::Playback, sdkChannel, from, to, m, nullptr);
}

HCNET_API int NET_DVR_SetPlayDataCallBack_V40(int32_t playback, HCNetPlayDataCallback callback, void* user) {
    auto m = mediaOf(playback, Media::Playback);
    if (!m)
        return fail(HCNET_ERR_HANDLE, 0);
    m->setCallback(m->playCallback, callback, user);
    return 1;
}

HCNET_API int NET_DVR_PlayBackControl(int32_t handle, uint32_t code, uint32_t value, uint32_t* out) {
    // Cleared before the control runs, so the caller reads 0 after a failure too.
    if (out)
        *out = 0;
    return control(handle, code, value) ? 1 : 0;
}

HCNET_API int NET_DVR_PlayBackControl_V40(int32_t handle, uint32_t code, const void* inBuffer, uint32_t inLength, void*,
                                          uint32_t* outLength) {
    uint32_t value = 0;
    // Copied bytewise because the caller's buffer need not be aligned. With any other length the
    // value stays 0, which for HCNET_PLAY_SET_POS means the beginning.
    if (inBuffer && inLength == sizeof value)
        memcpy(&value, inBuffer, sizeof value);
    if (outLength)
        *outLength = 0;
    return control(handle, code, value) ? 1 : 0;
}

HCNET_API int NET_DVR_StopPlayBack(int32_t playback) {
    return stopMedia(playback, Media::Playback) ? 1 : 0;
}

HCNET_API int32_t NET_DVR_GetFileByName(int32_t login, const char* name, const char* savePath) {
    int sdkChannel;
    uint32_t from, to;
    if (!parseFileName(name, &sdkChannel, &from, &to) || !savePath || !*savePath)
        return fail(HCNET_ERR_ARGUMENT, -1);
    // Opened before the device is asked, so a path that cannot be written fails without a media
    // connection being made.
    DownloadFile file(savePath);
    if (!file.isOpen())
        return fail(HCNET_ERR_FILE, -1);
    std::shared_ptr<Media> m;
    uint32_t total = 0;
    const int32_t id = openRecorded(login, Media::Download, sdkChannel, from, to, m, &total);
    if (id < 0)
        return -1; // the file goes again
    // The media takes over the file only after openRecorded has succeeded and filled m. The caller
    // gets the handle after this, so the file is in place before HCNET_PLAY_START can be sent.
    file.handTo(*m, total);
    return id;
}

HCNET_API int NET_DVR_GetDownloadPos(int32_t download) {
    auto m = mediaOf(download, Media::Download);
    if (!m)
        return fail(HCNET_ERR_HANDLE, -1);
    bool writeFailed = false;
    const int percent = m->downloadPercent(&writeFailed);
    // A negative percentage means the download failed, and writeFailed then picks between a file
    // error and a connection error.
    return percent < 0 ? fail(writeFailed ? HCNET_ERR_FILE : HCNET_ERR_CONNECT, -1) : percent;
}

HCNET_API int NET_DVR_StopGetFile(int32_t download) {
    return stopMedia(download, Media::Download) ? 1 : 0;
}
