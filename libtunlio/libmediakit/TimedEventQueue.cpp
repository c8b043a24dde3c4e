// Runs events on a worker thread when their time comes. Posting inserts an event into a list
// sorted by due time; threadEntry sleeps until the head is due, takes it out and fires it. The
// list is guarded by mLock, with one condition for a list that was empty and one for a changed
// head. An event's ID is nonzero while it is queued and goes back to 0 once it is fired, cancelled
// or dropped. start() must come before stop(), which joins the thread.
#define LOG_TAG "TimedEventQueue"

#include "vantor/TimedEventQueue.h"

#include "vantor/VDebug.h"
#include "vantor/VLooper.h"

#include <cinttypes>

namespace vantor {

namespace {
const int64_t kMaxTimeoutUs = 10000000LL; // the thread sleeps at most 10 s at a time
} // namespace

// IDs count from 1, because 0 marks an event that is not queued.
TimedEventQueue::TimedEventQueue() : mThread(), mNextEventID(1), mRunning(false), mStopped(false) {}

TimedEventQueue::~TimedEventQueue() {
    stop();
    // Events still queued go with the list.
}

void TimedEventQueue::start() {
    if (mRunning)
        return;
    // Cleared on each start, so a queue that was stopped can run again.
    mStopped = false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    // mRunning is set only when the thread exists; otherwise stop() would join a thread that was
    // never created.
    if (pthread_create(&mThread, &attr, ThreadWrapper, this) == 0)
        mRunning = true;
    pthread_attr_destroy(&attr);
}

// With flush the stop event goes last, so this call blocks until the queued events have fired at
// their due times. Without it the stop event goes first, and only an event already firing is
// waited for.
void TimedEventQueue::stop(bool flush) {
    if (!mRunning)
        return;
    if (pthread_equal(pthread_self(), mThread)) {
        // Waiting for the own thread would never end.
        __vantor_log_assert("!pthread_equal(pthread_self(), mThread)", LOG_TAG,
                            "stop() called from the queue's own thread, ignored");
        return;
    }
    if (flush)
        postEventToBack(new StopEvent);
    else
        postTimedEvent(new StopEvent, INT64_MIN);

    void* dummy;
    // The join comes before taking mLock: the thread needs that lock to fetch its stop event, so
    // the other order would deadlock.
    pthread_join(mThread, &dummy);

    // Without flushing, the stop event overtook whatever was queued: release it unfired.
    Mutex::Autolock autoLock(mLock);
    for (List<QueueItem>::iterator it = mQueue.begin(); it != mQueue.end(); ++it)
        (*it).event->setEventID(0);
    mQueue.clear();
    mRunning = false;
}

TimedEventQueue::event_id TimedEventQueue::postEvent(const sp<Event>& event) {
    // INT64_MIN stays free for the stop event, which must come before every other event.
    return postTimedEvent(event, INT64_MIN + 1);
}

// INT64_MAX sorts behind the other times, and threadEntry treats it as due at once when it reaches
// the head.
TimedEventQueue::event_id TimedEventQueue::postEventToBack(const sp<Event>& event) {
    return postTimedEvent(event, INT64_MAX);
}

TimedEventQueue::event_id TimedEventQueue::postEventWithDelay(const sp<Event>& event, int64_t delay_us) {
    CHECK(delay_us >= 0);
    return postTimedEvent(event, getRealTimeUs() + delay_us);
}

TimedEventQueue::event_id TimedEventQueue::postTimedEvent(const sp<Event>& event, int64_t realtime_us) {
    Mutex::Autolock autoLock(mLock);

    event->setEventID(mNextEventID++);

    List<QueueItem>::iterator it = mQueue.begin();
    // The >= places a new event behind those with the same time, which keeps posting order. With
    // 100, 200, 200 queued, another 200 goes last and a 150 goes second.
    while (it != mQueue.end() && realtime_us >= (*it).realtime_us)
        ++it;

    QueueItem item;
    item.event = event;
    item.realtime_us = realtime_us;

    // The thread may be sleeping until the old head is due, so it has to wake and work out a
    // shorter wait.
    if (it == mQueue.begin())
        mQueueHeadChangedCondition.signal();

    mQueue.insert(it, item);
    mQueueNotEmptyCondition.signal();
    // Read while the lock is still held; after that the thread could take the event and reset its
    // ID to 0.
    return event->eventID();
}

namespace {
bool MatchesEventID(void* cookie, const sp<TimedEventQueue::Event>& event) {
    TimedEventQueue::event_id* id = static_cast<TimedEventQueue::event_id*>(cookie);
    if (event->eventID() != *id)
        return false;
    *id = 0;
    return true;
}
} // namespace

// Returns false as well for an event that is already firing, since it leaves the queue before
// that.
bool TimedEventQueue::cancelEvent(event_id id) {
    if (id == 0)
        return false;
    cancelEvents(&MatchesEventID, &id, true);
    // A match clears the id (0 is never a valid event id).
    return id == 0;
}

// The predicate runs with mLock held, which keeps the list unchanged during the walk.
void TimedEventQueue::cancelEvents(bool (*predicate)(void* cookie, const sp<Event>& event), void* cookie,
                                   bool stopAfterFirstMatch) {
    Mutex::Autolock autoLock(mLock);
    List<QueueItem>::iterator it = mQueue.begin();
    while (it != mQueue.end()) {
        if (!(*predicate)(cookie, (*it).event)) {
            ++it;
            continue;
        }
        if (it == mQueue.begin())
            mQueueHeadChangedCondition.signal();
        VLOGV("cancelling event %d", (*it).event->eventID());
        (*it).event->setEventID(0);
        it = mQueue.erase(it);
        if (stopAfterFirstMatch)
            return;
    }
}

int64_t TimedEventQueue::getRealTimeUs() {
    return VLooper::GetNowUs();
}

void* TimedEventQueue::ThreadWrapper(void* me) {
    static_cast<TimedEventQueue*>(me)->threadEntry();
    return nullptr;
}

void TimedEventQueue::threadEntry() {
    for (;;) {
        int64_t now_us = 0;
        sp<Event> event;
        {
            Mutex::Autolock autoLock(mLock);
            if (mStopped)
                break;

            while (mQueue.empty())
                mQueueNotEmptyCondition.wait(mLock);

            event_id eventID = 0;
            for (;;) {
                if (mQueue.empty()) // cancelled while we slept
                    break;

                List<QueueItem>::iterator it = mQueue.begin();
                // Read again on each pass, because another event may have become the head during
                // the wait.
                eventID = (*it).event->eventID();

                now_us = getRealTimeUs();
                const int64_t when_us = (*it).realtime_us;
                int64_t delay_us;
                // Negative times count as due now. Testing them first also keeps INT64_MIN -
                // now_us, which would overflow, from being computed.
                if (when_us < 0 || when_us == INT64_MAX)
                    delay_us = 0;
                else
                    delay_us = when_us - now_us;

                if (delay_us <= 0)
                    break;

                // The loop then measures again: an event 25 s away is reached by sleeps of about
                // 10, 10 and 5 s.
                if (delay_us > kMaxTimeoutUs) {
                    VLOGW("delay_us exceeds max timeout: %" PRId64 " us", delay_us);
                    // Far-off events are approached in bounded steps.
                    delay_us = kMaxTimeoutUs;
                }
                // Whole milliseconds, rounded up: the last fraction is slept, not spun.
                mQueueHeadChangedCondition.waitRelative(mLock, ((delay_us + 999) / 1000) * 1000000LL);
            }

            // Everything was cancelled during the sleep, so go back to check mStopped and wait for
            // a new event.
            if (mQueue.empty())
                continue;

            event = removeEventFromQueue_l(eventID);
        }

        if (event != nullptr) {
            // Fired without the lock, so an event may post or cancel on this queue.
            event->fire(this, now_us);
        }
    }
}

// The caller must hold mLock. The local reference keeps the event alive after its list entry is
// erased.
sp<TimedEventQueue::Event> TimedEventQueue::removeEventFromQueue_l(event_id id) {
    for (List<QueueItem>::iterator it = mQueue.begin(); it != mQueue.end(); ++it) {
        if ((*it).event->eventID() == id) {
            sp<Event> event = (*it).event;
            event->setEventID(0);
            mQueue.erase(it);
            return event;
        }
    }
    VLOGW("Event %d was not found in the queue, already cancelled?", id);
    return nullptr;
}

} // namespace vantor
