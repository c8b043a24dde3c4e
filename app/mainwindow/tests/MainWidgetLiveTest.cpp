// The main window's live part: the live grid of 64 panes shown four at a time and the alarm grid of
// nine, bound to the pane records; the facades' calls reach the GUI thread as queued signals from
// any thread, carried out on the grids or kept; the poll thread hands answers and events to the
// live-view facade. A lost device's panes leave their pictures at once, whenever its streams end.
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
            calls += m_heard.TakeCalls();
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
        QVERIFY(m_heard.TakeCalls().isEmpty()); // nothing ran on the calling thread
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

    // The device's loss is known (event 1 with its lost login): its live pane and its alarm pane leave the
    // pictures they show for the offline text at once, not only once the live module has ended the
    // device's streams (here never: no bus runs).
    void lostDevicesPanesLeaveTheirPicturesAtOnce() {
        RuntimeState* state = RuntimeState::GetInstance();
        const QColor colour(20, 60, 220);
        struct Shown {
            QWidget* surface;
            CPlayWndInfo* record;
            int kind;
        };
        const QList<Shown> panes = {
            {static_cast<QWidget*>(m_window->LiveGrid()->GetHWND(1)), state->GetPreviewWndInfo(1), 1},
            {static_cast<QWidget*>(m_window->AlarmVideoDlg()->Grid()->GetHWND(2)), state->GetAlarmWndInfo(2), 2}};
        m_window->AlarmVideoDlg()->show();
        std::vector<std::vector<quint32>> pictures;
        for (const Shown& pane : panes) {
            {
                auto lock = state->LockPlayWnds();
                pane.record->m_nDevID = 2;
                pane.record->m_nChannel = 1;
                pane.record->m_nMode = 1;
                pane.record->m_nPlayStatus = 1;
                pane.record->m_nLiveGridKind = pane.kind;
            }
            // What a renderer hands the surface while the stream plays.
            const QSize size = pane.surface->size();
            pictures.emplace_back(size_t(size.width()) * size.height(), colour.rgb());
            QVERIFY(QMetaObject::invokeMethod(pane.surface, "slot_BufferChangeRgb32",
                                              Q_ARG(ulong, reinterpret_cast<ulong>(pictures.back().data())),
                                              Q_ARG(int, size.width()), Q_ARG(int, size.height())));
        }
        auto coloured = [&](QWidget* surface) {
            const QImage shot = surface->grab().toImage();
            int n = 0;
            for (int y = 0; y < shot.height(); y += 3)
                for (int x = 0; x < shot.width(); x += 3)
                    n += shot.pixelColor(x, y) == colour ? 1 : 0;
            return n;
        };
        for (const Shown& pane : panes)
            QVERIFY(coloured(pane.surface) > 100);
        DataCenter::GetInstance()->SetDeviceStatus(2, 3);
        CommandMessage lost;
        lost.code = 1;
        lost.kind = 2;
        lost.deviceId = 2;
        lost.param7 = 77;
        LiveViewHandle::GetInstance()->OnEvent(lost);
        const QString offline = LiveViewHandle::OfflineText(2, 1);
        for (const Shown& pane : panes) {
            QTRY_COMPARE_WITH_TIMEOUT(pane.surface->property("message").toString(), offline, 1000);
            QTRY_COMPARE_WITH_TIMEOUT(coloured(pane.surface), 0, 1000);
            auto lock = state->LockPlayWnds();
            QVERIFY(pane.record->IsChannel(2, 1) && pane.record->m_bAwaitReconnect);
        }
        for (const Shown& pane : panes) {
            QVERIFY(QMetaObject::invokeMethod(pane.surface, "slot_BufferChangeRgb32", Q_ARG(ulong, 0), Q_ARG(int, 0),
                                              Q_ARG(int, 0)));
            auto lock = state->LockPlayWnds();
            pane.record->Reset();
        }
        m_window->AlarmVideoDlg()->hide();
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
        // The monitor panel hears of it through its own queue, which may come after the device entry.
        QList<CommandMessage> heard;
        QVERIFY(QTest::qWaitFor(
            [&] {
                heard += m_heard.TakeNotified();
                return std::any_of(heard.begin(), heard.end(),
                                   [](const CommandMessage& m) { return m.code == 1 && m.deviceId == 3; });
            },
            5000));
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
