// Opens a TCP connection from the scheduler thread without blocking it and reports the outcome
// through a Connection0Task. A connect that has not completed after kConnectTimeoutUs ends with
// result 10060 (timed out).
#pragma once

#include "vantor/Connection0.h"
#include "vantor/Connection0Task.h"
#include "vantor/Export.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/RefCounted.h"
#include "vantor/sp.h"

namespace vantor {

class VANTOR_EXPORT Connection0Handler : public RefCounted {
public:
    static constexpr int64_t kConnectTimeoutUs = 21000000;

    Connection0Handler(const sp<MyUsageEnvironment>& env, uint32_t id);

    // 1 when a start is already pending; 0 when the connect has been scheduled.
    int openConnection(const sp<Connection0Task>& task, const char* remoteAddress, uint16_t remotePort);
    void closeConnection();
    void setConnectTimeoutUs(int64_t us) { mConnectTimeoutUs = us; }

protected:
    ~Connection0Handler() override;

private:
    static void openConnection0Handler(void* clientData);
    static void connectingHandler(void* clientData, int mask);
    static void connectTimeoutHandler(void* clientData);
    void report(int result);

    sp<MyUsageEnvironment> mEnv;
    sp<Connection0Task> mTask;
    sp<Connection0> mConnection;
    TaskToken mStartToken = nullptr;
    uint32_t mId;
    TaskToken mTimeoutToken = nullptr;
    int64_t mConnectTimeoutUs = kConnectTimeoutUs;
};

} // namespace vantor
