/*
 * Checks the order, cancelling and stopping of a queue that fires events on its own thread. Named
 * events append their name to a Log, and the test thread blocks in waitFor until enough names have
 * arrived, so the tests need no sleeps. Each test declares its Log before the queue, which makes
 * the Log outlive the queue and the events that point to it.
 */
#include "vantor/TimedEventQueue.h"
#include "vantor/Condition.h"
#include "vantor/Mutex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantor;

namespace {

// Shared record of fired events.
struct Log {
    Mutex lock;
    Condition changed;
    std::vector<std::string> fired;

    void add(const std::string& name) {
        Mutex::Autolock l(lock);
        fired.push_back(name);
        changed.broadcast();
    }
    // Loops because a broadcast comes with each added name, not just with the nth. The result is a
    // copy made under the lock and may hold more than n names; if fewer than n events fire, the
    // call blocks for good.
    std::vector<std::string> waitFor(size_t n) {
        Mutex::Autolock l(lock);
        while (fired.size() < n)
            changed.wait(lock);
        return fired;
    }
};

class Named : public TimedEventQueue::Event {
public:
    // The Log and the gate are borrowed and must outlive the event. A null gate means the event
    // fires without waiting.
    Named(Log* log, const char* name, Mutex* gate = nullptr) : mLog(log), mName(name), mGate(gate) {}

protected:
    void fire(TimedEventQueue*, int64_t) override {
        if (mGate) { // holds the queue's thread until the test lets go
            mGate->lock();
            mGate->unlock();
        }
        mLog->add(mName);
    }

private:
    Log* mLog;
    std::string mName;
    Mutex* mGate;
};

} // namespace

TEST(TimedEventQueue, OrderOfPosting) {
    Log log;
    TimedEventQueue q;
    // Everything is posted before the queue starts, so the expected order depends on the queue's
    // sorting alone and not on how fast the thread runs. "back" comes last even though "delayed"
    // is due 200 ms later.
    q.postEventWithDelay(new Named(&log, "delayed"), 200000);
    q.postEventToBack(new Named(&log, "back"));
    q.postEvent(new Named(&log, "first"));
    q.postEvent(new Named(&log, "second"));
    q.postTimedEvent(new Named(&log, "past"), TimedEventQueue::getRealTimeUs() - 1000);
    q.start();
    q.start(); // already running: nothing
    EXPECT_EQ(log.waitFor(5), (std::vector<std::string>{"first", "second", "past", "delayed", "back"}));
    q.stop();
}

TEST(TimedEventQueue, Cancelling) {
    Log log;
    TimedEventQueue q;
    q.start();
    EXPECT_FALSE(q.cancelEvent(0));
    const TimedEventQueue::event_id fired = q.postEvent(new Named(&log, "a"));
    // The event must have fired before the next cancel; otherwise the cancel could still find it
    // queued and return true.
    log.waitFor(1);
    EXPECT_FALSE(q.cancelEvent(fired));

    // The head is cancelled while the thread waits for it: the next event still fires.
    const TimedEventQueue::event_id far = q.postEventWithDelay(new Named(&log, "far"), 60000000);
    q.postEventWithDelay(new Named(&log, "near"), 1000);
    EXPECT_TRUE(q.cancelEvent(far));
    EXPECT_FALSE(q.cancelEvent(far));
    EXPECT_EQ(log.waitFor(2), (std::vector<std::string>{"a", "near"}));

    // Holding our own reference keeps the event alive after the queue drops it, so its id can be
    // read below.
    sp<Named> x = new Named(&log, "x");
    q.postEventWithDelay(x, 30000000);
    q.postEventWithDelay(new Named(&log, "y"), 30000000);
    // The predicate accepts every event, so x and y both go in one call; a cancelled event has its
    // id set back to 0.
    q.cancelEvents([](void*, const sp<TimedEventQueue::Event>&) { return true; }, nullptr);
    EXPECT_EQ(x->eventID(), 0);
    q.stop();
    // Still just "a" and "near". The list is read without its lock, which relies on stop() having
    // ended the thread.
    EXPECT_EQ(log.fired.size(), 2u);
}

TEST(TimedEventQueue, StopFlushesOrDiscards) {
    Log log;
    {
        TimedEventQueue q;
        q.start();
        q.postEvent(new Named(&log, "a"));
        q.postEventToBack(new Named(&log, "b"));
        q.stop(true); // everything queued before the stop runs first
        EXPECT_EQ(log.fired, (std::vector<std::string>{"a", "b"}));
    }
    {
        TimedEventQueue q;
        sp<Named> late = new Named(&log, "late");
        q.postEventWithDelay(late, 30000000);
        q.start();
        q.stop(false); // the stop overtakes the waiting event, which is released unfired
        EXPECT_EQ(late->eventID(), 0);
        EXPECT_EQ(log.fired.size(), 2u);
        q.start(); // a stopped queue starts again
        q.postEvent(new Named(&log, "again"));
        EXPECT_EQ(log.waitFor(3).back(), "again");
    }
}

TEST(TimedEventQueue, NegativeDelayIsReportedAndFiresAtOnce) {
    Log log;
    TimedEventQueue q;
    q.start();
    testing::internal::CaptureStderr();
    q.postEventWithDelay(new Named(&log, "now"), -5000000);
    // The capture ends right after the post, so the report has to come from the posting call
    // itself.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[TimedEventQueue] libmediakit/TimedEventQueue:"),
              std::string::npos);
    EXPECT_EQ(log.waitFor(1).front(), "now");
    q.stop(true);
}

namespace {
class StopsItsQueue : public TimedEventQueue::Event {
public:
    explicit StopsItsQueue(Log* log) : mLog(log) {}

protected:
    // The name is added after stop() returns, so a test that sees it knows the refusal has already
    // been reported.
    void fire(TimedEventQueue* queue, int64_t) override {
        queue->stop(); // would wait for this very thread: refused
        mLog->add("after stop");
    }

private:
    Log* mLog;
};
} // namespace

TEST(TimedEventQueue, StopFromItsOwnThreadIsRefused) {
    Log log;
    TimedEventQueue q;
    q.start();
    testing::internal::CaptureStderr();
    q.postEvent(new StopsItsQueue(&log));
    log.waitFor(1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("stop() called from the queue's own thread, ignored"),
              std::string::npos);
    // A second event that fires proves the refused stop left the thread running; the stop() from
    // the test's thread then ends it.
    q.postEvent(new Named(&log, "still running"));
    EXPECT_EQ(log.waitFor(2).back(), "still running");
    q.stop();
}
