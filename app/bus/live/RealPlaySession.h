#pragma once

#include "LiveDelayWatch.h"

#include <QPoint>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class CDecodeChannel;
class DecodeChannelManager;
class NetSdkInterface;
class SdkRegistry;

// One live stream of one device channel: a decoder port, the device stream started through the
// device's adapter, and the local recording of that stream. Further panes showing the channel are
// bound to the same decode channel. Every operation runs on the live module's thread except the
// stream callback, which runs on the adapter's thread, and the start of the device stream
// (StreamStart), which may block and so runs wherever its caller likes, touching no session.
class RealPlaySession {
public:
    // The device's start of a prepared stream: all it needs, copied out of the session.
    struct StreamStart {
        NetSdkInterface* adapter = nullptr;
        int login = 0;
        int channel = 0;
        int streamType = 0;
        uintptr_t cookie = 0;
        // The stream handle, or 0 with the adapter's error value in *error.
        int Run(int* error) const;
        // Stops a stream this start opened that no session took.
        void Stop(int stream) const;
    };

    // Over the program's decode channels and registry unless others are given (tests).
    RealPlaySession(int deviceId, int channel, DecodeChannelManager* manager = nullptr,
                    SdkRegistry* registry = nullptr);
    ~RealPlaySession();
    RealPlaySession(const RealPlaySession&) = delete;
    RealPlaySession& operator=(const RealPlaySession&) = delete;

    // 0, the adapter's error value (-1 when it refused without one), or -10009 (no port, device, adapter,
    // channel or decoder).
    int OpenVideo(void* widget, uint64_t nativeHandle);
    // OpenVideo in three steps, so that the device's start can run away from the session: takes a
    // port and readies the decoder (0, or -10009 with nothing kept), then *start is run, then
    // FinishOpen takes its outcome and answers as OpenVideo does. CancelOpen gives back what
    // PrepareOpen took when the outcome will never be taken.
    int PrepareOpen(void* widget, uint64_t nativeHandle, StreamStart* start);
    int FinishOpen(int stream, int error);
    void CancelOpen();
    // Between PrepareOpen and FinishOpen or CancelOpen.
    bool IsOpening() const { return m_opening; }
    // With a widget: the number of panes still bound (the stream runs on), else 0 and the stream is
    // stopped; without one: the stream is stopped and every pane unbound.
    int CloseVideo(void* widget, uint64_t nativeHandle);
    void AddWindow(void* widget, uint64_t nativeHandle);
    void SwapWindow(void* oldWidget, void* newWidget);
    bool HasWindow(void* widget);
    int WindowCount();
    bool SetColor(int brightness, int contrast, int saturation, int hue);
    bool GetColor(int* brightness, int* contrast, int* saturation, int* hue);
    bool Capture(const QString& path, int pictureType);
    bool OpenSound(int flag);
    bool CloseSound();
    // mode -1: the mode used last. On failure StartFailure() tells the errno (ENAMETOOLONG for a path
    // the local index could not hold, StoragePathLimit).
    bool StartRecord(int mode);
    bool StopRecord();
    int StartFailure() const { return m_startFailure; }
    // The errno of the write that ended the running recording in the play library; 0 while it runs.
    int RecordFailure();
    void DrawRect(void* widget, QPoint first, QPoint second);
    void SetZoomRegion(void* widget, QPoint first, QPoint second, uint8_t enable);
    bool SetVolume(int level);
    bool GetVolume(int* level);
    // password: 256 bytes or null.
    bool SetDecodeParam(int displayMode, const char* password, void* widget, uint64_t nativeHandle);
    void OnStreamData(int stream, int dataType, const uint8_t* data, int length);

    // The display mode the play library is given for the one asked: 0 -> 0, 2 -> 1, 3 -> 2, else 0.
    static int DecodeDisplayMode(int displayMode);
    // The recording's file name: "<maker %02d>_<device name>_<channel from 1>_<yyyyMMdd_hhmmss>.h264":
    // the play library records the stream as it arrives whatever the record mode, so the name says so.
    static QString RecordFileName(int fac, const QString& deviceName, int channel, int64_t seconds, int mode);

    // Who runs the session's calls to the device that come after the start (the stream's stop, the
    // native adapter's audio switch): they may block while the device answers, so the live module has
    // them run on the device's lane, in order, with the maker they go to. Without one the session makes
    // them itself. The decoder and the data callback's registration end at once either way.
    using DeviceCalls = std::function<void(int fac, const QString& what, std::function<void()> call)>;
    void SetDeviceCalls(DeviceCalls calls) { m_deviceCalls = std::move(calls); }

    // The clock of recordings, in seconds since 1970 (tests drive their own).
    void SetClock(std::function<int64_t()> clock);
    // The steady clock in milliseconds that times the stream's key frames (tests drive their own); set
    // before the stream opens.
    void SetSteadyClock(std::function<int64_t()> clock);

    int DeviceId() const { return m_deviceId; }
    int Channel() const { return m_channel; }
    int StreamHandle() const { return m_stream; }
    int StreamType() const { return m_streamType; }
    void SetStreamType(int type) { m_streamType = type; }
    int Port() const { return m_port; }
    bool IsRecording() const { return m_recording != 0; }
    int RecordStartTime() const { return m_recordStart; }
    int RecordStopTime() const { return m_recordStop; }
    QString RecordPath() const { return m_recordPath; }
    QString RecordFolder() const { return m_recordFolder; }
    int RecordMode() const { return m_recordMode; }
    int Fac() const { return m_fac; }
    int LoginHandle() const { return m_loginHandle; }
    // The blocks of stream data handed to the decoder since the session was made.
    uint64_t DataBlocks() const { return m_dataBlocks.load(std::memory_order_relaxed); }
    // The pictures decoded from the stream since it opened (its data blocks instead when the decoder
    // draws into its window itself and tells none), and when it opened on the steady clock.
    uint64_t Pictures() const;
    int64_t OpenedMs() const { return m_openedMs; }
    // Whether the stream's pictures are behind its device by more than a few seconds; how its pictures
    // come as last told to the user interface (kLivePictures..., the module's thread keeps it).
    bool Delayed() const { return m_delay.Delayed(); }
    int PicturesTold() const { return m_picturesTold; }
    void SetPicturesTold(int told) { m_picturesTold = told; }

private:
    static void StreamDataCallback(int stream, int dataType, const uint8_t* data, int length, void* user);
    CDecodeChannel* Decoder() const;
    NetSdkInterface* Adapter() const;
    // Stops the device stream and the decoder as far as they run.
    void StopStream(CDecodeChannel* channel);
    // The native adapter's audio of the stream on or off: its answer, or true once it is asked for
    // through the runner.
    bool EnableAudio(bool on);
    // Runs a call to the device through the session's runner, or at once without one.
    void RunDeviceCall(int fac, const QString& what, std::function<void()> call);
    void Reset();
    int64_t Now() const;
    int64_t SteadyNow() const;

    const int m_deviceId;
    const int m_channel;
    int32_t m_stream = 0;
    int32_t m_streamType = 0;
    int32_t m_port = -1;
    int32_t m_recording = 0;
    int32_t m_recordStart = 0;
    int32_t m_recordStop = 0;
    QString m_recordPath;
    QString m_recordFolder;
    int32_t m_recordMode = 0;
    int m_startFailure = 0;
    int32_t m_fac = 0;
    int32_t m_loginHandle = 0;
    bool m_opening = false;

    DecodeChannelManager* const m_manager;
    SdkRegistry* const m_registry;
    uintptr_t m_cookie = 0; // what the adapter hands back to the stream callback; 0 without a stream
    DeviceCalls m_deviceCalls;
    std::function<int64_t()> m_clock;
    std::function<int64_t()> m_steadyClock;
    std::atomic<uint64_t> m_dataBlocks{0}; // counted on the adapter's thread
    uint64_t m_picturesBefore = 0;         // the decoder's count when the stream opened
    int64_t m_openedMs = 0;
    LiveDelayWatch m_delay;                // fed on the adapter's thread
    int m_picturesTold = 0;
};
