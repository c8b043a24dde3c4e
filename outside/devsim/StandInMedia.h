// What every maker stand-in keeps of one media channel (a live stream, a playback, a download or
// a talk) besides its own callbacks: the channel, its play state and a download's file.
#pragma once

#include "DevsimClient.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace devsim {

struct StandInMedia {
    std::mutex mutex; // the fields below, and those a maker's record adds
    std::shared_ptr<DevsimMedia> media;
    void* user = nullptr;
    bool started = false, stopped = false;
    int speed = 0; // playbacks: steps from normal, -3..3
    FILE* file = nullptr;
    uint64_t done = 0, total = 0; // downloads: bytes
    bool complete = false, failed = false;
    bool writeFailed = false; // failed because the file could not take the data

    // Marks the record stopped and ends its channel and file: no handler of it runs once this
    // returns (unless called from one).
    void release();
    // How far a download is: 0..99 while it runs, 100 once its file is complete, -1 when it failed
    // (*writeFailed, when given: whether its file could not take the data).
    int downloadPercent(bool* writeFailed = nullptr);
    // Opens a live channel of the device channel on the session and starts it delivering to
    // handler, in place of the record's channel (which ends); once the record has stopped the new
    // channel ends again. onEnd runs when the channel's connection ends by itself (closed or
    // broken), never for a channel ended here. The simulator's result.
    int32_t openLive(DevsimSession& session, int channel, bool sub, DevsimMedia::DataHandler handler,
                     DevsimMedia::EndHandler onEnd);
    // Under the mutex: sets one of the record's own callback fields and the user it is called with.
    template <typename Callback> void setCallback(Callback& field, Callback callback, void* callUser) {
        std::lock_guard<std::mutex> lock(mutex);
        field = callback;
        user = callUser;
    }
    // The callback to call with a block of the channel, copied with the user under the mutex (field
    // is one of the record's own callback fields); false once the record has stopped.
    template <typename Callback> bool callbackOf(const Callback& field, Callback* callback, void** callUser) {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped)
            return false;
        *callback = field;
        *callUser = user;
        return true;
    }
    // Under the mutex: a playback one speed step faster (by 1) or slower (by -1) within -3..3:
    // ResultOk, ResultBadArgument beyond that range, ResultNoConnection when the step was not sent.
    int32_t stepSpeed(int by);
};

// A download's file while its channel opens: closed and removed again unless handed to the record.
class DownloadFile {
public:
    explicit DownloadFile(const char* path);
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    // False when the file could not be created.
    bool isOpen() const { return m_file != nullptr; }
    // The record writes the file from now on; total: the download's bytes.
    void handTo(StandInMedia& m, uint32_t total);

private:
    std::string m_path;
    FILE* m_file;
};

// Starts a download's channel writing into the record's file (set before); a full disk or a lost
// connection marks it failed, the end of the recording complete.
void startDownload(const std::shared_ptr<StandInMedia>& m);

// Under the record's mutex: the first time only, starts a playback's channel delivering to handler
// (and its end to onEnd) or a download's writing its file.
void startRecording(const std::shared_ptr<StandInMedia>& m, bool download, DevsimMedia::DataHandler handler,
                    DevsimMedia::EndHandler onEnd = nullptr);

} // namespace devsim
