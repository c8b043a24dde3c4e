// What the location-server and relay-server clients share: one TCP connection to a server, device
// tasks waiting for it or with a query on the wire, a length-limited receive buffer cut into
// frames, and a check that rebuilds the connection when a query stays unanswered. The wait before
// a rebuild doubles with every rebuild that brought no reply. Scheduler thread only.
#pragma once

#include "vantor/Connection0.h"
#include "vantor/Connection0Handler.h"
#include "vantor/DefaultKeyedVector.h"
#include "vantor/DeviceTask.h"
#include "vantor/Export.h"
#include "vantor/IParser.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/Utf8String.h"
#include "vantor/sp.h"

#include <functional>
#include <stdint.h>

namespace vantor {

class TunlService;

class VANTOR_EXPORT TunlServerClient : public IParser {
public:
    static constexpr uint32_t kMinFrame = 12;
    static constexpr int64_t kFirstCheckUs = 4000000;
    static constexpr int64_t kCheckIntervalUs = 2000000;
    static constexpr int64_t kReplyTimeoutUs = 10000000;
    static constexpr int64_t kMaxReplyTimeoutUs = 80000000;

    void setClock(std::function<int64_t()> clock) { mClock = std::move(clock); }
    void onConnected(int result, const sp<Connection0>& connection);
    void onConnectFailed(int code);
    int handling(uint32_t& offset, uint32_t& length) override;

    static void incomingDataHandler(void* clientData, int mask);
    static void checkTaskHandler(void* clientData);

protected:
    TunlServerClient(TunlService* service, const sp<MyUsageEnvironment>& env, uint32_t id, uint32_t bufferSize,
                     const char* tag);
    ~TunlServerClient() override = default;

    // The object that connect completions keep alive.
    virtual RefCounted* self() = 0;
    virtual bool started() const = 0;
    virtual void pickNextTask() = 0;
    // Length of the frame that starts at data (at least kMinFrame bytes are there).
    virtual uint32_t frameLength(const uint8_t* data) const = 0;
    virtual void logInvalidFrame(uint32_t length) = 0;
    // Where to reconnect when the query of task is overdue; false: keep waiting.
    virtual bool reconnectTarget(const sp<DeviceTask>& task, char* address, size_t size, uint16_t& port) = 0;
    virtual void onTaskFailed(const sp<TunlDevice>&) {}

    sp<MyUsageEnvironment> env() const;
    int64_t nowUs() const;
    void complete(const sp<DeviceTask>& task, int result);
    void openConnectionTask(const char* address, uint16_t port);
    void closeConnector();
    void dropConnection();
    void cancelCheck();
    void stopTasks();
    // A reply came: the next unanswered query waits the normal time again.
    void replied() { mRebuilds = 0; }

    DefaultKeyedVector<Utf8String, sp<DeviceTask>> mWaiting;
    DefaultKeyedVector<Utf8String, sp<DeviceTask>> mSent;
    TunlService* mService;
    sp<Connection0Handler> mConnector;
    sp<Connection0> mConnection;
    TaskToken mCheckTimer = nullptr;
    uint32_t mId;

private:
    void incomingData();
    void checkTasks();

    sp<MyUsageEnvironment> mEnv;
    const char* mTag;
    int mRebuilds = 0;
    std::function<int64_t()> mClock;
};

} // namespace vantor
