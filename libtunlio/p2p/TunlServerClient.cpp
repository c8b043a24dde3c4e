/*
 * Keeps one server connection for queries held in mWaiting and mSent. openConnectionTask starts a
 * connection attempt and onConnected takes the result: on success it registers the socket, picks
 * the next query and starts the check timer, on failure it fails the queries in both tables.
 * Incoming bytes are cut into frames by handling and passed to onParse. checkTasks looks for
 * queries without a reply and rebuilds the connection for them, putting the sent ones back into
 * mWaiting.
 */
#include "vantor/TunlServerClient.h"

#include "vantor/Connection0Task.h"
#include "vantor/TunlService.h"
#include "vantor/VLooper.h"
#include "vantor/log.h"

namespace vantor {

TunlServerClient::TunlServerClient(TunlService* service, const sp<MyUsageEnvironment>& env, uint32_t id,
                                   uint32_t bufferSize, const char* tag)
    : IParser(bufferSize), mService(service), mId(id), mEnv(env), mTag(tag) {}

// The service's environment takes precedence; mEnv serves clients that have no service.
sp<MyUsageEnvironment> TunlServerClient::env() const {
    return mService != nullptr ? mService->envir() : mEnv;
}

int64_t TunlServerClient::nowUs() const {
    return mClock ? mClock() : VLooper::GetNowUs();
}

void TunlServerClient::complete(const sp<DeviceTask>& task, int result) {
    task->postTaskDone(env(), result);
}

void TunlServerClient::openConnectionTask(const char* address, uint16_t port) {
    // Ends an earlier attempt first, so that mConnector holds a single one.
    closeConnector();
    mConnector = new Connection0Handler(env(), mId);
    // The callback below captures a bare pointer, so the task is given a counted reference to the
    // client as well.
    sp<RefCounted> owner = self();
    TunlServerClient* client = this;
    sp<Connection0Task> task = new Connection0Task(
        owner, [client](int result, sp<Connection0Task>& t) { client->onConnected(result, t->getConnection0()); });
    mConnector->openConnection(task, address, port);
}

void TunlServerClient::closeConnector() {
    if (mConnector == nullptr)
        return;
    mConnector->closeConnection();
    mConnector.clear();
}

void TunlServerClient::dropConnection() {
    if (mConnection == nullptr)
        return;
    mConnection->disconnect();
    mConnection.clear();
}

void TunlServerClient::cancelCheck() {
    const sp<MyUsageEnvironment> e = env();
    if (mCheckTimer != nullptr && e != nullptr)
        e->taskScheduler().unscheduleDelayedTask(mCheckTimer);
    mCheckTimer = nullptr;
}

// The tables are emptied without complete, so these queries get no result from here.
void TunlServerClient::stopTasks() {
    closeConnector();
    dropConnection();
    cancelCheck();
    mWaiting.clear();
    mSent.clear();
}

void TunlServerClient::onConnected(int result, const sp<Connection0>& connection) {
    cancelCheck();
    // A result that comes in after the stop is dropped before the connection is kept.
    if (!started())
        return;
    const sp<MyUsageEnvironment> e = env();
    if (result == 0 && connection != nullptr) {
        mConnection = connection;
        // Part of a frame left from the old connection must not end up in front of the new one's
        // bytes.
        resetDataBuffer();
        e->taskScheduler().setBackgroundHandling(connection->fInputSocketNum(), SOCKET_READABLE | SOCKET_EXCEPTION,
                                                 incomingDataHandler, this);
        pickNextTask();
        mCheckTimer = e->taskScheduler().scheduleDelayedTask(kFirstCheckUs, checkTaskHandler, this);
        return;
    }
    // Read before closeConnector, whose own socket calls could change it.
    const int error = e->getErrno();
    __vantor_log_print(VANTOR_LOG_DEBUG, mTag, "id: %d, onConnected: %d, errno: %d", mId, result, error);
    closeConnector();
    // Failure codes are passed on as negatives: result 2 becomes -2, while 0 or a negative result
    // falls back to the errno, so errno 111 becomes -111.
    onConnectFailed(result > 0 ? -result : -error);
}

void TunlServerClient::onConnectFailed(int code) {
    for (auto* table : {&mSent, &mWaiting}) {
        for (size_t i = 0; i < table->size(); ++i) {
            const sp<DeviceTask> task = table->valueAt(i);
            onTaskFailed(task->getTunlDevice());
            // Set after onTaskFailed, so this code is the one that stands, and before complete, so
            // the callback can already read it.
            task->getTunlDevice()->setErrCode(code);
            complete(task, -1);
        }
        table->clear();
    }
}

void TunlServerClient::incomingDataHandler(void* clientData, int) {
    static_cast<TunlServerClient*>(clientData)->incomingData();
}

void TunlServerClient::incomingData() {
    if (mConnection == nullptr)
        return;
    // A full buffer, or a free count beyond the capacity, is emptied first, because the count is
    // used as the read limit below.
    if (freeBytes() == 0 || freeBytes() > mCapacity)
        resetDataBuffer();
    const int n = mConnection->readData(getDataBuffer() + usedBytes(), freeBytes(), 0);
    if (n > 0) {
        sp<RefCounted> keep = self(); // completions may let the last owner go
        handleDataBytes(n);
        return;
    }
    if (n == 0)
        return; // nothing waiting after all
    // Closed: the queries stay and the check rebuilds the connection for them.
    dropConnection();
    closeConnector();
}

// Advances offset and length past each frame that onParse accepts, so the caller sees what is
// left. With 100 bytes holding a 40-byte frame and the start of a 72-byte one, it ends at offset
// 40 and length 60 and waits for more.
int TunlServerClient::handling(uint32_t& offset, uint32_t& length) {
    while (length >= kMinFrame) {
        const uint32_t frame = frameLength(mBuffer + offset);
        // Checked before waiting for the rest, since a frame too large for the buffer could never
        // complete. After a bad length the next frame's start is unknown, so the whole buffer
        // goes.
        if (frame >= mCapacity || frame < kMinFrame) {
            logInvalidFrame(frame);
            resetDataBuffer();
            return -1;
        }
        if (length < frame)
            break;
        // A nonzero return leaves this frame unconsumed.
        if (onParse(mBuffer + offset, frame) != 0)
            break;
        offset += frame;
        length -= frame;
    }
    return 0;
}

void TunlServerClient::checkTaskHandler(void* clientData) {
    static_cast<TunlServerClient*>(clientData)->checkTasks();
}

void TunlServerClient::checkTasks() {
    // Each rebuild doubles the patience up to eight times the base: 0, 1, 2 and 3 rebuilds give
    // factors 1, 2, 4 and 8, within the maximum.
    int64_t timeout = kReplyTimeoutUs << (mRebuilds < 3 ? mRebuilds : 3);
    if (timeout > kMaxReplyTimeoutUs)
        timeout = kMaxReplyTimeoutUs;
    const int64_t now = nowUs();
    char address[64] = {};
    uint16_t port = 0;
    for (size_t i = 0; i < mSent.size(); ++i) {
        if (now - mSent.valueAt(i)->getStartTime() <= timeout)
            continue;
        // With no target to connect to, the queries stay in mSent and the next check tries again.
        if (!reconnectTarget(mSent.valueAt(i), address, sizeof(address), port))
            break;
        __vantor_log_print(VANTOR_LOG_DEBUG, mTag, "id: %d, no reply, reconnecting", mId);
        // One late reply condemns the connection, so the queries still on time move back with it
        // to be sent again.
        for (size_t k = 0; k < mSent.size(); ++k)
            mWaiting.replaceValueFor(mSent.keyAt(k), mSent.valueAt(k));
        mSent.clear();
        closeConnector();
        dropConnection();
        cancelCheck();
        ++mRebuilds;
        openConnectionTask(address, port);
        // Leaves without rescheduling: the timer was cancelled above, and onConnected starts a new
        // one on success.
        return;
    }
    env()->taskScheduler().rescheduleDelayedTask(mCheckTimer, kCheckIntervalUs, checkTaskHandler, this);
}

} // namespace vantor
