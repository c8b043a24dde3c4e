// Live video, playback, downloads and talk of the dhnetsdk stand-in: the simulator's frames go to
// the data callback as the container that libStreamReaderModule.so splits, in chunks of varying
// size, on the channel's own thread.
#include "DhState.h"

#include <cstring>

using namespace devsim;
using namespace dhnet;

namespace {

// Chunk sizes the container is cut into, in turn.
constexpr size_t kChunks[] = {1500, 700, 4096, 333, 9000, 64, 2048};
constexpr int kOpenWaitMs = 5000;

// Hands the pending container bytes on, whole chunks only unless flush; called on the thread of the
// device channel of the generation without the channel's lock held. A paused playback holds that
// thread here until it resumes, stops, or a seek replaces the device channel (whose close waits for
// the thread): the bytes stay pending for the channel that follows.
void handOn(const std::shared_ptr<Media>& m, bool flush, uint32_t generation) {
    for (;;) {
        DhDataCallback callback;
        void* user;
        std::vector<uint8_t> chunk;
        {
            std::unique_lock<std::mutex> lock(m->mutex);
            m->wake.wait(lock, [&] { return m->stopped || !m->paused || m->generation != generation; });
            if (m->stopped || m->generation != generation)
                return;
            if (!m->data) {
                // Nobody takes the data yet: it is dropped, all that is pending at once. What is
                // pending always ends at a frame's end, so the callback, once set, gets the
                // container from the start of a frame.
                m->handed += m->pending.size();
                m->pending.clear();
                m->frameEnds.clear();
                return;
            }
            const size_t want = kChunks[m->chunk % (sizeof kChunks / sizeof kChunks[0])];
            if (m->pending.empty() || (m->pending.size() < want && !flush))
                return;
            const size_t n = std::min(want, m->pending.size());
            chunk.assign(m->pending.begin(), m->pending.begin() + static_cast<std::ptrdiff_t>(n));
            m->pending.erase(m->pending.begin(), m->pending.begin() + static_cast<std::ptrdiff_t>(n));
            ++m->chunk;
            m->handed += n;
            while (!m->frameEnds.empty() && m->frameEnds.front() <= m->handed)
                m->frameEnds.pop_front();
            callback = m->data;
            user = m->dataUser;
        }
        callback(m->id, 0, chunk.data(), static_cast<uint32_t>(chunk.size()), user);
    }
}

// The handlers of one device channel of the record: generation is the record's when the channel opened.
DevsimMedia::DataHandler containerHandler(const std::shared_ptr<Media>& m, uint32_t generation) {
    std::weak_ptr<Media> weak = m;
    return [weak, generation](uint16_t dataType, uint32_t, uint32_t, const uint8_t* data, size_t size) {
        auto m = weak.lock();
        if (!m || (dataType != DataVideo && dataType != DataAudio))
            return;
        {
            std::lock_guard<std::mutex> lock(m->mutex);
            if (m->stopped || m->generation != generation || !m->container.AppendPrivate(m->pending, data, size))
                return;
            m->frameEnds.push_back(m->handed + m->pending.size());
        }
        handOn(m, false, generation);
    };
}

DevsimMedia::EndHandler containerEnd(const std::shared_ptr<Media>& m, uint32_t generation) {
    std::weak_ptr<Media> weak = m;
    return [weak, generation](int32_t reason) {
        auto m = weak.lock();
        if (!m)
            return;
        handOn(m, true, generation); // the rest of the file; nothing follows
        DhPositionCallback callback;
        void* user;
        {
            std::lock_guard<std::mutex> lock(m->mutex);
            if (m->stopped || m->generation != generation)
                return;
            callback = m->position;
            user = m->positionUser;
        }
        if (callback) // -1: everything was sent; -2: the connection closed or broke before
            callback(m->id, static_cast<int>(m->total), reason == 0 ? -1 : -2, user);
    };
}

// Sends a playback's speed step to the device.
int sendSpeed(const std::shared_ptr<Media>& m, int step) {
    std::shared_ptr<DevsimMedia> media;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        if (m->stopped || step < -3 || step > 3)
            return fail(DHSDK_ERROR_ARGUMENT, 0);
        media = m->media;
        m->speed = step;
    }
    if (!media || !media->control(step >= 0 ? 3 : 4, step >= 0 ? step : -step))
        return fail(DHSDK_ERROR_CONNECT, 0);
    return 1;
}

std::shared_ptr<Media> newMedia(Media::Kind kind, int login) {
    auto m = std::make_shared<Media>();
    m->kind = kind;
    m->id = newId();
    m->login = login;
    return m;
}

// Opens the simulator's channel for the record and registers it; 0 (error set) on failure.
int32_t openAndAdd(const std::shared_ptr<Media>& m, MediaKind kind, Writer& args, DevsimMedia::DataHandler onData,
                   DevsimMedia::EndHandler onEnd, uint32_t* total = nullptr) {
    auto l = loginOf(m->login);
    if (!l)
        return fail(DHSDK_ERROR_HANDLE, 0);
    std::shared_ptr<DevsimMedia> media;
    const int32_t r =
        DevsimMedia::open(l->address, l->port, l->session->token(), kind, args.data(), kOpenWaitMs, media, total);
    if (r != ResultOk)
        return fail(errorOf(r), 0);
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->media = media;
    }
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().media[m->id] = m;
    }
    media->start(std::move(onData), std::move(onEnd));
    return m->id;
}

int simTypeOf(int recordType) {
    return recordType == 2 ? 2 : recordType == DHSDK_RECORD_PICTURE ? 4 : 0;
}

uint8_t recordTypeOf(int simType) {
    return simType == 2 ? 2 : simType == 4 ? DHSDK_RECORD_PICTURE : 0;
}

// The period of a record file as the query gave it; false when the record is not one of the
// stand-in's (its cluster is the start second).
bool periodOf(const DhRecordFile& file, uint32_t* from, uint32_t* to, bool checkCluster = true) {
    *from = toSeconds(file.start);
    *to = toSeconds(file.end);
    return (!checkCluster || file.startCluster == *from) && *to > *from;
}

Writer periodArgs(int channel, uint32_t from, uint32_t to) {
    Writer w;
    w.i32(channel).u32(from).u32(to);
    return w;
}

// Plays or downloads the period of a record file through the container; the file is checked by the caller.
int32_t openRecordFile(int32_t login, const DhRecordFile& file, uint32_t from, uint32_t to, MediaKind kind,
                       DhPositionCallback position, void* positionUser, DhDataCallback data, void* dataUser) {
    auto m = newMedia(Media::Playback, login);
    m->channel = file.channel;
    m->from = from;
    m->to = to;
    m->total = static_cast<uint32_t>(file.sizeKb) * 1024u;
    m->data = data;
    m->dataUser = dataUser;
    m->position = position;
    m->positionUser = positionUser;
    Writer w = periodArgs(file.channel, from, to);
    return openAndAdd(m, kind, w, containerHandler(m, 0), containerEnd(m, 0));
}

// The playback behind a handle; null (error set) when the handle is no playback.
std::shared_ptr<Media> playbackOf(int32_t handle) {
    auto m = mediaOf(handle);
    if (!m || m->kind != Media::Playback) {
        fail(DHSDK_ERROR_HANDLE, 0);
        return nullptr;
    }
    return m;
}

// Steps the playback's speed by delta from where it is.
int stepSpeed(int32_t handle, int delta) {
    auto m = playbackOf(handle);
    if (!m)
        return 0;
    std::unique_lock<std::mutex> lock(m->mutex);
    const int step = m->speed + delta;
    lock.unlock();
    return sendSpeed(m, step);
}

} // namespace

DHSDK_API int32_t DHSDK_RealPlay(int32_t login, int channel, intptr_t, int playType) {
    countCall();
    auto m = newMedia(Media::Live, login);
    m->channel = channel;
    Writer w;
    w.i32(channel).i32(playType >= 3 ? 1 : 0);
    std::weak_ptr<Media> weak = m;
    return openAndAdd(m, MediaLive, w, containerHandler(m, 0), [weak](int32_t) {
        auto self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->stopped)
                return;
        }
        DhRealPlayEndCallback callback;
        void* user;
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            callback = state().realPlayEnd;
            user = state().realPlayEndUser;
        }
        if (callback)
            callback(self->id, user);
    });
}

DHSDK_API void DHSDK_SetRealPlayEndCallback(DhRealPlayEndCallback callback, void* user) {
    countCall();
    std::lock_guard<std::mutex> lock(state().mutex);
    state().realPlayEnd = callback;
    state().realPlayEndUser = user;
}

DHSDK_API int DHSDK_SetRealDataCallback(int32_t stream, DhDataCallback callback, void* user) {
    countCall();
    auto m = mediaOf(stream);
    if (!m || m->kind != Media::Live)
        return fail(DHSDK_ERROR_HANDLE, 0);
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (callback && state().refuseDataCallback)
            return fail(DHSDK_ERROR_REFUSED, 0);
    }
    std::lock_guard<std::mutex> lock(m->mutex);
    m->data = callback;
    m->dataUser = user;
    return 1;
}

DHSDK_API int DHSDK_StopRealPlay(int32_t stream) {
    countCall();
    auto m = mediaOf(stream);
    if (!m || m->kind != Media::Live)
        return fail(DHSDK_ERROR_HANDLE, 0);
    return stopMedia(stream) ? 1 : 0;
}

DHSDK_API int32_t DHSDK_PlayBackByRecordFile(int32_t login, const DhRecordFile* file, intptr_t,
                                             DhPositionCallback position, void* positionUser, DhDataCallback data,
                                             void* dataUser) {
    countCall();
    auto l = loginOf(login);
    if (!l)
        return fail(DHSDK_ERROR_HANDLE, 0);
    uint32_t from, to;
    if (!file || !periodOf(*file, &from, &to))
        return fail(DHSDK_ERROR_ARGUMENT, 0);
    // Played at the pace of the recording.
    return openRecordFile(login, *file, from, to, MediaPlayback, position, positionUser, data, dataUser);
}

DHSDK_API int32_t DHSDK_DownloadByRecordFileEx(int32_t login, const DhRecordFile* file, DhPositionCallback position,
                                               void* positionUser, DhDataCallback data, void* dataUser) {
    countCall();
    if (!loginOf(login))
        return fail(DHSDK_ERROR_HANDLE, 0);
    uint32_t from, to;
    if (!file || !periodOf(*file, &from, &to) || file->recordType == DHSDK_RECORD_PICTURE)
        return fail(DHSDK_ERROR_ARGUMENT, 0);
    // The file is read whole from the device, once, as fast as it comes.
    return openRecordFile(login, *file, from, to, MediaDownload, position, positionUser, data, dataUser);
}

DHSDK_API int32_t DHSDK_PlayBackByTime(int32_t login, int channel, const DhTime* start, const DhTime* end, intptr_t,
                                       DhPositionCallback position, void* positionUser, DhDataCallback data,
                                       void* dataUser) {
    countCall();
    if (!start || !end)
        return fail(DHSDK_ERROR_ARGUMENT, 0);
    auto m = newMedia(Media::Playback, login);
    m->channel = channel;
    m->from = toSeconds(*start);
    m->to = toSeconds(*end);
    m->data = data;
    m->dataUser = dataUser;
    m->position = position;
    m->positionUser = positionUser;
    Writer w = periodArgs(channel, m->from, m->to);
    return openAndAdd(m, MediaPlayback, w, containerHandler(m, 0), containerEnd(m, 0));
}

DHSDK_API int32_t DHSDK_DownloadByRecordFile(int32_t login, const DhRecordFile* file, const char* path,
                                             DhPositionCallback position, void* user) {
    countCall();
    uint32_t from, to;
    if (!file || !path || !periodOf(*file, &from, &to, false))
        return fail(DHSDK_ERROR_ARGUMENT, 0);
    auto m = newMedia(Media::Picture, login);
    m->total = static_cast<uint32_t>(file->sizeKb);
    m->position = position;
    m->positionUser = user;
    m->file = fopen(path, "wb");
    if (!m->file)
        return fail(DHSDK_ERROR_ARGUMENT, 0);
    std::weak_ptr<Media> weak = m;
    auto onData = [weak](uint16_t, uint32_t, uint32_t, const uint8_t* data, size_t size) {
        auto m = weak.lock();
        if (!m)
            return;
        DhPositionCallback callback;
        void* user;
        int done;
        {
            std::lock_guard<std::mutex> lock(m->mutex);
            if (m->stopped || !m->file)
                return;
            if (fwrite(data, 1, size, m->file) == size) {
                m->written += static_cast<uint32_t>(size);
                done = static_cast<int>(std::min(m->total, (m->written + 1023) / 1024));
            } else { // the first failed write ends the download, told once as -2
                fclose(m->file);
                m->file = nullptr;
                m->writeFailed = true;
                done = -2;
            }
            callback = m->position;
            user = m->positionUser;
        }
        if (callback)
            callback(m->id, static_cast<int>(m->total), done, user);
    };
    auto onEnd = [weak](int32_t reason) {
        auto m = weak.lock();
        if (!m)
            return;
        DhPositionCallback callback;
        void* user;
        {
            std::lock_guard<std::mutex> lock(m->mutex);
            if (m->stopped || m->writeFailed)
                return;
            // What the buffer still held is written at the close: a failure there fails the download.
            const bool closed = m->file && fclose(m->file) == 0;
            m->file = nullptr;
            m->writeFailed = !closed;
            if (!closed)
                reason = -1;
            callback = m->position;
            user = m->positionUser;
        }
        if (callback && reason == 0)
            callback(m->id, static_cast<int>(m->total), -1, user);
        else if (callback && m->writeFailed)
            callback(m->id, static_cast<int>(m->total), -2, user);
    };
    Writer w = periodArgs(file->channel, from, to);
    const int32_t id = openAndAdd(m, MediaDownload, w, onData, onEnd);
    if (id == 0)
        closeMedia(m);
    return id;
}

DHSDK_API int DHSDK_PausePlayBack(int32_t handle, int pause) {
    countCall();
    auto m = playbackOf(handle);
    if (!m)
        return 0;
    std::shared_ptr<DevsimMedia> media;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->paused = pause != 0;
        media = m->media;
    }
    m->wake.notify_all();
    // The device stops sending while paused.
    if (media)
        media->control(pause ? 0 : 1, 0);
    return 1;
}

DHSDK_API int DHSDK_FastPlayBack(int32_t handle) {
    countCall();
    return stepSpeed(handle, +1);
}

DHSDK_API int DHSDK_SlowPlayBack(int32_t handle) {
    countCall();
    return stepSpeed(handle, -1);
}

DHSDK_API int DHSDK_NormalPlayBack(int32_t handle) {
    countCall();
    auto m = playbackOf(handle);
    if (!m)
        return 0;
    return sendSpeed(m, 0);
}

DHSDK_API int DHSDK_SeekPlayBack(int32_t handle, int seconds, uint32_t offset) {
    countCall();
    auto m = playbackOf(handle);
    if (!m)
        return 0;
    // Offsets in KB into record files only, as the record's size counts them.
    const uint32_t sizeKb = m->total / 1024;
    if (seconds != -1 || sizeKb == 0 || offset >= sizeKb)
        return fail(DHSDK_ERROR_ARGUMENT, 0);
    // The file is read again from the second the offset falls in.
    const uint32_t from = m->from + static_cast<uint32_t>(static_cast<uint64_t>(offset) * (m->to - m->from) / sizeKb);
    std::shared_ptr<DevsimMedia> old;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        old = std::move(m->media);
        ++m->generation; // the old channel's thread lets go, paused or not
    }
    m->wake.notify_all();
    if (old)
        old->close();
    auto l = loginOf(m->login);
    if (!l)
        return fail(DHSDK_ERROR_HANDLE, 0);
    Writer w = periodArgs(m->channel, from, m->to);
    std::shared_ptr<DevsimMedia> media;
    const int32_t r =
        DevsimMedia::open(l->address, l->port, l->session->token(), MediaPlayback, w.data(), kOpenWaitMs, media);
    if (r != ResultOk)
        return fail(errorOf(r), 0);
    uint32_t generation;
    bool paused;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        if (m->stopped) {
            media->close();
            return fail(DHSDK_ERROR_HANDLE, 0);
        }
        // The bytes already handed on may end inside a frame: only the rest of that frame is kept,
        // so the container goes on unbroken with the new period.
        const size_t rest = m->frameEnds.empty() ? 0 : static_cast<size_t>(m->frameEnds.front() - m->handed);
        m->pending.resize(std::min(rest, m->pending.size()));
        if (m->frameEnds.size() > 1)
            m->frameEnds.resize(1);
        m->media = media;
        m->speed = 0; // a seek plays on at normal speed
        generation = m->generation;
        paused = m->paused;
    }
    media->start(containerHandler(m, generation), containerEnd(m, generation));
    if (paused) // a paused playback stays paused at its new place
        media->control(0, 0);
    return 1;
}

DHSDK_API int DHSDK_StopPlayBack(int32_t handle) {
    countCall();
    auto m = mediaOf(handle);
    if (!m || (m->kind != Media::Playback && m->kind != Media::Picture))
        return fail(DHSDK_ERROR_HANDLE, 0);
    return stopMedia(handle) ? 1 : 0;
}

DHSDK_API int DHSDK_QueryRecordFile(int32_t login, int channel, int recordType, const DhTime* start, const DhTime* end,
                                    const char*, DhRecordFile* files, int arraySize, int* count, int waitMs, int) {
    countCall();
    auto l = loginOf(login);
    if (!l)
        return fail(DHSDK_ERROR_HANDLE, 0);
    const int max = arraySize / static_cast<int>(sizeof(DhRecordFile));
    if (!start || !end || !files || !count || max < 1)
        return fail(DHSDK_ERROR_ARGUMENT, 0);
    Writer w;
    w.i32(channel).i32(simTypeOf(recordType)).u32(toSeconds(*start)).u32(toSeconds(*end)).i32(max);
    std::vector<uint8_t> data;
    if (request(login, OpFindFiles, w, &data, waitMs > 0 ? waitMs : 4000) != ResultOk)
        return 0;
    Reader r(data);
    const uint32_t n = r.u32();
    int filled = 0;
    for (uint32_t i = 0; i < n && filled < max; ++i) {
        RecordingFile f;
        if (!f.read(r))
            return fail(DHSDK_ERROR_ARGUMENT, 0);
        DhRecordFile& out = files[filled++];
        memset(&out, 0, sizeof out);
        out.channel = f.channel;
        const DhTime s = calendarOf<DhTime>(f.start);
        snprintf(out.fileName, sizeof out.fileName, "/mnt/dvr/%04d-%02d-%02d/%03d/%02d.%02d.%02d.%s", s.year, s.month,
                 s.day, f.channel, s.hour, s.minute, s.second, f.type == 4 ? "jpg" : "dav");
        // The size of the file as a download of it holds it: its frames behind their private headers.
        out.sizeKb = static_cast<int32_t>((f.size + 1023) / 1024);
        out.start = s;
        out.end = calendarOf<DhTime>(f.end);
        out.driveNo = static_cast<uint32_t>(f.channel / 8);
        out.startCluster = f.start;
        out.recordType = recordTypeOf(f.type);
        out.hint = static_cast<uint8_t>(f.type);
    }
    *count = filled;
    return 1;
}

DHSDK_API int DHSDK_SetDeviceMode(int32_t login, int mode, void* value) {
    countCall();
    auto l = loginOf(login);
    if (!l)
        return fail(DHSDK_ERROR_HANDLE, 0);
    if (mode == DHSDK_MODE_TALK_FORMAT)
        return value ? 1 : fail(DHSDK_ERROR_ARGUMENT, 0);
    if (mode == DHSDK_MODE_TALK_SERVER)
        return l->description.talkChannels > 0 ? 1 : fail(DHSDK_ERROR_NOT_SUPPORTED, 0);
    return fail(DHSDK_ERROR_NOT_SUPPORTED, 0);
}

DHSDK_API int32_t DHSDK_StartTalk(int32_t login, DhTalkCallback callback, void* user) {
    countCall();
    auto m = newMedia(Media::Talk, login);
    m->talk = callback;
    m->talkUser = user;
    std::weak_ptr<Media> weak = m;
    auto onData = [weak](uint16_t, uint32_t, uint32_t, const uint8_t* data, size_t size) {
        auto m = weak.lock();
        if (!m)
            return;
        DhTalkCallback callback;
        void* user;
        {
            std::lock_guard<std::mutex> lock(m->mutex);
            if (m->stopped)
                return;
            callback = m->talk;
            user = m->talkUser;
        }
        if (callback) // the device's audio, as it comes
            callback(m->id, reinterpret_cast<const char*>(data), static_cast<int>(size), 1, user);
    };
    Writer w;
    return openAndAdd(m, MediaTalk, w, onData, [](int32_t) {});
}

DHSDK_API int32_t DHSDK_TalkSendData(int32_t talk, const char* data, uint32_t length) {
    countCall();
    auto m = mediaOf(talk);
    if (!m || m->kind != Media::Talk)
        return fail(DHSDK_ERROR_HANDLE, -1);
    std::shared_ptr<DevsimMedia> media;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        media = m->media;
    }
    if (!data || !media || !media->sendTalk(reinterpret_cast<const uint8_t*>(data), length))
        return fail(DHSDK_ERROR_CONNECT, -1);
    return static_cast<int32_t>(length);
}

DHSDK_API int DHSDK_StopTalk(int32_t talk) {
    countCall();
    auto m = mediaOf(talk);
    if (!m || m->kind != Media::Talk)
        return fail(DHSDK_ERROR_HANDLE, 0);
    return stopMedia(talk) ? 1 : 0;
}

DHSDK_API void DHSDK_TestRefuseDataCallback(int refuse) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().refuseDataCallback = refuse != 0;
}
