// The main window's live part: the live grid of 64 panes shown four at a time and the alarm grid of
// nine, bound to the pane records; the facades' calls reach the GUI thread as queued signals from
// any thread, carried out on the grids or kept; the poll thread hands answers and events to the
// live-view facade.
#include "MainWidgetFixture.h"

#include "CAlarmVideoDlg.h"
#include "CInitLanguage.h"
#include "CRTMonitorOption.h"
#include "CVideoPane.h"
#include "LiveViewHandle.h"
#include "RecordingHost.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QtTest>

#include <algorithm>
#include <memory>
#include <thread>

class MainWidgetLiveTest : public QObject, private MainWidgetFixture {
    Q_OBJECT
private:
    // Every call kept until one named last arrives (calls from one thread arrive in order).
    QList<MainWindowCall> CallsUpTo(const QString& last) {
        QList<MainWindowCall> calls;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            calls += m_window->TakeCalls();
            if (!calls.isEmpty() && calls.last().name == last)
                break;
        }
        return calls;
    }
    static MainWindowCall Find(const QList<MainWindowCall>& calls, const QString& name) {
        for (const MainWindowCall& call : calls)
            if (call.name == name)
                return call;
        return {};
    }

private slots:
    void init() {
        QVERIFY(InstallData());
        OpenWindow();
    }
    void cleanup() {
        TipsDlg::ClearTestAnswer();
        CloseAll();
    }

    void gridsAreBoundToThePaneRecords() {
        RuntimeState* state = RuntimeState::GetInstance();
        CVideoPane* live = m_window->LiveGrid();
        CVideoPane* alarm = m_window->AlarmVideoDlg()->Grid();
        for (int i = 0; i < RuntimeState::kLivePanes; ++i) {
            auto* surface = static_cast<QWidget*>(live->GetHWND(i));
            QVERIFY(surface);
            QCOMPARE(state->GetPreviewWndInfo(i)->m_pRenderWnd, surface);
            QCOMPARE(state->GetPreviewWndInfo(i)->m_hWnd, uint64_t(surface->winId()));
        }
        QVERIFY(!live->GetHWND(RuntimeState::kLivePanes));
        for (int i = 0; i < RuntimeState::kAlarmPanes; ++i) {
            auto* surface = static_cast<QWidget*>(alarm->GetHWND(i));
            QVERIFY(surface);
            QCOMPARE(state->GetAlarmWndInfo(i)->m_pRenderWnd, surface);
            QVERIFY(state->GetAlarmWndInfo(i)->m_hWnd != 0);
        }
        QVERIFY(!alarm->GetHWND(RuntimeState::kAlarmPanes));

        // A page of four: two rows of two panes filling the grid, the fifth pane off the page.
        m_window->resize(1000, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(state->m_nLiveWndCount.load(), 4);
        auto inGrid = [live](int pane) {
            const QWidget* surface = static_cast<QWidget*>(live->GetHWND(pane));
            return QRect(surface->mapTo(live, QPoint(0, 0)), surface->size());
        };
        const QRect first = inGrid(0);
        const QRect fourth = inGrid(3);
        QVERIFY(first.width() > live->width() / 3 && first.width() <= live->width() / 2);
        QVERIFY(first.height() > live->height() / 4);
        QCOMPARE(fourth.size(), first.size());
        QVERIFY(fourth.left() > first.left() && fourth.top() > first.top());
        QVERIFY(!static_cast<QWidget*>(live->GetHWND(4))->parentWidget()->isVisibleTo(live));
    }

    void callsFromAnotherThreadAreQueuedToTheGuiThread() {
        MainWindowHost* host = MainWindowHost::Get();
        QCOMPARE(host, static_cast<MainWindowHost*>(m_window.get()));
        QSignalSpy active(m_window.get(), &CMainWidget::sig_setActiceWnd);
        std::thread caller([host] {
            host->SetWndTitle(1, 0, QStringLiteral("Cam:One"));
            host->SetActiveWnd(9); // beyond the page of four: pane 0
            CommandMessage entry;
            entry.deviceId = 6;
            entry.param1 = 0;
            entry.param2 = 7;
            entry.param7 = 1234;
            host->InsertAlarmInfo(entry);
            host->SetChannelImage(reinterpret_cast<void*>(0x40), 2, 1, false, false);
            host->StartReconnectTimer();
        });
        caller.join();
        QVERIFY(m_window->TakeCalls().isEmpty()); // nothing ran on the calling thread
        const QList<MainWindowCall> calls = CallsUpTo(QStringLiteral("StartReconnectTimer"));
        QCOMPARE(calls.size(), 5);
        QCOMPARE(Find(calls, QStringLiteral("SetWndTitle")).text, QStringLiteral("Cam:One"));
        QCOMPARE(Find(calls, QStringLiteral("SetWndTitle")).args, (QList<qint64>{1, 0}));
        QCOMPARE(Find(calls, QStringLiteral("SetActiveWnd")).args, (QList<qint64>{0}));
        QCOMPARE(active.size(), 1);
        QCOMPARE(active.first().first().toInt(), 0);
        QCOMPARE(RuntimeState::GetInstance()->m_nActiveLiveWnd.load(), 0);
        // The alarm entry is a pooled notice record of device, channel, type and time.
        QCOMPARE(Find(calls, QStringLiteral("InsertAlarmInfo")).args.mid(0, 4), (QList<qint64>{6, 0, 7, 1234}));
        QCOMPARE(Find(calls, QStringLiteral("SetChannelImage")).args, (QList<qint64>{0x40, 2, 1, 0, 0}));
    }

    void alarmVideoOpensOrWaitsForTheLogin() {
        RecordingHost host;
        MainWindowHost::Install(&host);
        CAlarmVideoDlg* dialog = m_window->AlarmVideoDlg();
        int cleanups = 0;
        dialog->SetHooks(nullptr, nullptr, [&cleanups] { ++cleanups; });
        auto* surface = static_cast<QWidget*>(dialog->Grid()->GetHWND(4));
        DataCenter* store = DataCenter::GetInstance();

        QCOMPARE(dialog->OpenAlarmVideo(2, 1, 55, 4, true, QStringLiteral("door"), 9), 0);
        QList<CommandMessage> posts = host.TakePosts();
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].code, 202);
        QCOMPARE(posts[0].deviceId, 2);
        CommandMessage parked;
        QCOMPARE(LiveViewHandle::GetInstance()->TakeParkedRequest(posts[0].linkId, &parked), 0);
        QCOMPARE(RuntimeState::GetInstance()->GetAlarmWndInfo(4)->m_nMode, 0);
        QCOMPARE(parked.param9, 55);
        QCOMPARE(QString::fromUtf8(parked.text), QStringLiteral("door"));
        QCOMPARE(cleanups, 0);

        store->SetDeviceLoginHandle(2, 77);
        store->SetDeviceStatus(2, 2);
        dialog->OpenAlarmVideo(2, 1, 55, 4, true, QStringLiteral("door"), 9);
        posts = host.TakePosts();
        QCOMPARE(posts.size(), 1);
        for (const CommandMessage& open : {parked, posts[0]}) {
            QCOMPARE(open.code, 160);
            QCOMPARE(open.kind, 2);
            QCOMPARE(open.deviceId, 2);
            QCOMPARE(open.param1, 1);
            QCOMPARE(open.param2, 1);
            QCOMPARE(open.param3, 2);
            QCOMPARE(open.param4, 9);
            QCOMPARE(open.param7, 1);
            QCOMPARE(open.param8, 4);
            QCOMPARE(open.param5, intptr_t(surface));
            QCOMPARE(open.param6, intptr_t(surface->winId()));
        }
        QCOMPARE(posts[0].param9, 0);
        CPlayWndInfo* record = RuntimeState::GetInstance()->GetAlarmWndInfo(4);
        QVERIFY(record->IsChannel(2, 1));
        QCOMPARE(record->m_nMode, 1);
        QCOMPARE(record->m_nLiveGridKind, 2);
        QCOMPARE(record->m_nAlarmDuration, 55);
        QCOMPARE(cleanups, 1);
        QCOMPARE(dialog->CloseAlarmWnd(4), 0);
        QCOMPARE(host.TakePosts().size(), 1);
        dialog->SetHooks(nullptr, nullptr, nullptr);
        MainWindowHost::Install(m_window.get());
    }

    void dispatcherHandsAnswersAndEventsToTheFacade() {
        RuntimeState* state = RuntimeState::GetInstance();
        // A response whose request was kept reaches the facade: a failed talk ends the talking and
        // the operator is told so (the prompt answers itself here).
        TipsDlg::SetTestAnswer(1);
        state->m_nTalkingDevice = 2;
        CommandMessage talk;
        talk.code = 352;
        talk.deviceId = 2;
        state->RegisterRequest(&talk);
        CommandMessage answer = talk;
        answer.kind = 1;
        answer.result = -1;
        state->PostEvent(answer);
        QTRY_COMPARE(state->m_nTalkingDevice.load(), 0);
        const QList<MainWindowCall> told = CallsUpTo(QStringLiteral("ShowPrompt"));
        CInitLanguage* language = CInitLanguage::GetInstance();
        QCOMPARE(Find(told, QStringLiteral("ShowPrompt")).text,
                 language->GetText(QStringLiteral("Dev.StartTalk")) + QStringLiteral(": ") +
                     language->GetText(QStringLiteral("Tip.The device is offline.")));
        // One without a kept request is dropped.
        state->m_nTalkingDevice = 2;
        state->PostEvent(answer);
        // An event: a device back online reaches the device entry and the monitor panel.
        DataCenter::GetInstance()->SetDeviceStatus(3, 2);
        CommandMessage online;
        online.code = 1;
        online.kind = 2;
        online.deviceId = 3;
        state->PostEvent(online);
        const QList<MainWindowCall> calls = CallsUpTo(QStringLiteral("NotifyDeviceUpdated"));
        QVERIFY(Find(calls, QStringLiteral("ShowPrompt")).name.isEmpty()); // the dropped answer told nothing
        QCOMPARE(Find(calls, QStringLiteral("NotifyDeviceUpdated")).args, (QList<qint64>{3}));
        QCOMPARE(Find(calls, QStringLiteral("InsertDeviceToPlaybackDlg")).args, (QList<qint64>{3, 0}));
        QCOMPARE(state->m_nTalkingDevice.load(), 2);
        const QList<CommandMessage> heard = m_window->MonitorOption()->TakeNotified();
        QVERIFY(std::any_of(heard.begin(), heard.end(),
                            [](const CommandMessage& m) { return m.code == 1 && m.deviceId == 3; }));
        TipsDlg::ClearTestAnswer();
    }

    void closingWindowUninstallsTheHost() {
        m_window.reset();
        QVERIFY(MainWindowHost::Get() != nullptr);
        QVERIFY(!MainWindowHost::Get()->HasAlarmVideoDlg());
    }
};

QTEST_MAIN(MainWidgetLiveTest)
#include "MainWidgetLiveTest.moc"
