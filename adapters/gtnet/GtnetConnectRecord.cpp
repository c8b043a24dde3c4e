// GtnetConnect: record search, playback and download. Playback and download handles are the SDK's
// plus 1; the play map is keyed by the SDK's handle.
#include "GtnetConnect.h"

#include "CalendarTime.h"
#include "FoundFileEntry.h"
#include "PlaybackRules.h"
#include "RecordTypes.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxSearchFiles = 10000;

} // namespace

int GtnetConnect::QueryRecrodFile(const RecordQueryInfo* query, RecordQueryCallback callback, void* user) {
    return m_query.QueryRecordFiles(query, callback, user);
}

bool GtnetConnect::StartFileSearch(const RecordQueryInfo& query) {
    const int vendorLogin = m_pool.ToVendorHandle(query.login);
    if (vendorLogin < 0)
        return false;
    const GtnetTime start = ToSdkTime<GtnetTime>(query.startTime), end = ToSdkTime<GtnetTime>(query.endTime);
    // One member holds the search, so only one can be open at a time: NextFile reads from it and
    // CloseFileSearch ends it.
    m_find = GTNET_FindFile(vendorLogin, query.channel, RecordTypeToSdk(query.recordType), 0, &start, &end, 0,
                            kMaxSearchFiles);
    // Only a negative value is a failure; 0 counts as an open search.
    if (m_find < 0) {
        qDebug("gtnet file search failed: %d", GTNET_GetLastError());
        return false;
    }
    return true;
}

RecordFileSource::Fetch GtnetConnect::NextFile(RecordFileEntry* entry) {
    GtnetFileInfo info;
    // Cleared first, so a field the SDK leaves alone reads as zero.
    std::memset(&info, 0, sizeof info);
    const int answer = GTNET_FindNextFile(m_find, &info);
    return FetchFoundFile(answer, GTNET_FIND_FILE, GTNET_FIND_BUSY, info, entry);
}

// Makes no SDK call when no search is open, and the reset to -1 keeps a second call from closing
// the same handle again.
void GtnetConnect::CloseFileSearch() {
    if (m_find >= 0)
        GTNET_CloseHandle(m_find);
    m_find = -1;
}

// The record is stored before the data callback is set and before GTNET_Start, because
// PlayDataTrampoline finds the host's callback through it. The plus 1 keeps SDK handle 0 apart
// from the host's 0 for failure: SDK handle 0 becomes 1, and the stop, pause and seek methods take
// the 1 off again.
int GtnetConnect::StartPlayOrDownload(int vendorHandle, const PlaybackRecord& record) {
    PlaybackRecord kept = record;
    kept.handle = vendorHandle + 1;
    m_media.AddPlay(vendorHandle, kept);
    if (!kept.IsDownload()) // the SDK hands playback data to the same data role as live video
        GTNET_SetDataCallback(vendorHandle, &GtnetConnect::PlayDataTrampoline, this, GTNET_HANDLE_PLAYBACK);
    GTNET_Start(vendorHandle);
    // A download gets no data callback; the poll asks for its progress through ReadDownloadPercent
    // instead.
    if (kept.IsDownload())
        m_downloads.Watch();
    return kept.handle;
}

int GtnetConnect::PlaybackByRecordFile(int login, int, const RecordFileEntry* file, PlayPosCallback position,
                                       PlayDataCallback data, void* user) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0 || !file)
        return 0;
    const int playback = GTNET_PlayFile(vendorLogin, file, 0);
    // 0 is a valid SDK handle here, so only a negative one is a failure.
    if (playback < 0)
        return 0;
    // The file size is the total that SeekPlayBack measures an offset against.
    PlaybackRecord record{data, nullptr, user, PlaybackRecord::FilePlayback, file->fileSize};
    // A playback keeps the host's position callback as brokeOff and leaves the record's second
    // field null; a download puts it in that second field.
    record.brokeOff = position;
    return StartPlayOrDownload(playback, record);
}

int GtnetConnect::PlaybackByTime(int login, int channel, int startTime, int endTime, PlayPosCallback position,
                                 PlayDataCallback data, void* user, int) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0)
        return 0;
    const GtnetTime start = ToSdkTime<GtnetTime>(startTime), end = ToSdkTime<GtnetTime>(endTime);
    const int playback = GTNET_PlayTime(vendorLogin, channel, &start, &end, 0);
    if (playback <= 0)
        return 0;
    // The total is the span in seconds, widened to 64 bits before the subtraction so that it
    // cannot overflow.
    PlaybackRecord record{data, nullptr, user, PlaybackRecord::TimePlaybackOrDownload,
                          static_cast<int64_t>(endTime) - startTime};
    record.brokeOff = position;
    return StartPlayOrDownload(playback, record);
}

int GtnetConnect::DownLoadByRecordFile(int login, int, const RecordFileEntry* file, const char* savePath,
                                       PlayPosCallback position, void* user) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0 || !file || !savePath)
        return 0;
    const int download = GTNET_DownloadFile(vendorLogin, file, savePath);
    if (download < 0)
        return 0;
    PlaybackRecord record{nullptr, position, user, PlaybackRecord::TimePlaybackOrDownload, 100};
    record.savePath = savePath; // progress follows the bytes on disk against the listed size
    // A negative listed size counts as 0.
    record.listedBytes = std::max(file->fileSize, 0);
    return StartPlayOrDownload(download, record);
}

// True means that percent holds an answer, which may be kFailed; false means that this reading
// says nothing about the download.
bool GtnetConnect::ReadDownloadPercent(int vendorHandle, int* percent) {
    int total = 100;
    if (GTNET_DownloadProgress(vendorHandle, &total, percent) != 0)
        return true;
    // A download the SDK knows has failed (its file, or its connection); any other reading is tried again.
    const int error = GTNET_GetLastError();
    if (error != GTNET_ERR_FILE && error != GTNET_ERR_CONNECT)
        return false;
    *percent = kFailed;
    return true;
}

// Data for a playback whose record is already taken is dropped, as is data for a record without a
// data callback.
void GtnetConnect::PlayDataTrampoline(int playback, int dataType, const uint8_t* data, int length, void* user) {
    auto* self = static_cast<GtnetConnect*>(user);
    PlaybackRecord record;
    if (!self || !self->m_media.FindPlay(playback, &record) || !record.data)
        return;
    record.data(record.handle, dataType, data, length, record.user);
}

bool GtnetConnect::PausePlayback(int playback, int, int, bool pause) {
    return GTNET_Pause(playback - 1, pause ? 1 : 0) != 0;
}

// The lambda makes a single SDK step up or down; ChangePlaybackSpeed decides from the record,
// direction and steps how to use it.
bool GtnetConnect::PlaybackControl(int playback, int direction, int steps) {
    const int vendorPlayback = playback - 1;
    return ChangePlaybackSpeed(m_media, vendorPlayback, direction, steps, [vendorPlayback](bool faster) {
        return (faster ? GTNET_Faster(vendorPlayback) : GTNET_Slower(vendorPlayback)) != 0;
    });
}

bool GtnetConnect::SeekPlayBack(int playback, int position, int offset, int, int) {
    const int vendorPlayback = playback - 1;
    PlaybackRecord record;
    // The kind and total of the record decide how position and offset are read: half of a file's
    // bytes becomes 50. Without a record the SDK is asked with 0, and its answer is the result.
    const uint32_t value =
        m_media.FindPlay(vendorPlayback, &record) ? SeekValue(record.kind, position, offset, record.total) : 0;
    return GTNET_SetPosition(vendorPlayback, static_cast<int>(value)) != 0;
}

bool GtnetConnect::StopPlayback(int playback, int, int) {
    // The record is taken only after the SDK has agreed, so a refused stop leaves the playback
    // controllable.
    if (!GTNET_StopPlay(playback - 1))
        return false;
    m_media.TakePlay(playback - 1, nullptr);
    return true;
}

// A download ends with GTNET_CloseHandle, where a playback ends with GTNET_StopPlay. When the SDK
// refuses, both the record and the poll are left as they are.
bool GtnetConnect::StopDownLoad(int download, int, int) {
    if (!GTNET_CloseHandle(download - 1))
        return false;
    m_media.TakePlay(download - 1, nullptr);
    m_downloads.Forget();
    return true;
}
