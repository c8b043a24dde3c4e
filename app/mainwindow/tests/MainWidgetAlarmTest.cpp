// The main window's alarm and scheme parts: device alarms reach the alarm handle through the poll
// thread, whose linkage and notice events come back to the alarm-video dialog, the e-map and the
// notice list; operation entries go to the notice list too; a monitor scheme runs in the live grid
// until it is stopped or the window closes.
#include "AlarmLinkFixture.h"
#include "DeviceTreeFixture.h"
#include "KeptCalls.h"
#include "QueuedSignalSpy.h"

#include "BusCodes.h"
#include "CAlarmVideoDlg.h"
#include "CEMapDlg.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "CProjectCommandHandler.h"
#include "RuntimeState.h"
#include "XMLTask.h"

#include <QtTest>

#include <cstring>
#include <memory>

namespace {
constexpr int kDvr = 2; // "Dvr South" of the tree fixture
constexpr int kTime = 1700000100;

CommandMessage Event(int code, int deviceId, int channel, int param2, int param3) {
    return AlarmPathEvent(code, deviceId, channel, param2, param3, kTime);
}
} // namespace

class MainWidgetAlarmTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DeviceTreeFixture> m_fixture;
    WindowRecorder m_heard;
    std::unique_ptr<CMainWidget> m_window;
    KeptCalls m_kept;

    QList<MainWindowCall> Calls(const QString& name, int count) { return m_kept.Take(&m_heard, name, count); }
    // Device, channel, type and time of the pooled notice record a notice call carries.
    static QList<qint64> Notice(const MainWindowCall& call) { return call.args.mid(0, 4); }

private slots:
    void init() {
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        // Motion on video channel 1 of the DVR links to alarm video and the e-map.
        QVERIFY(WriteAlarmLinkFixture({{kDvr, 1, 0, 1, 1, 1}}));
        m_window = std::make_unique<CMainWidget>();
        m_heard.Watch(m_window.get());
        QCoreApplication::processEvents(); // the login's operation entry reaches the notice bar
        m_heard.TakeCalls();
    }
    void cleanup() {
        m_kept = KeptCalls();
        m_window.reset();
        m_fixture.reset();
    }

    void deviceAlarmReachesTheAlarmVideoTheEmapAndTheNotices() {
        QueuedSignalSpy emap(m_window->EMapDlg(), &CEMapDlg::sig_emapAlarm);
        QueuedSignalSpy linked(m_window->AlarmVideoDlg(), &CAlarmVideoDlg::sig_setWndTitle);
        RuntimeState::GetInstance()->PostEvent(Event(kEventDeviceAlarm, kDvr, 1, 1, 1));
        const QList<MainWindowCall> notices = Calls(QStringLiteral("InsertAlarmInfo"), 1);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(Notice(notices.first()), (QList<qint64>{kDvr, 1, 1, kTime}));
        QTRY_COMPARE(emap.size(), 1);
        QCOMPARE(emap.first(), (QList<QVariant>{qlonglong(kDvr), 1, 1, 1}));
        // The linkage's one policy (window 0) reaches the alarm-video dialog with the device's caption.
        QTRY_COMPARE(linked.size(), 1);
        const QString caption = QStringLiteral("Dvr South:[%1]").arg(LanguageText("Alarm.Motion"));
        QCOMPARE(linked.first(), (QList<QVariant>{0, caption}));

        // The end: the linkage ends on the e-map, nothing is shown and no notice is added.
        RuntimeState::GetInstance()->PostEvent(Event(kEventDeviceAlarm, kDvr, 1, 1, 0));
        QTRY_COMPARE(emap.size(), 2);
        QCOMPARE(emap.last(), (QList<QVariant>{qlonglong(kDvr), 1, 1, 0}));
        QCOMPARE(linked.size(), 1);
        // The alarm handle works in order: the notice of a later disk alarm is the next one.
        RuntimeState::GetInstance()->PostEvent(Event(kEventDeviceAlarm, kDvr, 0, 4, 1));
        const QList<MainWindowCall> next = Calls(QStringLiteral("InsertAlarmInfo"), 1);
        QCOMPARE(next.size(), 1);
        QCOMPARE(Notice(next.first()), (QList<qint64>{kDvr, 0, 4, kTime}));
    }

    void noticesGoToTheAlarmOrTheOperationList() {
        CommandMessage operation = Event(kEventNotice, 0, 0, 10, 0);
        std::strcpy(operation.text, "[admin]Tip.Login System");
        RuntimeState::GetInstance()->PostEvent(operation);
        RuntimeState::GetInstance()->PostEvent(Event(kEventNotice, 6, 0, 4, 0)); // a disk-full notice
        const QList<MainWindowCall> operations = Calls(QStringLiteral("InsertOperateInfo"), 1);
        QCOMPARE(operations.size(), 1);
        QCOMPARE(Notice(operations.first()), (QList<qint64>{0, 0, 10, kTime}));
        QCOMPARE(operations.first().text, QStringLiteral("[admin]Tip.Login System"));
        const QList<MainWindowCall> alarms = Calls(QStringLiteral("InsertAlarmInfo"), 1);
        QCOMPARE(alarms.size(), 1);
        QCOMPARE(Notice(alarms.first()), (QList<qint64>{6, 0, 4, kTime}));
    }

    void schemeRunsUntilStoppedAndStopsWithTheWindow() {
        RuntimeState* state = RuntimeState::GetInstance();
        XMLTask task(1, "t", 0);
        task.SetWindowCount(2);
        task.GetWindow(0)->AddChannel(kDvr, 0, 0, 5, -1);
        task.GetWindow(1)->AddChannel(6, 0, 0, 5, -1);
        CProcessMonitorProject* runner = CProjectCommandHandler::GetInstance()->Runner();
        m_window->RunMonitorScheme(&task, true);
        QCOMPARE(state->m_nMonitorProjectRunning.load(), 1);
        QVERIFY(runner->isRunning());
        m_window->StopMonitorScheme();
        QCOMPARE(state->m_nMonitorProjectRunning.load(), 0);
        QVERIFY(!runner->isRunning());

        // Closing the window while a scheme runs and the alarm handle lives ends both threads.
        m_window->RunMonitorScheme(&task, false);
        RuntimeState::GetInstance()->PostEvent(Event(kEventDeviceAlarm, kDvr, 0, 4, 1));
        QCOMPARE(Calls(QStringLiteral("InsertAlarmInfo"), 1).size(), 1);
        m_window.reset();
    }
};

QTEST_MAIN(MainWidgetAlarmTest)
#include "MainWidgetAlarmTest.moc"
