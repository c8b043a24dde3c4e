/*
 * Runs a message queue on one thread and matches responses to the requests they answer. Step takes
 * one message at a time: a router passes it to RouteMessage, any other module dispatches it by
 * kind, and replies go back through the router's queue. Requests sent out wait in one map, parked
 * ones in another, each with its own ids and its own mutex. No mutex is held while a handler runs,
 * so handlers may send, park and enqueue freely.
 */
#include "CProcessBase.h"

namespace {
// Finds and erases under one lock, so of two callers with the same id only one gets the request;
// the other gets -1. A null out discards the entry.
int TakeFrom(std::mutex& mutex, QMap<int, RoutedMessage>& map, int id, RoutedMessage* out) {
    std::lock_guard<std::mutex> locker(mutex);
    auto it = map.find(id);
    if (it == map.end())
        return -1;
    if (out)
        *out = it.value();
    map.erase(it);
    return 0;
}
} // namespace

CProcessBase::CProcessBase(CProcessBase* router, bool isRouter) : m_router(router), m_isRouter(isRouter) {}

CProcessBase::~CProcessBase() {
    // The derived part is already destroyed here, so a module must have ended its thread before: a
    // late message would reach only the base handlers.
    Stop(-1);
    {
        std::lock_guard<std::mutex> locker(m_queueMutex);
        m_queue.clear();
    }
    {
        std::lock_guard<std::mutex> locker(m_pendingMutex);
        m_pending.clear();
    }
    {
        std::lock_guard<std::mutex> locker(m_parkedMutex);
        m_parked.clear();
    }
}

void CProcessBase::Start(int priority) {
    m_end.Started();
    start(static_cast<QThread::Priority>(priority));
}

void CProcessBase::RequestStop() {
    // Setting the flag under the queue lock keeps it from falling between run's check and its
    // sleep, where the wake-up would be lost.
    std::lock_guard<std::mutex> locker(m_queueMutex);
    m_stop.store(true);
    m_queueWake.notify_all();
}

bool CProcessBase::Stop(int timeoutMs) {
    RequestStop();
    const bool ended = timeoutMs < 0 ? wait() : wait(static_cast<unsigned long>(timeoutMs));
    if (ended)
        m_end.AwaitEnd();
    return ended;
}

void CProcessBase::run() {
    while (!m_stop.load()) {
        if (Step() == 1) {
            // Idle: asleep until a message or the stop arrives, however long that takes.
            std::unique_lock<std::mutex> locker(m_queueMutex);
            m_queueWake.wait(locker, [this] { return m_stop.load() || !m_queue.isEmpty(); });
        }
    }
    m_end.Ended();
}

int CProcessBase::Step() {
    RoutedMessage message;
    {
        std::lock_guard<std::mutex> locker(m_queueMutex);
        if (m_queue.isEmpty())
            return 1;
        // The message is taken out and the lock released before dispatch; a handler that enqueues
        // to its own module would otherwise deadlock.
        message = m_queue.takeFirst();
    }
    if (m_isRouter) {
        RouteMessage(message);
        return 0;
    }
    const int result = DispatchByKind(message);
    if (message.message.kind == kMessageRequest && result != 0 && m_router) {
        RoutedMessage reply;
        MakeReply(message, &reply, result);
        m_router->Enqueue(reply);
    }
    return 0;
}

int CProcessBase::DispatchByKind(const RoutedMessage& message) {
    switch (message.message.kind) {
    case kMessageRequest:
        return DealWithOneRequest(message);
    case kMessageResponse: {
        RoutedMessage request;
        // A second response with the same id finds no pending request and is dropped.
        if (TakePendingRequest(message.message.requestId, &request) == 0)
            DealWithResponse(message, request);
        return 0;
    }
    case kMessageNotify:
        return DealWithNotify(message);
    default:
        return 0; // any other kind is dropped
    }
}

int CProcessBase::Enqueue(const RoutedMessage& message) {
    std::lock_guard<std::mutex> locker(m_queueMutex);
    // Checked under the lock RequestStop takes, so nothing is queued after the stop. The result is
    // 0 even for a dropped message.
    if (!m_stop.load()) {
        m_queue.append(message);
        m_queueWake.notify_one();
    }
    return 0;
}

QList<RoutedMessage> CProcessBase::QueuedMessages() {
    std::lock_guard<std::mutex> locker(m_queueMutex);
    return m_queue;
}

int CProcessBase::SendToModule(RoutedMessage message, CProcessBase* target) {
    if (!target)
        target = m_router;
    if (!target)
        return -1;
    // Must come before Enqueue: the target runs on another thread and could answer before the
    // request is on record.
    if (message.message.kind == kMessageRequest)
        RememberRequest(&message);
    target->Enqueue(message);
    return 0;
}

void CProcessBase::MakeReply(const RoutedMessage& request, RoutedMessage* reply, int result) {
    *reply = RoutedMessage();
    // The copy carries requestId back, which the sender needs to find its pending request.
    reply->message = request.message;
    // The ends swap: a request from kModuleUi (6) to kModuleLoginDevice (7) that fails with -1
    // returns from 7 to 6 with result -1.
    reply->source = request.destination;
    reply->destination = request.source;
    reply->message.kind = kMessageResponse;
    reply->message.result = result;
}

void CProcessBase::SendReply(const RoutedMessage& request, int result) {
    RoutedMessage reply;
    MakeReply(request, &reply, result);
    SendToModule(reply, nullptr);
}

void CProcessBase::SendEventToUi(CommandMessage event, int32_t source) {
    RoutedMessage routed;
    routed.message = event;
    routed.message.kind = kMessageNotify;
    routed.source = source;
    routed.destination = kModuleUi;
    SendToModule(routed, nullptr);
}

void CProcessBase::RememberRequest(RoutedMessage* request) {
    request->message.requestId = m_requestIds.Next();
    std::lock_guard<std::mutex> locker(m_pendingMutex);
    m_pending.insert(request->message.requestId, *request);
}

int CProcessBase::ParkRequest(const RoutedMessage& request) {
    std::lock_guard<std::mutex> locker(m_parkedMutex);
    const int id = m_parkedIds.Next();
    m_parked.insert(id, request);
    return id;
}

int CProcessBase::TakeParkedRequest(int parkedId, RoutedMessage* request) {
    return TakeFrom(m_parkedMutex, m_parked, parkedId, request);
}

int CProcessBase::TakePendingRequest(int requestId, RoutedMessage* request) {
    return TakeFrom(m_pendingMutex, m_pending, requestId, request);
}

int CProcessBase::RouteMessage(const RoutedMessage&) {
    return 0;
}

int CProcessBase::DealWithOneRequest(const RoutedMessage&) {
    return 0;
}

int CProcessBase::DealWithNotify(const RoutedMessage&) {
    return 0;
}

int CProcessBase::DealWithResponse(const RoutedMessage&, const RoutedMessage&) {
    return 0;
}
