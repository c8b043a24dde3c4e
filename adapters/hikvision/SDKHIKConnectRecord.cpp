// SDKHIKConnect: record search, playback and download.
#include "SDKHIKConnect.h"

#include "CalendarTime.h"
#include "FoundFileEntry.h"
#include "HikChannels.h"
#include "PlaybackRules.h"
#include "RecordTypes.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace {

// The host's file name as NUL-terminated text (the entry's field may lack the NUL).
std::string FileNameOf(const RecordFileEntry& file) {
    return std::string(file.fileName, strnlen(file.fileName, sizeof file.fileName));
}

} // namespace

// The SDK's side of a search is in the three methods below, which share m_find as the one open
// search.
int SDKHIKConnect::QueryRecrodFile(const RecordQueryInfo* query, RecordQueryCallback callback, void* user) {
    return m_query.QueryRecordFiles(query, callback, user);
}

// A refused search leaves m_find negative, so a later CloseFileSearch has nothing to close. With
// an unknown login m_find is not touched.
bool SDKHIKConnect::StartFileSearch(const RecordQueryInfo& query) {
    const int vendorLogin = m_pool.ToVendorHandle(query.login);
    if (vendorLogin < 0)
        return false;
    const HCNetTime start = ToSdkTime<HCNetTime>(query.startTime), end = ToSdkTime<HCNetTime>(query.endTime);
    m_find = NET_DVR_FindFile(vendorLogin, VendorChannel(vendorLogin, query.channel, false),
                              static_cast<uint32_t>(RecordTypeToSdk(query.recordType)), &start, &end);
    if (m_find < 0) {
        qDebug("NET_DVR_FindFile failed: %u", NET_DVR_GetLastError());
        return false;
    }
    return true;
}

// Makes a single SDK request and does not wait. FetchFoundFile is told which answers mean a file
// and a busy search, and fills the entry from info, which is zeroed first so that fields the SDK
// leaves alone read as zero.
RecordFileSource::Fetch SDKHIKConnect::NextFile(RecordFileEntry* entry) {
    HCNetFileInfo info;
    std::memset(&info, 0, sizeof info);
    const int answer = NET_DVR_FindNextFile_V30(m_find, &info);
    return FetchFoundFile(answer, HCNET_FIND_FILE, HCNET_FIND_BUSY, info, entry);
}

// Resetting m_find to -1 makes a second call do nothing instead of closing the same SDK handle
// twice.
void SDKHIKConnect::CloseFileSearch() {
    if (m_find >= 0)
        NET_DVR_FindClose_V30(m_find);
    m_find = -1;
}

// The common end of both playback starts. The record must be in m_media before the callback is set
// and playback started, because PlayDataTrampoline drops data it finds no record for. The host's
// handle is known only here, hence the copy of the record.
int SDKHIKConnect::StartPlayback(int vendorPlayback, const PlaybackRecord& record) {
    const int own = m_pool.TakeHandle(vendorPlayback, HandleKind::Playback,
                                      [](int sdkPlayback) { NET_DVR_StopPlayBack(sdkPlayback); });
    if (own == 0)
        return 0;
    PlaybackRecord kept = record;
    kept.handle = own;
    m_media.AddPlay(vendorPlayback, kept);
    NET_DVR_SetPlayDataCallBack_V40(vendorPlayback, &SDKHIKConnect::PlayDataTrampoline, this);
    NET_DVR_PlayBackControl_V40(vendorPlayback, HCNET_PLAY_START, nullptr, 0, nullptr, nullptr);
    return own;
}

int SDKHIKConnect::PlaybackByRecordFile(int login, int, const RecordFileEntry* file, PlayPosCallback position,
                                        PlayDataCallback data, void* user) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0 || !file)
        return 0;
    // The temporary string lives until the end of this statement, so its pointer holds for the
    // whole call.
    const int32_t playback = NET_DVR_PlayBackByName(vendorLogin, FileNameOf(*file).c_str(), 0);
    if (playback < 0)
        return 0;
    // The total that SeekPlayBack later works with is the file's size here; a playback by time
    // keeps the length of its time range instead. The position callback goes into brokeOff, and
    // the field a download uses for it stays null.
    PlaybackRecord record{data, nullptr, user, PlaybackRecord::FilePlayback, file->fileSize};
    record.brokeOff = position;
    return StartPlayback(playback, record);
}

int SDKHIKConnect::PlaybackByTime(int login, int channel, int startTime, int endTime, PlayPosCallback position,
                                  PlayDataCallback data, void* user, int) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0)
        return 0;
    const HCNetTime start = ToSdkTime<HCNetTime>(startTime), end = ToSdkTime<HCNetTime>(endTime);
    const int32_t playback =
        NET_DVR_PlayBackByTime(vendorLogin, VendorChannel(vendorLogin, channel, false), &start, &end, 0);
    if (playback < 0)
        return 0;
    // The total is the length of the range: 1000 to 4600 gives 3600. Widening before the
    // subtraction keeps it from overflowing an int.
    PlaybackRecord record{data, nullptr, user, PlaybackRecord::TimePlaybackOrDownload,
                          static_cast<int64_t>(endTime) - startTime};
    record.brokeOff = position;
    return StartPlayback(playback, record);
}

// Does not go through StartPlayback, because a download sets no data callback and has to be ended
// with NET_DVR_StopGetFile. It still shares the playback handle kind and the play records.
int SDKHIKConnect::DownLoadByRecordFile(int login, int, const RecordFileEntry* file, const char* savePath,
                                        PlayPosCallback position, void* user) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0 || !file || !savePath)
        return 0;
    const int32_t download = NET_DVR_GetFileByName(vendorLogin, FileNameOf(*file).c_str(), savePath);
    if (download < 0)
        return 0;
    const int own =
        m_pool.TakeHandle(download, HandleKind::Playback, [](int sdkDownload) { NET_DVR_StopGetFile(sdkDownload); });
    if (own == 0)
        return 0;
    // The data callback is null and the total is 100, as progress is counted in percent.
    PlaybackRecord record{nullptr, position, user, PlaybackRecord::TimePlaybackOrDownload, 100, own};
    record.savePath = savePath; // progress follows the bytes on disk against the listed size
    // A negative listed size is kept as 0.
    record.listedBytes = std::max(file->fileSize, 0);
    m_media.AddPlay(download, record);
    // The transfer starts once its record is in place, and the watch on downloads begins after
    // that.
    NET_DVR_PlayBackControl(download, HCNET_PLAY_START, 0, nullptr);
    m_downloads.Watch();
    return own;
}

// True means the reading is settled: a percentage, or kFailed for a failed download. False leaves
// the SDK's negative value in *percent, which is no progress to report.
bool SDKHIKConnect::ReadDownloadPercent(int vendorHandle, int* percent) {
    *percent = NET_DVR_GetDownloadPos(vendorHandle);
    if (*percent >= 0)
        return true;
    // A download the SDK knows has failed (its file, or its connection); any other reading is tried again.
    const uint32_t error = NET_DVR_GetLastError();
    if (error != HCNET_ERR_FILE && error != HCNET_ERR_CONNECT)
        return false;
    *percent = kFailed;
    return true;
}

// Looks the playback up by the SDK's number and reports it under the host's own handle. After
// StopPlayOrDownload has removed the record, late data goes nowhere.
void SDKHIKConnect::PlayDataTrampoline(int32_t playback, uint32_t dataType, const uint8_t* data, uint32_t size,
                                       void* user) {
    auto* self = static_cast<SDKHIKConnect*>(user);
    PlaybackRecord record;
    if (!self || !self->m_media.FindPlay(playback, &record) || !record.data)
        return;
    record.data(record.handle, static_cast<int>(dataType), data, static_cast<int>(size), record.user);
}

bool SDKHIKConnect::PausePlayback(int playback, int, int, bool pause) {
    const int vendorPlayback = m_pool.ToVendorHandle(playback);
    if (vendorPlayback < 0)
        return false;
    return NET_DVR_PlayBackControl_V40(vendorPlayback, pause ? HCNET_PLAY_PAUSE : HCNET_PLAY_RESUME, nullptr, 0,
                                       nullptr, nullptr) != 0;
}

// The lambda makes one step up or down and says whether the SDK took it; direction and steps are
// left to ChangePlaybackSpeed.
bool SDKHIKConnect::PlaybackControl(int playback, int direction, int steps) {
    const int vendorPlayback = m_pool.ToVendorHandle(playback);
    if (vendorPlayback < 0)
        return false;
    return ChangePlaybackSpeed(m_media, vendorPlayback, direction, steps, [vendorPlayback](bool faster) {
        return NET_DVR_PlayBackControl(vendorPlayback, faster ? HCNET_PLAY_FASTER : HCNET_PLAY_SLOWER, 0, nullptr) != 0;
    });
}

// SeekValue needs the record's kind and total to turn position and offset into the SDK's value.
// Without a record the value sent is 0.
bool SDKHIKConnect::SeekPlayBack(int playback, int position, int offset, int, int) {
    const int vendorPlayback = m_pool.ToVendorHandle(playback);
    if (vendorPlayback < 0)
        return false;
    PlaybackRecord record;
    const uint32_t value =
        m_media.FindPlay(vendorPlayback, &record) ? SeekValue(record.kind, position, offset, record.total) : 0;
    return NET_DVR_PlayBackControl(vendorPlayback, HCNET_PLAY_SET_POS, value, nullptr) != 0;
}

// The download flag must match how the handle was opened: both sorts share one handle kind, so the
// pool cannot tell them apart, and the flag alone picks the SDK's stop call. If that call fails,
// the record and the handle are kept for another try.
bool SDKHIKConnect::StopPlayOrDownload(int handle, bool download) {
    const int vendorHandle = m_pool.ToVendorHandle(handle);
    if (vendorHandle < 0)
        return false;
    if (!(download ? NET_DVR_StopGetFile(vendorHandle) : NET_DVR_StopPlayBack(vendorHandle)))
        return false;
    m_media.TakePlay(vendorHandle, nullptr);
    if (download)
        m_downloads.Forget();
    m_pool.ReleaseHandle(handle);
    return true;
}

bool SDKHIKConnect::StopPlayback(int playback, int, int) {
    return StopPlayOrDownload(playback, false);
}

bool SDKHIKConnect::StopDownLoad(int download, int, int) {
    return StopPlayOrDownload(download, true);
}
