#pragma once

#include "CPlayWndInfo.h"
#include "CommandMessage.h"
#include "IdCounter.h"
#include "NoticeRecord.h"
#include "PendingLinkage.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <atomic>
#include <mutex>

class CLogicMdl;
// State that lives only while the client runs: the user interface's event queue, the requests
// waiting for answers, alarm-linkage hand-overs, the alarm panel's notice pool, the 82 play-window
// records and the shared selections. Created on first use, released by the main window.
class RuntimeState {
public:
    static constexpr int kLivePanes = 64;
    static constexpr int kAlarmPanes = 9;
    static constexpr int kPlaybackPanes = 9;

    static RuntimeState* GetInstance();
    static void ReleaseInstance();

    // Event queue: copies of messages taken back in id order (first in, first out per thread).
    int32_t PostEvent(const CommandMessage& message);
    int RemoveEvent(uint32_t eventId);
    // 0 with the oldest event moved into message; -1 when empty (message untouched).
    int TakeFirstEvent(CommandMessage* message);

    // Pending requests: the id is written into message->requestId and a copy kept under it.
    void RegisterRequest(CommandMessage* message);
    int TakeRequest(int32_t requestId, CommandMessage* message);
    // The shared request and session id counter.
    int32_t NextRequestId() { return m_requestIds.Next(); }

    // The command bus router: created with its module threads on first use, deleted by release.
    CLogicMdl* GetLogicMdl();
    void ReleaseLogicMdl();
    // Hands a user-interface message to the router when one exists; false (dropped) when the bus
    // has not been started or was already released.
    bool PostToLogicMdl(const CommandMessage& message);

    // Pending linkages; the taker owns the item clone afterwards.
    int32_t AddPendingLinkage(PendingLinkage* linkage);
    int TakePendingLinkage(int32_t linkageId, PendingLinkage* linkage);

    // Play windows: live 0-63, alarm 0-8, playback 0-8; null outside those ranges.
    CPlayWndInfo* GetPreviewWndInfo(int index);
    CPlayWndInfo* GetAlarmWndInfo(int index);
    CPlayWndInfo* GetPlaybackWndInfo(int index);
    void BindPreviewWnd(QWidget* render, uint64_t hwnd, int index);
    void BindAlarmWnd(QWidget* render, uint64_t hwnd, int index);
    void BindPlaybackWnd(QWidget* render, uint64_t hwnd, int index);
    CPlayWndInfo* FindLivePreviewWnd(int deviceId, int channel);
    CPlayWndInfo* FindBusyPlaybackWnd(int deviceId, int channel);

    // Notice pool of the alarm panel; guarded, records are reused oldest first with their ids.
    NoticeRecord* AllocNoticeRecord();
    NoticeRecord* FindNoticeRecord(uint32_t noticeId);
    bool FreeNoticeRecord(uint32_t noticeId);

    // Shared selections and flags, read and written directly by their owners.
    std::atomic<int32_t> m_nMonitorProjectRunning{0};
    std::atomic<int32_t> m_nBackupState{0}; // 0 not running, 2 running, 3 paused
    std::atomic<uint8_t> m_bShutdownPending{0};
    std::atomic<uint8_t> m_bRestartWanted{0};
    std::atomic<int32_t> m_nTalkingDevice{0};
    std::atomic<int32_t> m_nActiveLiveWnd{0};
    std::atomic<int32_t> m_nLiveWndCount{0};
    std::atomic<int32_t> m_nActivePlaybackWnd{0};
    std::atomic<int32_t> m_nPtzSpeed{8};
    std::atomic<int32_t> m_nPtzPresetPoint{0};
    std::atomic<int32_t> m_nPtzCruise{0};
    // The running project's name (empty when none); guarded.
    QByteArray GetRunningProjectName() const;
    void SetRunningProjectName(const QByteArray& name);

private:
    RuntimeState();
    ~RuntimeState();
    RuntimeState(const RuntimeState&) = delete;
    RuntimeState& operator=(const RuntimeState&) = delete;

    // Takes the entry of the lowest id at or after key into out; used by both tables of messages.
    static int TakeEntry(std::mutex& mutex, QMap<uint32_t, CommandMessage>& map, uint32_t key, bool exact,
                         CommandMessage* out);

    QMap<uint32_t, CommandMessage> m_events;
    std::mutex m_eventMutex;
    IdCounter m_eventIds;

    QMap<uint32_t, CommandMessage> m_requests;
    std::mutex m_requestMutex;
    IdCounter m_requestIds;

    CPlayWndInfo* m_playWnds[kLivePanes + kAlarmPanes + kPlaybackPanes];

    std::mutex m_logicMutex;
    CLogicMdl* m_logicMdl = nullptr;

    QMap<uint32_t, PendingLinkage> m_linkages;
    std::mutex m_linkageMutex;
    IdCounter m_linkageIds;

    mutable std::mutex m_projectMutex;
    QByteArray m_runningProjectName;

    QMap<uint32_t, NoticeRecord*> m_notices;
    QList<NoticeRecord*> m_freeNotices;
    std::mutex m_noticeMutex;
    IdCounter m_noticeIds;
};
