/*
 * Takes device alarms off a queue on its own thread and posts linkage, notice and linkage-failure
 * events to the user interface. PostAlarm appends under m_queueMutex and wakes run(), which
 * repeats Step until the queue is empty and then sleeps. Disk alarms go straight to a notice; the
 * others pass through HandleLinkage, which clones the configured item under the alarm-link lock
 * and posts after releasing it.
 */
#include "CAlarmHandle.h"

#include "AlarmLinkItem.h"
#include "AlarmLinkageConfig.h"
#include "BusCodes.h"
#include "CInitLanguage.h"
#include "DataCenter.h"
#include "DeviceAdapterTypes.h"
#include "DeviceRef.h"
#include "OperationLogPost.h"
#include "PendingLinkage.h"
#include "RuntimeState.h"

#include <limits>

namespace {
constexpr int kBackupRecording = 2; // RuntimeState::m_nBackupState while the backup program records

std::mutex g_instanceMutex;
CAlarmHandle* g_instance = nullptr;

void PostUiEvent(const CommandMessage& event) {
    RuntimeState::GetInstance()->PostEvent(event);
}
} // namespace

CAlarmHandle* CAlarmHandle::GetInstance() {
    std::lock_guard<std::mutex> locker(g_instanceMutex);
    if (!g_instance) {
        g_instance = new CAlarmHandle;
        g_instance->Start(QThread::InheritPriority);
    }
    return g_instance;
}

// The mutex is held while the destructor waits for the thread, so nothing running on that thread
// may call GetInstance: both sides would wait for ever. A later GetInstance creates a fresh
// handle.
void CAlarmHandle::ReleaseInstance() {
    std::lock_guard<std::mutex> locker(g_instanceMutex);
    delete g_instance;
    g_instance = nullptr;
}

CAlarmHandle::CAlarmHandle() = default;

// The thread has to end before the members it uses are destroyed. The second clearing drops alarms
// posted after Stop emptied the queue.
CAlarmHandle::~CAlarmHandle() {
    Stop(-1);
    ClearQueue();
}

void CAlarmHandle::Start(int priority) {
    // Marked before the thread runs, so that Ended in run() cannot come first.
    m_end.Started();
    start(static_cast<QThread::Priority>(priority));
}

// Nothing clears m_stop again, so a handle that has been stopped stays stopped.
bool CAlarmHandle::Stop(int timeoutMs) {
    {
        std::lock_guard<std::mutex> locker(m_queueMutex);
        m_queue.clear();
        // Set under the queue mutex: otherwise the thread could test its wake-up condition, miss
        // this notification and sleep on while wait() blocks.
        m_stop.store(true);
        m_queueWake.notify_all();
    }
    const bool ended = timeoutMs < 0 ? wait() : wait(static_cast<unsigned long>(timeoutMs));
    if (ended)
        m_end.AwaitEnd();
    return ended;
}

void CAlarmHandle::SetIdleHook(std::function<void()> hook) {
    m_idleHook = std::move(hook);
}

void CAlarmHandle::PostAlarm(const CommandMessage& message) {
    std::lock_guard<std::mutex> locker(m_queueMutex);
    m_queue.append(message);
    m_queueWake.notify_one();
}

void CAlarmHandle::run() {
    while (!m_stop.load()) {
        if (Step() != -1)
            continue;
        if (m_idleHook)
            m_idleHook();
        // Idle: asleep until an alarm or the stop arrives.
        std::unique_lock<std::mutex> locker(m_queueMutex);
        // The condition is tested before sleeping, so an alarm posted after Step found the queue
        // empty is still picked up at once.
        m_queueWake.wait(locker, [this] { return m_stop.load() || !m_queue.isEmpty(); });
    }
    m_end.Ended();
}

// Copies the message out so that the lock is free during handling and PostAlarm need not wait for
// a linkage look-up.
bool CAlarmHandle::TakeMessage(CommandMessage* message) {
    std::lock_guard<std::mutex> locker(m_queueMutex);
    if (m_queue.isEmpty())
        return false;
    *message = m_queue.takeFirst();
    return true;
}

void CAlarmHandle::ClearQueue() {
    std::lock_guard<std::mutex> locker(m_queueMutex);
    m_queue.clear();
}

int CAlarmHandle::Step() {
    CommandMessage message;
    if (!TakeMessage(&message))
        return -1;
    // A message with another code is consumed without effect and still counts as handled.
    if (message.code == kEventDeviceAlarm)
        OnAlarm(message);
    return 0;
}

void CAlarmHandle::OnAlarm(const CommandMessage& message) {
    // A disk alarm has no source to link: it is always told.
    if (message.param2 == DeviceMessageDiskFull || message.param2 == DeviceMessageDiskError) {
        PostNotice(message.deviceId, message.param1, message.param2, message.param7, message.param8);
        return;
    }
    HandleLinkage(message.deviceId, message.param1, message.param2, message.param3, message.param7, message.param8);
}

// The linkage event goes out for every state, the notice only for state 1. With AcceptAll off and
// a non-empty item, state 1 gives both and state 0 the linkage alone; without an item, nothing is
// posted.
void CAlarmHandle::HandleLinkage(int deviceId, int channel, int kind, int state, int time, int starts) {
    DataCenter* store = DataCenter::GetInstance();
    if (!DeviceRef(store->GetDevice(deviceId)))
        return;
    bool notice = store->GetSystemSettings().Alarm.AcceptAll;

    // The item found is borrowed from the configuration, so all that is needed later is cloned or
    // read before the lock is released.
    AlarmLinkItem* copy = nullptr;
    store->LockAlarmLink();
    const AlarmLinkItem* item = FindLinkageItem(deviceId, channel, kind);
    if (item && !item->IsEmpty())
        copy = item->Clone();
    const bool linkedRecording = item && item->AlarmRecord != 0;
    store->UnlockAlarmLink();

    // The backup program makes the linked recording: while it does not record, none is made.
    if (linkedRecording && state == 1 && RuntimeState::GetInstance()->m_nBackupState.load() != kBackupRecording)
        PostLinkageFailure(deviceId, channel,
                           LanguageText("Tip.Alarm recording was not made: the backup program is not recording."));

    if (copy) {
        notice = true;
        PendingLinkage linkage;
        linkage.deviceId = deviceId;
        linkage.channel = channel;
        linkage.alarmType = kind;
        linkage.item = copy; // the taker of the pending linkage deletes it
        CommandMessage event;
        event.code = kEventAlarmLinkage;
        event.kind = 2;
        // Carries what AddPendingLinkage returned, not a channel as in a notice.
        event.param1 = RuntimeState::GetInstance()->AddPendingLinkage(&linkage);
        event.param3 = state;
        PostUiEvent(event);
    }
    if (notice && state == 1)
        PostNotice(deviceId, channel, kind, time, starts);
}

AlarmLinkItem* CAlarmHandle::FindLinkageItem(int deviceId, int channel, int kind) {
    // Checked before the narrowing cast: channel 65537 would otherwise become 1 and find the
    // linkage of another channel.
    if (channel < std::numeric_limits<int16_t>::min() || channel > std::numeric_limits<int16_t>::max())
        return nullptr;
    const int16_t channelType = kind == DeviceMessageAlarmInput ? 1 : 0;
    AlarmSourceLink* source = DataCenter::GetInstance()->GetAlarmLinkConfig()->FindSource(
        deviceId, static_cast<int16_t>(channel), channelType);
    return source ? source->FindItem(static_cast<int16_t>(kind)) : nullptr;
}

void CAlarmHandle::PostNotice(int deviceId, int channel, int kind, int time, int starts) {
    CommandMessage event;
    event.code = kEventNotice;
    event.kind = 2;
    event.deviceId = deviceId;
    event.param1 = channel;
    event.param2 = kind;
    event.param7 = time;
    event.param8 = starts;
    PostUiEvent(event);
}
