// One decoder of the library: a stream or a file, the thread that decodes and shows it, and the settings
// of the port. Callbacks are always called without the port's lock held.
#ifndef VELMO_PLAYSDK_PLAYPORT_H
#define VELMO_PLAYSDK_PLAYPORT_H

#include "ColorAdjust.h"
#include "DataRecorder.h"
#include "FileSource.h"
#include "MediaUnit.h"
#include "Picture.h"
#include "PlayApi.h"
#include "SoundSink.h"
#include "StreamParser.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velmoplay {

class VideoDecoder;

class PlayPort {
public:
    static constexpr unsigned kDefaultBufferSize = 7680000;
    static constexpr unsigned kMinBufferSize = 64 * 1024;
    static constexpr unsigned kMaxBufferSize = 64 * 1024 * 1024;
    static constexpr unsigned short kDefaultVolume = PLAYAPI_DEFAULT_VOLUME;
    static constexpr int kMaxSpeedLevel = 4; // 2^4 times faster or slower
    static constexpr int kMaxDisplayFrames = 50;
    // Video units in a row that give no picture before the decode-error callback is told: a stream that
    // cannot be decoded at all (a password-protected one) is told, a damaged unit amid pictures is not.
    static constexpr int kUndecodableRun = 10;

    explicit PlayPort(int number) : m_number(number) {}
    ~PlayPort();
    PlayPort(const PlayPort&) = delete;
    PlayPort& operator=(const PlayPort&) = delete;

    bool OpenStream(unsigned bufferSize, int mode, PlayDisplayCallback display, void* user);
    bool CloseStream();
    bool OpenFile(const std::string& path, PlayFileRefCallback fileRef, PlayDisplayCallback display, void* user);
    bool CloseFile();
    bool SetStreamOpenMode(int mode);
    bool SetDisplayBuf(int frames);
    bool SetDisplayCallback(PlayDisplayCallback display, void* user);
    bool SetFileRefCallback(PlayFileRefCallback fileRef, void* user);
    bool StartPlay();
    bool StopPlay();
    bool InputData(const uint8_t* data, size_t length);

    bool PlaySound();
    bool StopSound();
    bool CatchPicture(const std::string& path, int pictureType);
    bool SetColor(const ColorAdjust& color);
    bool GetColor(ColorAdjust& color);

    bool PlayFast();
    bool PlaySlow();
    bool PlayPause(bool pause);
    bool StepForward();
    bool StepBack();
    bool Refresh();
    bool ResetSourceBuffer();
    bool SetPlayPos(float position);
    float GetPlayPos();
    int GetBufferValue(int kind);
    int GetSourceBufferRemain();
    bool ResetBuffer(int kind);
    bool QueryFrameTime(FrameTime& time);

    bool StartDataRecord(const std::string& path);
    bool StopDataRecord();
    // The errno that ended the recording (DataRecorder::Error).
    bool RecordError(int32_t* error);
    bool SetVolume(unsigned short volume);
    unsigned short GetVolume();
    bool SetDisplayMode(int mode);
    bool SetDecodeKey(const char* key, size_t length);
    // The name of the stream in the library's log lines (the device and channel), until the port closes.
    bool SetLogName(const char* name, size_t length);
    bool SetFileEndCallback(PlayFileEndCallback callback, void* user);
    bool SetDecodeErrorCallback(PlayDecodeErrorCallback callback, void* user);

private:
    enum class Source { None, Stream, File };
    using Clock = std::chrono::steady_clock;

    // A unit in the decoder, until its picture comes out.
    struct InFlight {
        bool key = false;
        bool hasClock = false; // a key frame of the private format: its header's time
        double clock = 0;
        int frameRate = 0;
        size_t entry = 0;
    };

    struct Shown {
        Picture picture;
        long long frameNumber = 0;
        bool key = false;
        bool hasTime = false;
        double time = 0;  // on the frame clock (FrameHeaderCodec::ToClock)
        size_t entry = 0; // file entry of the picture
    };

    void Run();
    bool HasWorkLocked() const;
    bool TakeUnitLocked(MediaUnit& unit, size_t& entry);
    void HandleVideo(std::unique_lock<std::mutex>& lock, VideoDecoder& decoder, Picture& work, const MediaUnit& unit,
                     size_t entry);
    // Shows (or, while seeking, passes over) every picture the decoder has ready.
    void TakePictures(std::unique_lock<std::mutex>& lock, VideoDecoder& decoder, Picture& work);
    // At the file's end: the pictures the decoder held back, then the file-end callback.
    void EndFile(std::unique_lock<std::mutex>& lock, VideoDecoder& decoder, Picture& work);
    void ReportUndecodable(std::unique_lock<std::mutex>& lock);
    void HandleAudio(std::unique_lock<std::mutex>& lock, const MediaUnit& unit);
    void AdvanceClockLocked(const InFlight& unit);
    void PaceLocked(std::unique_lock<std::mutex>& lock, unsigned long long generation);
    void ShowLocked(std::unique_lock<std::mutex>& lock, Picture& work, const InFlight& unit);
    void Deliver(std::unique_lock<std::mutex>& lock);
    bool StartWorkerLocked(std::unique_lock<std::mutex>& lock);
    void StopWorkerLocked(std::unique_lock<std::mutex>& lock);
    void CloseLocked(std::unique_lock<std::mutex>& lock);
    void ClearSourceLocked();
    void SeekLocked(size_t keyEntry, size_t showEntry);
    bool IsOpenLocked() const { return m_source != Source::None; }
    // Runs change under the lock when a stream or file is open and wakes the decoding thread; its
    // result (false when the port is not open).
    template <typename Change> bool ChangeWhenOpen(Change change);

    const int m_number;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_worker;
    std::thread::id m_workerId; // kept until the thread is joined, so that it knows its own calls
    bool m_running = false;
    bool m_stop = false;
    bool m_joining = false;

    Source m_source = Source::None;
    int m_mode = PLAYAPI_STREAM_LIVE;
    size_t m_capacity = kDefaultBufferSize;
    int m_displayFrames = 0;
    PlayDisplayCallback m_display = nullptr;
    void* m_displayUser = nullptr;
    PlayFileRefCallback m_fileRef = nullptr;
    void* m_fileRefUser = nullptr;
    PlayFileEndCallback m_fileEnd = nullptr;
    void* m_fileEndUser = nullptr;
    PlayDecodeErrorCallback m_decodeError = nullptr;
    void* m_decodeErrorUser = nullptr;

    // Stream input: cut into units as it arrives and queued for the decoding thread.
    StreamParser m_parser;
    std::deque<MediaUnit> m_queue;
    size_t m_queuedBytes = 0;
    size_t m_queuedVideo = 0;
    size_t m_inHandBytes = 0; // the unit the decoding thread has taken and not yet shown
    DataRecorder m_recorder;

    // File input.
    std::shared_ptr<FileSource> m_file;
    size_t m_fileNext = 0;
    size_t m_showFrom = 0; // while seeking: entries before it are decoded but not shown, it is shown
    bool m_endReported = false;

    // Play state.
    bool m_seeking = false; // entries up to m_showFrom are being decoded to reach a position
    bool m_paused = false;
    int m_steps = 0;
    bool m_flush = false;
    unsigned long long m_generation = 0; // changes whenever decoded pictures in flight become stale
    bool m_refresh = false;
    bool m_waitKey = true;
    int m_undecodable = 0; // video units refused by the decoder since the last picture
    int m_speedLevel = 0;
    Clock::time_point m_due;
    bool m_sound = false;
    std::shared_ptr<SoundSink> m_sink; // while sound plays
    unsigned short m_volume = kDefaultVolume;
    ColorAdjust m_color;
    int m_displayMode = 0;
    std::string m_decodeKey;
    std::string m_logName;

    // Units in the decoder by their tag; only the decoding thread uses them.
    std::map<int64_t, InFlight> m_inFlight;
    int64_t m_nextTag = 0;

    // Frame clock of the stream, in display order: time of the last key picture and pictures since.
    bool m_hasKeyTime = false;
    double m_keyTime = 0;
    long long m_framesSinceKey = 0;
    int m_frameRate = 0;

    // The picture shown last; guarded by m_pictureMutex so that captures can read it.
    std::mutex m_pictureMutex;
    Shown m_shown;
    bool m_hasShown = false;
    long long m_frameCount = 0;
};

} // namespace velmoplay

#endif
