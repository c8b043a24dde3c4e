#pragma once

#include <QString>

#include <cstdint>

class QWidget;

// What one video pane is doing: device channel, mode, stream, recording and sound, and for
// playback panes the session and its day timeline. Plain data, written by the user-interface
// thread and the facades' result handlers.
class CPlayWndInfo {
public:
    static constexpr int kTimelineEntries = 86400; // one colour per second of a day

    explicit CPlayWndInfo(int wndNo);
    ~CPlayWndInfo();
    CPlayWndInfo(const CPlayWndInfo&) = delete;
    CPlayWndInfo& operator=(const CPlayWndInfo&) = delete;

    // Back to idle; keeps the widget, pane number, window handle and playback kind.
    void Reset();
    // Copies the play state of another pane (not its widget, number, window or timeline).
    void CopyFrom(const CPlayWndInfo& other);
    bool IsSameStream(const CPlayWndInfo& other) const;
    bool IsChannel(int deviceId, int channel) const;
    // The translated device name, or its address when the name is empty; false when the store
    // does not know the device.
    bool GetDeviceName(QString* name) const;
    // Copies a day timeline of kTimelineEntries colours, allocating the buffer once.
    void SaveDayTimeline(const uint32_t* source);
    void SaveLastFrame(const uint32_t* source) { SaveDayTimeline(source); }
    const uint32_t* DayTimeline() const { return m_pDayTimeline; }

    QWidget* m_pRenderWnd = nullptr;
    int32_t nWndNo = -1;
    uint64_t m_hWnd = 0;       // native window id
    int32_t m_nPlayStatus = 0; // 0 idle, 1 playing (or opening), 2 paused
    int32_t m_nMode = 0;       // 0 idle, 1 live, 2 remote playback, 3 local file
    int32_t m_nLiveGridKind = 0;
    int32_t m_nStreamType = 0;
    int32_t m_nPlaybackKind = 0; // 0 by file, 1 by time range
    uint8_t m_bAwaitReconnect = 0;
    int32_t m_nDevID = 0;
    int32_t m_nChannel = 0;
    int32_t m_nSpeed = 1024;
    int32_t m_nFileType = 0;
    int32_t m_nFileSize = 0;
    int32_t m_nSessionId = 0;
    int64_t m_tStart = 0;
    int64_t m_tEnd = 0;
    int64_t m_tPlayPos = 0;
    uint8_t m_bTimePlayback = 0;
    uint8_t m_bPlaybackAnswered = 0;
    uint8_t m_bRecording = 0;
    uint8_t m_bSoundOn = 0;
    uint8_t m_bAudioChannel = 0;
    uint8_t m_bListening = 0;
    int32_t m_nFunctionMode = -1;
    uint8_t m_bTimePlaybackPending = 0;
    int64_t m_tAlarmOpen = 0;
    int32_t m_nAlarmDuration = 0;
    CPlayWndInfo* m_pLinked = nullptr;
    uint8_t m_bLinked = 0;
    QString m_strTitle;

private:
    uint32_t* m_pDayTimeline = nullptr;
};
