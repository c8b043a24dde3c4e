// The process-wide registry of handlers: routes posts and carries request/reply exchanges.
#pragma once

#include "vantor/Condition.h"
#include "vantor/Export.h"
#include "vantor/KeyedVector.h"
#include "vantor/Mutex.h"
#include "vantor/VLooper.h"

namespace vantor {

class VANTOR_EXPORT VLooperRoster {
public:
    VLooperRoster();

    handler_id registerHandler(const sp<VLooper> looper, const sp<VHandler>& handler);
    void unregisterHandler(handler_id handlerID);
    void unregisterStaleHandlers();

    status_t postMessage(const sp<VMessage>& msg, int64_t delayUs = 0);
    void deliverMessage(const sp<VMessage>& msg);

    status_t postAndAwaitResponse(const sp<VMessage>& msg, sp<VMessage>* response);
    void postReply(uint32_t replyID, const sp<VMessage>& reply);

    sp<VLooper> findLooper(handler_id handlerID);

private:
    struct HandlerInfo {
        // Weak references: being registered keeps neither the looper nor the handler alive, so
        // each has to be promoted, and checked for null, at the moment of use. An entry can
        // outlast both objects until unregisterStaleHandlers() clears it.
        wp<VLooper> mLooper;
        wp<VHandler> mHandler;
    };

    Mutex mLock;
    KeyedVector<handler_id, HandlerInfo> mHandlers;
    handler_id mNextHandlerID;
    uint32_t mNextReplyID;
    // One condition serves all callers waiting for replies, so a wake-up may be meant for another
    // thread; a waiter has to look for its own reply ID in mReplies and wait again if it is
    // absent.
    Condition mRepliesCondition;
    KeyedVector<uint32_t, sp<VMessage>> mReplies;

    status_t postMessage_l(const sp<VMessage>& msg, int64_t delayUs);

    VLooperRoster(const VLooperRoster&) = delete;
    VLooperRoster& operator=(const VLooperRoster&) = delete;
};

// The one roster of the process.
extern VANTOR_EXPORT VLooperRoster& gLooperRoster;

} // namespace vantor
