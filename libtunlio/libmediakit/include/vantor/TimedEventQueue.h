// Runs events at given times, one at a time, on a thread of its own.
#pragma once

#include "vantor/Condition.h"
#include "vantor/Export.h"
#include "vantor/List.h"
#include "vantor/Mutex.h"
#include "vantor/RefCounted.h"

#include <pthread.h>
#include <stdint.h>

namespace vantor {

class VANTOR_EXPORT TimedEventQueue {
public:
    typedef int32_t event_id;

    struct VANTOR_EXPORT Event : public RefCounted {
        Event() : mEventID(0) {}
        ~Event() override {}

        event_id eventID() { return mEventID; }

    protected:
        virtual void fire(TimedEventQueue* queue, int64_t now_us) = 0;

    private:
        friend class TimedEventQueue;

        event_id mEventID;

        void setEventID(event_id id) { mEventID = id; }

        Event(const Event&) = delete;
        Event& operator=(const Event&) = delete;
    };

    TimedEventQueue();
    ~TimedEventQueue();

    // Starts the thread; nothing when it runs.
    void start();
    // Ends the thread, firing the due events first with flush; never call it from the queue's thread
    // (refused there).
    void stop(bool flush = false);

    // Runs the event ahead of every timed event.
    event_id postEvent(const sp<Event>& event);
    // Runs the event after everything already queued.
    event_id postEventToBack(const sp<Event>& event);
    // A negative delay is reported and the event fires at once.
    event_id postEventWithDelay(const sp<Event>& event, int64_t delay_us);
    // realtime_us is on the clock of VLooper::GetNowUs.
    event_id postTimedEvent(const sp<Event>& event, int64_t realtime_us);

    // False for id 0 and for an event that already fired.
    bool cancelEvent(event_id id);
    void cancelEvents(bool (*predicate)(void* cookie, const sp<Event>& event), void* cookie,
                      bool stopAfterFirstMatch = false);

    static int64_t getRealTimeUs();

private:
    struct QueueItem {
        sp<Event> event;
        int64_t realtime_us;
    };

    struct StopEvent : public TimedEventQueue::Event {
        void fire(TimedEventQueue* queue, int64_t) override { queue->mStopped = true; }
    };

    pthread_t mThread;
    List<QueueItem> mQueue;
    Mutex mLock;
    Condition mQueueNotEmptyCondition;
    Condition mQueueHeadChangedCondition;
    event_id mNextEventID;
    bool mRunning;
    bool mStopped;

    static void* ThreadWrapper(void* me);
    void threadEntry();
    sp<Event> removeEventFromQueue_l(event_id id);

    TimedEventQueue(const TimedEventQueue&) = delete;
    TimedEventQueue& operator=(const TimedEventQueue&) = delete;
};

} // namespace vantor
