// The main window's relays called from two worker threads at once for a while, as the poll thread and
// the facades call them, while the GUI thread runs: every signal reaches its receivers on the GUI
// thread only, the live grid and the monitor panel follow, and nothing is lost. Run under the thread
// sanitizer, any report fails the test.
#include "MainWidgetFixture.h"

#include "CVideoPane.h"
#include "RuntimeState.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {
// Seconds of the run; RELAY_THREADS_SECONDS shortens it for a quick look.
int RunSeconds() {
    const int seconds = qEnvironmentVariableIntValue("RELAY_THREADS_SECONDS");
    return seconds > 0 ? seconds : 60;
}
} // namespace

class RelayThreadsTest : public QObject, private MainWidgetFixture {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(InstallData());
        OpenWindow();
    }
    void cleanup() { CloseAll(); }

    void relaysFromWorkersReachTheGuiThreadOnly() {
        CMainWidget* window = m_window.get();
        QThread* gui = QThread::currentThread();
        std::atomic<int> offThread{0};
        std::atomic<int> titles{0};
        std::atomic<int> actives{0};
        auto onGui = [&] {
            if (QThread::currentThread() != gui)
                ++offThread;
        };
        // Direct connections: the receivers run where the signal is emitted.
        connect(
            window, &CMainWidget::sig_SetWndTitle, window, [&](int, int, QString) { onGui(), ++titles; },
            Qt::DirectConnection);
        connect(
            window, &CMainWidget::sig_setActiceWnd, window, [&](int) { onGui(), ++actives; }, Qt::DirectConnection);
        for (auto signal : {&CMainWidget::sig_freshRtMonitor, &CMainWidget::sig_resetWnd})
            connect(
                window, signal, window, [&](int) { onGui(); }, Qt::DirectConnection);
        connect(
            window, &CMainWidget::sig_SetWndBtnState, window, [&](int, Btn_type_EX, int) { onGui(); },
            Qt::DirectConnection);
        connect(
            window, &CMainWidget::sig_RefreshWndBtnStatus, window, [&](CPlayWndInfo*) { onGui(); },
            Qt::DirectConnection);
        connect(
            window, &CMainWidget::sig_startReconnectTimer, window, [&] { onGui(); }, Qt::DirectConnection);

        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        auto worker = [&](int first) {
            int n = 0;
            while (!stop) {
                const int pane = (first + n) % 4;
                window->SetWndTitle(pane, 0, QStringLiteral("pane %1").arg(n));
                window->SetWndBtnState(pane, 4, n & 1);
                window->SetActiveWnd(pane);
                window->FreshRtMonitor(pane);
                window->ResetWnd(pane + 8, 0);
                window->RefreshWndBtnStatus(RuntimeState::GetInstance()->GetPreviewWndInfo(pane));
                window->StartReconnectTimer();
                ++sent;
                ++n;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        std::thread a(worker, 0);
        std::thread b(worker, 2);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < RunSeconds() * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        stop = true;
        a.join();
        b.join();
        // Everything handed over arrives (each relay's own hand-over: one may arrive before another).
        QTRY_COMPARE_WITH_TIMEOUT(titles.load(), sent.load(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(actives.load(), sent.load(), 20000);
        QCOMPARE(offThread.load(), 0);
        QVERIFY(sent.load() > 100);
        // The live grid followed an activation of the panes the workers used.
        const int active = window->LiveGrid()->GetCurrentWnd();
        QVERIFY(active >= 0 && active < 4);
    }
};

QTEST_MAIN(RelayThreadsTest)
#include "RelayThreadsTest.moc"
