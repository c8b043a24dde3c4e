// Record search, playback and download of the native adapter.
#include "NativeAdapter.h"

#include "RecordSearch.h"
#include "SdkTime.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// The fields not set here are zero. Playback passes 0 as record type, while DownLoadByTime passes
// on its caller's type.
CorvaneSearchCondition PeriodRequest(int channel, int recordType, int startTime, int endTime) {
    CorvaneSearchCondition request{};
    request.channel = channel;
    request.recordType = recordType;
    SplitTime(startTime, &request.start);
    SplitTime(endTime, &request.end);
    return request;
}

} // namespace

// Returns at once: 0 means the search has started, -1 that the query is null or another search is
// running, whichever login that one is for. The results come through the callback on the search
// thread, so user must stay valid until then.
int NativeAdapter::QueryRecordFiles(const RecordQueryInfo* query, RecordQueryCallback callback, void* user) {
    if (!query)
        return -1;
    {
        // The busy test and the claim of the search thread are one step: of two callers racing,
        // exactly one starts a search.
        std::lock_guard<std::mutex> lock(m_searchLock);
        if (m_searchBusy)
            return -1;
        m_searchBusy = true;
        m_queryCallback = callback;
        m_queryUser = user;
    }
    // The query is copied into the job, so the caller's may go away after the return.
    // RecordSearchThreadProc deletes the job.
    auto* job = new SearchJob{this, *query, callback, user};
    // The previous search has cleared its claim; let its thread finish returning before reuse.
    m_searchThread.wait();
    m_searchThread.SetThreadFunc(&NativeAdapter::RecordSearchThreadProc, job);
    m_searchThread.start();
    return 0;
}

// The claim is given up last, after the callback has returned. A callback that starts a new search
// therefore gets -1 and never reaches the wait, where the thread would wait for itself. The
// adapter pointer is read first because the job is deleted before the claim is cleared.
int NativeAdapter::RecordSearchThreadProc(void* context) {
    auto* job = static_cast<SearchJob*>(context);
    NativeAdapter* adapter = job->adapter;
    adapter->RunSearch(job);
    delete job;
    std::lock_guard<std::mutex> lock(adapter->m_searchLock);
    adapter->m_searchBusy = false;
    return 0;
}

// Without a callback nothing is searched. Otherwise the callback is called once, with a null array
// when there are no entries; a found of -1 reports that memory ran out.
void NativeAdapter::RunSearch(SearchJob* job) {
    if (!job->callback)
        return;
    std::vector<RecordFileEntry> results;
    int found;
    try {
        const int login = job->query.login;
        const RecordSearch::FindFilesFn findFiles = [&](const CorvaneSearchCondition& condition,
                                                        CorvaneFileEntry* batch, int* count) {
            return m_sdk.FindFiles(login, &condition, batch, RecordSearch::kBatchSize * sizeof(CorvaneFileEntry), count,
                                   5000);
        };
        found = RecordSearch::Run(job->query, findFiles, &results);
        // The second pass works on the entries already found, so an empty or failed search skips
        // it. The count passed to the callback stays that of the first pass.
        if (found > 0)
            RecordSearch::TakeTypes(job->query, findFiles, &results);
    } catch (const std::bad_alloc&) {
        // Partial results are dropped so that -1 does not come with entries. Uncaught, the
        // exception would leave the thread function with the search still marked busy.
        results.clear();
        found = -1;
    }
    // The array is lent to the callback only.
    job->callback(results.empty() ? nullptr : results.data(), found, job->user);
}

// The file only supplies the period: playback is requested by time, and the channel comes from the
// argument, not from the entry. Both callbacks receive the same user pointer.
int NativeAdapter::PlaybackByRecordFile(int login, int channel, const RecordFileEntry* file, PlayPosCallback position,
                                        PlayDataCallback data, void* user) {
    if (!file)
        return 0;
    const CorvaneSearchCondition request = PeriodRequest(channel, 0, file->startTime, file->endTime);
    return m_sdk.StartPlayback(login, &request, data, user, position, user);
}

int NativeAdapter::PlaybackByTime(int login, int channel, int startTime, int endTime, PlayPosCallback position,
                                  PlayDataCallback data, void* user) {
    const CorvaneSearchCondition request = PeriodRequest(channel, 0, startTime, endTime);
    return m_sdk.StartPlayback(login, &request, data, user, position, user);
}

// Unlike playback, this asks for the file by name and takes the channel from the entry.
int NativeAdapter::DownLoadByRecordFile(const RecordFileEntry* file, const char* savePath, PlayPosCallback position,
                                        void* user, int login) {
    if (!file || !savePath)
        return 0;
    CorvaneFileEntry entry{};
    entry.channel = file->channel;
    entry.fileSize = file->fileSize;
    std::memcpy(entry.fileName, file->fileName, sizeof entry.fileName);
    // A name that fills the whole field loses its last byte here, so that the SDK gets terminated
    // text.
    entry.fileName[sizeof entry.fileName - 1] = 0;
    SplitTimeWithDay(file->startTime, &entry.start);
    SplitTimeWithDay(file->endTime, &entry.end);
    return m_sdk.DownloadFile(login, &entry, savePath, position, user);
}

int NativeAdapter::DownLoadByTime(int login, int channel, int startTime, int endTime, int recordType,
                                  const char* savePath, uint8_t flag, PlayPosCallback position, void* user, int extra) {
    if (!savePath)
        return 0;
    const CorvaneSearchCondition request = PeriodRequest(channel, recordType, startTime, endTime);
    return m_sdk.DownloadByTime(login, &request, savePath, flag, position, user, extra);
}

bool NativeAdapter::PausePlayback(int playback, bool pause) {
    return m_sdk.PlaybackControl(playback, pause ? CORVANE_PLAY_PAUSE : CORVANE_PLAY_RESUME, 0);
}

// Every code other than PlaybackControlSpeedA means slower, so pass speed codes only; pausing and
// seeking have their own methods.
bool NativeAdapter::PlaybackControl(int playback, int code, int value) {
    return m_sdk.PlaybackControl(playback, code == PlaybackControlSpeedA ? CORVANE_PLAY_FASTER : CORVANE_PLAY_SLOWER,
                                 value);
}

// The argument that is not used must be -1. Position 30 with time -1 seeks to 30, and position -1
// with time 600 seeks to 600. With both given, nothing is sent and the answer is false.
bool NativeAdapter::SeekPlayBack(int playback, int position, int time) {
    if (time == -1)
        return m_sdk.PlaybackControl(playback, CORVANE_PLAY_SEEK, position);
    if (position == -1)
        return m_sdk.PlaybackControl(playback, CORVANE_PLAY_SEEK, time);
    return false;
}

bool NativeAdapter::StopPlayback(int playback) {
    return m_sdk.StopPlayback(playback);
}

bool NativeAdapter::StopDownLoad(int download) {
    return m_sdk.StopDownload(download);
}
