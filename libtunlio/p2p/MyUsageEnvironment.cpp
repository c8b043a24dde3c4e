#define LOG_TAG "MyUsageEnvironment"
#include "vantor/MyUsageEnvironment.h"

#include "vantor/Connection.h"
#include "vantor/SocketPair.h"
#include "vantor/log.h"

#include "GroupsockHelper.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantor {

sp<MyUsageEnvironment> MyUsageEnvironment::Create() {
    return new MyUsageEnvironment(BasicTaskScheduler::createNew(10000));
}

MyUsageEnvironment::MyUsageEnvironment(BasicTaskScheduler* scheduler)
    : BasicUsageEnvironment(*scheduler), mScheduler(scheduler) {}

MyUsageEnvironment::~MyUsageEnvironment() {
    stop();
    if (mReadSocket >= 0) {
        mScheduler->setBackgroundHandling(mReadSocket, 0, nullptr, nullptr);
        close(mReadSocket);
        mReadSocket = -1;
    }
    delete mScheduler;
}

int MyUsageEnvironment::start() {
    Mutex::Autolock lock(mMutex);
    if (mStarted)
        return 0;
    unsigned int pair[2];
    if (socket_pair(AF_INET, SOCK_DGRAM, 0, pair) != 0) {
        VLOGE("start, socketpair: %s", strerror(errno));
        return 0;
    }
    if (mReadSocket >= 0) {
        // Left over from a read end that failed; the loop no longer watches it.
        mScheduler->setBackgroundHandling(mReadSocket, 0, nullptr, nullptr);
        close(mReadSocket);
    }
    mWriteSocket = int(pair[0]);
    mReadSocket = int(pair[1]);
    makeSocketNonBlocking(mWriteSocket);
    makeSocketNonBlocking(mReadSocket);
    mScheduler->setBackgroundHandling(mReadSocket, SOCKET_READABLE | SOCKET_EXCEPTION, incomingEventHandler, this);
    mStarted = true;
    return 0;
}

int MyUsageEnvironment::stop() {
    Mutex::Autolock lock(mMutex);
    if (!mStarted)
        return 0;
    mStarted = false;
    if (mWriteSocket >= 0) {
        close(mWriteSocket);
        mWriteSocket = -1;
    }
    // Delayed tasks already with the scheduler are cancelled with their entries, so none of them
    // fires on a released task. This runs on the scheduler thread or after it has ended.
    for (size_t i = 0; i < mPending.size(); ++i)
        mScheduler->unscheduleDelayedTask(mPending.editValueAt(i)->scheduled);
    mPending.clear();
    mQueue.clear();
    return 0;
}

bool MyUsageEnvironment::isStarted() {
    Mutex::Autolock lock(mMutex);
    return mStarted;
}

int MyUsageEnvironment::postEvent(long value) {
    if (mWriteSocket >= 0) {
        const int32_t token = int32_t(value);
        // A failed send is harmless: every wake-up runs the whole queue.
        (void)send(mWriteSocket, &token, sizeof(token), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    return 0;
}

void MyUsageEnvironment::runLoop(char volatile* watch) {
    mLoopThread = std::this_thread::get_id();
    mScheduler->doEventLoop(watch);
    mLoopThread = std::thread::id();
}

bool MyUsageEnvironment::onSchedulerThread() const {
    const std::thread::id loop = mLoopThread;
    return loop == std::thread::id() || loop == std::this_thread::get_id();
}

namespace {

void closeSocket(int sock) {
    ::close(sock);
}

} // namespace

// A socket on its way to the scheduler thread, which forgets and closes it. A task dropped with
// the environment's queue (stopped, so the loop no longer runs it) closes it all the same.
struct MyUsageEnvironment::ReleasedSocket : public RefCounted {
    ReleasedSocket(MyUsageEnvironment* e, int s, SocketCloser c) : env(e), sock(s), close(c) {}
    ~ReleasedSocket() override {
        if (sock >= 0)
            close(sock);
    }
    MyUsageEnvironment* env;
    int sock;
    SocketCloser close;
};

void MyUsageEnvironment::releasedSocketHandler(sp<RefCounted>& released, sp<RefCounted>&) {
    auto* r = static_cast<ReleasedSocket*>(released.get());
    r->env->mScheduler->setBackgroundHandling(r->sock, 0, nullptr, nullptr);
    r->close(r->sock);
    r->sock = -1;
}

void MyUsageEnvironment::releaseSocket(int sock, SocketCloser close) {
    if (sock < 0)
        return;
    if (close == nullptr)
        close = closeSocket;
    if (onSchedulerThread()) {
        mScheduler->setBackgroundHandling(sock, 0, nullptr, nullptr);
        close(sock);
        return;
    }
    // Should the environment refuse the task, it has stopped and left the socket table alone: the
    // socket is then closed here.
    sp<RefCounted> released = new ReleasedSocket(this, sock, close);
    sp<RefCounted> none;
    triggerTask2_l(releasedSocketHandler, released, none);
}

void MyUsageEnvironment::settingEventHandler(int sock) {
    mReadSocket = sock;
    mScheduler->setBackgroundHandling(sock, SOCKET_READABLE | SOCKET_EXCEPTION, incomingEventHandler, this);
}

void MyUsageEnvironment::incomingEventHandler(void* clientData, int) {
    static_cast<MyUsageEnvironment*>(clientData)->incomingEventHandler1();
}

void MyUsageEnvironment::incomingEventHandler1() {
    unsigned char token[4];
    sockaddr_in from{};
    const int n = readSocket(*this, mReadSocket, token, sizeof(token), from);
    if (n < 0) {
        VLOGE("error disconnected");
        if (mReadSocket >= 0) {
            mScheduler->setBackgroundHandling(mReadSocket, 0, nullptr, nullptr);
            close(mReadSocket);
            mReadSocket = -1;
        }
        stop();
        return;
    }
    // A wake-up that brought nothing (would-block) is not an error. Every wake-up runs the whole
    // queue, so a token lost on the way delays nothing.
    for (;;) {
        sp<EventTask> task;
        {
            Mutex::Autolock lock(mMutex);
            if (mQueue.empty())
                return;
            task = *mQueue.begin();
            mQueue.erase(mQueue.begin());
        }
        dispatch(task);
    }
}

void MyUsageEnvironment::dispatch(const sp<EventTask>& task) {
    TaskScheduler& sched = *mScheduler;
    switch (task->type) {
    case kEventEnableHandling:
        if (task->connection != nullptr)
            sched.setBackgroundHandling(task->connection->fInputSocketNum(), task->conditionSet, task->handlerProc,
                                        task->clientData);
        break;
    case kEventDisableHandling:
        if (task->connection != nullptr)
            sched.setBackgroundHandling(task->connection->fInputSocketNum(), 0, nullptr, nullptr);
        break;
    case kEventDelayedTask:
        sched.scheduleDelayedTask(task->delayUs, task->proc, task->clientData);
        break;
    case kEventDelayedTaskToken:
        *task->token = sched.scheduleDelayedTask(task->delayUs, task->proc, task->clientData);
        break;
    case kEventDelDelayedTask:
        sched.unscheduleDelayedTask(*task->token);
        break;
    case kEventTrigger:
        if (task->proc != nullptr)
            task->proc(task->clientData);
        break;
    case kEventTrigger2:
        if (task->proc2 != nullptr)
            task->proc2(task->first, task->second);
        break;
    case kEventTrigger3:
        task->owner = this;
        task->scheduled = sched.scheduleDelayedTask(task->delayUs, delayedTaskHandler, task.get());
        mPending.add(long(task.get()), task);
        break;
    default:
        break;
    }
}

void MyUsageEnvironment::delayedTaskHandler(void* clientData) {
    // The pending entry keeps the task alive until the callback has returned.
    sp<EventTask> task = static_cast<EventTask*>(clientData);
    task->scheduled = nullptr;
    if (task->proc2 != nullptr)
        task->proc2(task->first, task->second);
    task->owner->mPending.removeItem(long(task.get()));
}

sp<EventTask> MyUsageEnvironment::post(const sp<EventTask>& task) {
    // Caller holds mMutex and has checked mStarted.
    mQueue.push_back(task);
    postEvent(long(task.get()));
    return task;
}

#define POST_GUARD()                                                                                                   \
    Mutex::Autolock lock(mMutex);                                                                                      \
    if (!mStarted)                                                                                                     \
    return nullptr

sp<EventTask> MyUsageEnvironment::enableHandling_l(sp<Connection>& connection, int conditionSet,
                                                   BackgroundHandlerProc* handler, void* clientData) {
    POST_GUARD();
    sp<EventTask> task = new EventTask(kEventEnableHandling, connection);
    task->conditionSet = conditionSet;
    task->handlerProc = handler;
    task->clientData = clientData;
    return post(task);
}

void MyUsageEnvironment::disableHandling_l(sp<Connection>& connection) {
    Mutex::Autolock lock(mMutex);
    if (mStarted)
        post(new EventTask(kEventDisableHandling, connection));
}

sp<EventTask> MyUsageEnvironment::addDelayedTask_l(int64_t delayUs, TaskFunc* proc, void* clientData) {
    POST_GUARD();
    sp<EventTask> task = new EventTask(kEventDelayedTask);
    task->delayUs = delayUs;
    task->proc = proc;
    task->clientData = clientData;
    return post(task);
}

sp<EventTask> MyUsageEnvironment::addDelayedTask2_l(TaskToken& token, int64_t delayUs, TaskFunc* proc,
                                                    void* clientData) {
    POST_GUARD();
    sp<EventTask> task = new EventTask(kEventDelayedTaskToken, token);
    task->delayUs = delayUs;
    task->proc = proc;
    task->clientData = clientData;
    return post(task);
}

void MyUsageEnvironment::delDelayedTask_l(TaskToken& token) {
    Mutex::Autolock lock(mMutex);
    if (mStarted)
        post(new EventTask(kEventDelDelayedTask, token));
}

sp<EventTask> MyUsageEnvironment::triggerTask_l(TriggerFunc fn, void* data) {
    POST_GUARD();
    sp<EventTask> task = new EventTask(kEventTrigger);
    task->proc = fn;
    task->clientData = data;
    return post(task);
}

sp<EventTask> MyUsageEnvironment::triggerTask2_l(TriggerFunc2 fn, sp<RefCounted>& a, sp<RefCounted>& b) {
    POST_GUARD();
    sp<EventTask> task = new EventTask(kEventTrigger2);
    task->proc2 = fn;
    task->first = a;
    task->second = b;
    return post(task);
}

sp<EventTask> MyUsageEnvironment::triggerTask3_l(int64_t delayUs, TriggerFunc2 fn, sp<RefCounted>& a,
                                                 sp<RefCounted>& b) {
    POST_GUARD();
    sp<EventTask> task = new EventTask(kEventTrigger3);
    task->delayUs = delayUs;
    task->proc2 = fn;
    task->first = a;
    task->second = b;
    return post(task);
}

} // namespace vantor
