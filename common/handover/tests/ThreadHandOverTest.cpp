// Work handed from other threads to the thread of an event loop: it runs there, in the order handed
// over, Call returns once its work has run, and a flood of work leaves the thread's timers their turns.
#include "ThreadHandOver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <vector>

class ThreadHandOverTest : public QObject {
    Q_OBJECT
private slots:
    void workRunsOnTheThreadInTheOrderHandedOver() {
        ThreadHandOver handOver;
        std::vector<int> seen; // touched on this thread only
        std::atomic<bool> wrongThread{false};
        QThread* const mine = QThread::currentThread();
        std::atomic<int> afterCall{-1};
        QThread* worker = QThread::create([&] {
            for (int i = 0; i < 3; ++i)
                handOver.Post([&, i] {
                    wrongThread = wrongThread || QThread::currentThread() != mine;
                    seen.push_back(i);
                });
            handOver.Call([&] {
                wrongThread = wrongThread || QThread::currentThread() != mine;
                seen.push_back(3);
            });
            // Everything handed over before has run by the time Call returns.
            afterCall = static_cast<int>(seen.size());
        });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        worker->wait();
        delete worker;
        QCOMPARE(afterCall.load(), 4);
        QCOMPARE(seen, (std::vector<int>{0, 1, 2, 3}));
        QVERIFY(!wrongThread);
    }

    void callOnItsOwnThreadRunsAtOnce() {
        ThreadHandOver handOver;
        bool ran = false;
        handOver.Call([&] { ran = true; });
        QVERIFY(ran);
    }

    void workForAnotherThreadRunsThere() {
        QThread target;
        ThreadHandOver handOver(&target);
        target.start();
        QThread* ranOn = nullptr;
        handOver.Call([&] { ranOn = QThread::currentThread(); });
        QCOMPARE(ranOn, &target);
        target.quit();
        target.wait();
    }

    // A flood of work (here 300 pieces of a millisecond each, handed over at once) takes turns with
    // the thread's timers: a timer due meanwhile runs long before the last piece does, and every piece
    // still runs in order.
    void aFloodOfWorkLeavesTheTimersTheirTurns() {
        constexpr int kPieces = 300;
        ThreadHandOver handOver;
        std::vector<int> seen;
        for (int i = 0; i < kPieces; ++i)
            handOver.Post([&seen, i] {
                QElapsedTimer busy;
                busy.start();
                while (busy.nsecsElapsed() < 1000000) {
                }
                seen.push_back(i);
            });
        int ranWhenTimed = -1;
        QTimer::singleShot(1, [&] { ranWhenTimed = int(seen.size()); });
        QTRY_COMPARE_WITH_TIMEOUT(int(seen.size()), kPieces, 20000);
        QVERIFY(ranWhenTimed >= 0);
        QVERIFY2(ranWhenTimed < kPieces / 2, qPrintable(QString::number(ranWhenTimed)));
        for (int i = 0; i < kPieces; ++i)
            QCOMPARE(seen[size_t(i)], i);
    }
};

QTEST_GUILESS_MAIN(ThreadHandOverTest)
#include "ThreadHandOverTest.moc"
