// A time-ordered message queue with one thread (its own, or the one that started it) that hands
// each message to its target handler when it is due.
#pragma once

#include "vantor/Condition.h"
#include "vantor/Errors.h"
#include "vantor/Export.h"
#include "vantor/List.h"
#include "vantor/Mutex.h"
#include "vantor/RefCounted.h"
#include "vantor/Thread.h"
#include "vantor/VHandler.h"
#include "vantor/VMessage.h"
#include "vantor/VString.h"

namespace vantor {

class VANTOR_EXPORT VLooper : public RefCounted {
public:
    typedef int32_t event_id;
    typedef int32_t handler_id;

    VLooper();

    void setName(const char* name);

    handler_id registerHandler(const sp<VHandler>& handler);
    void unregisterHandler(handler_id handlerID);

    status_t start(bool runOnCallingThread = false, bool canCallHost = false, int32_t priority = PRIORITY_DEFAULT);
    status_t stop();

    // Microseconds on the monotonic clock: intervals measured with it never follow wall-clock changes.
    static int64_t GetNowUs();

protected:
    ~VLooper() override;

private:
    friend class VLooperRoster;

    struct Event {
        int64_t mWhenUs;
        sp<VMessage> mMessage;
    };

    class LooperThread;

    void post(const sp<VMessage>& msg, int64_t delayUs);
    // Whether the calling thread is the one that delivers this looper's messages.
    bool runsOnCallingThread();
    bool loop();

    Mutex mLock;
    Condition mQueueChangedCondition;
    VString mName;
    List<Event> mEventQueue;
    sp<LooperThread> mThread;
    bool mRunningLocally;
    thread_id_t mLocalThreadId; // the thread that runs the looper locally

    VLooper(const VLooper&) = delete;
    VLooper& operator=(const VLooper&) = delete;
};

} // namespace vantor
