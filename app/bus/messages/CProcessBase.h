#pragma once

#include "DeviceCallWatch.h"
#include "IdCounter.h"
#include "RoutedMessage.h"
#include "ThreadEndMark.h"

#include <QList>
#include <QMap>
#include <QThread>
#include <mutex>

#include <atomic>
#include <condition_variable>
#include <memory>

// One thread of the command bus: a locked queue of routed messages handled one at a time, the
// requests this module sent and still waits on, and the requests parked until a device logs in.
//
// Reply rule: every request gets exactly one response. A handler either sends its own response
// and returns 0, or returns a non-zero result, which Step sends back as the response.
class CProcessBase : public QThread {
public:
    // router: where replies and sent messages go (the router passes itself).
    CProcessBase(CProcessBase* router, bool isRouter);
    ~CProcessBase() override;

    virtual void Start(int priority);
    // Sets the stop flag and waits for the thread (-1: for ever). Messages still queued are not
    // handled, and messages enqueued from now on are dropped.
    virtual bool Stop(int timeoutMs);
    // Sets the stop flag without waiting: the thread ends after the message in hand.
    void RequestStop();
    // The device calls of the module's threads, which the end of the program may leave behind.
    const std::shared_ptr<DeviceCallWatch>& DeviceCalls() const { return m_deviceCalls; }
    // Stops and releases what the module runs besides its thread (sessions, helper threads, device
    // calls on lanes). A module's destructor calls it once its thread has ended; the end of the bus
    // calls it instead for a module left behind with its thread in a device call, which is never
    // deleted.
    virtual void TearDown() {}

    // Takes the oldest message and dispatches it; 1 when the queue was empty, else 0.
    int Step();
    // Appends a copy to this module's queue; callable from any thread. Dropped after Stop.
    int Enqueue(const RoutedMessage& message);
    // Sends from this module to target (null: the router). A request first gets an id of this
    // module's counter and a kept copy. -1 when there is no target.
    int SendToModule(RoutedMessage message, CProcessBase* target);
    static void MakeReply(const RoutedMessage& request, RoutedMessage* reply, int result);
    // A handler's own response to request, through the router.
    void SendReply(const RoutedMessage& request, int result);
    // An event (kind 2) from module source to the user interface, through the router.
    void SendEventToUi(CommandMessage event, int32_t source);

    int ParkRequest(const RoutedMessage& request);
    int TakeParkedRequest(int parkedId, RoutedMessage* request);
    int TakePendingRequest(int requestId, RoutedMessage* request);
    int NextRequestId() { return m_requestIds.Next(); }

    // Copies of the messages waiting in the queue, oldest first.
    QList<RoutedMessage> QueuedMessages();
    bool IsStopped() const { return m_stop.load(); }
    CProcessBase* Router() const { return m_router; }

protected:
    void run() override;

    virtual int RouteMessage(const RoutedMessage& message);
    virtual int DealWithOneRequest(const RoutedMessage& request);
    virtual int DealWithNotify(const RoutedMessage& notify);
    virtual int DealWithResponse(const RoutedMessage& response, const RoutedMessage& request);

    // Hands a message to the handler of its kind: a request's handler result, else 0. A response
    // reaches its handler only with the request it answers, once.
    int DispatchByKind(const RoutedMessage& message);

    // Stores a copy under a new request id (written into request).
    void RememberRequest(RoutedMessage* request);

private:
    std::atomic<bool> m_stop{false};
    std::shared_ptr<DeviceCallWatch> m_deviceCalls = std::make_shared<DeviceCallWatch>();
    // Everything the thread did is ordered before what the stopping thread does next.
    ThreadEndMark m_end;
    CProcessBase* m_router;
    const bool m_isRouter;

    QList<RoutedMessage> m_queue;
    std::mutex m_queueMutex;
    std::condition_variable m_queueWake; // an idle thread wakes early for a message or a stop

    QMap<int, RoutedMessage> m_pending;
    std::mutex m_pendingMutex;
    IdCounter m_requestIds;

    QMap<int, RoutedMessage> m_parked;
    std::mutex m_parkedMutex;
    IdCounter m_parkedIds;
};
