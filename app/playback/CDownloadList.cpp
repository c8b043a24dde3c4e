/*
 * Downloads recorded files or time ranges from devices, one at a time, and shows each task as a
 * list row. AddTask stores the task under an id that its row carries; the one-second pass picks a
 * waiting row, checks the folder's room and has Start hand the request to the facade. Start keeps
 * the session id in nPlayId, and later progress, state and break-off reports find their task by
 * it. m_busy and m_activeRow mark the one running download until Idle frees the place. The mutex
 * is not recursive: methods that lock it must not call one another while holding it, and helpers
 * such as TaskOf and SetState expect it held.
 */
#include "CDownloadList.h"

#include "CDownloadListItem.h"
#include "CInitLanguage.h"
#include "CPlaybackHandle.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "DownloadFailure.h"
#include "RecordFailureNotice.h"
#include "RuntimeState.h"
#include "SafePathComponent.h"
#include "Series_Play_Info_t.h"
#include "StorageSettings.h"
#include "TimePlaybackEntry.h"
#include "TipsDlg.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QTimerEvent>

#include <atomic>

namespace {

// Task ids are unique in the process.
std::atomic<int> g_nextTaskId{1};

// Compared with GetDeviceStatus. Being logged in is a separate test: WatchOffline wants both
// before it counts a device as back.
constexpr int kDeviceOnline = 2;

// Whether the device is logged in (a download can be asked of it).
bool LoggedIn(int deviceId) {
    const DeviceRef device{DataCenter::GetInstance()->GetDevice(deviceId)};
    return device && device->LoginHandle != 0;
}

// A state's text with the reason after it, when there is one.
QString StateText(const char* key, const QString& reason) {
    // The reason is joined on after ": ", so an empty one leaves the bare state text without a
    // trailing colon.
    return reason.isEmpty() ? LanguageText(key) : LanguageText(key) + QStringLiteral(": ") + reason;
}

// The parts are not padded with zeros: 2024, 3, 7, 9, 5, 0 reads "2024.3.7 9:5:0". This text is
// for the row only; file names use the fixed-width stamp of DownloadFileName.
QString DateText(time_t seconds) {
    int p[6] = {};
    TimeToDateParts(p, seconds);
    return QStringLiteral("%1.%2.%3 %4:%5:%6").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]).arg(p[4]).arg(p[5]);
}

// The device record folder, made with its parents; without a setting the user folder's
// "DeviceRecord".
QString RecordFolder() {
    // The settings are read afresh on each call, so a changed folder applies from the next pass
    // on, without a restart of the list.
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    QString folder = storage.RemoteRecordPath;
    if (folder.isEmpty())
        folder = DataCenter::GetInstance()->UserFolder() + QStringLiteral("/DeviceRecord");
    QDir().mkpath(folder);
    return folder;
}

// The minimum free space of the settings, in MiB (at least 1, as the recording watch keeps it).
qint64 MinimumFreeMiB() {
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    return qMax<qint64>(1, storage.MiniLimitSpace);
}

// Hold also compares a row's text with this one to see whether the row is marked already, so both
// uses must build it the same way.
QString HeldText() {
    return StateText("Playback.Waiting", LanguageText("Tip.There is no enough disk space!"));
}

int RecordTypeSetting() {
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    return storage.RecordType;
}

} // namespace

CDownloadList::CDownloadList(QWidget* parent, CPlaybackHandle* facade)
    : CMyCtrlList(parent), m_facade(facade ? facade : CPlaybackHandle::GetInstance()) {
    m_clock = [] {
        // The timer is a function static: all lists in the process share it, and it starts at the
        // first reading. Only differences between readings mean anything.
        static QElapsedTimer steady;
        if (!steady.isValid())
            steady.start();
        return steady.elapsed() + 1; // never 0, which means "not offline"
    };
    setObjectName(QStringLiteral("CDownloadList"));
    // Queued, so the slot runs later from the event loop. An emitter that holds the list mutex
    // therefore does not meet the slot's own lock in the same call.
    connect(this, &CDownloadList::sig_downLoadPose, this, &CDownloadList::slot_DownLoadPose, Qt::QueuedConnection);
    m_timer = startTimer(1000);
}

CDownloadList::~CDownloadList() {
    killTimer(m_timer);
}

// A picture is .jpg whatever the record type; a record is .avi when the type is not 0 and the
// maker is not 4, otherwise .h264. For maker 4, a device name that comes through as "Gate",
// channel 0 and a start of 7 March 2024 09:05:00 local time, the name is
// "04_Gate_1_20240307_090500.h264".
QString CDownloadList::DownloadFileName(int maker, const QString& device, int channel, time_t start, bool picture,
                                        int recordType) {
    const QString stamp = QDateTime::fromSecsSinceEpoch(qint64(start)).toString(QStringLiteral("yyyyMMdd_hhmmss"));
    const QString extension = picture                         ? QStringLiteral(".jpg")
                              : recordType != 0 && maker != 4 ? QStringLiteral(".avi")
                                                              : QStringLiteral(".h264");
    // Joined, not formatted: a device name may hold "%1" and the like.
    return QStringLiteral("%1").arg(maker, 2, 10, QLatin1Char('0')) + QLatin1Char('_') + SafePathComponent(device) +
           QLatin1Char('_') + QString::number(channel + 1) + QLatin1Char('_') + stamp + extension;
}

bool CDownloadList::AddTask(DownloadTaskRecord* task) {
    if (!task)
        return false;
    QString device;
    time_t start = task->tStart, end = task->tEnd;
    {
        // The device reference lasts only for this block; the title is copied out because the row
        // text is built after it.
        const DeviceRef info{DataCenter::GetInstance()->GetDevice(task->nDevId)};
        if (!info)
            return false;
        device = DeviceTitleName(*info);
    }
    // A file task shows the times of its first file instead of its own tStart and tEnd. The check
    // for an empty list must come before front().
    if (task->bByFile) {
        if (task->nMode != kModeFile || task->vecFiles.empty())
            return false;
        start = task->vecFiles.front().startTime;
        end = task->vecFiles.front().endTime;
    }
    auto* row = new CDownloadListItem;
    row->SetCameraText(QStringLiteral("%1:%2").arg(device).arg(task->nChannel + 1));
    row->SetStartTime(DateText(start));
    row->SetEndTime(DateText(end));
    row->SetStatusText(LanguageText("Playback.Waiting"));
    // This id is the only link between row and task: the row carries it as data and m_tasks is
    // keyed by it, so rows may shift without the table changing.
    const int id = g_nextTaskId.fetch_add(1);
    row->SetData(CDownloadListItem::kRoleTaskId, id);
    row->SetData(CDownloadListItem::kRoleState, kWaiting);
    task->nState = kWaiting;
    {
        QMutexLocker locker(&m_mutex);
        // Ownership passes here, after the last return of false; on an earlier return the caller
        // still has the task to delete.
        m_tasks[id].reset(task);
        AddItem(row);
    }
    connect(row, &CDownloadListItem::pause, this, &CDownloadList::slot_itemPause);
    connect(row, &CDownloadListItem::remove, this, &CDownloadList::slot_itemRemoved);
    return true;
}

// The pointer belongs to m_tasks and ends when slot_itemRemoved erases the entry, so it must not
// be kept beyond the lock. A null row or an id no longer in the table gives null, which callers
// treat as a row to skip.
DownloadTaskRecord* CDownloadList::TaskOf(const CDownloadListItem* item) const {
    if (!item)
        return nullptr;
    const auto found = m_tasks.find(const_cast<CDownloadListItem*>(item)->Data(CDownloadListItem::kRoleTaskId).toInt());
    return found == m_tasks.end() ? nullptr : found->second.get();
}

// The state is kept twice, in the task for scheduling and in the row's data; changing both here
// keeps them equal.
void CDownloadList::SetState(CDownloadListItem* item, DownloadTaskRecord* task, int state) {
    task->nState = state;
    item->SetData(CDownloadListItem::kRoleState, state);
}

// Frees the single download place without touching the task's state or session. The next pass may
// then start another row.
void CDownloadList::Idle() {
    m_busy = false;
    m_activeRow = -1;
}

void CDownloadList::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer)
        return CMyCtrlList::timerEvent(event);
    RunSchedulingPass();
}

qint64 CDownloadList::Now() const {
    return m_clock();
}

// A waiting task may start when its device is logged in and no playback pane in mode 2 is busy
// with the same device and channel. A task that fails the test stays waiting and is tried again in
// the next pass.
bool CDownloadList::CanStart(const DownloadTaskRecord& task) const {
    if (task.nState != kWaiting || !LoggedIn(task.nDevId))
        return false;
    // A device that missed a start is asked again only once it is seen online again.
    if (task.offlineSinceMs != 0 && DataCenter::GetInstance()->GetDeviceStatus(task.nDevId) != kDeviceOnline)
        return false;
    RuntimeState* state = RuntimeState::GetInstance();
    // Held while the pane pointer is read. The list mutex is already held at this point, so code
    // that holds the pane lock must not wait for the list mutex.
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* pane = state->FindBusyPlaybackWnd(task.nDevId, task.nChannel);
    return !pane || pane->m_nMode != 2;
}

void CDownloadList::WatchOffline(CDownloadListItem* row, DownloadTaskRecord* task, qint64 now) {
    const bool loggedIn = LoggedIn(task->nDevId);
    if (loggedIn && DataCenter::GetInstance()->GetDeviceStatus(task->nDevId) == kDeviceOnline) {
        // The text is rewritten only when an absence ends. Doing it on each pass would wipe the
        // no-space text from held rows every second.
        if (task->offlineSinceMs != 0)
            row->SetStatusText(LanguageText("Playback.Waiting"));
        task->offlineSinceMs = 0;
        return;
    }
    // Only a missing login starts the time limit here. A device that is logged in but not online
    // gets no new start time, yet one already set keeps running.
    if (!loggedIn && task->offlineSinceMs == 0) {
        task->offlineSinceMs = now;
        row->SetStatusText(StateText("Playback.Waiting", LanguageText("Playback.Device offline")));
        return;
    }
    // With a limit of 30 seconds and an absence noted at 5000 ms, a pass at 34999 still waits
    // (29999 < 30000) and one at 35000 fails the task.
    if (task->offlineSinceMs == 0 || now - task->offlineSinceMs < qint64(kOfflineLimitSeconds) * 1000)
        return;
    qDebug().noquote() << "Download failed (device offline for" << kOfflineLimitSeconds << "s):" << TargetOf(*task);
    SetState(row, task, kFailed);
    ShowState(row, kFailed, LanguageText("Playback.Device offline"));
}

void CDownloadList::RunSchedulingPass() {
    QMutexLocker locker(&m_mutex);
    const qint64 now = Now();
    // This loop comes before the busy test so that the offline limits of waiting rows go on
    // running while another row downloads.
    for (int index = 0; index < Count(); ++index) {
        auto* row = static_cast<CDownloadListItem*>(Item(index));
        DownloadTaskRecord* task = TaskOf(row);
        if (task && task->nState == kWaiting)
            WatchOffline(row, task, now);
    }
    if (m_busy)
        return;
    // Rows are tried from the top and at most one is started. A row that cannot start yet is
    // passed over, so an offline device does not block the rows below it.
    for (int index = 0; index < Count(); ++index) {
        auto* row = static_cast<CDownloadListItem*>(Item(index));
        DownloadTaskRecord* task = TaskOf(row);
        if (!task || !CanStart(*task))
            continue;
        // Lack of room ends the whole pass instead of moving to the next row: a smaller task
        // further down does not overtake this one.
        if (!FolderHasRoom(RecordFolder(), *task))
            return;
        if (!Start(task)) {
            // A path the request cannot carry: the task fails and nothing is posted.
            SetState(row, task, kFailed);
            ShowState(row, kFailed, LanguageText(DownloadFailure::Find(DownloadFailure::kPathTooLong)->key));
            continue;
        }
        // Set only after Start has succeeded, when nPlayId holds the new session. A row that
        // failed to start never takes the download place, so the loop can go on to the next one.
        SetState(row, task, kDownloading);
        m_busy = true;
        m_activeRow = index;
        return;
    }
}

bool CDownloadList::FolderHasRoom(const QString& folder, const DownloadTaskRecord& task) {
    qint64 freeMiB = 0;
    if (!GetDriveSpace(&freeMiB, folder, 1))
        return true; // the start tries the folder itself and says what is wrong with it
    // After a download filled the folder, the next starts only with room for what it is listed with.
    const bool filled = m_spaceHold.held && m_spaceHold.folder == folder && m_spaceHold.filled;
    // With a minimum of 500 MiB a start normally needs 501 MiB free, as equality is not enough.
    // After a download filled the folder, a task listed with 300 MiB needs 801.
    const qint64 neededMiB = MinimumFreeMiB() + (filled ? ListedMiB(task) : 0);
    if (freeMiB <= neededMiB) {
        Hold(folder, filled);
        return false;
    }
    if (!m_spaceHold.held)
        return true;
    // Room again: the held tasks wait as before and start one after the other.
    qDebug().noquote() << "Downloads go on: the folder has room again:" << QDir::toNativeSeparators(folder);
    // Clears the held and filled marks together, so later starts need only the minimum again and a
    // new shortage prompts again.
    m_spaceHold = SpaceHold();
    for (int index = 0; index < Count(); ++index) {
        auto* row = static_cast<CDownloadListItem*>(Item(index));
        const DownloadTaskRecord* waiting = TaskOf(row);
        if (waiting && waiting->nState == kWaiting && waiting->offlineSinceMs == 0)
            row->SetStatusText(LanguageText("Playback.Waiting"));
    }
    return true;
}

qint64 CDownloadList::ListedMiB(const DownloadTaskRecord& task) {
    if (task.nMode == kModeTime)
        return 0;
    // Sizes as the device listed them, in bytes: none below 0, and the sum cannot overflow.
    qint64 bytes = 0;
    for (const RecordFileEntry& file : task.vecFiles)
        bytes += qMax<qint64>(0, file.fileSize);
    // Rounds up to whole MiB: 1048576 bytes give 1, 1048577 give 2, and 0 stays 0. Rounding down
    // would let a start through with slightly too little room.
    return (bytes + (1 << 20) - 1) >> 20;
}

void CDownloadList::Hold(const QString& folder, bool filled) {
    // Must be read before the fields below are overwritten. While the shortage lasts, passes come
    // here again and again, and this keeps the log line and the prompt to once per folder.
    const bool told = m_spaceHold.held && m_spaceHold.folder == folder;
    m_spaceHold.held = true;
    m_spaceHold.folder = folder;
    // Once set, the mark survives later calls with false, until FolderHasRoom finds enough room
    // and resets the hold.
    m_spaceHold.filled = m_spaceHold.filled || filled;
    // Rows queued since are held too; those of an offline device say that first.
    for (int index = 0; index < Count(); ++index) {
        auto* row = static_cast<CDownloadListItem*>(Item(index));
        const DownloadTaskRecord* task = TaskOf(row);
        if (task && task->nState == kWaiting && task->offlineSinceMs == 0 && row->StatusText() != HeldText())
            row->SetStatusText(HeldText());
    }
    if (told)
        return;
    qDebug().noquote() << "Downloads held: no space in" << QDir::toNativeSeparators(folder);
    TellNoSpace(folder);
}

// The folder is captured by value because the call runs after this one has returned. With the list
// as context object, Qt drops the pending call if the list is destroyed first.
void CDownloadList::TellNoSpace(const QString& folder) {
    // Later, on the GUI thread: the prompt's own event loop must not run inside the list's lock.
    QMetaObject::invokeMethod(
        this,
        [this, folder] {
            TipsDlg tip(this);
            tip.ShowTip(RecordFailureNotice::Prompt(LanguageText("Tip.There is no enough disk space!"), folder),
                        LanguageText("System.Prompt"), true, 0);
        },
        Qt::QueuedConnection);
}

// Holds only the waiting rows; the state of the download that ran out of room is left to
// UpdateStatus. A session that no row knows changes nothing.
void CDownloadList::HoldForSpace(unsigned long sessionId) {
    QMutexLocker locker(&m_mutex);
    for (int index = 0; index < Count(); ++index) {
        const DownloadTaskRecord* task = TaskOf(Row(index));
        if (task && task->nPlayId == sessionId) {
            // The folder must have room for the next download's listed size besides the minimum.
            Hold(RecordFolder(), true);
            return;
        }
    }
}

// Worked out anew on each call from the current settings, with the folder made on the way, so it
// also serves the log lines. An unknown device or a file task without files gives an empty string,
// which Start takes as a failure.
QString CDownloadList::TargetOf(const DownloadTaskRecord& task) {
    QString device;
    int maker = 0;
    {
        const DeviceRef info{DataCenter::GetInstance()->GetDevice(task.nDevId)};
        if (!info)
            return QString();
        device = DeviceTitleName(*info);
        maker = info->DevFac;
    }
    const QString folder = RecordFolder();
    if (task.nMode == kModeTime)
        return folder;
    if (task.vecFiles.empty())
        return QString();
    const RecordFileEntry& first = task.vecFiles.front();
    return folder + QLatin1Char('/') +
           DownloadFileName(maker, device, task.nChannel, first.startTime, first.typeAboveTen != 0,
                            RecordTypeSetting());
}

bool CDownloadList::Start(DownloadTaskRecord* task) {
    const QString target = TargetOf(*task);
    if (target.isEmpty())
        return false;
    if (task->nMode == kModeTime) {
        TimePlaybackEntry entry;
        entry.nDevId = task->nDevId;
        entry.nChannel = task->nChannel;
        entry.tStart = task->tStart;
        entry.tPlayFrom = task->tStart;
        entry.tEnd = task->tEnd;
        if (!m_facade->DownloadByTime(entry, target)) {
            qDebug().noquote() << "Download failed to start (path too long):" << target;
            return false;
        }
        // The session id is read back from the entry after the facade call; from here on it
        // identifies the task in reports and in StopSession.
        task->nPlayId = uint32_t(entry.nPlayId);
        return true;
    }
    Series_Play_Info_t record;
    record.vecFiles = task->vecFiles;
    record.nDevId = task->nDevId;
    record.nChannel = task->nChannel;
    // The first file decides for the whole task. TargetOf has already turned away an empty list,
    // so front() has an element here.
    record.bPic = task->vecFiles.front().typeAboveTen != 0;
    if (!m_facade->DownloadFile(record, target)) {
        qDebug().noquote() << "Download failed to start (path too long):" << target;
        return false;
    }
    task->nPlayId = record.nPlayId;
    return true;
}

// Only asks the facade to stop. The row, the task's state and the busy mark are the caller's to
// change, and nPlayId must still be set when this is called.
void CDownloadList::StopSession(const DownloadTaskRecord& task, bool failed) {
    if (task.bByFile)
        m_facade->StopDownload(int(task.nPlayId), failed);
    else
        m_facade->StopDownloadByTime(int(task.nPlayId), failed);
}

void CDownloadList::slot_DownLoadPose(unsigned long sessionId, int position) {
    QMutexLocker locker(&m_mutex);
    if (!m_busy || m_activeRow < 0)
        return;
    auto* row = static_cast<CDownloadListItem*>(Item(m_activeRow));
    DownloadTaskRecord* task = TaskOf(row);
    // Progress is queued, so a position may arrive after its download was stopped or another
    // began; the session id keeps it off the wrong row.
    if (!task || task->nPlayId != sessionId)
        return;
    // Positions count up to 10000: 2500 moves the progress, 10000 completes the task, and values
    // such as -1 or 10001 are ignored.
    if (position >= 0 && position < kDone) {
        row->SetProgress(position);
    } else if (position == kDone) {
        row->SetStatusText(QStringLiteral("100%"));
        SetState(row, task, kComplete);
        StopSession(*task);
        Idle();
    }
}

// Only waiting and failed use the reason. Downloading falls to the default and leaves the text
// alone, since progress is shown by SetProgress.
void CDownloadList::ShowState(CDownloadListItem* row, int state, const QString& reason) {
    switch (state) {
    case kWaiting:
        row->SetStatusText(StateText("Playback.Waiting", reason));
        break;
    case kStopped:
        row->SetStatusText(LanguageText("Playback.Stop"));
        break;
    case kComplete:
        row->SetStatusText(QStringLiteral("100%"));
        break;
    case kFailed:
        row->SetStatusText(StateText("Playback.Failed", reason));
        break;
    default:
        break;
    }
}

void CDownloadList::UpdateStatus(unsigned long sessionId, int state, const QString& text) {
    QMutexLocker locker(&m_mutex);
    for (int index = 0; index < Count(); ++index) {
        auto* row = static_cast<CDownloadListItem*>(Item(index));
        DownloadTaskRecord* task = TaskOf(row);
        if (!task || task->nPlayId != sessionId)
            continue;
        // Any state but downloading ends the running download, so the place is freed for the next
        // pass.
        if (state == kDownloading)
            task->offlineSinceMs = 0; // the device is there
        else
            Idle();
        // Waiting is told only for a device that is offline: its time limit runs from now.
        if (state == kWaiting && task->offlineSinceMs == 0)
            task->offlineSinceMs = Now();
        SetState(row, task, state);
        ShowState(row, state, state == kWaiting || state == kFailed ? text : QString());
        return;
    }
}

// Also works for a completed download, because its task keeps nPlayId after the session is
// stopped.
void CDownloadList::ShowSavedFile(unsigned long sessionId, const QString& path) {
    QMutexLocker locker(&m_mutex);
    for (int index = 0; index < Count(); ++index) {
        auto* row = static_cast<CDownloadListItem*>(Item(index));
        const DownloadTaskRecord* task = TaskOf(row);
        if (task && task->nPlayId == sessionId) {
            row->setToolTip(QDir::toNativeSeparators(path));
            return;
        }
    }
}

// Counts by state alone, so tasks held for space or waiting for an offline device are included,
// while stopped, failed and complete ones are not.
int CDownloadList::PendingCount() const {
    QMutexLocker locker(&m_mutex);
    int pending = 0;
    for (const auto& task : m_tasks)
        pending += task.second->nState == kWaiting || task.second->nState == kDownloading ? 1 : 0;
    return pending;
}

bool CDownloadList::Downloads(int deviceId, int channel) const {
    QMutexLocker locker(&m_mutex);
    if (!m_busy || m_activeRow < 0)
        return false;
    const DownloadTaskRecord* task = TaskOf(Row(m_activeRow));
    return task && task->nState == kDownloading && task->nDevId == deviceId && task->nChannel == channel;
}

// Only the running download needs action here; waiting tasks of the device are noticed by
// WatchOffline in the next pass. A lost device does not count towards kMaxRestarts.
void CDownloadList::DeviceLost(int deviceId) {
    QMutexLocker locker(&m_mutex);
    if (!m_busy || m_activeRow < 0)
        return;
    auto* row = static_cast<CDownloadListItem*>(Item(m_activeRow));
    DownloadTaskRecord* task = TaskOf(row);
    if (!task || task->nDevId != deviceId || task->nState != kDownloading)
        return;
    qDebug().noquote() << "Download waits for its device (device lost):" << TargetOf(*task);
    // The stop must come first, as StartOverLater sets nPlayId to 0 and the session could no
    // longer be named.
    StopSession(*task, true); // its unfinished file goes with the stop
    StartOverLater(row, task, LanguageText("Playback.Device offline"));
}

bool CDownloadList::BrokeOff(unsigned long sessionId, const QString& reason) {
    QMutexLocker locker(&m_mutex);
    for (int index = 0; index < Count(); ++index) {
        auto* row = static_cast<CDownloadListItem*>(Item(index));
        DownloadTaskRecord* task = TaskOf(row);
        if (!task || task->nPlayId != sessionId || task->nState != kDownloading)
            continue;
        // With kMaxRestarts at 3, the first three breaks raise restarts to 1, 2 and 3 and start
        // over; the fourth finds 3 and fails, logged as 4 times.
        if (task->restarts >= kMaxRestarts) {
            qDebug().noquote() << "Download failed (broke off" << task->restarts + 1 << "times):" << TargetOf(*task);
            SetState(row, task, kFailed);
            ShowState(row, kFailed, reason);
            task->nPlayId = 0;
            Idle();
            return true;
        }
        ++task->restarts;
        qDebug().noquote() << "Download starts again (broke off):" << TargetOf(*task);
        StartOverLater(row, task, reason);
        return true;
    }
    return false;
}

// The task goes back to waiting in its own row, so it keeps its place in the queue. If the device
// is in fact online, the next pass clears the offline time and may start the task at once.
void CDownloadList::StartOverLater(CDownloadListItem* row, DownloadTaskRecord* task, const QString& reason) {
    // Events of the stopped session no longer reach the row.
    task->nPlayId = 0;
    SetState(row, task, kWaiting);
    // The device is awaited as an offline one, within the same limit.
    task->offlineSinceMs = Now();
    row->SetProgress(0);
    ShowState(row, kWaiting, reason);
    Idle();
}

void CDownloadList::slot_itemPause(bool paused, CDownloadListItem* item) {
    QMutexLocker locker(&m_mutex);
    DownloadTaskRecord* task = TaskOf(item);
    if (!task)
        return;
    if (!paused) {
        // Resumed, or a failed download tried again: it starts from the beginning.
        const bool failed = task->nState == kFailed;
        SetState(item, task, kWaiting);
        // Gives the device a fresh offline limit; with the old time left in place, the next pass
        // could fail the task straight away.
        task->offlineSinceMs = 0;
        // A failed task also gets its full number of restarts back and loses its old session, so
        // late reports for that session no longer match it.
        if (failed) {
            task->nPlayId = 0;
            task->restarts = 0;
            item->SetProgress(0);
            ShowState(item, kWaiting, QString());
        }
        return;
    }
    // Without a session there is nothing to stop: a task that has not started yet, or is waiting
    // to start over, stays waiting.
    if (task->nPlayId == 0)
        return;
    SetState(item, task, kStopped);
    ShowState(item, kStopped, QString()); // its unfinished file goes with the stop
    StopSession(*task);
    Idle();
}

void CDownloadList::slot_itemRemoved(CDownloadListItem* item) {
    bool downloading = false;
    {
        // The lock ends with this block because slot_itemPause takes the same mutex; calling it
        // with the lock held would deadlock.
        QMutexLocker locker(&m_mutex);
        const DownloadTaskRecord* task = TaskOf(item);
        downloading = task && task->nState == kDownloading;
    }
    if (downloading)
        slot_itemPause(true, item);
    QMutexLocker locker(&m_mutex);
    // Looked up only now, under the new lock, as the list was unlocked in between; a row that is
    // gone gives a negative index.
    const int index = IndexOf(item);
    if (index < 0)
        return;
    // The id is read from the row, so the task must be erased before the row is removed.
    m_tasks.erase(item->Data(CDownloadListItem::kRoleTaskId).toInt());
    RemoveItem(index);
    // m_activeRow is a position, so it must follow removals above it: with row 3 active, removing
    // row 1 makes it 2. A download paused just before has set it to -1, and neither branch
    // applies.
    if (index == m_activeRow)
        Idle();
    else if (index < m_activeRow)
        --m_activeRow;
}

int CDownloadList::TaskCount() const {
    QMutexLocker locker(&m_mutex);
    return int(m_tasks.size());
}

// Takes no lock itself, so methods that hold the mutex can use it. The cast relies on AddTask
// putting only CDownloadListItem rows into the list.
CDownloadListItem* CDownloadList::Row(int index) const {
    return static_cast<CDownloadListItem*>(Item(index));
}

// Copies under the lock, so the caller's record stays valid when the row is removed later. When
// false is returned, the caller's record is left unchanged.
bool CDownloadList::TaskOfRow(int index, DownloadTaskRecord* task) const {
    QMutexLocker locker(&m_mutex);
    const DownloadTaskRecord* found = TaskOf(Row(index));
    if (!found)
        return false;
    *task = *found;
    return true;
}

bool CDownloadList::IsBusy() const {
    QMutexLocker locker(&m_mutex);
    return m_busy;
}

// Gives -1 when no download is running. The number is valid only until rows are removed, so it
// should be read again before each use.
int CDownloadList::ActiveRow() const {
    QMutexLocker locker(&m_mutex);
    return m_activeRow;
}
