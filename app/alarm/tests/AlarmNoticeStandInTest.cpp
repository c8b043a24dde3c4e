/*
 * Checks that the alarm notice widget looks up notice records in RuntimeState's pool by id, copies
 * out their values and gives them back. The tests call the widget's slots directly and read what
 * it recorded with TakeCalls. RuntimeState is a singleton that the tests share, so cleanup
 * releases it after each one and no pool state carries over.
 */
#include "CAlarmNoticeWidget.h"
#include "RuntimeState.h"

#include <QtTest>

class AlarmNoticeStandInTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { RuntimeState::ReleaseInstance(); }
    void noticeRecordsGoBackToThePool();
    void unknownRecordIsIgnored();
    void deviceChangesAreHeard();
};

void AlarmNoticeStandInTest::noticeRecordsGoBackToThePool() {
    QWidget window;
    CAlarmNoticeWidget panel(&window);
    QCOMPARE(panel.parentWidget(), &window);
    RuntimeState* state = RuntimeState::GetInstance();
    NoticeRecord* alarm = state->AllocNoticeRecord();
    alarm->deviceId = 12;
    alarm->channel = 3;
    alarm->noticeType = 2;
    NoticeRecord* operation = state->AllocNoticeRecord();
    operation->deviceId = 0;
    operation->noticeType = 10;
    // The ids are copied before the slots run, because the slots give the records back and the
    // pointers must not be relied on afterwards.
    const uint32_t alarmId = alarm->noticeId;
    const uint32_t operationId = operation->noticeId;

    panel.slot_InsertOneAlarmToTalbe(long(alarmId));
    panel.slot_InsertOneSysInfo(long(operationId), QStringLiteral("[admin] Login"));

    QVERIFY(!state->FindNoticeRecord(alarmId));
    QVERIFY(!state->FindNoticeRecord(operationId));
    // The pool hands the given-back records out again, oldest first.
    QCOMPARE(state->AllocNoticeRecord()->noticeId, alarmId);
    const QList<MainWindowCall> calls = panel.TakeCalls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].name, QStringLiteral("slot_InsertOneAlarmToTalbe"));
    QCOMPARE(calls[0].args, (QList<qint64>{12, 3, 2}));
    QCOMPARE(calls[1].name, QStringLiteral("slot_InsertOneSysInfo"));
    // The channel was not set above, so the middle 0 shows that an allocated record starts with
    // channel 0.
    QCOMPARE(calls[1].args, (QList<qint64>{0, 0, 10}));
    QCOMPARE(calls[1].text, QStringLiteral("[admin] Login"));
}

void AlarmNoticeStandInTest::unknownRecordIsIgnored() {
    CAlarmNoticeWidget panel;
    RuntimeState* state = RuntimeState::GetInstance();
    const uint32_t id = state->AllocNoticeRecord()->noticeId;
    // This id was valid a moment ago, while 999999 was not allocated here. A stale id and an
    // unknown one must both leave no recorded call.
    state->FreeNoticeRecord(id);
    panel.slot_InsertOneAlarmToTalbe(long(id));
    panel.slot_InsertOneSysInfo(999999, QStringLiteral("text"));
    QVERIFY(panel.TakeCalls().isEmpty());
}

void AlarmNoticeStandInTest::deviceChangesAreHeard() {
    CAlarmNoticeWidget panel;
    panel.slot_addDevice(1);
    panel.slot_delDevice(2, 3);
    panel.slot_UpDateDevice(4);
    const QList<MainWindowCall> calls = panel.TakeCalls();
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[1].name, QStringLiteral("slot_delDevice"));
    QCOMPARE(calls[1].args, (QList<qint64>{2, 3}));
    QCOMPARE(calls[2].args, (QList<qint64>{4}));
}

QTEST_MAIN(AlarmNoticeStandInTest)
#include "AlarmNoticeStandInTest.moc"
