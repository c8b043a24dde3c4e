#pragma once

#include "CPlayWndInfo.h"
#include "CommandMessage.h"
#include "CommandRouter.h"
#include "IdCounter.h"
#include "NoticeRecord.h"
#include "PendingLinkage.h"
#include "PictureButtonSkin.h"

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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
    // Whether the store exists now (never creates it).
    static bool Exists();

    // Event queue: copies of messages taken back in id order (first in, first out per thread).
    int32_t PostEvent(const CommandMessage& message);
    int RemoveEvent(uint32_t eventId);
    // 0 with the oldest event moved into message; -1 when empty (message untouched).
    int TakeFirstEvent(CommandMessage* message);
    // As TakeFirstEvent, but an empty queue is waited on for up to timeoutMs (or until
    // WakeEventWaiters) before -1 is returned.
    int WaitFirstEvent(CommandMessage* message, int timeoutMs);
    // Ends the waits of WaitFirstEvent at once (a waiter that is to stop).
    void WakeEventWaiters();

    // Pending requests: the id is written into message->requestId and a copy kept under it.
    void RegisterRequest(CommandMessage* message);
    int TakeRequest(int32_t requestId, CommandMessage* message);
    // The shared request and session id counter.
    int32_t NextRequestId() { return m_requestIds.Next(); }

    // How the command bus router is made on first use; installed by the layer that starts the bus,
    // before the first GetLogicMdl.
    void SetLogicMdlFactory(CommandRouterFactory make);
    // The command bus router: created with the installed factory on first use (null while none is
    // installed and none was put in place), deleted by release.
    CommandRouter* GetLogicMdl();
    void ReleaseLogicMdl();
    // Puts a router of the caller's making in place before the first use (tests: one built without
    // threads); the store owns it from then on.
    void SetLogicMdl(CommandRouter* router);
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
    // The pane records are shared by the GUI thread, the poll thread and the scheme runner: hold
    // this lock while reading or writing their fields (and around the two finders above), and
    // never across a post, a signal or a call into another module. Not recursive.
    std::unique_lock<std::mutex> LockPlayWnds() { return std::unique_lock<std::mutex>(m_playWndMutex); }

    // Notice pool of the alarm panel; guarded, records are reused oldest first with their ids.
    NoticeRecord* AllocNoticeRecord();
    // A record filled with the given fields (its own id kept) under the pool's lock.
    NoticeRecord* AllocNoticeRecord(const NoticeRecord& fields);
    NoticeRecord* FindNoticeRecord(uint32_t noticeId);
    // The record in use under the id with a copy of its fields taken under the lock, or null.
    NoticeRecord* ReadNoticeRecord(uint32_t noticeId, NoticeRecord* copy);
    // Sets the read flag of the record under the notice's id while it still holds that notice
    // (SameNotice); false when the id was released or now names a later notice.
    bool AcknowledgeNotice(const NoticeRecord& notice);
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
    // --- skin: icons, colours, sizes and style sheets from ../Resources ---
    int GetOEMType() const { return m_oemType; }
    // The stored icon of a tree item kind (0-5) and state (0-3); an empty icon for other pairs.
    const QIcon* GetTreeIcon(int kind, int state) const;
    QString GetIconPath(const QString& key, const QString& group) const;
    // The value of a key in a skin file of the resource folder; relative pictures in it are made
    // absolute against the program folder.
    QString GetStyleValue(const QString& key, const QString& file) const;
    // Gives a picture button its state images, text colours and fixed size from a group.
    template <class Button>
    void ApplyPictureButtonSkin(Button* button, const QString& group, const QString& file) const {
        const PictureButtonSkin skin = ReadPictureButtonSkin(group, file, button->isCheckable());
        button->SetImages(skin.images);
        if (!skin.colors.isEmpty())
            button->SetFontColors(skin.colors);
        if (skin.hasSize) {
            button->setMinimumSize(skin.width, skin.height);
            button->setMaximumSize(skin.width, skin.height);
        }
    }
    PictureButtonSkin ReadPictureButtonSkin(const QString& group, const QString& file, bool checkable) const;
    void GetButtonImages(const QString& group, QString& normal, QString& hover, QString& checked, QString& disable,
                         const QString& file) const;
    QString GetToolButtonStyle(const QString& group, int* width, int* height, bool useCheckImage, bool withBorder,
                               const QString& file) const;
    QString GetToolBoxButtonStyle(const QString& group, int* fontStart, QRgb* normalColor, QRgb* checkedColor,
                                  const QString& file) const;
    void GetMainMargins(int* left, int* top, int* right, int* bottom) const;
    void GetMainSpacing(int* spacing) const { *spacing = m_mainSpacing; }
    // Width of the main window's side panel and its content margins (left, top, right, bottom).
    int GetMainSideWidth() const { return m_mainSideWidth; }
    void GetMainSideMargins(int* left, int* top, int* right, int* bottom) const {
        *left = m_mainSideMargins[0];
        *top = m_mainSideMargins[1];
        *right = m_mainSideMargins[2];
        *bottom = m_mainSideMargins[3];
    }
    QString GetSideBorderStyle(int which) const;
    // The skin's border colour (OEMStyle.conf, BOLDER/bordercolor) as a style-sheet colour.
    QString GetBorderColorText() const { return m_borderColorText; }

    QString m_buttonsDir;
    QString m_iconsDir;
    QString m_resourcesDir;
    int32_t m_oemType = 0;
    QRgb m_mainFontColor = qRgb(10, 10, 10);
    QString m_mainFontColorText;
    QRgb m_subSideItemColor = qRgb(10, 10, 10);
    QRgb m_subSideItemSelColor = qRgb(10, 10, 10);
    QString m_borderColorText;
    int32_t m_sideBorderWidth = 0;
    QString m_sideBorderStyle;
    int32_t m_subSideItemBorderWidth = 0;
    QRgb m_subSideItemBorderColor = qRgb(10, 10, 10); // no skin key fills it
    QString m_subSideBorderStyle;
    int32_t m_mainMargins[4] = {}; // left, top, right, bottom
    int32_t m_mainSpacing = 0;
    int32_t m_leftRight = 0;
    int32_t m_mainSideWidth = 0;
    int32_t m_mainSideMargins[4] = {}; // left, top, right, bottom
    int32_t m_playbackSideWidth = 0;
    int32_t m_playbackSideMargins[4] = {};
    int32_t m_ptzPad[4] = {127, 127, 0, 0}; // width, height, outer radius, inner radius
    int32_t m_sysButtons[5] = {};           // width, height, single width, single height, spacing
    int32_t m_treeIconIndex[24];            // list position per kind * 4 + state, -1 none
    QList<QIcon*> m_treeIcons;

    // The running project's name (empty when none); guarded.
    QByteArray GetRunningProjectName() const;
    void SetRunningProjectName(const QByteArray& name);

private:
    RuntimeState();
    ~RuntimeState();
    RuntimeState(const RuntimeState&) = delete;
    RuntimeState& operator=(const RuntimeState&) = delete;

    void LoadSkinFolders();
    void LoadTreeIcons();
    void LoadFontColors();
    void LoadBorderStyles();
    void LoadLayoutMetrics();
    void LoadPtzPadGeometry();
    void LoadSysButtonSizes();
    QIcon m_noIcon;

    // Takes the entry of the lowest id at or after key into out; used by both tables of messages.
    static int TakeEntry(std::mutex& mutex, QMap<uint32_t, CommandMessage>& map, uint32_t key, bool exact,
                         CommandMessage* out);

    QMap<uint32_t, CommandMessage> m_events;
    std::mutex m_eventMutex;
    std::condition_variable m_eventPosted;
    uint64_t m_eventWakes = 0; // counts WakeEventWaiters calls, under the event lock
    IdCounter m_eventIds;

    QMap<uint32_t, CommandMessage> m_requests;
    std::mutex m_requestMutex;
    IdCounter m_requestIds;

    CPlayWndInfo* m_playWnds[kLivePanes + kAlarmPanes + kPlaybackPanes];
    std::mutex m_playWndMutex;

    std::mutex m_logicMutex;
    CommandRouter* m_logicMdl = nullptr;
    CommandRouterFactory m_makeLogicMdl;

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
