#pragma once

#include "CProcessBase.h"
#include "DeviceAdapterTypes.h"
#include "IPlaybackListener.h"
#include "PlaybackSession.h"

#include <QString>
#include <mutex>

#include <map>
#include <set>

class DecodeChannelManager;
class NetSdkInterface;
class PlaybackStore;
class SdkRegistry;

// The playback module of the command bus (module id 3): searches records on devices, plays them back
// into playback panes, downloads them, pauses, seeks and changes speed. Requests carry ids of entries
// the user interface stored in the playback store first.
//
// 402 query (param1 query id): no answer until the search ends, -1 at once when it cannot start,
//     kQueryNotServed when the device's adapter refuses searches altogether, kQueryDeviceOffline when the
//     device is not logged in (or unknown).
// 403 start (param1 session id, param2 mode 0 file, 1 time, 2 download file, 3 download time; deviceId
//     non-zero: a file plays its time range; text: the download target): 0, -7 no device, -10 the
//     channel runs already, a DownloadFailure reason for a download that cannot start, -1 otherwise.
// 404 stop (a download's param3 1: it ended by a failure told already, not by a cancel), 405 pause or
// resume (1 when the adapter refused), 406 seek (deviceId the seek flag, param7 per mille), 407 speed
// (param2 0 file else time, param3 code, param7 value): 0, or -1.
// At most one session runs per device channel; event 7 tells the user interface of progress (param1 3)
// and of failures (param1 7, result the DownloadFailure reason of a download, or 0); param1 8 tells
// that a download's file is complete, text its final path; param1 9 that a playback's pictures stopped
// coming for a couple of seconds (param7 kLivePicturesStopped; the playback goes on) or come again
// (kLivePicturesInTime).
class CPlayBackMdl : public CProcessBase, public IPlaybackListener {
public:
    static constexpr int kCodeQueryRecords = 402;
    static constexpr int kCodeStart = 403;
    static constexpr int kCodeStop = 404;
    static constexpr int kCodePause = 405;
    static constexpr int kCodeSeek = 406;
    static constexpr int kCodeSpeed = 407;
    // Answer to 402 when the adapter refused a search although it ran none for this module: an adapter
    // that refuses only while busy has accepted one before, so this adapter serves no record search.
    static constexpr int kQueryNotServed = -2;
    static constexpr int kQueryDeviceOffline = -3;

    // Null registry, channels or store: the program's.
    explicit CPlayBackMdl(CProcessBase* router, SdkRegistry* registry = nullptr,
                          DecodeChannelManager* channels = nullptr, PlaybackStore* store = nullptr);
    ~CPlayBackMdl() override;
    void TearDown() override;

    // The clock of the sessions' monitors and the opener of downloaded pictures (tests); set before the
    // first start.
    void SetClock(PlaybackSession::Clock clock) { m_clock = std::move(clock); }
    void SetUrlOpener(PlaybackSession::UrlOpener opener) { m_opener = std::move(opener); }
    // The milliseconds clock by which the sessions judge that pictures stopped (tests); before the first
    // start.
    void SetSteadyClock(PlaybackSession::Clock clock) { m_steadyClock = std::move(clock); }

    // A search ended: n records (0 none, -1 failed) for the parked request; runs on the adapter's thread.
    void OnRecordQueryResult(const RecordFileEntry* records, int n, int parkedId);
    static void OnRecordQueryDone(const RecordFileEntry* records, int count, void* context);

    void OnPlaybackEvent(int eventType, PlaybackSession* session, int value) override;

    int SessionCount();
    // The session of a device channel, or null; for the module's thread (or while it is stopped).
    PlaybackSession* FindSession(int deviceId, int channel);

protected:
    int DealWithOneRequest(const RoutedMessage& request) override;

private:
    // The entry a request names (by file or by time) with its device channel.
    struct Entry {
        Series_Play_Info_t file;
        TimePlaybackEntry time;
        int deviceId = 0;
        int channel = 0;
    };
    // False when the store has no such entry.
    bool LookUp(bool byFile, int sessionId, Entry* entry);
    // The session of the entry's device channel; null when there is no entry or no session.
    PlaybackSession* SessionOf(bool byFile, int sessionId, Entry* entry);
    static QString KeyOf(int deviceId, int channel);

    int QueryRecords(const RoutedMessage& request);
    int StartPlayback(const RoutedMessage& request);
    int StopPlayback(const RoutedMessage& request);
    int TogglePause(const RoutedMessage& request);
    int Seek(const RoutedMessage& request);
    int PlaybackControl(const RoutedMessage& request);
    void RemoveAllSessions();
    void Answer(const RoutedMessage& request, int result);

    std::map<QString, PlaybackSession*> m_sessions;
    std::set<const NetSdkInterface*> m_searchingAdapters; // adapters that accepted a search; module thread
    std::mutex m_sessionLock;
    SdkRegistry* m_registry; // null: the program's, looked up when used
    DecodeChannelManager* m_channels;
    PlaybackStore* m_store;
    PlaybackSession::Clock m_clock;
    PlaybackSession::UrlOpener m_opener;
    PlaybackSession::Clock m_steadyClock;
};
