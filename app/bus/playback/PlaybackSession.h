#pragma once

#include "CMyThread.h"
#include "DeviceCallWatch.h"
#include "Series_Play_Info_t.h"
#include "StreamStallWatch.h"
#include "TimePlaybackEntry.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>

class CDecodeChannel;
class DecodeChannelManager;
class IPlaybackListener;
class NetSdkInterface;
class SdkRegistry;

// One playback or download of a device channel: owns the adapter handle, feeds the pane's decode
// channel (64 + pane) with the stream, watches progress on a monitor thread of its own and tells its
// listener.
//
// Fields written by the adapter's callback threads and read by the monitor and module threads are
// atomic. The adapter is handed a token, not the session: the token is valid from just before a start
// until the stop, and a callback carrying a token that is no longer valid (a late one, or one for a
// deleted session) touches nothing.
class PlaybackSession {
public:
    enum Kind { FilePlayback = 0, TimePlayback = 1, FileDownload = 2, TimeDownload = 3 };
    static constexpr int kFirstPlaybackChannel = 64;
    static constexpr int kStallSeconds = 30;
    static constexpr int kPathSize = 256;
    // A download does not start where less is free.
    static constexpr uint64_t kMinimumFreeBytes = 64 * 1024;
    // How far a download may pass the size its device listed (the reports' total): a quarter of it and
    // 1 MiB more, room for a container and a device's rounding. Past that the device is sending more
    // than the recording, and the download ends as failed (DownloadFailure::kMoreThanListed): what it
    // sent is never kept as complete.
    static constexpr uint32_t kOverListedShare = 4;
    static constexpr uint64_t kOverListedBytes = 1024 * 1024;
    // Whether done passed the listed size by more than that margin (never for an unknown size, 0).
    static bool PassedListedSize(uint32_t listed, uint32_t done);

    // Seconds since 1970.
    using Clock = std::function<int64_t()>;
    // Opens a file with the desktop's default application.
    using UrlOpener = std::function<bool(const QUrl&)>;

    // Null registry or channels: the program's; empty clock: the system's; empty opener: the desktop's.
    PlaybackSession(IPlaybackListener* listener, SdkRegistry* registry = nullptr,
                    DecodeChannelManager* channels = nullptr, Clock clock = Clock(), UrlOpener opener = UrlOpener());
    ~PlaybackSession();
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    // The adapter handle, 0 when nothing started. position: per mille of the file.
    int StartByFile(bool download, const Series_Play_Info_t& entry, bool byTime, int position);
    int StartByTime(bool download, const TimePlaybackEntry& entry);
    // Restart at a new point: false with no handle or a zero seek flag, else whether the restart worked.
    bool SeekFile(int position, const Series_Play_Info_t& entry, int seekFlag);
    bool SeekTime(const TimePlaybackEntry& entry, int seekFlag);
    bool TogglePause();
    bool PlaybackControl(int code, int value);
    // Stops the monitor, the adapter's playback or download and the decode channel; then idle.
    void Stop();
    // The download target (UTF-8). A download, by file or by time, is written under a temporary name
    // beside it and renamed when complete; an existing file is never overwritten (a repeat gets a free name), and
    // what did not complete is removed.
    void SetPath(const QString& path) { m_path = path; }
    // The name a completed download has (or will have); empty before a download starts.
    QString FinalPath() const { return m_finalPath; }
    // A free name for a download to path: path itself, or "stem_N.ext" when a file or a download in
    // progress has that name.
    static QString FreeDownloadName(const QString& path);
    static QString PartName(const QString& path) { return path + QStringLiteral(".part"); }
    // Where a download to path is written until complete: PartName, or a short name of the session
    // in the same folder when that would not fit the adapter's field.
    static QString TemporaryName(const QString& path, int sessionId);
    void SetOpenPicture(bool open) { m_openPicture = open; }
    // Whether a file can be made at path (UTF-8) and filled: 0, or the DownloadFailure reason. The
    // file is tried (made and removed again); a file already at path is lost.
    static int CheckTarget(const QString& path);
    // Why the last start gave no handle: a DownloadFailure reason, or -1.
    int StartError() const { return m_startError; }
    // The download ended by a failure told elsewhere (its device was lost): its stop is no cancel.
    void EndedByFailure() { m_failed = true; }

    int Kind() const { return m_kind.load(); }
    int SessionId() const { return m_sessionId.load(); }
    int Handle() const { return m_handle.load(); }
    bool Paused() const { return m_paused.load(); }
    bool Stalled() const { return m_stalled.load(); }
    int Pane() const { return m_pane.load(); }

    // Adapter callbacks, user = the token of a start.
    static void OnSessionPlayPos(int handle, int total, int done, void* user);
    static int OnSessionPlayData(int handle, int dataType, const uint8_t* data, int length, void* user);
    void OnPlayPos(int total, int done);
    int OnPlayData(int dataType, const uint8_t* data, int length);

    // One pass of the monitor at second now; true when it reported a position.
    bool MonitorPass(int64_t now);
    // The watch over the session's calls to the device (null: none).
    void SetDeviceCalls(std::shared_ptr<DeviceCallWatch> watch) { m_deviceCalls = std::move(watch); }
    // Ends the monitor thread (before a stop, which may wait for the device).
    void StopMonitor();
    // The milliseconds clock by which the monitor judges that a playback's pictures stopped (empty: a
    // steady clock of the system's); set before a start.
    void SetSteadyClock(Clock clock) { m_steadyClock = std::move(clock); }

private:
    void Reset();
    void StartMonitor();
    // A mark over a call of this session's to the device.
    DeviceCallWatch::Mark CallMark(const char* what) const;
    static int MonitorLoop(void* context);
    // The decode channel of the pane, or null.
    CDecodeChannel* PaneChannel() const;
    NetSdkInterface* Adapter() const;
    // Opens the pane's stream and binds the window; false (channel closed again) when it fails.
    bool OpenPane(int pane, QWidget* window, WId nativeHandle, int fac);
    void ClosePane();
    // The target path in the local code page; false when it does not fit.
    bool TargetPath(char (&path)[kPathSize]) const;
    // The names of a download to m_path: the final one (free) and the temporary one it is written under
    // until complete, cleared of what an interrupted run left; path: the temporary one for the adapter.
    // 0, or the DownloadFailure reason when it does not fit or its folder refuses the file.
    int DownloadTarget(int sessionId, char (&path)[kPathSize]);
    // The path a download's log lines name.
    QString LogPath() const;
    // A download's adapter handle: running, or (0) failed with the reason of the device's state.
    int Started(int handle);
    // A running download's file failed: told once to the listener (event 7 with the reason) and the
    // log; nothing it reports later counts.
    void Failed(int reason);
    void Register();
    void Unregister();
    // The end of a download at its stop: the temporary file renamed when the download completed,
    // removed otherwise; false when a completed file could not be given its name.
    bool SettleFile();
    // A start that gave no handle, for reason (StartError): closes what it opened, then idle.
    int Fail(int reason);
    // The adapter reported that the playback broke off: told once as failed, and logged.
    void ReportBrokeOff();
    // True while the disk of a download's file has room for more data.
    bool DiskTakesData() const;
    // The first steps of a start: kind and ids stored; the device's adapter (null: none) and login handle.
    NetSdkInterface* Begin(bool download, int kind, int deviceId, int channel, int sessionId, int* login);
    // After a seek's re-open, which plays at normal speed: the device and the pane's decoder are
    // stepped back to the speed of the step (code, value) the playback had.
    void RestoreSpeed(int code, int value);
    // A start's handle: running with its monitor, or (0) Fail.
    int Running(int handle);
    // Plays [from, to) of the channel into the pane; the range the positions are told in.
    int PlayRange(NetSdkInterface* adapter, int login, int from, int to, int64_t rangeStart, int64_t rangeEnd,
                  WId window);

    bool GetDecodedTime(int64_t* time);
    bool GetPosition(int64_t now, int* position);
    bool GetFilePosition(int64_t now, int* position);
    bool GetTimePosition(int64_t now, int* position);
    bool NoDataFor(int64_t now, int seconds) const;
    // Whether the pane has shown everything it was given (or has no stream open).
    bool Drained() const;
    // A playback's end, told once: 10000 for a file, the range end for a time range.
    bool ReportEnd();
    int64_t Now() const;
    int64_t SteadyNow() const;
    // One look at how a playback's pictures come: a playback that showed pictures, is not paused and
    // waits for more, whose data stopped for StreamStallWatch::kPicturesStopMs (as much longer as it is
    // slowed down) while its pane showed all it had, is told once as bringing no pictures; its next data
    // tells it in time again. Monitor thread.
    void LookAtPictures();
    void TellPictures(int pictures);

    std::atomic<int> m_kind{0};
    IPlaybackListener* const m_listener;
    std::atomic<int> m_sessionId{0};
    std::atomic<int> m_handle{0};
    std::atomic<bool> m_download{false};
    std::atomic<int> m_deviceId{0};
    std::atomic<int> m_channel{0};
    std::atomic<int> m_pane{-1};
    std::atomic<bool> m_paused{false};
    QString m_path;
    std::atomic<uint32_t> m_total{0};
    std::atomic<uint32_t> m_done{0};
    std::atomic<int> m_fac{2};
    std::atomic<bool> m_byTime{false};
    std::atomic<bool> m_stalled{false};
    std::atomic<int> m_lastProgress{0};
    std::shared_ptr<DeviceCallWatch> m_deviceCalls;
    CMyThread m_monitor;
    std::atomic<int64_t> m_lastReportSecond{0};
    std::atomic<bool> m_monitorStop{true};
    std::atomic<int64_t> m_rangeStart{0};
    std::atomic<int64_t> m_rangeEnd{0};
    std::atomic<int64_t> m_lastDataSecond{0};
    std::atomic<bool> m_endReported{false};
    bool m_openPicture = false;
    QString m_finalPath;                  // a download's name once complete
    QString m_partPath;                   // where it is written until then
    std::atomic<bool> m_completed{false}; // the adapter reported the end of the download
    std::atomic<bool> m_brokeOff{false};  // the adapter reported that the playback broke off; told as failed
    std::atomic<bool> m_dataEnded{false}; // the adapter reported that a playback's data was all sent
    std::atomic<bool> m_failed{false};    // the download failed and was told so
    int m_startError = 0;
    std::atomic<int64_t> m_startSecond{0};
    std::atomic<int> m_slowdown{1}; // 1, or 2, 4, 8 below normal speed
    // The playback's last speed step (direction and level, as PlaybackControl takes them).
    int m_speedCode = 1;
    int m_speedValue = 0;
    std::atomic<uint64_t> m_dataBlocks{0}; // handed to the pane's decoder, on the adapter's thread
    StreamStallWatch m_pictures{0};        // the monitor's: when the data last moved, never a stall
    int m_picturesTold = 0;                // kLivePictures..., the monitor's (and the stop's once it ended)
    Clock m_steadyClock;

    intptr_t m_token = 0; // of the running start; 0 none
    bool m_monitorRunning = false;
    SdkRegistry* const m_registry;
    DecodeChannelManager* const m_channels;
    const Clock m_clock;
    const UrlOpener m_opener;
};
