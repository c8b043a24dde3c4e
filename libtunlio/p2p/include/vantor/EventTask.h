// One request posted to the scheduler thread through MyUsageEnvironment.
#pragma once

#include "vantor/RefCounted.h"
#include "vantor/sp.h"

#include "TaskScheduler.h"

#include <stdint.h>

namespace vantor {

class Connection;
class MyUsageEnvironment;

enum EventType {
    kEventNone = 0,
    kEventEnableHandling = 1,
    kEventDisableHandling = 2,
    kEventDelayedTask = 3,
    kEventDelayedTaskToken = 4,
    kEventDelDelayedTask = 5,
    kEventTrigger = 6,
    kEventTrigger2 = 7,
    kEventTrigger3 = 8,
};

typedef void (*TriggerFunc)(void* data);
typedef void (*TriggerFunc2)(sp<RefCounted>& first, sp<RefCounted>& second);

class EventTask : public RefCounted {
public:
    EventTask(EventType type, TaskToken& token);
    EventTask(EventType type, const sp<Connection>& connection);
    explicit EventTask(EventType type);

    MyUsageEnvironment* owner = nullptr;
    sp<Connection> connection;
    sp<RefCounted> first;
    sp<RefCounted> second;
    void* clientData = nullptr;
    BackgroundHandlerProc* handlerProc = nullptr;
    TaskFunc* proc = nullptr;
    TriggerFunc2 proc2 = nullptr;
    TaskToken* token = nullptr;
    int64_t delayUs = 0;
    EventType type;
    int conditionSet = 0;
    // Scheduler token of a type-8 task once it has been handed to the scheduler.
    TaskToken scheduled = nullptr;

protected:
    ~EventTask() override;
};

} // namespace vantor
