#include "StandInMedia.h"

#include <algorithm>

namespace devsim {

void StandInMedia::release() {
    std::shared_ptr<DevsimMedia> channel;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        channel = std::move(media);
    }
    if (channel)
        channel->close();
    std::lock_guard<std::mutex> lock(mutex);
    if (file) {
        fclose(file);
        file = nullptr;
    }
}

int StandInMedia::downloadPercent() {
    std::lock_guard<std::mutex> lock(mutex);
    if (complete)
        return 100;
    if (failed)
        return -1;
    if (total == 0)
        return 0;
    return static_cast<int>(std::min<uint64_t>(done * 100 / total, 99)); // 100 once the file is closed
}

DownloadFile::DownloadFile(const char* path) : m_path(path), m_file(fopen(path, "wb")) {}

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
                self->file = nullptr;
                self->failed = true;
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
            const bool closed = fclose(self->file) == 0;
            self->file = nullptr;
            self->complete = reason == 0 && closed && !self->stopped;
            self->failed = !self->complete;
        });
}

} // namespace devsim
