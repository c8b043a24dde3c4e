#pragma once

#include "CMyCtrlList.h"
#include "DownloadTaskRecord.h"

#include <QMutex>
#include <QString>

#include <ctime>
#include <map>
#include <memory>

class CDownloadListItem;
class CPlaybackHandle;

// The download queue of the playback page: one row per accepted task, at most one download at a
// time, the next waiting task started by a pass once a second. File tasks download their files into
// the device record folder under a name made of maker, device, channel and start time; time tasks
// download a time range into that folder. Progress comes through the list's own queued signal, bus
// states through UpdateStatus; the operator pauses, resumes and deletes rows.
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

    // Null facade: the program's.
    explicit CDownloadList(QWidget* parent = nullptr, CPlaybackHandle* facade = nullptr);
    ~CDownloadList() override;

    // Takes the task when it gets a row (and owns it from then on); false for a task without a row:
    // a file task that is not a mode-2 download of at least one file, or an unknown device.
    bool AddTask(DownloadTaskRecord* task);
    // The bus state of the download with that session; the text is not shown.
    void UpdateStatus(unsigned long sessionId, int state, const QString& text);
    // A device was lost: its running download fails (and its unfinished file goes); its waiting
    // tasks wait for the device to come back.
    void DeviceLost(int deviceId);
    // One scheduling pass, as the timer runs it when no download is running.
    void RunSchedulingPass();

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
    bool Start(DownloadTaskRecord* task);
    void StopSession(const DownloadTaskRecord& task);
    void Idle();

    CPlaybackHandle* const m_facade;
    mutable QMutex m_mutex;
    std::map<int, std::unique_ptr<DownloadTaskRecord>> m_tasks; // by task id
    bool m_busy = false;
    int m_activeRow = -1;
    int m_timer = 0;
};
