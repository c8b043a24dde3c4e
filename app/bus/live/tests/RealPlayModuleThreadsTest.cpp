// The live module with its own threads: the record watch thread started by a recording and ended by a
// full disk, the exception thread handing reports to the module's thread, the stall watch thread, and a run in which
// stop requests meet file cuts and exception reports race opens and closes of the same channel. The run lasts
// VELMO_LIVE_STRESS_SECONDS (2 unless set; the sanitizer runs set 60).
#include "LiveModuleFixture.h"
#include "RealPlaySession.h"
#include "TestTime.h"

#include <QLoggingCategory>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

int StressSeconds() {
    const char* text = std::getenv("VELMO_LIVE_STRESS_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 2;
}

} // namespace

class RealPlayModuleThreadsTest : public QObject {
    Q_OBJECT

    LiveModuleFixture f;
    int m_gate = 0;

    void Post(int code, int kind, int channel, int param2 = 0, int windowKind = 1, int window = 1) {
        CommandMessage m = LiveModuleFixture::Message(code, m_gate, channel);
        m.param2 = param2;
        m.param3 = code == CRealPlayMdl::kCodeOpenVideo ? windowKind : 0;
        m.param4 = code == CRealPlayMdl::kCodeCloseByPane ? windowKind : 0;
        m.param5 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(window));
        f.m_module->Enqueue(LiveModuleFixture::Routed(m, kind));
    }

private slots:
    void initTestCase() {
        // Thousands of opens and closes: without their debug lines.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QVERIFY(f.SetUpProgram());
        m_gate = f.AddDevice("Gate");
    }
    void init() {
        f.SetUp(true);
        f.m_module->SetPace(5, 5);
        f.m_module->Start(QThread::InheritPriority);
    }
    void cleanup() {
        f.m_module->Stop(-1);
        f.TearDown();
    }
    void cleanupTestCase() { f.TearDownProgram(); }

    // The watch thread starts with a recording, ends the recordings on a full disk and ends itself; a
    // later recording starts it again.
    void recordWatchThread() {
        QVERIFY(!f.m_module->IsRecordWatchRunning());
        Post(CRealPlayMdl::kCodeOpenVideo, kMessageNotify, 0);
        Post(CRealPlayMdl::kCodeStartRecord, kMessageRequest, 0);
        QTRY_VERIFY_WITH_TIMEOUT(f.m_module->IsRecordWatchRunning(), velmotest::ScaledMs(10000));
        f.m_freeMiB = 1;
        QTRY_VERIFY_WITH_TIMEOUT(!f.m_module->IsRecordWatchRunning(), velmotest::ScaledMs(10000));
        const QList<CommandMessage> ends = f.WaitEvents(kEventRecordFinished, 1);
        QCOMPARE(ends.size(), 1);
        QCOMPARE(ends[0].param2, 2);
        f.m_freeMiB = 1000;
        Post(CRealPlayMdl::kCodeStartRecord, kMessageRequest, 0);
        QTRY_VERIFY_WITH_TIMEOUT(f.m_module->IsRecordWatchRunning(), velmotest::ScaledMs(10000));
        f.m_now += 30 * 60;
        const QList<CommandMessage> cuts = f.WaitEvents(kEventRecordFinished, 1);
        QCOMPARE(cuts.size(), 1);
        QCOMPARE(cuts[0].param2, 1);
    }

    // A report from the adapter's thread reaches the module's thread through the exception thread.
    void exceptionThread() {
        Post(CRealPlayMdl::kCodeOpenVideo, kMessageNotify, 0);
        QCOMPARE(f.WaitEvents(kEventOpenVideo, 1).size(), 1);
        const int stream = f.Session(m_gate, 0)->StreamHandle();
        QVERIFY(stream != 0);
        QVERIFY(!f.m_module->IsExceptionThreadRunning());
        std::thread adapter([this, stream] { f.Adapter().RealPlayEvent(stream, 8); });
        adapter.join();
        QVERIFY(f.m_module->IsExceptionThreadRunning());
        const QList<CommandMessage> closed = f.WaitEvents(kEventVideoClosed, 1);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed[0].param2, -2);
        QTRY_COMPARE_WITH_TIMEOUT(f.StreamStops(), 1, velmotest::ScaledMs(10000));
    }

    // A break reported while the exception thread pauses is told at once, not when the pause ends: with
    // a pause of an hour, the second stream's break still comes through.
    void exceptionDuringThePause() {
        f.m_module->SetPace(5, 3600 * 1000);
        Post(CRealPlayMdl::kCodeOpenVideo, kMessageNotify, 0);
        Post(CRealPlayMdl::kCodeOpenVideo, kMessageNotify, 1, 0, 1, 2);
        QCOMPARE(f.WaitEvents(kEventOpenVideo, 2).size(), 2);
        const int first = f.Session(m_gate, 0)->StreamHandle();
        const int second = f.Session(m_gate, 1)->StreamHandle();
        QVERIFY(first != 0 && second != 0);
        std::thread([this, first] { f.Adapter().RealPlayEvent(first, 8); }).join();
        QCOMPARE(f.WaitEvents(kEventVideoClosed, 1).size(), 1);
        std::thread([this, second] { f.Adapter().RealPlayEvent(second, 8); }).join();
        const QList<CommandMessage> closed = f.WaitEvents(kEventVideoClosed, 1);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed[0].param7, 1);
    }

    // The stall watch thread starts with the first open stream and has the module's thread look: a
    // stream without data past the stall time (on the injected clock) reports its device lost.
    void stallWatchThread() {
        std::atomic<int64_t> now{0};
        f.m_module->SetStallClock([&now] { return now.load(); });
        f.m_module->SetStallPace(5);
        QVERIFY(!f.m_module->IsStallWatchRunning());
        Post(CRealPlayMdl::kCodeOpenVideo, kMessageNotify, 0);
        QCOMPARE(f.WaitEvents(kEventOpenVideo, 1).size(), 1);
        QVERIFY(f.m_module->IsStallWatchRunning());
        // The clock runs a second per 5 ms of real time until the report comes.
        QList<CommandMessage> lost;
        QElapsedTimer waited;
        waited.start();
        while (lost.isEmpty() && waited.elapsed() < velmotest::ScaledMs(10000)) {
            now += 1000;
            QThread::msleep(5);
            lost += f.m_router.Take(kCodeReconnectDevice);
        }
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost[0].deviceId, m_gate);
    }

    // Stop requests meet file cuts on channel 1 while exception reports race opens and closes of
    // channel 0; every request is answered once and the ports are all free at the end.
    void concurrentRun() {
        Post(CRealPlayMdl::kCodeOpenVideo, kMessageNotify, 1);
        QCOMPARE(f.WaitEvents(kEventOpenVideo, 1).size(), 1);
        const int base = f.Session(m_gate, 1)->StreamHandle();
        std::atomic<bool> done{false};
        std::thread clock([&] {
            while (!done) {
                f.m_now += 30 * 60; // every watch pass cuts
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
        std::thread adapter([&] {
            for (int n = 0; !done; ++n) {
                // Handles are handed out one after another: the newest stream of channel 0, or the one
                // before it (never the recorded stream of channel 1, which came first).
                const int stream = base + int(f.Adapter().Calls("Korv_StartRealPlay").size()) - 1 - n % 2;
                if (stream > base)
                    f.Adapter().RealPlayEvent(stream, n % 9);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        int requests = 0;
        int answers = 0;
        int closedByReports = 0;
        int cuts = 0;
        const auto count = [&](const CommandMessage& m) {
            answers += m.kind == kMessageResponse ? 1 : 0;
            closedByReports += m.code == kEventVideoClosed ? 1 : 0;
            cuts += m.code == kEventRecordFinished && m.param2 == CRealPlayMdl::kRecordCut ? 1 : 0;
        };
        // The set time, and longer (within a limit) until both a report and a cut have met the requests.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(StressSeconds());
        const auto limit = end + std::chrono::milliseconds(velmotest::ScaledMs(30000));
        const auto running = [&] {
            const auto now = std::chrono::steady_clock::now();
            return now < end || ((closedByReports == 0 || cuts == 0) && now < limit);
        };
        for (int n = 0; running(); ++n) {
            // Two plan panes take turns on channel 0, so its stream mostly runs; the recording of
            // channel 1 is stopped and started again every tenth batch.
            Post(CRealPlayMdl::kCodeOpenVideo, kMessageNotify, 0, 0, 3, n % 2);
            Post(CRealPlayMdl::kCodeCloseByPane, kMessageRequest, 0, 0, 3, (n + 1) % 2);
            requests += 1;
            if (n % 10 == 0) {
                Post(CRealPlayMdl::kCodeStopRecord, kMessageRequest, 1);
                Post(CRealPlayMdl::kCodeStartRecord, kMessageRequest, 1);
                requests += 2;
            }
            // A small backlog at most, so that the run ends with the module and not long after.
            do {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                for (const CommandMessage& m : f.m_router.TakeAll())
                    count(m);
            } while (answers < requests - 12 && running());
        }
        done = true;
        clock.join();
        adapter.join();
        Post(CRealPlayMdl::kCodeStopRecord, kMessageRequest, 1);
        Post(CRealPlayMdl::kCodeCloseDevice, kMessageRequest, 0);
        requests += 2;
        QTRY_VERIFY_WITH_TIMEOUT(f.m_module->QueuedMessages().isEmpty(), velmotest::ScaledMs(10000));
        f.m_module->Stop(-1);
        for (const CommandMessage& m : f.m_router.TakeAll())
            count(m);
        qInfo("%d requests, %d streams closed by reports, %d file cuts", requests, closedByReports, cuts);
        QCOMPARE(answers, requests);
        QVERIFY2(closedByReports > 0 && cuts > 0, "reports closed streams and recordings were cut meanwhile");
        // 154 drops the sessions with a stream; one closed by a report stays, with none.
        for (int channel : {0, 1})
            if (RealPlaySession* s = f.Session(m_gate, channel))
                QCOMPARE(s->StreamHandle(), 0);
        int port = -1;
        QCOMPARE(f.m_channels->FindFreePort(&port), 0);
        QCOMPARE(port, 0);
        QVERIFY(f.Adapter().Calls("Korv_StartRealPlay").size() > 2);
    }
};

QTEST_MAIN(RealPlayModuleThreadsTest)
#include "RealPlayModuleThreadsTest.moc"
