// The main window's live part: the live grid of 64 panes shown four at a time and the alarm grid of
// nine, bound to the pane records; the facades' calls reach the GUI thread as queued signals from
// any thread, carried out on the grids or kept; the poll thread hands answers and events to the
// live-view facade.
#include "DeviceTreeFixture.h"

#include "CAlarmVideoDlg.h"
#include "CLanguageManage.h"
#include "CMainWidget.h"
#include "CVideoPane.h"
#include "RuntimeState.h"

#include <QtTest>

#include <memory>
#include <thread>

class MainWidgetLiveTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<CMainWidget> m_window;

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
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        m_window = std::make_unique<CMainWidget>(CLanguageManage::GetInstance());
    }
    void cleanup() {
        m_window.reset();
        m_fixture.reset();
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
        QCOMPARE(Find(calls, QStringLiteral("InsertAlarmInfo")).args, (QList<qint64>{6, 0, 7, 1234}));
        QCOMPARE(Find(calls, QStringLiteral("SetChannelImage")).args, (QList<qint64>{0x40, 2, 1, 0, 0}));
    }

    void closingWindowUninstallsTheHost() {
        m_window.reset();
        QVERIFY(MainWindowHost::Get() != nullptr);
        QVERIFY(!MainWindowHost::Get()->HasAlarmVideoDlg());
    }
};

QTEST_MAIN(MainWidgetLiveTest)
#include "MainWidgetLiveTest.moc"
