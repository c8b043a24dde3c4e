// Maps handler ids to their handlers and loopers, and routes messages between them. Both are held
// weakly, so each use promotes them first, and several lookups drop entries whose object is gone.
// Posting finds the looper and queues the message there; the looper later calls deliverMessage()
// on its own thread. For a blocking call, postAndAwaitResponse() tags the message with a reply id
// and sleeps until postReply() stores an answer under it. One mutex guards handlers, replies and
// both counters.
#define LOG_TAG "VLooperRoster"

#include "vantor/VLooperRoster.h"

#include "vantor/VDebug.h"
#include "vantor/Vector.h"
#include "vantor/log.h"

namespace vantor {

// Never destroyed: loopers and messages may still reach it while the process exits.
VLooperRoster& gLooperRoster = *new VLooperRoster;

// Handler ids start at 1 because 0 marks a handler that is not registered.
VLooperRoster::VLooperRoster() : mNextHandlerID(1), mNextReplyID(1) {}

handler_id VLooperRoster::registerHandler(const sp<VLooper> looper, const sp<VHandler>& handler) {
    Mutex::Autolock autoLock(mLock);
    if (handler->id() != 0) {
        CHECK(!"A handler must only be registered once.");
        return INVALID_OPERATION;
    }
    HandlerInfo info;
    info.mLooper = looper;
    info.mHandler = handler;
    const handler_id handlerID = mNextHandlerID++;
    mHandlers.add(handlerID, info);
    handler->setID(handlerID);
    return handlerID;
}

void VLooperRoster::unregisterHandler(handler_id handlerID) {
    sp<VHandler> handler; // released after the lock, so its destructor never runs under it
    Mutex::Autolock autoLock(mLock);
    const ssize_t index = mHandlers.indexOfKey(handlerID);
    if (index < 0)
        return;
    const HandlerInfo& info = mHandlers.valueAt(size_t(index));
    handler = info.mHandler.promote();
    // Back to 0, so the handler can be registered again and its looper() finds nothing.
    if (handler != nullptr)
        handler->setID(0);
    mHandlers.removeItemsAt(size_t(index));
}

void VLooperRoster::unregisterStaleHandlers() {
    Vector<sp<VLooper>> activeLoopers;
    {
        Mutex::Autolock autoLock(mLock);
        // Walks backwards, so removing an entry does not shift those still to be visited.
        for (size_t i = mHandlers.size(); i > 0; --i) {
            const HandlerInfo& info = mHandlers.valueAt(i - 1);
            sp<VLooper> looper = info.mLooper.promote();
            if (looper == nullptr) {
                VLOGV("Unregistering stale handler %d", mHandlers.keyAt(i - 1));
                mHandlers.removeItemsAt(i - 1);
            } else {
                // Held beyond the lock: a looper released here must not be destroyed under it.
                activeLoopers.add(looper);
            }
        }
    }
}

status_t VLooperRoster::postMessage(const sp<VMessage>& msg, int64_t delayUs) {
    sp<VLooper> looper = findLooper(msg->target());
    if (looper == nullptr)
        return NAME_NOT_FOUND;
    looper->post(msg, delayUs);
    return OK;
}

// Reads mHandlers without locking, so the caller must already hold mLock. Unlike findLooper(), it
// leaves an entry with a dead looper in place.
status_t VLooperRoster::postMessage_l(const sp<VMessage>& msg, int64_t delayUs) {
    const ssize_t index = mHandlers.indexOfKey(msg->target());
    if (index < 0)
        return NAME_NOT_FOUND;
    sp<VLooper> looper = mHandlers.valueAt(size_t(index)).mLooper.promote();
    if (looper == nullptr)
        return NAME_NOT_FOUND;
    looper->post(msg, delayUs);
    return OK;
}

void VLooperRoster::deliverMessage(const sp<VMessage>& msg) {
    sp<VHandler> handler;
    {
        Mutex::Autolock autoLock(mLock);
        const ssize_t index = mHandlers.indexOfKey(msg->target());
        if (index < 0) {
            VLOGW("failed to deliver message. Target handler not registered.");
            return;
        }
        // The strong reference keeps the handler alive through its callback, even if it is
        // unregistered meanwhile.
        handler = mHandlers.valueAt(size_t(index)).mHandler.promote();
        if (handler == nullptr) {
            VLOGW("failed to deliver message. Target handler %d registered, but object gone.", msg->target());
            mHandlers.removeItemsAt(size_t(index));
            return;
        }
    }
    // Called after the lock is released, because a handler may post, register or reply, and each
    // of those takes mLock.
    handler->onMessageReceived(msg);
}

// Returns null both for an unknown id and for a looper that is gone, and removes the entry in the
// second case. The result is a strong reference, so the looper outlives the lock.
sp<VLooper> VLooperRoster::findLooper(handler_id handlerID) {
    Mutex::Autolock autoLock(mLock);
    const ssize_t index = mHandlers.indexOfKey(handlerID);
    if (index < 0)
        return nullptr;
    sp<VLooper> looper = mHandlers.valueAt(size_t(index)).mLooper.promote();
    if (looper == nullptr) {
        mHandlers.removeItemsAt(size_t(index));
        return nullptr;
    }
    return looper;
}

// Sends a message and blocks until its answer arrives. The wait has no timeout, so the handler
// must answer through postReply() with the "replyID" it finds in the message. On a refusal the
// response is cleared and an error returned.
status_t VLooperRoster::postAndAwaitResponse(const sp<VMessage>& msg, sp<VMessage>* response) {
    sp<VLooper> looper = findLooper(msg->target());
    if (looper == nullptr) {
        VLOGW("failed to post message. Target handler %d still registered, but object gone.", msg->target());
        response->clear();
        return NAME_NOT_FOUND;
    }
    if (looper->runsOnCallingThread()) {
        // The reply could only come from this very thread: waiting would never end.
        VLOGW("postAndAwaitResponse called on the target's own looper thread (handler %d), refused.", msg->target());
        response->clear();
        return WOULD_BLOCK;
    }

    Mutex::Autolock autoLock(mLock);
    // Each call has its own id, so several threads can wait at once. The cast to int32_t keeps the
    // bits: 3000000000 travels as -1294967296 and converts back to the same uint32_t.
    const uint32_t replyID = mNextReplyID++;
    msg->setInt32("replyID", int32_t(replyID));
    // This takes the looper's lock while holding the roster's. loop() releases its own lock before
    // deliverMessage(), so the two are not taken in the opposite order there.
    looper->post(msg, 0);

    ssize_t index;
    // The map is checked before each wait, so wake-ups meant for other callers just lead to
    // another wait. wait() gives up mLock while sleeping, which lets postReply() in.
    while ((index = mReplies.indexOfKey(replyID)) < 0)
        mRepliesCondition.wait(mLock);

    *response = mReplies.valueAt(size_t(index));
    mReplies.removeItemsAt(size_t(index));
    return OK;
}

void VLooperRoster::postReply(uint32_t replyID, const sp<VMessage>& reply) {
    Mutex::Autolock autoLock(mLock);
    // An id can hold one stored reply at a time; the waiting caller removes it.
    CHECK(mReplies.indexOfKey(replyID) < 0);
    mReplies.add(replyID, reply);
    // All waiters share this condition, so each must wake and look for its own id; a single signal
    // could reach the wrong one.
    mRepliesCondition.broadcast();
}

// An unregistered handler has id 0, which is not handed out as a key, so this returns null.
sp<VLooper> VHandler::looper() {
    return gLooperRoster.findLooper(id());
}

} // namespace vantor
