#pragma once

#include "CMyCtrlList.h"
#include "DownloadTaskRecord.h"

#include <QMutex>
#include <QString>

#include <ctime>
#include <functional>
#include <map>
#include <memory>

class CDownloadListItem;
class CPlaybackHandle;

// The download queue of the playback page: one row per accepted task, at most one download at a
// time, the next waiting task started by a pass once a second. File tasks download their files into
// the device record folder under a name made of maker, device, channel and start time; time tasks
// download a time range into that folder. Progress comes through the list's own queued signal, bus
// states through UpdateStatus; the operator pauses, resumes and deletes rows. A waiting task whose
// device is offline says so, and fails once the device has been away for kOfflineLimitSeconds.
// A start is made only while the record folder has more room than the minimum free space of the
// settings; without it, and after a download ran out of room, the waiting tasks are held (their rows
// say so, one prompt names the folder) until the folder has room again.
//
// GUI thread only; the task table and the rows change under the list mutex.
class CDownloadList : public CMyCtrlList {
    Q_OBJECT
public:
    static constexpr int kWaiting = 0;
    static constexpr int kDownloading = 1;
    static constexpr int kStopped = 2;
    static constexpr int kComplete = 3;
    static constexpr int kFailed = 4;
    static constexpr int kModeFile = 2;
    static constexpr int kModeTime = 3;
    static constexpr int kDone = 10000;
    static constexpr int kOfflineLimitSeconds = 30;
    static constexpr int kMaxRestarts = 3;

    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    // Null facade: the program's.
    explicit CDownloadList(QWidget* parent = nullptr, CPlaybackHandle* facade = nullptr);
    ~CDownloadList() override;

    // Takes the task when it gets a row (and owns it from then on); false for a task without a row:
    // a file task that is not a mode-2 download of at least one file, or an unknown device.
    bool AddTask(DownloadTaskRecord* task);
    // The bus state of the download with that session; with waiting (0) and failed (4) the text
    // says why, after the state.
    void UpdateStatus(unsigned long sessionId, int state, const QString& text);
    // The download of the session ran out of room: the waiting tasks are held until the folder has
    // more room than the minimum free space and the listed size of the next task together.
    void HoldForSpace(unsigned long sessionId);
    // A device was lost: its running download goes back to waiting (its unfinished file goes) and
    // starts again once the device is back, failing only when it stays away past the offline limit;
    // its waiting tasks wait for it the same way.
    void DeviceLost(int deviceId);
    // The transfer of the session's download broke off (reason: its text; its session is stopped by
    // the caller): the download goes back to waiting and starts again once its device is online, at
    // most kMaxRestarts times; then it fails.
    // Whether a row of the list was downloading in that session (it then fails or starts again).
    bool BrokeOff(unsigned long sessionId, const QString& reason);
    // One pass of the timer: the waiting tasks of offline devices are told (and failed after the
    // limit); then, when no download is running, the next task starts.
    void RunSchedulingPass();
    // A download's file is complete under path (a free name, or with the extension of what it
    // holds): the row's tooltip names it.
    void ShowSavedFile(unsigned long sessionId, const QString& path);
    // The tasks a sign-out or exit would stop: those waiting or downloading.
    int PendingCount() const;
    // Whether a download of the device's channel runs now (a playback of it would be refused).
    bool Downloads(int deviceId, int channel) const;
    // Tests: the clock of the offline limit (empty: a steady clock).
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // The name of a downloaded record file: maker, device, 1-based channel, start time, extension.
    static QString DownloadFileName(int maker, const QString& device, int channel, time_t start, bool picture,
                                    int recordType);

    int TaskCount() const;
    CDownloadListItem* Row(int index) const;
    // The task of a row (a copy), false when the row or its task is gone.
    bool TaskOfRow(int index, DownloadTaskRecord* task) const;
    bool IsBusy() const;
    int ActiveRow() const;

signals:
    void sig_downLoadPose(unsigned long sessionId, int position);

public slots:
    void slot_DownLoadPose(unsigned long sessionId, int position);
    void slot_itemPause(bool paused, CDownloadListItem* item);
    void slot_itemRemoved(CDownloadListItem* item);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Under the mutex.
    DownloadTaskRecord* TaskOf(const CDownloadListItem* item) const;
    void SetState(CDownloadListItem* item, DownloadTaskRecord* task, int state);
    bool CanStart(const DownloadTaskRecord& task) const;
    // A waiting task while its device is offline: the row says so; past the limit the task fails.
    void WatchOffline(CDownloadListItem* row, DownloadTaskRecord* task, qint64 now);
    void ShowState(CDownloadListItem* row, int state, const QString& reason);
    qint64 Now() const;
    bool Start(DownloadTaskRecord* task);
    // Where a task downloads to: its file, or for a time task its folder (made when missing);
    // empty for a task that cannot start.
    static QString TargetOf(const DownloadTaskRecord& task);
    // failed: the download ended by a failure told already.
    void StopSession(const DownloadTaskRecord& task, bool failed = false);
    // Under the mutex: the running download, whose session has been stopped, waits, saying why, for
    // its device to be online to start again.
    void StartOverLater(CDownloadListItem* row, DownloadTaskRecord* task, const QString& reason);
    void Idle();
    // Under the mutex, before the start of task: whether the folder has the room a start needs;
    // holds the waiting tasks when it has not, and frees them when it has again.
    bool FolderHasRoom(const QString& folder, const DownloadTaskRecord& task);
    // Under the mutex: the waiting tasks are held (told once) for lack of room in folder; filled: a
    // download filled it, and the next starts only with room for the size its files are listed with.
    void Hold(const QString& folder, bool filled);
    // The MiB the task's files are listed with (rounded up; 0 for a download by time, whose size is
    // not listed).
    static qint64 ListedMiB(const DownloadTaskRecord& task);
    // Prompts (outside the mutex, later on the GUI thread) that the folder has no room.
    void TellNoSpace(const QString& folder);

    CPlaybackHandle* const m_facade;
    mutable QMutex m_mutex;
    std::map<int, std::unique_ptr<DownloadTaskRecord>> m_tasks; // by task id
    bool m_busy = false;
    int m_activeRow = -1;
    int m_timer = 0;
    Clock m_clock;
    struct SpaceHold {
        bool held = false;
        QString folder;
        bool filled = false; // a download filled the folder
    };
    SpaceHold m_spaceHold;
};
