// The alarm handle: which device alarms become a linkage hand-over (event 4) and an alarm notice
// (event 5), looked up in an alarmlink.xml written by the document itself.

#include "AlarmLinkFixture.h"
#include "AlarmLinkItem.h"
#include "BusCodes.h"
#include "CAlarmHandle.h"
#include "CInitLanguage.h"
#include "DataCenter.h"
#include "NoticeRecord.h"
#include "RuntimeState.h"
#include "ScratchStore.h"
#include "TestTime.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

// Allocation failure on demand: the next operator new of one size on the arming thread throws, so
// that a linkage item's copy fails as it would when memory runs out.
namespace {
thread_local std::size_t t_failSize = 0;
thread_local int t_failures = 0;
} // namespace

void* operator new(std::size_t size) {
    if (t_failSize != 0 && size == t_failSize) {
        t_failSize = 0;
        ++t_failures;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

constexpr int kDvr = 2;      // a device of the installation's data.xml
constexpr int kUnknown = 99; // no such device
constexpr int kAlarmTime = 1700000000;

struct Posted {
    QList<CommandMessage> linkages; // event 4
    QList<CommandMessage> notices;  // event 5
    int others = 0;
};

// Takes everything from the user interface's event queue.
Posted TakeEvents() {
    Posted posted;
    CommandMessage event;
    while (RuntimeState::GetInstance()->TakeFirstEvent(&event) == 0) {
        if (event.code == kEventAlarmLinkage)
            posted.linkages.append(event);
        else if (event.code == kEventNotice)
            posted.notices.append(event);
        else
            ++posted.others;
    }
    return posted;
}

CommandMessage Alarm(int deviceId, int channel, int kind, int state) {
    return AlarmPathEvent(kEventDeviceAlarm, deviceId, channel, kind, state, kAlarmTime);
}

class AlarmHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        RuntimeState::GetInstance(); // made before any thread of the handle asks for it
        ASSERT_TRUE(SignInScratchStore(m_user));
        // Linkage sources of the DVR: motion (non-empty) and video blind (empty) on video channel 1;
        // alarm input 2 and video loss on channel 2; on channel 3 the types sit on the other
        // channel type, so that a look-up with the wrong type finds them.
        ASSERT_TRUE(WriteAlarmLinkFixture({{kDvr, 1, 0, 1, 2},
                                           {kDvr, 1, 0, 2, 0},
                                           {kDvr, 2, 1, 0, 1},
                                           {kDvr, 2, 0, 3, 1},
                                           {kDvr, 3, 0, 0, 1},
                                           {kDvr, 3, 1, 3, 1},
                                           {kUnknown, 1, 0, 1, 1}}));
    }
    void TearDown() override {
        TakeEvents();
        RuntimeState::ReleaseInstance();
        DataCenter::ReleaseInstance();
    }
    void SetAcceptAll(bool on) {
        DataCenter::GetInstance()->EditSystemSettings(
            [on](SystemSettings& settings) { settings.Alarm.AcceptAll = on; });
    }

    QTemporaryDir m_user;
};

struct AlarmRow {
    const char* name;
    bool acceptAll;
    int deviceId, channel, kind, state;
    bool linkage; // event 4 expected (with the alarm's state)
    bool notice;  // event 5 expected
};

const AlarmRow kAlarmRows[] = {
    {"disk full, nothing configured", false, kDvr, 0, 4, 1, false, true},
    {"disk full ends", false, kDvr, 0, 4, 0, false, true},
    {"disk error of an unknown device", false, kUnknown, 0, 5, 1, false, true},
    {"motion with linkage starts", false, kDvr, 1, 1, 1, true, true},
    {"motion with linkage ends", false, kDvr, 1, 1, 0, true, false},
    {"motion with linkage and accept-all", true, kDvr, 1, 1, 1, true, true},
    {"accept-all without linkage starts", true, kDvr, 0, 1, 1, false, true},
    {"accept-all without linkage ends", true, kDvr, 0, 1, 0, false, false},
    {"no linkage, accept-all off", false, kDvr, 0, 1, 1, false, false},
    {"empty linkage item", false, kDvr, 1, 2, 1, false, false},
    {"empty linkage item with accept-all", true, kDvr, 1, 2, 1, false, true},
    {"alarm input looks up channel type 1", false, kDvr, 2, 0, 1, true, true},
    {"alarm input never uses channel type 0", false, kDvr, 3, 0, 1, false, false},
    {"video loss looks up channel type 0", false, kDvr, 2, 3, 1, true, true},
    {"video loss never uses channel type 1", false, kDvr, 3, 3, 1, false, false},
    {"unknown device is dropped", true, kUnknown, 1, 1, 1, false, false},
    {"channel beyond any source", true, kDvr, 70000, 1, 1, false, true},
};

TEST_F(AlarmHandleTest, AlarmsBecomeLinkagesAndNotices) {
    CAlarmHandle handle;
    for (const AlarmRow& row : kAlarmRows) {
        SCOPED_TRACE(row.name);
        SetAcceptAll(row.acceptAll);
        handle.PostAlarm(Alarm(row.deviceId, row.channel, row.kind, row.state));
        EXPECT_EQ(handle.Step(), 0);
        EXPECT_EQ(handle.Step(), -1);
        const Posted posted = TakeEvents();
        EXPECT_EQ(posted.others, 0);

        ASSERT_EQ(posted.linkages.size(), row.linkage ? 1 : 0);
        if (row.linkage) {
            const CommandMessage& event = posted.linkages.first();
            EXPECT_EQ(event.kind, 2);
            EXPECT_EQ(event.param3, row.state);
            PendingLinkage linkage;
            ASSERT_EQ(RuntimeState::GetInstance()->TakePendingLinkage(event.param1, &linkage), 0);
            std::unique_ptr<AlarmLinkItem> item(linkage.item); // the taker owns the copy
            EXPECT_EQ(linkage.linkageId, event.param1);
            EXPECT_EQ(linkage.deviceId, row.deviceId);
            EXPECT_EQ(linkage.channel, row.channel);
            EXPECT_EQ(linkage.alarmType, row.kind);
            ASSERT_NE(item, nullptr);
            EXPECT_FALSE(item->IsEmpty());
            EXPECT_EQ(item->GetType(), row.kind);
            // A copy: the document's own item is still there and not the one handed over.
            DataCenter* store = DataCenter::GetInstance();
            store->LockAlarmLink();
            const AlarmLinkItem* own =
                store->GetAlarmLinkConfig()
                    ->FindSource(row.deviceId, int16_t(row.channel), int16_t(row.kind == 0 ? 1 : 0))
                    ->FindItem(int16_t(row.kind));
            EXPECT_NE(own, item.get());
            EXPECT_EQ(own->Policies().size(), item->Policies().size());
            store->UnlockAlarmLink();
        }

        ASSERT_EQ(posted.notices.size(), row.notice ? 1 : 0);
        if (row.notice) {
            const CommandMessage& event = posted.notices.first();
            EXPECT_EQ(event.kind, 2);
            EXPECT_EQ(event.deviceId, row.deviceId);
            EXPECT_EQ(event.param1, row.channel);
            EXPECT_EQ(event.param2, row.kind);
            EXPECT_EQ(event.param7, kAlarmTime);
        }
    }
}

// "Record linkage" asks the backup program for the alarm's recording: when the program does not
// record, the recording is not made and the notice list tells so once per alarm start.
TEST_F(AlarmHandleTest, LinkedRecordingThatIsNotMadeIsTold) {
    DataCenter* store = DataCenter::GetInstance();
    store->LockAlarmLink();
    store->GetAlarmLinkConfig()->FindSource(kDvr, 1, 0)->FindItem(1)->AlarmRecord = 1;
    store->UnlockAlarmLink();
    const QString told = QStringLiteral("[2] ") + CInitLanguage::GetInstance()->GetText(QStringLiteral(
                                                      "Tip.Alarm recording was not made: the backup program is not "
                                                      "recording."));
    struct Row {
        const char* name;
        int backupState;
        int channel, state;
        bool told;
    } const rows[] = {
        {"backup program not running", 0, 1, 1, true},        {"backup program paused", 3, 1, 1, true},
        {"backup program recording", 2, 1, 1, false},         {"alarm ends", 0, 1, 0, false},
        {"no record linkage on the channel", 0, 2, 1, false},
    };
    CAlarmHandle handle;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RuntimeState::GetInstance()->m_nBackupState = row.backupState;
        handle.PostAlarm(Alarm(kDvr, row.channel, 1, row.state));
        EXPECT_EQ(handle.Step(), 0);
        const Posted posted = TakeEvents();
        for (const CommandMessage& linkage : posted.linkages) {
            PendingLinkage taken;
            if (RuntimeState::GetInstance()->TakePendingLinkage(linkage.param1, &taken) == 0)
                delete taken.item;
        }
        QStringList operations;
        for (const CommandMessage& notice : posted.notices)
            if (notice.param2 == kOperationNoticeKind)
                operations << QString::fromUtf8(notice.text);
        ASSERT_EQ(operations.size(), row.told ? 1 : 0);
        if (row.told) {
            EXPECT_TRUE(operations[0].endsWith(told)) << operations[0].toStdString();
        }
    }
    RuntimeState::GetInstance()->m_nBackupState = 0;
}

TEST_F(AlarmHandleTest, OtherMessagesAreDropped) {
    CAlarmHandle handle;
    CommandMessage status = Alarm(kDvr, 1, 1, 1);
    status.code = kEventDeviceState;
    handle.PostAlarm(status);
    EXPECT_EQ(handle.Step(), 0);
    const Posted posted = TakeEvents();
    EXPECT_TRUE(posted.linkages.isEmpty());
    EXPECT_TRUE(posted.notices.isEmpty());
    EXPECT_EQ(posted.others, 0);
}

TEST_F(AlarmHandleTest, FailedCopyCountsAsNoLinkage) {
    CAlarmHandle handle;
    for (bool acceptAll : {false, true}) {
        SCOPED_TRACE(acceptAll ? "accept-all" : "accept-all off");
        SetAcceptAll(acceptAll);
        handle.PostAlarm(Alarm(kDvr, 1, 1, 1));
        t_failures = 0;
        t_failSize = sizeof(AlarmLinkItem);
        EXPECT_EQ(handle.Step(), 0);
        t_failSize = 0;
        EXPECT_EQ(t_failures, 1);
        const Posted posted = TakeEvents();
        EXPECT_TRUE(posted.linkages.isEmpty());
        EXPECT_EQ(posted.notices.size(), acceptAll ? 1 : 0);
        // The alarm-link lock was given back: the next alarm finds its linkage.
        handle.PostAlarm(Alarm(kDvr, 1, 1, 0));
        EXPECT_EQ(handle.Step(), 0);
        const Posted next = TakeEvents();
        ASSERT_EQ(next.linkages.size(), 1);
        PendingLinkage linkage;
        ASSERT_EQ(RuntimeState::GetInstance()->TakePendingLinkage(next.linkages.first().param1, &linkage), 0);
        delete linkage.item;
    }
}

TEST_F(AlarmHandleTest, StopDropsTheQueue) {
    CAlarmHandle handle;
    for (int n = 0; n < 3; ++n)
        handle.PostAlarm(Alarm(kDvr, 0, 4, 1));
    EXPECT_TRUE(handle.Stop(0));
    EXPECT_EQ(handle.Step(), -1);
    EXPECT_TRUE(TakeEvents().notices.isEmpty());
}

// The thread handles a burst back to back and sleeps only once the queue is empty.
TEST_F(AlarmHandleTest, BurstIsHandledWithoutSleeping) {
    constexpr int kBurst = 50;
    CAlarmHandle handle;
    std::atomic<int> firstSleepSaw{-1};
    handle.SetIdleHook([&] {
        if (firstSleepSaw.load() < 0)
            firstSleepSaw = TakeEvents().notices.size();
    });
    for (int n = 0; n < kBurst; ++n)
        handle.PostAlarm(Alarm(kDvr, n % 4, 4, 1));
    handle.Start(QThread::InheritPriority);
    ASSERT_TRUE(velmotest::WaitUntil([&] { return firstSleepSaw.load() >= 0; }));
    EXPECT_EQ(firstSleepSaw.load(), kBurst);
    // Idle now: a later alarm wakes the thread.
    handle.PostAlarm(Alarm(kDvr, 1, 4, 1));
    ASSERT_TRUE(velmotest::WaitUntil([&] { return TakeEvents().notices.size() == 1; }));
    EXPECT_TRUE(handle.Stop(-1));
}

// The singleton starts its thread on first use; its release stops it.
TEST_F(AlarmHandleTest, InstanceRunsUntilReleased) {
    CAlarmHandle* handle = CAlarmHandle::GetInstance();
    EXPECT_EQ(CAlarmHandle::GetInstance(), handle);
    EXPECT_TRUE(handle->isRunning());
    handle->PostAlarm(Alarm(kDvr, 2, 0, 1));
    Posted posted;
    ASSERT_TRUE(velmotest::WaitUntil([&] {
        const Posted more = TakeEvents();
        posted.linkages += more.linkages;
        posted.notices += more.notices;
        return posted.linkages.size() == 1 && posted.notices.size() == 1;
    }));
    // Left untaken: the run-time store frees the copy when it is released.
    CAlarmHandle::ReleaseInstance();
    EXPECT_TRUE(CAlarmHandle::GetInstance()->isRunning());
    CAlarmHandle::ReleaseInstance();
}

} // namespace
