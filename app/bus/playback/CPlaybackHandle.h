#pragma once

#include "CommandMessage.h"
#include "DayTimeline.h"
#include "DeviceAdapterTypes.h"
#include "Series_Play_Info_t.h"
#include "TimePlaybackEntry.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

class CDecodeChannel;
class DecodeChannelManager;
class IPlaybackPage;
class PlaybackStore;
class SdkRegistry;

// The user interface's side of playback and download. Remote work stores its entry in the playback
// store, keeps the playback pane's record in step and posts requests 402-407 to the playback module
// through the main window (MainWindowHost);
// local files are played straight on the pane's decode channel (64 + pane). The answers to 403 and
// 404 come back through OnResponse, which tells the playback page the download states.
//
// Requests are posted from the GUI thread; OnResponse and OnEvent run on the thread that dispatches
// the bus's answers. Pane records are read and written under RuntimeState::LockPlayWnds, never held
// across a post, a signal or a decoder call. Local-file work (the end of a file and the replay of a
// local entry after a stop answer) runs on the facade's own thread.
class CPlaybackHandle : public QObject {
    Q_OBJECT
public:
    static constexpr int kPanes = 9;
    static constexpr int kFirstChannel = 64; // decode channel of playback pane 0
    static constexpr int kNormalSpeed = 1024;
    static constexpr int kMaxSpeed = 8192;
    static constexpr int kMinSpeed = 128;
    static constexpr int kMaxPathBytes = 255; // a download target must fit a request's text field
    static constexpr int kDownloadRefused = -10;
    static constexpr int kRecordTypes = 5;
    // Colour of a record by its record-type byte; a type without an entry paints as type 0.
    static const uint32_t RecordTypeColors[kRecordTypes];

    static CPlaybackHandle* GetInstance();
    static void ReleaseInstance();

    // Null registry, channels or store: the program's, looked up when used.
    explicit CPlaybackHandle(SdkRegistry* registry = nullptr, DecodeChannelManager* channels = nullptr,
                             PlaybackStore* store = nullptr, QObject* parent = nullptr);
    ~CPlaybackHandle() override;

    // The playback page, told of download states and idle panes; set before download answers come.
    void SetPage(IPlaybackPage* page) { m_page = page; }
    IPlaybackPage* Page() const { return m_page.load(); }
    bool IsSynchronised() const { return m_synchronised.load(); }
    // The decode channel of a playback pane (pane i decodes on channel i + 64); null outside 0-8.
    CDecodeChannel* Channel(int pane) const;

    // Record search of a condition already stored under the query id: posts 402.
    bool QueryRecords(int queryId);
    // Plays the record's current file by its time range in the record's pane; the record gets the
    // new session id. False for a pane outside 0-8 or a record without a current file.
    bool PlayByFile(Series_Play_Info_t& record);
    // Downloads the record's current file to the target path (at most 255 bytes). sessionId 0: a new
    // one; a caller that names the target after the session takes the id first (NextRequestId).
    bool DownloadFile(Series_Play_Info_t& record, const QString& target, int sessionId = 0);
    // nextIndex -1: the following file. False when the session has no entry or its pane shows
    // another session.
    bool StopFilePlayback(int sessionId, bool onlyStop, int nextIndex, int localEntryId, bool suppress);
    // failed: the download ended for a reason told already (a lost device, a failure event), so
    // its stop is no cancel.
    bool StopDownload(int sessionId, bool failed = false);
    bool PlayByTime(TimePlaybackEntry& entry);
    bool DownloadByTime(TimePlaybackEntry& entry, const QString& target);
    bool StopTimePlayback(int sessionId, int localEntryId, bool suppress);
    bool StopDownloadByTime(int sessionId, bool failed = false);
    bool SeekPlayback(int pane, int perMille);
    // Moves every synchronised time playback (or only the entry's own) to the entry's play-from
    // time; true when a seek was posted.
    bool SeekSynchronized(const TimePlaybackEntry& entry);
    bool TogglePause(int pane);
    bool SetSound(int pane, bool on);
    bool SetVolume(int pane, int level);
    int GetVolume(int pane);
    bool StopWindow(int pane);
    bool PlayByTimeList(std::vector<TimePlaybackEntry>& entries);
    bool StopAllWindows();
    // Plays the record's current local file; the decoder's start result.
    bool PlayLocalFile(Series_Play_Info_t record, bool newSession);
    bool PlayFaster(int pane);
    bool PlaySlower(int pane);
    int CapturePicture(int pane, const QString& path, int pictureType);
    int SetClipRecording(int pane, const QString& path, int recordMode, bool on);
    // The errno that ended (or refused) the pane's clip recording in the play library; 0 while it runs.
    int ClipRecordError(int pane);

    // The answers to 403 and 404 with the requests they answer; other codes are ignored. 0.
    int OnResponse(const CommandMessage& request, const CommandMessage& response);
    // Event 7 (playback progress) is accepted and needs nothing here. 0.
    int OnEvent(const CommandMessage& event);

    // Paints count records into the colours of a day, each from its start's time of day up to (not
    // including) its end's, or up to the day's last second when it ends on a later day. day: a moment
    // of the day shown (seconds since 1970), so that the part of a record from the day before that
    // falls into it is painted from 00:00; 0 paints each record in the day it starts.
    static void FillRecordTimeline(uint32_t* timeline, int count, int day, const RecordFileEntry* records,
                                   int unused2 = 0, int unused3 = 0);

    // Given to the play library; runs on its thread and only hands the port to the facade's thread.
    static void LocalFileEndCallback(int port, void* user);

signals:
    void sig_activeWnd(int pane);

private:
    // What the facade needs of a pane record, read under the lock.
    struct PaneView {
        int mode = 0;
        int state = 0;
        int session = 0;
        int speed = kNormalSpeed;
        int playbackKind = 0;
        bool timePlayback = false;
        int linked = -1;
        bool ownDecoder = false;
        QWidget* widget = nullptr;
        uint64_t window = 0;
    };
    static bool ValidPane(int pane) { return pane >= 0 && pane < kPanes; }
    bool ViewPane(int pane, PaneView* view) const;
    // Runs f on the pane's record (and its linked record, or null) under the lock; false without one.
    bool WithPane(int pane, const std::function<void(CPlayWndInfo&, CPlayWndInfo*)>& f) const;
    void ResetPane(int pane);
    // A failed start: the pane (and its linked pane) go idle only while they still show the session.
    void ResetPaneOfSession(int pane, int sessionId);

    PlaybackStore* Store() const;
    SdkRegistry* Registry() const;
    // The decoder of a pane for local control, capture and clip recording.
    CDecodeChannel* DecoderOf(int pane) const;
    int AudioChannelsOf(int deviceId) const;

    void Post(CommandMessage message);
    bool PostDownload(int sessionId, int mode, const QString& target);
    // 404 of a playback shown in pane, naming the pane's linked pane (or -1); false, and nothing
    // posted, when the pane does not show the session.
    bool PostStop(int sessionId, int mode, int pane, bool onlyStop, int localEntryId, bool suppress);
    bool ChangeSpeed(int pane, bool faster);
    void EmitActiveIfCurrent(int pane);

    void OnStartAnswer(const CommandMessage& request, const CommandMessage& response);
    void OnStopAnswer(const CommandMessage& request);
    void ReplayLocalEntry(int localEntryId, bool suppress);
    // Runs on the facade's thread for a file end seen while the pane showed the session.
    void HandleLocalFileEnd(int pane, int sessionId);
    // Hands work from any thread to the facade's thread: the work waits under m_localWorkLock and
    // the queued call that runs it carries nothing, so the hand-over is a standard mutex.
    void RunOnOwnThread(std::function<void()> work);
    Q_INVOKABLE void RunLocalWork();

    SdkRegistry* const m_registry;
    DecodeChannelManager* const m_channels;
    PlaybackStore* const m_store;
    std::atomic<IPlaybackPage*> m_page{nullptr};
    std::atomic<bool> m_synchronised{false};
    std::mutex m_targetLock;
    std::set<int> m_newTargets; // download sessions whose target did not exist before their start
    std::mutex m_localWorkLock;
    std::vector<std::function<void()>> m_localWork; // waiting for the facade's thread
};
