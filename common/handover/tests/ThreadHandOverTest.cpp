// Work handed from other threads to the thread of an event loop: it runs there, in the order handed
// over, and Call returns once its work has run.
#include "ThreadHandOver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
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
};

QTEST_GUILESS_MAIN(ThreadHandOverTest)
#include "ThreadHandOverTest.moc"
