// Name resolution for the service without the system's blocking resolver: type A queries over UDP
// to one nameserver, answers matched to pending requests by their query id, unanswered queries
// sent again every check from 2 s on and failed with -4 after 20 s. Answers are cached for their
// time to live. stop fails the pending requests with -4. Everything runs on the scheduler thread.
#pragma once

#include "vantor/Connection1.h"
#include "vantor/DefaultKeyedVector.h"
#include "vantor/DomainTask.h"
#include "vantor/Export.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/TunlComponents.h"
#include "vantor/Utf8String.h"
#include "vantor/VBuffer.h"
#include "vantor/sp.h"

#include <functional>
#include <stdint.h>

namespace vantor {

class TunlService;

class VANTOR_EXPORT DNSResolver : public IDNSResolver {
public:
    static constexpr int64_t kRetryAfterUs = 2000000;
    static constexpr int64_t kGiveUpAfterUs = 20000000;
    static constexpr int64_t kFirstCheckUs = 4000000;
    static constexpr size_t kMaxMessage = 2048;

    DNSResolver(TunlService* service, uint32_t id);
    // Without a service: the environment and network type come from the caller.
    DNSResolver(const sp<MyUsageEnvironment>& env, const sp<INetEnvironment>& netEnv, uint32_t id);

    // The resolver used when the network environment knows none, and the nameserver port.
    static void setFallbackNameserver(const char* address);
    static void setNameserverPort(uint16_t port);
    // The clock of the retry check and the cache (microseconds); null restores the looper clock.
    void setClock(std::function<int64_t()> clock);

    void start() override;
    void stop() override;
    int doDNS(const sp<DomainTask>& task) override;
    int localDNS(const char* domain, char* buffer, size_t length) override;
    // Enters or replaces a cache entry that lives ttlSeconds.
    void add1(const char* domain, const char* address, uint32_t ttlSeconds);
    void remove1(const char* domain);
    uint16_t obtainKey();
    int openConnection(int unused);
    int dnsResolve(const sp<DomainTask>& task, uint16_t key, int unused);
    void onDomainFinish(int result, uint16_t key, const char* address, uint32_t ttlSeconds = 0);
    void parse(const uint8_t* data, size_t length);

    static void incomingDataHandler(void* clientData, int mask);
    static void checkDNSTaskHandler(void* clientData);
    static void domainTaskDoneHandler(sp<RefCounted>& task, sp<RefCounted>& result);

protected:
    ~DNSResolver() override;

private:
    struct Pending {
        sp<DomainTask> task;
        int64_t startUs = 0;
        bool operator==(const Pending& o) const { return task == o.task; }
    };
    struct CacheEntry {
        Utf8String address;
        int64_t expiresUs = 0;
        bool operator==(const CacheEntry& o) const { return address == o.address; }
    };

    sp<MyUsageEnvironment> env() const;
    int networkType() const;
    int64_t nowUs() const;
    // Closes the socket and forgets the pending requests, failing them with -4 when fail is set.
    void abandon(bool fail);
    // The completion posted to the scheduler thread; false when the environment took no task.
    static bool post(const sp<MyUsageEnvironment>& e, const sp<DomainTask>& task, int result);
    void complete(const sp<DomainTask>& task, int result);
    void incomingData();
    void checkTasks();

    DefaultKeyedVector<uint16_t, Pending> mPending;
    DefaultKeyedVector<Utf8String, CacheEntry> mCache;
    TunlService* mService = nullptr;
    sp<MyUsageEnvironment> mEnv;
    sp<INetEnvironment> mNetEnv;
    sp<Connection1> mConnection;
    sp<VBuffer> mBuffer;
    TaskToken mCheckTimer = nullptr;
    uint32_t mId;
    bool mOpen = false;
    char mServer[16] = {};
    std::function<int64_t()> mClock;
};

} // namespace vantor
