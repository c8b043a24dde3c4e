/*
 * Checks which notice text the bar shows on each turn, how the texts are built and how the widgets
 * react. Alarm and Operation put a record into the RuntimeState store and then hand its id to the
 * bar's slot; Pass emits the rolling area's signal by hand and returns the label's text, so no
 * test waits for real scrolling. The store is a shared singleton, which is why the fixture is
 * installed anew before each test and removed after it. Expected sequences run from the latest
 * inserted notice to the oldest and then start over.
 */
#include "CAlarmNoticeBar.h"
#include "CInitLanguage.h"
#include "CRollingSubtitles.h"
#include "NoticePanelFixture.h"
#include "RuntimeState.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A fixed moment, so that ages and the formatted times in the expected texts do not depend on when
// the test runs.
const int64_t kNow = 1'700'000'000;

} // namespace

// The notice bar over a scratch store (device 2 "Dvr South", device 4 without a name) with a clock
// the test moves.
class AlarmNoticeBarTest : public QObject {
    Q_OBJECT
private slots:
    // The store has to be in place before the bar is built. If Install fails, QVERIFY returns here
    // and the test function is not run.
    void init() {
        m_fixture.reset(new DeviceTreeFixture);
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        m_now = kNow;
        m_bar.reset(new CAlarmNoticeBar);
        m_bar->SetClock([this] { return m_now; });
    }
    // Reverse order of init: the bar goes while the store it reads is still installed.
    void cleanup() {
        m_bar.reset();
        m_fixture.reset();
    }

    void emptyBeforeAnyNotice() {
        // Other tests do not call Start; the signal emitted by Pass is enough to drive the bar.
        m_bar->Start();
        for (int pass = 0; pass < 3; ++pass)
            QCOMPARE(Pass(), QString());
    }

    void laterAlarmIsShownFirst() {
        const NoticeRecord first = Alarm(2, 0, 1, kNow - 5);
        const NoticeRecord second = Alarm(2, 1, 1, kNow - 1);
        QCOMPARE(Pass(), Text(second));
        QCOMPARE(Pass(), Text(first));
        // Both are still pending, so the turn wraps round to the newest.
        QCOMPARE(Pass(), Text(second));
    }

    void acknowledgedAlarmIsShownOnceMore() {
        const NoticeRecord alarm = Alarm(2, 0, 3, kNow);
        QCOMPARE(Pass(), Text(alarm));
        QVERIFY(RuntimeState::GetInstance()->AcknowledgeNotice(alarm));
        // The acknowledgement ends the turn only after one more showing: the second pass still
        // carries the text, the third is empty.
        QCOMPARE(Pass(), Text(alarm));
        QCOMPARE(Pass(), QString());
        QCOMPARE(Pass(), QString());
    }

    // Ages are in seconds before the bar's clock. The limit is inclusive, 120 stays and 121 goes,
    // and a negative age, a notice stamped later than the clock, counts as pending.
    void twoMinutesKeepTheTurn_data() {
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("stillPending");
        QTest::newRow("in the future") << -30 << true;
        QTest::newRow("120 s") << 120 << true;
        QTest::newRow("121 s") << 121 << false;
    }
    void twoMinutesKeepTheTurn() {
        QFETCH(int, age);
        QFETCH(bool, stillPending);
        const NoticeRecord alarm = Alarm(2, 0, 1, kNow - age);
        const NoticeRecord operation = Operation(kNow - age, QStringLiteral("[admin]Device added"));
        // Both notices have the same time, so insertion order decides: the operation came last and
        // is shown first. Even the 121 s row shows each notice once, because age ends a turn after
        // a showing, not before it.
        QCOMPARE(Pass(), QStringLiteral("[admin]Device added"));
        QCOMPARE(Pass(), Text(alarm));
        QCOMPARE(Pass(), stillPending ? QStringLiteral("[admin]Device added") : QString());
        QCOMPARE(Pass(), stillPending ? Text(alarm) : QString());
        Q_UNUSED(operation);
    }

    void releasedOrReusedRecordEndsTheTurn() {
        RuntimeState* state = RuntimeState::GetInstance();
        const NoticeRecord alarm = Alarm(2, 0, 1, kNow);
        QVERIFY(state->FreeNoticeRecord(alarm.noticeId));
        // The id is handed out again for a later, unacknowledged notice.
        NoticeRecord later = alarm;
        // Only the time sets the new record apart from the old one, so an equal id must not be
        // enough for the bar to keep the turn.
        later.time = kNow + 1;
        later.readFlag = 0;
        QCOMPARE(state->AllocNoticeRecord(later)->noticeId, alarm.noticeId);
        // The bar was never told of the later notice. It shows the text it took for the first one
        // a last time, and the changed record does not extend the turn.
        QCOMPARE(Pass(), Text(alarm));
        QCOMPARE(Pass(), QString());
    }

    void sixthNoticeOverwritesTheSlotShownLast() {
        QList<NoticeRecord> n;
        for (int i = 0; i < 5; ++i)
            n.append(Alarm(2, i, 1, kNow - 10 + i));
        // Five pending slots: the fifth took the empty slot's place.
        QCOMPARE(Pass(), Text(n[4]));
        QCOMPARE(Pass(), Text(n[3]));
        // n[3] was shown last, so the sixth notice takes its slot and is shown at once. The round
        // goes on with n[2], n[1], n[0], n[4] and returns to the sixth; n[3] does not come back.
        const NoticeRecord sixth = Alarm(2, 5, 1, kNow);
        QCOMPARE(Pass(), Text(sixth));
        QCOMPARE(Pass(), Text(n[2]));
        QCOMPARE(Pass(), Text(n[1]));
        QCOMPARE(Pass(), Text(n[0]));
        QCOMPARE(Pass(), Text(n[4]));
        QCOMPARE(Pass(), Text(sixth));
    }

    void noticeTexts_data() {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        const QString t = Hms(kNow);
        const QString dvr = QStringLiteral("Dvr South");
        // Kind 0 has its own channel caption; kinds 1 to 3 share another. The number is 3 because
        // noticeTexts uses channel 2 and the text counts from one.
        QTest::newRow("0 input") << 2 << 0
                                 << QStringLiteral("[%1] %2 %3_%4%5")
                                        .arg(D("Alarm.AlarmSensor"), t, dvr, D("Alarm.Alarm Channel"),
                                             QStringLiteral("3"));
        const char* const channelKinds[] = {"Alarm.Motion", "Alarm.Shelter", "Alarm.Lost"};
        for (int kind = 1; kind <= 3; ++kind)
            QTest::addRow("%d channel", kind)
                << 2 << kind
                << QStringLiteral("[%1] %2 %3_%4%5")
                       .arg(D(channelKinds[kind - 1]), t, dvr, D("Alarm.ChannelNo"), QStringLiteral("3"));
        // Kinds 4 to 7 concern the whole device, so no channel follows the name. Kind 4 maps to
        // index 0, kind 7 to index 3.
        const char* const deviceKinds[] = {"Alarm.DiskFul", "Alarm.DiskError", "Alarm.SoundDetect", "Alarm.Disconnect"};
        for (int kind = 4; kind <= 7; ++kind)
            QTest::addRow("%d device", kind)
                << 2 << kind << QStringLiteral("[%1] %2 %3").arg(D(deviceKinds[kind - 4]), t, dvr);
        // Without a known kind the bracketed tag is left out, but the space after it stays, so the
        // text starts with a blank.
        QTest::newRow("unknown kind") << 2 << 9 << QStringLiteral(" %1 %2").arg(t, dvr);
        // With no name to show, the device's address takes its place.
        QTest::newRow("address of a nameless device")
            << 4 << 6 << QStringLiteral("[%1] %2 192.168.1.2").arg(D("Alarm.SoundDetect"), t);
        // Kind 1 would normally give a tag and a channel. With the device missing, only the time
        // and its surrounding spaces remain.
        QTest::newRow("device gone") << 99 << 1 << QStringLiteral(" %1 ").arg(t);
    }
    void noticeTexts() {
        QFETCH(int, device);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        Alarm(device, 2, kind, kNow);
        // The alarm of a device that is gone gets no turn.
        QCOMPARE(Pass(), device == 99 ? QString() : expected);
        // LatestText is set even for the notice that gets no turn.
        QCOMPARE(m_bar->LatestText(), expected);
    }

    // Notices about a device, its login failures and its alarms, end their turns once the device
    // is deleted; the others keep theirs.
    void aDeletedDevicesNoticesEndTheirTurns() {
        const QString failed = QStringLiteral("Device[Dvr South]Login failed");
        // Bound to device 2 like the alarm, while the "Device added" notice below keeps the
        // default device 0 and so outlives the deletion.
        Operation(kNow - 3, failed, 2);
        const NoticeRecord alarm = Alarm(2, 0, 1, kNow - 2);
        Operation(kNow - 1, QStringLiteral("[admin]Device added"));
        const QStringList all = {QStringLiteral("[admin]Device added"), Text(alarm), failed};
        QStringList shown;
        for (int pass = 0; pass < 3; ++pass)
            shown << Pass();
        QCOMPARE(shown, all);
        DataCenter::GetInstance()->DeleteDevice(2);
        shown.clear();
        for (int pass = 0; pass < 3; ++pass)
            shown << Pass();
        // Unlike an acknowledged or expired notice, those of the deleted device get no further
        // showing: the first pass after the deletion already skips them, and the remaining notice
        // fills every turn.
        QCOMPARE(shown, QStringList({QStringLiteral("[admin]Device added"), QStringLiteral("[admin]Device added"),
                                    QStringLiteral("[admin]Device added")}));
    }

    void operationTextIsCutAtACharacter() {
        const QString longText = QString(200, QChar(0x00e9)); // 400 bytes of UTF-8
        Operation(kNow, longText);
        const QString shown = Pass();
        // Each character takes two bytes, so 127 of them fill 254 bytes and a 128th would need
        // 256. The cut must fall between characters, never inside a pair.
        QCOMPARE(shown, QString(127, QChar(0x00e9)));
    }

    void pressesAskForThePanel_data() {
        QTest::addColumn<int>("target"); // 0 icon, 1 caption, 2 rolling text, 3 rolling area
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("presses");
        QTest::newRow("left on caption") << 1 << int(Qt::LeftButton) << 1;
        QTest::newRow("left on rolling text") << 2 << int(Qt::LeftButton) << 1;
        QTest::newRow("left on rolling area") << 3 << int(Qt::LeftButton) << 1;
        QTest::newRow("left on icon") << 0 << int(Qt::LeftButton) << 0;
        QTest::newRow("right on caption") << 1 << int(Qt::RightButton) << 0;
        QTest::newRow("right on rolling text") << 2 << int(Qt::RightButton) << 0;
    }
    void pressesAskForThePanel() {
        QFETCH(int, target);
        QFETCH(int, button);
        QFETCH(int, presses);
        m_bar->resize(600, 24);
        m_bar->show();
        // Direct children only, which leaves out the label inside the rolling area. The order is
        // icon, then caption, as layoutAndTexts checks, and the array below must match the target
        // numbers of the data rows.
        const QList<QLabel*> labels = m_bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(labels.size(), 2);
        QWidget* widgets[] = {labels[0], labels[1], m_bar->RollingArea()->m_label, m_bar->RollingArea()};
        QSignalSpy spy(m_bar.get(), &CAlarmNoticeBar::sig_mousePress);
        QTest::mousePress(widgets[target], Qt::MouseButton(button), {}, QPoint(1, 1));
        QCOMPARE(spy.count(), presses);
    }

    void layoutAndTexts() {
        const QList<QLabel*> labels = m_bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels[1]->text(), D("Sys.NoticeInfo:"));
        QVERIFY(!labels[0]->pixmap(Qt::ReturnByValue).isNull());
        m_bar->resize(700, 24);
        m_bar->show();
        QCOMPARE(labels[0]->x(), 0);
        // QRect::right() is x + width - 1, so the + 1 means the widgets touch without a gap, and a
        // bar 700 wide ends at 699.
        QCOMPARE(labels[1]->x(), labels[0]->geometry().right() + 1);
        QCOMPARE(m_bar->RollingArea()->x(), labels[1]->geometry().right() + 1);
        QCOMPARE(m_bar->RollingArea()->geometry().right(), 699);
        const QMetaObject* meta = m_bar->metaObject();
        // Skips the methods inherited from the base classes. The checks below fix both the
        // spelling and the order of the bar's own signal and slots, so renaming or reordering them
        // fails here.
        const int offset = meta->methodOffset();
        QCOMPARE(meta->method(offset).methodSignature(), QByteArray("sig_mousePress()"));
        QCOMPARE(meta->method(offset + 1).methodSignature(), QByteArray("slot_InsertOneAlarmToTalbe(long)"));
        QCOMPARE(meta->method(offset + 2).methodSignature(), QByteArray("slot_InsertOneOperatetoTalbe(long,QString)"));
        QCOMPARE(meta->method(offset + 3).methodSignature(), QByteArray("slot_nextItem()"));
    }

    void unknownIdIsIgnored() {
        // No record was allocated under either id, so neither slot may leave a text or a turn
        // behind.
        m_bar->slot_InsertOneAlarmToTalbe(4242);
        m_bar->slot_InsertOneOperatetoTalbe(4243, QStringLiteral("x"));
        QCOMPARE(m_bar->LatestText(), QString());
        QCOMPARE(Pass(), QString());
    }

private:
    NoticeRecord Alarm(int device, int channel, int kind, int64_t time) {
        NoticeRecord fields;
        fields.deviceId = device;
        fields.channel = uint8_t(channel);
        fields.noticeType = uint8_t(kind);
        fields.time = time;
        // Copied out of the store, so the returned record keeps its values when a test later frees
        // or reuses the id. Allocation comes first because the slot receives nothing but the id.
        const NoticeRecord made = *RuntimeState::GetInstance()->AllocNoticeRecord(fields);
        m_bar->slot_InsertOneAlarmToTalbe(long(made.noticeId));
        return made;
    }
    NoticeRecord Operation(int64_t time, const QString& text, int device = 0) {
        NoticeRecord fields;
        fields.deviceId = device;
        fields.noticeType = kOperationNoticeKind;
        fields.time = time;
        const NoticeRecord made = *RuntimeState::GetInstance()->AllocNoticeRecord(fields);
        // The text goes to the slot as an argument; the record holds only device, kind and time.
        m_bar->slot_InsertOneOperatetoTalbe(long(made.noticeId), text);
        return made;
    }
    // The expected text of an alarm of device 2.
    static QString Text(const NoticeRecord& alarm) {
        // Indexed by the kind, so this helper serves kinds 0 to 3 only.
        const char* const tags[] = {"Alarm.AlarmSensor", "Alarm.Motion", "Alarm.Shelter", "Alarm.Lost"};
        return QStringLiteral("[%1] %2 Dvr South_%3%4")
            .arg(D(tags[alarm.noticeType]), Hms(alarm.time),
                 D(alarm.noticeType == 0 ? "Alarm.Alarm Channel" : "Alarm.ChannelNo"))
            .arg(alarm.channel + 1);
    }
    // One pass of the rolling area: the text it then carries.
    QString Pass() {
        // The label is read right after the emit, which relies on the bar handling the signal
        // synchronously, as same-thread connections do by default.
        emit m_bar->RollingArea()->sig_nextItem();
        return m_bar->RollingArea()->m_label->text();
    }

    // Declared before the bar, so that member destruction also removes the bar first.
    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<CAlarmNoticeBar> m_bar;
    // Read by the bar through the lambda set in init. Tests vary a notice's age through the
    // record's time.
    int64_t m_now = kNow;
};

QTEST_MAIN(AlarmNoticeBarTest)
#include "AlarmNoticeBarTest.moc"
