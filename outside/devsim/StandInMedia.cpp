/*
 * Runs the media channels of live streams, playbacks and downloads, and the file a download
 * writes. The channel's handlers and the callers share one record under its mutex; the download
 * handlers hold it weakly, so a running channel doesn't keep it alive. A download's file passes
 * from DownloadFile to the record through handTo, which has to come before startDownload, as data
 * without a file is dropped.
 */
#include "StandInMedia.h"

#include <algorithm>

namespace devsim {

void StandInMedia::release() {
    std::shared_ptr<DevsimMedia> channel;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set together with taking the channel, so an openLive still connecting sees it and closes
        // its new channel instead of storing it.
        stopped = true;
        channel = std::move(media);
    }
    // Closed with the mutex free, because the download handlers lock the same mutex.
    if (channel)
        channel->close();
    std::lock_guard<std::mutex> lock(mutex);
    if (file) {
        fclose(file);
        file = nullptr;
    }
}

int StandInMedia::downloadPercent(bool* writeFailed) {
    std::lock_guard<std::mutex> lock(mutex);
    if (writeFailed)
        *writeFailed = this->writeFailed;
    if (complete)
        return 100;
    if (failed)
        return -1;
    if (total == 0)
        return 0;
    // With 500 of 1000 bytes done this gives 50; with all 1000 it gives 99 until the end handler
    // sets complete.
    return static_cast<int>(std::min<uint64_t>(done * 100 / total, 99)); // 100 once the file is closed
}

int32_t StandInMedia::openLive(DevsimSession& session, int channel, bool sub, DevsimMedia::DataHandler handler,
                               DevsimMedia::EndHandler onEnd) {
    Writer args;
    args.i32(channel).i32(sub ? 1 : 0);
    std::shared_ptr<DevsimMedia> opened;
    const int32_t r =
        DevsimMedia::open(session.host(), session.port(), session.token(), MediaLive, args.data(), 5000, opened);
    if (r != ResultOk)
        return r;
    std::shared_ptr<DevsimMedia> old;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Connecting ran without the lock, so the record may have been released since. Otherwise
        // the new channel replaces the old one, which is closed after unlocking.
        if (!stopped) {
            old = std::move(media);
            media = opened;
            media->start(std::move(handler), std::move(onEnd));
            opened = nullptr;
        }
    }
    if (old)
        old->close();
    if (opened) // stopped meanwhile
        opened->close();
    return ResultOk;
}

int32_t StandInMedia::stepSpeed(int by) {
    const int next = speed + by;
    if (next < -3 || next > 3)
        return ResultBadArgument;
    // Speed is a power of two: 2 sends control 3 with 2 (four times), -1 sends control 4 with 1
    // (half). The stored speed changes only once the control succeeds.
    if (!media->control(next >= 0 ? 3 : 4, next >= 0 ? next : -next)) // 2^next times normal
        return ResultNoConnection;
    speed = next;
    return ResultOk;
}

DownloadFile::DownloadFile(const char* path) : m_path(path), m_file(fopen(path, "wb")) {}

// A file still held here was never handed to a record, so it is closed and deleted from disk.
DownloadFile::~DownloadFile() {
    if (!m_file)
        return;
    fclose(m_file);
    remove(m_path.c_str());
}

void DownloadFile::handTo(StandInMedia& m, uint32_t total) {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.file = m_file;
    m.total = total;
    // Gives up ownership, so the destructor neither closes nor deletes the file.
    m_file = nullptr;
}

void startDownload(const std::shared_ptr<StandInMedia>& m) {
    std::weak_ptr<StandInMedia> weak = m;
    m->media->start(
        [weak](uint16_t, uint32_t, uint32_t, const uint8_t* data, size_t size) {
            auto self = weak.lock();
            if (!self)
                return;
            std::lock_guard<std::mutex> lock(self->mutex);
            if (!self->file || self->stopped)
                return;
            if (fwrite(data, 1, size, self->file) != size) { // a full disk ends the download
                fclose(self->file);
                // A null file makes later data and the end handler return early, which keeps the
                // failure flags as set here.
                self->file = nullptr;
                self->failed = self->writeFailed = true;
                return;
            }
            self->done += size;
        },
        [weak](int32_t reason) {
            auto self = weak.lock();
            if (!self)
                return;
            std::lock_guard<std::mutex> lock(self->mutex);
            if (!self->file)
                return;
            const bool closed = fclose(self->file) == 0; // writes what the buffer still held
            self->file = nullptr;
            // Complete needs all three: reason 0, a close that flushed without error, and no
            // release under way.
            self->complete = reason == 0 && closed && !self->stopped;
            self->failed = !self->complete;
            self->writeFailed = !closed;
        });
}

void startRecording(const std::shared_ptr<StandInMedia>& m, bool download, DevsimMedia::DataHandler handler,
                    DevsimMedia::EndHandler onEnd) {
    // A repeated call does nothing, and its handlers are dropped.
    if (m->started)
        return;
    m->started = true;
    if (download)
        startDownload(m);
    else
        m->media->start(std::move(handler), std::move(onEnd));
}

} // namespace devsim
