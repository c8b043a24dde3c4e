// The live-view facade from three threads at once, as the client runs it: the GUI thread opens and
// closes operator panes and carries out the main window's queued calls, the main window's poll thread
// hands the running bus's answers and events to the facade, and a third thread (as the scheme runner)
// opens and closes plan panes and feeds the event queue. Run under the thread sanitizer, any report
// fails the test; the GUI thread must never wait on the other two.
#include "DeviceTreeFixture.h"

#include "CMainWidget.h"
#include "WindowRecorder.h"
#include "LiveViewHandle.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

namespace {

// Seconds of the run; LIVE_THREADS_SECONDS shortens it for a quick look.
int RunSeconds() {
    const int seconds = qEnvironmentVariableIntValue("LIVE_THREADS_SECONDS");
    return seconds > 0 ? seconds : 60;
}

// An iteration of the GUI thread that takes this long means it waited on another thread.
constexpr qint64 kGuiStallMs = 3000;

CommandMessage Event(int code, int deviceId) {
    CommandMessage event;
    event.code = code;
    event.kind = 2;
    event.deviceId = deviceId;
    return event;
}

} // namespace

class LiveViewThreadsTest : public QObject {
    Q_OBJECT
private slots:
    void threeThreadsOpenAndClosePanes() {
        DeviceTreeFixture fixture;
        QVERIFY(fixture.Install(kDeviceTreeData));
        DataCenter* store = DataCenter::GetInstance();
        for (int id : {2, 3, 11}) {
            store->SetDeviceLoginHandle(id, 100 + id);
            store->SetDeviceStatus(id, 2);
        }
        // The random opens reach devices that never log in, whose prompts are answered at once.
        TipsDlg::SetTestAnswer(1);
        WindowRecorder heard; // the relays also reach a watcher
        auto window = std::make_unique<CMainWidget>();
        heard.Watch(window.get());
        window->show();
        LiveViewHandle* live = LiveViewHandle::GetInstance();
        RuntimeState* state = RuntimeState::GetInstance();
        const int devices[] = {2, 3, 4, 11};

        std::atomic<bool> running{true};
        std::atomic<int> schemeOps{0};
        std::thread scheme([&] {
            std::mt19937 random(7);
            while (running.load()) {
                const int device = devices[random() % 4];
                const int channel = int(random() % 3);
                const int pane = int(random() % RuntimeState::kLivePanes);
                switch (random() % 8) {
                case 0:
                case 1:
                    live->OpenVideo(device, channel, int(random() % 2), pane, 3);
                    break;
                case 2:
                    live->CloseWindowVideo(pane, 3);
                    break;
                case 3: {
                    CommandMessage open = Event(3, device);
                    open.param1 = channel;
                    open.param2 = random() % 2 ? 0 : -12;
                    open.param4 = int(random() % 9);
                    open.param7 = int(random() % 3) + 1;
                    state->PostEvent(open);
                    break;
                }
                case 4: {
                    CommandMessage lost = Event(1, device);
                    lost.param7 = random() % 2 ? 100 + device : 0;
                    state->PostEvent(lost);
                    break;
                }
                case 5: {
                    CommandMessage closed = Event(6, device);
                    closed.param7 = channel;
                    closed.param2 = -1;
                    state->PostEvent(closed);
                    break;
                }
                case 6:
                    MainWindowHost::Get()->OpenAlarmVideo(device, channel, 0, int(random() % 9), false, QString(), 0);
                    break;
                default:
                    live->SendPtzCommand(int(random() % 10), 0, 0);
                    break;
                }
                ++schemeOps;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

        std::mt19937 random(11);
        QElapsedTimer clock, step;
        clock.start();
        qint64 longest = 0;
        int guiOps = 0;
        while (clock.elapsed() < RunSeconds() * 1000) {
            step.start();
            const int device = devices[random() % 4];
            const int pane = int(random() % 8);
            switch (random() % 5) {
            case 0:
            case 1:
                live->OpenVideo(device, int(random() % 3), 0, pane, 1);
                break;
            case 2:
                live->CloseWindowVideo(pane, 1);
                break;
            case 3:
                state->m_nActiveLiveWnd = pane;
                live->SetVideoColor(1, 2, 3, 4);
                live->ToggleRecording(pane);
                break;
            default:
                MainWindowHost::Get()->SetActiveWnd(pane);
                break;
            }
            ++guiOps;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            heard.TakeCalls();
            longest = qMax(longest, step.elapsed());
        }
        running = false;
        scheme.join();
        window.reset();
        TipsDlg::ClearTestAnswer();
        QVERIFY(guiOps > 100);
        QVERIFY(schemeOps.load() > 100);
        QVERIFY2(longest < kGuiStallMs, qPrintable(QStringLiteral("the GUI thread waited %1 ms").arg(longest)));
    }
};

QTEST_MAIN(LiveViewThreadsTest)
#include "LiveViewThreadsTest.moc"
