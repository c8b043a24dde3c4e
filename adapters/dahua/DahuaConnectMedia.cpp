// DahuaConnect: live video, playback, downloads and the record query.
#include "DahuaConnect.h"

#include "CalendarTime.h"
#include "DahuaRules.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kQueryWaitMs = 4000;
// RecordFileEntry bytes of this adapter beyond the common ones.
constexpr size_t kDriveOffset = 536, kClusterOffset = 540, kHintOffset = 548;
// Bytes of the SDK's file name that FillEntry copies into an entry; the last of them is
// overwritten with the terminator.
constexpr size_t kSdkNameSize = 128;
// The host's record-type codes from this one on ask for pictures.
constexpr int kFirstPictureCode = 9;

// The host counts time in seconds, the SDK in calendar fields. FromSdkTime goes the other way and
// lists the fields in the same order.
DhTime ToSdkTime(int seconds) {
    CalendarTime c;
    SecondsToCalendar(seconds, &c);
    return DhTime{c.year, c.month, c.day, c.hour, c.minute, c.second};
}

int FromSdkTime(const DhTime& t) {
    return CalendarToSeconds(CalendarTime{t.year, t.month, t.day, t.hour, t.minute, t.second});
}

// These values lie at raw byte offsets inside the entry, so they are copied byte by byte, which
// needs neither alignment nor a member of that type.
int32_t EntryInt(const RecordFileEntry& entry, size_t offset) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&entry) + offset, sizeof v);
    return v;
}

void SetEntryInt(RecordFileEntry* entry, size_t offset, int32_t v) {
    std::memcpy(reinterpret_cast<uint8_t*>(entry) + offset, &v, sizeof v);
}

// The SDK's record file information of an entry of a query.
DhRecordFile ToSdkFile(const RecordFileEntry& entry, bool full) {
    DhRecordFile file;
    std::memset(&file, 0, sizeof file);
    file.channel = entry.channel;
    // One byte less than the field is copied into the zeroed structure, so the name is terminated
    // even when localPath is longer.
    std::memcpy(file.fileName, entry.localPath, sizeof file.fileName - 1);
    // The entry holds the size as the device listed it: KB.
    file.sizeKb = entry.fileSize;
    file.start = ToSdkTime(entry.startTime);
    file.end = ToSdkTime(entry.endTime);
    // Drive, cluster and hint are the values FillEntry stored when the file was listed. They go
    // back for playback and recording downloads; for a picture they stay 0.
    if (full) {
        file.driveNo = static_cast<uint32_t>(EntryInt(entry, kDriveOffset));
        file.startCluster = static_cast<uint32_t>(EntryInt(entry, kClusterOffset));
        file.hint = static_cast<uint8_t>(EntryInt(entry, kHintOffset));
    }
    return file;
}

// A record file of the SDK as the host's entry.
void FillEntry(const RecordQueryInfo& query, const DhRecordFile& f, RecordFileEntry* e) {
    // The entry must arrive zeroed, as RunQuery provides it: an unlisted record type leaves
    // recordType untouched, and typeAboveTen is written for pictures alone.
    e->deviceId = query.deviceId;
    e->channel = static_cast<uint8_t>(f.channel);
    std::memcpy(e->localPath, f.fileName, kSdkNameSize);
    e->localPath[kSdkNameSize - 1] = 0;
    e->startTime = FromSdkTime(f.start);
    e->endTime = FromSdkTime(f.end);
    // What the device says: its record counts whole KB, so the bytes are not known here.
    e->fileSize = f.sizeKb;
    SetEntryInt(e, kDriveOffset, static_cast<int32_t>(f.driveNo));
    SetEntryInt(e, kClusterOffset, static_cast<int32_t>(f.startCluster));
    SetEntryInt(e, kHintOffset, f.hint);
    // The device's types are renumbered for the host: 0 becomes 3 and 3 becomes 4, while 1 and 2
    // keep their numbers.
    switch (f.recordType) {
    case 0:
        e->recordType = 3;
        break;
    case 1:
        e->recordType = 1;
        break;
    case 2:
        e->recordType = 2;
        break;
    case 3:
        e->recordType = 4;
        break;
    case DHSDK_RECORD_PICTURE:
        e->typeAboveTen = 1;
        break;
    default:
        break;
    }
}

} // namespace

// Used for live streams, which are entered before their data callback is set. Playbacks and
// downloads enter their records through EndOpenLocked instead.
void DahuaConnect::AddRecord(int handle, std::unique_ptr<DahuaStreamRecord> record) {
    std::lock_guard<std::mutex> lock(m_streamLock);
    m_streams[handle] = std::move(record);
}

int DahuaConnect::DataCallback(int32_t handle, uint32_t, uint8_t* buffer, uint32_t length, void* user) {
    auto* self = static_cast<DahuaConnect*>(user);
    // FeedData takes the length as an int, so a block that would turn negative is dropped here.
    if (!self || length > 0x7FFFFFFF)
        return 1;
    // Held through FeedData, so a stop on another thread cannot erase the record while it is being
    // fed.
    std::lock_guard<std::mutex> lock(self->m_streamLock);
    auto it = self->m_streams.find(handle);
    if (it != self->m_streams.end())
        it->second->FeedData(handle, buffer, static_cast<int>(length));
    else
        self->KeepEarlyLocked(handle, 0, buffer, static_cast<int>(length));
    return 1;
}

bool DahuaConnect::KeepEarlyLocked(int handle, int position, const uint8_t* data, int length) {
    // The limit counts the data of all handles together: with 4,194,000 bytes kept, 300 more fit
    // under 4,194,304 but 400 do not. Positions carry no data and add nothing to it.
    if (m_opening == 0 || handle == 0 || length < 0 || m_earlyBytes + static_cast<size_t>(length) > kMaxEarlyBytes)
        return false;
    EarlyCall call;
    call.position = position;
    // The data is copied because it is used only after this callback has returned.
    if (data && length > 0)
        call.data.assign(data, data + length);
    m_earlyBytes += call.data.size();
    m_early[handle].push_back(std::move(call));
    return true;
}

// Must come before the SDK call that opens, since callbacks can arrive before that call returns.
// Each BeginOpen needs one EndOpenLocked, also after a failed open; otherwise m_opening never gets
// back to 0 and calls of unknown handles go on being kept.
void DahuaConnect::BeginOpen() {
    std::lock_guard<std::mutex> lock(m_streamLock);
    ++m_opening;
}

void DahuaConnect::EndOpenLocked(int32_t handle, std::unique_ptr<DahuaStreamRecord> record) {
    auto early = m_early.find(handle);
    if (record) {
        // The pointer is taken before the map becomes the owner, because the kept calls are still
        // to be fed to the record.
        DahuaStreamRecord* r = record.get();
        m_streams[handle] = std::move(record);
        // What came before the record, in its order, ahead of anything later (the lock is held).
        if (early != m_early.end()) {
            for (const EarlyCall& call : early->second) {
                if (call.position == 0)
                    r->FeedData(handle, call.data.data(), static_cast<int>(call.data.size()));
                else if (call.position == PlayPosFinished)
                    r->EndOfStream();
                else
                    r->BrokeOff();
            }
        }
    }
    // Kept calls of this handle are dropped whether or not there was a record to take them, and
    // their bytes are given back to the limit.
    if (early != m_early.end()) {
        for (const EarlyCall& call : early->second)
            m_earlyBytes -= call.data.size();
        m_early.erase(early);
    }
    // With two opens in progress, the first to end brings the count from 2 to 1 and leaves the
    // other handle's calls in place; the second brings it to 0 and clears what remains.
    if (--m_opening == 0) { // no open is left that could claim the rest
        m_early.clear();
        m_earlyBytes = 0;
    }
}

void DahuaConnect::PositionCallback(int handle, int, int done, void* user) {
    auto* self = static_cast<DahuaConnect*>(user);
    // Other position values are ignored, as the progress of a download comes from the bytes its
    // record writes.
    if (!self || (done != PlayPosFinished && done != PlayPosBrokeOff))
        return;
    // The end of a stream (everything sent) and a channel that broke off are told to the host, playback
    // or download.
    std::lock_guard<std::mutex> lock(self->m_streamLock);
    auto it = self->m_streams.find(handle);
    if (it == self->m_streams.end()) {
        // The end can come before the open has returned. It is kept without data, and
        // EndOpenLocked repeats it after the data that preceded it.
        self->KeepEarlyLocked(handle, done, nullptr, 0);
        return;
    }
    if (done == PlayPosFinished)
        it->second->EndOfStream();
    else
        it->second->BrokeOff();
}

int DahuaConnect::StartRealPlay(int login, int channel, int streamType, int reserved, RealDataCallback callback,
                                void* user, int* error) {
    // The channel is passed by address and may be changed, so this has to run before
    // DHSDK_RealPlay uses it.
    const int playType = DahuaPlayType(streamType, &channel);
    const int32_t stream = DHSDK_RealPlay(login, channel, reserved, playType);
    if (stream <= 0)
        return stream;
    // The record is in the map before the data callback is set, so the first block already finds
    // it. A live stream therefore needs no BeginOpen.
    auto record = std::make_unique<DahuaStreamRecord>(stream);
    record->SetCallbacks(callback, nullptr, user);
    AddRecord(stream, std::move(record));
    {
        std::lock_guard<std::mutex> lock(m_streamLock);
        m_liveLogins[stream] = login;
    }
    if (!DHSDK_SetRealDataCallback(stream, &DahuaConnect::DataCallback, this)) {
        // The stream would stay open in the SDK with nobody to take its data.
        DHSDK_StopRealPlay(stream);
        std::lock_guard<std::mutex> lock(m_streamLock);
        m_streams.erase(stream);
        m_liveLogins.erase(stream);
        if (error)
            *error = kLiveStartFailed;
        return 0;
    }
    return stream;
}

bool DahuaConnect::StopRealPlay(int stream, int, int) {
    // The callback is taken away before the stream is stopped. Both SDK calls run without the
    // stream lock, which DataCallback needs on the SDK's thread.
    DHSDK_SetRealDataCallback(stream, nullptr, nullptr);
    const bool stopped = DHSDK_StopRealPlay(stream) != 0;
    // When the SDK refuses to stop, record and login stay entered, so the host can call again with
    // the same handle.
    if (stopped) {
        std::lock_guard<std::mutex> lock(m_streamLock);
        m_streams.erase(stream);
        m_liveLogins.erase(stream);
    }
    return stopped;
}

// The caller must have called BeginOpen, because both callbacks may run before the handle is
// returned.
int32_t DahuaConnect::PlayFile(int login, const DhRecordFile& file) {
    return DHSDK_PlayBackByRecordFile(login, &file, 0, &DahuaConnect::PositionCallback, this,
                                      &DahuaConnect::DataCallback, this);
}

int DahuaConnect::EnterPlayback(int32_t handle, PlayDataCallback data, PlayPosCallback position, void* user) {
    std::unique_ptr<DahuaStreamRecord> record;
    // A handle of 0 gets no record but still goes on to EndOpenLocked, which has to balance the
    // caller's BeginOpen.
    if (handle != 0) {
        record = std::make_unique<DahuaStreamRecord>(handle);
        record->SetCallbacks(data, position, user);
    }
    std::lock_guard<std::mutex> lock(m_streamLock);
    EndOpenLocked(handle, std::move(record));
    return handle;
}

int DahuaConnect::PlaybackByRecordFile(int login, int, const RecordFileEntry* file, PlayPosCallback position,
                                       PlayDataCallback data, void* user) {
    if (!file)
        return 0;
    BeginOpen();
    // PlayFile is an argument, so it has returned before EnterPlayback starts and takes the stream
    // lock.
    return EnterPlayback(PlayFile(login, ToSdkFile(*file, true)), data, position, user);
}

int DahuaConnect::PlaybackByTime(int login, int channel, int startTime, int endTime, PlayPosCallback position,
                                 PlayDataCallback data, void* user, int) {
    const DhTime start = ToSdkTime(startTime), end = ToSdkTime(endTime);
    BeginOpen();
    return EnterPlayback(DHSDK_PlayBackByTime(login, channel, &start, &end, 0, &DahuaConnect::PositionCallback, this,
                                              &DahuaConnect::DataCallback, this),
                         data, position, user);
}

int DahuaConnect::DownLoadByRecordFile(int login, int, const RecordFileEntry* file, const char* savePath,
                                       PlayPosCallback position, void* user) {
    if (!file || !savePath)
        return 0;
    // The host's position callback and user pointer go straight to the SDK here. No record is
    // made, so this path needs no BeginOpen, and a later stop finds nothing in the map.
    if (file->typeAboveTen) { // a picture: the SDK downloads it itself
        const DhRecordFile sdkFile = ToSdkFile(*file, false);
        return DHSDK_DownloadByRecordFile(login, &sdkFile, savePath, position, user);
    }
    const DhRecordFile sdkFile = ToSdkFile(*file, true);
    BeginOpen();
    const int32_t handle = DHSDK_DownloadByRecordFileEx(login, &sdkFile, &DahuaConnect::PositionCallback, this,
                                                        &DahuaConnect::DataCallback, this);
    std::unique_ptr<DahuaStreamRecord> record;
    if (handle != 0) {
        // The record's total is the listed KB turned into bytes: 3 KB give 3072. The product is
        // formed in 64 bits and held at 0x7FFFFFFF, which applies from 2,097,152 KB upwards; a
        // negative size counts as 0.
        record = std::make_unique<DahuaStreamRecord>(handle);
        qDebug("Create handle OK-----------%p--%d", static_cast<void*>(record.get()), handle);
        record->SetCallbacks(static_cast<PlayDataCallback>(nullptr), position, user);
        // Progress counts the bytes written against the listed KB; the end is the SDK's report alone.
        record->SetTotal(
            static_cast<uint32_t>(std::min<int64_t>(std::max(file->fileSize, 0) * int64_t(1024), 0x7FFFFFFF)));
        // No file to write to: no progress for a file that does not exist.
        if (!record->AttachWriter(savePath))
            record.reset();
    }
    {
        // This runs for each outcome to end the open. A record that lost its writer has been
        // reset, so the handle is then missing from the map and control falls through to the stop
        // below.
        std::lock_guard<std::mutex> lock(m_streamLock);
        EndOpenLocked(handle, std::move(record));
        if (handle == 0 || m_streams.count(handle))
            return handle;
    }
    // Reached when the SDK has opened the download but its file could not be opened for writing.
    // The lock is released by now, as the SDK may not be called under it.
    DHSDK_StopPlayBack(handle);
    return 0;
}

bool DahuaConnect::PausePlayback(int playback, int, int, bool pause) {
    return DHSDK_PausePlayBack(playback, pause ? 1 : 0) != 0;
}

bool DahuaConnect::SeekPlayBack(int playback, int position, int offset, int, int) {
    return DHSDK_SeekPlayBack(playback, position, static_cast<uint32_t>(offset)) != 0;
}

bool DahuaConnect::PlaybackControl(int playback, int direction, int steps) {
    // Direction 0 means slower and needs at least one step; normal speed is asked for with
    // direction 1 and 0 steps.
    if (playback == 0 || steps < 0 || steps > 3 || (direction == 0 && steps == 0))
        return false;
    // Fast and slow move on from the current speed, so each request starts from normal and does
    // not depend on the one before. Direction 1 with 3 steps doubles three times to 8 times;
    // direction 0 with 2 steps halves twice to a quarter.
    if (!DHSDK_NormalPlayBack(playback))
        return false;
    for (int i = 0; i < steps; ++i)
        if (!(direction ? DHSDK_FastPlayBack(playback) : DHSDK_SlowPlayBack(playback)))
            return false;
    return true;
}

bool DahuaConnect::StopPlayOrDownload(int handle) {
    if (handle == 0)
        return false;
    // The SDK is stopped first and without the stream lock, so a data callback waiting for that
    // lock can finish.
    const bool stopped = DHSDK_StopPlayBack(handle) != 0;
    std::unique_ptr<DahuaStreamRecord> record;
    {
        std::lock_guard<std::mutex> lock(m_streamLock);
        auto it = m_streams.find(handle);
        if (it != m_streams.end()) {
            it->second->DetachWriter();
            // Ownership moves to the local pointer declared outside this block, so the record is
            // destroyed after the lock is released. This happens even if the SDK reported a failed
            // stop.
            record = std::move(it->second);
            m_streams.erase(it);
        }
    }
    return stopped;
}

bool DahuaConnect::StopPlayback(int playback, int, int) {
    return StopPlayOrDownload(playback);
}

bool DahuaConnect::StopDownLoad(int download, int, int) {
    return StopPlayOrDownload(download);
}

int DahuaConnect::QueryRecrodFile(const RecordQueryInfo* query, RecordQueryCallback callback, void* user) {
    if (!query)
        return -1;
    std::lock_guard<std::mutex> lock(m_queryLock);
    // One query runs at a time; a second one is refused with -1 rather than queued.
    if (m_queryThread.Running())
        return -1;
    // The query is copied, so the caller's structure may go once this returns. All three slots are
    // filled before the thread starts, because RunQuery reads them.
    m_query = std::make_unique<RecordQueryInfo>(*query);
    m_queryCallback = callback;
    m_queryUser = user;
    return m_queryThread.Start(&DahuaConnect::QueryWorker, this) ? 0 : -1;
}

int DahuaConnect::QueryWorker(void* self) {
    static_cast<DahuaConnect*>(self)->RunQuery();
    return 0;
}

void DahuaConnect::RunQuery() {
    std::unique_ptr<RecordQueryInfo> query;
    RecordQueryCallback callback;
    void* user;
    {
        // The slots are emptied under the lock and the query then works on its own copies, so the
        // lock is not held during the device's answers or the host's callback.
        std::lock_guard<std::mutex> lock(m_queryLock);
        query = std::move(m_query);
        callback = m_queryCallback;
        user = m_queryUser;
    }
    if (!query || !callback)
        return;
    // The caller's maximum, bounded; below 1 nothing is asked.
    const int max = std::min(query->maxResults, kMaxQueryFiles);
    if (max < 1) {
        // The callback gets a zeroed entry with the count 0, so its pointer is valid even though
        // nothing was asked.
        RecordFileEntry none;
        std::memset(&none, 0, sizeof none);
        callback(&none, 0, user);
        return;
    }
    std::vector<DhRecordFile> files(static_cast<size_t>(max));
    std::vector<RecordFileEntry> entries(static_cast<size_t>(max));
    std::memset(files.data(), 0, files.size() * sizeof(DhRecordFile));
    std::memset(entries.data(), 0, entries.size() * sizeof(RecordFileEntry));
    // The device lists the picture it took beside each recording: a search lists what it asked
    // for, recordings (the host's codes below 9) or pictures. An answer that fills the array is
    // followed by another from the end of its last file, until the maximum is kept or the device
    // has no more.
    const bool pictures = query->recordType >= kFirstPictureCode;
    const int sdkType = pictures ? DHSDK_RECORD_PICTURE : query->recordType;
    const DhTime end = ToSdkTime(query->endTime);
    int32_t from = query->startTime;
    int kept = 0;
    // Only a failure of the first request is reported as -1. If a later one fails, the files kept
    // so far are still delivered.
    for (bool first = true;; first = false) {
        std::memset(files.data(), 0, files.size() * sizeof(DhRecordFile));
        const DhTime start = ToSdkTime(from);
        int count = 0;
        if (!DHSDK_QueryRecordFile(query->login, query->channel, sdkType, &start, &end, nullptr, files.data(),
                                   static_cast<int>(files.size() * sizeof(DhRecordFile)), &count, kQueryWaitMs, 0)) {
            if (first) {
                callback(entries.data(), -1, user);
                return;
            }
            break;
        }
        // The device's count is held within the array before it is used as an index limit.
        count = std::clamp(count, 0, max);
        int32_t lastEnd = from;
        for (int i = 0; i < count && kept < max; ++i) {
            const DhRecordFile& f = files[static_cast<size_t>(i)];
            // Taken before the filter below, so files of the other kind also move the next start
            // forward.
            lastEnd = std::max(lastEnd, FromSdkTime(f.end));
            if ((f.recordType == DHSDK_RECORD_PICTURE) != pictures)
                continue;
            FillEntry(*query, f, &entries[static_cast<size_t>(kept++)]);
        }
        // Say max is 100 and the search runs from 1000 to 9000: 100 files come, 60 are kept and
        // the last ends at 5000, so the next request starts at 5000. If that brings 30 files, the
        // search is over. An end that does not pass the current start also stops it, as the same
        // request would repeat forever.
        if (count < max || kept >= max || lastEnd <= from || lastEnd >= query->endTime)
            break;
        from = lastEnd;
    }
    callback(entries.data(), kept, user);
}
