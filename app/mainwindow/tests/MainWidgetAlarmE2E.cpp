// A device alarm end to end: an alarm input scripted on the simulator's DVR reaches the placeholder
// client through the real native adapter, the login module, the poll thread and the alarm handle;
// its linkage (written to alarmlink.xml through the document) opens alarm video and reaches the
// e-map, and its notice the notice list. Clearing it ends the linkage without a notice.
#include "AlarmLinkFixture.h"
#include "ClientE2EFixture.h"
#include "KeptCalls.h"
#include "QueuedSignalSpy.h"

#include "CAlarmVideoDlg.h"
#include "CEMapDlg.h"
#include "CPlayWndInfo.h"
#include "RuntimeState.h"

#include <QDateTime>

class MainWidgetAlarmE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    KeptCalls m_kept;

    QList<MainWindowCall> Calls(const QString& name, int count) {
        return m_kept.Take(&m_client.recorder, name, count, 20000);
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_client.Start(&error), qPrintable(error));
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Alarm.AcceptAll = true; });
        // Alarm input 2 of the DVR links to alarm video and the e-map; input 3 has no linkage.
        QVERIFY(WriteAlarmLinkFixture({{ClientE2EFixture::kDvr, 2, 1, 0, 1, 1}}));
        QVERIFY2(m_client.OpenWindow(), "both simulated devices log in");
    }

    void alarmInputLinksAndIsNoticed() {
        const int kDvr = ClientE2EFixture::kDvr;
        QueuedSignalSpy emap(m_client.window->EMapDlg(), &CEMapDlg::sig_emapAlarm);
        QueuedSignalSpy linked(m_client.window->AlarmVideoDlg(), &CAlarmVideoDlg::sig_setWndTitle);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QVERIFY(m_client.m_sim.alarm("dvr", 2, true));
        const QList<MainWindowCall> notices = Calls(QStringLiteral("InsertAlarmInfo"), 1);
        QCOMPARE(notices.size(), 1);
        const QList<qint64> args = notices.first().args; // device, channel, kind, time
        QCOMPARE(args.mid(0, 3), (QList<qint64>{kDvr, 2, 0}));
        QVERIFY(args[3] >= before && args[3] <= QDateTime::currentSecsSinceEpoch());
        QTRY_COMPARE_WITH_TIMEOUT(emap.size(), 1, 10000);
        QCOMPARE(emap.first(), (QList<QVariant>{qlonglong(kDvr), 2, 0, 1}));
        // The linkage's policy opens input 2's channel in alarm window 0 of the logged-in DVR.
        QTRY_COMPARE_WITH_TIMEOUT(linked.size(), 1, 10000);
        QCOMPARE(linked.first().first().toInt(), 0);
        {
            RuntimeState* state = RuntimeState::GetInstance();
            auto lock = state->LockPlayWnds();
            const CPlayWndInfo* record = state->GetAlarmWndInfo(0);
            QVERIFY2(record->IsChannel(kDvr, 2) && record->m_nMode == 1,
                     qPrintable(QStringLiteral("window 0 shows %1:%2 in mode %3")
                                    .arg(record->m_nDevID)
                                    .arg(record->m_nChannel)
                                    .arg(record->m_nMode)));
        }

        // Cleared: the linkage ends (state 0 on the e-map), nothing new is shown, no notice.
        QVERIFY(m_client.m_sim.alarm("dvr", 2, false));
        QTRY_COMPARE_WITH_TIMEOUT(emap.size(), 2, 10000);
        QCOMPARE(emap.last(), (QList<QVariant>{qlonglong(kDvr), 2, 0, 0}));
        // The alarm handle works in order: the next notice is that of input 3, which has none.
        QVERIFY(m_client.m_sim.alarm("dvr", 3, true));
        const QList<MainWindowCall> next = Calls(QStringLiteral("InsertAlarmInfo"), 1);
        QCOMPARE(next.size(), 1);
        QCOMPARE(next.first().args.mid(0, 3), (QList<qint64>{kDvr, 3, 0}));
        QCOMPARE(linked.size(), 1);
        QCOMPARE(emap.size(), 2);
    }
};

QTEST_MAIN(MainWidgetAlarmE2E)
#include "MainWidgetAlarmE2E.moc"
