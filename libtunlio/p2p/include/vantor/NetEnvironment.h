// What the service knows about the network it runs in: the type the consumer set, the local
// address it reported, and the external address learnt from a relay server by a small UDP probe.
// The process-wide resolver address is set by the consumer and read by the name resolver.
// Scheduler thread, except the consumer's plain setters and the resolver address.
#pragma once

#include "vantor/Connection1.h"
#include "vantor/Export.h"
#include "vantor/Mutex.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/TunlComponents.h"
#include "vantor/sp.h"

#include <netinet/in.h>

#include <atomic>
#include <random>
#include <stddef.h>
#include <stdint.h>

namespace vantor {

class TunlService;

class VANTOR_EXPORT NetEnvironment : public INetEnvironment {
public:
    static constexpr int kProbeRunMs = 10000;
    static constexpr int kProbeStepMs = 2000;
    static constexpr int kFallbackFromMs = 6000;
    static constexpr int64_t kRetryUs = 2000000;
    static constexpr uint16_t kRequestType = 0x1019;
    static constexpr uint16_t kReplyType = 0x101A;

    NetEnvironment(TunlService* service, uint32_t id);
    // Without a service: no relay server is known.
    NetEnvironment(const sp<MyUsageEnvironment>& env, uint32_t id);

    // Replaces the resolver address when text is dotted IPv4 of at most 15 characters.
    static void setNameserver(const char* text);
    // 0 with the stored resolver address copied (length at most 16), -1 when none is stored.
    static int getNameserver(char* buffer, size_t length);
    // The probe's server when no relay server is known, and the probe port (28678).
    static void setFallbackServer(const char* address);
    static void setProbePort(uint16_t port);

    void start() override;
    void stop();
    bool isMobileNet() const { return mNetworkType == 0; }
    int getNetworkType() override { return mNetworkType; }
    void setNetworkType(int type, bool mayPunch) override;
    void setMayPunch(bool mayPunch) { mMayPunch = mayPunch; }
    bool mayPunch() const { return mMayPunch; }
    int setNetState(uint32_t bits, int on);
    uint32_t getNetState() const { return mNetState; }
    bool haveNetState(uint32_t bits) const { return (mNetState & bits) != 0; }
    void setLocalIP(const char* address) override;
    bool getLocalIP(char* buffer, size_t length) override;
    bool haveLocalIP() const { return mHaveLocalIP; }
    void getExtIP(char* buffer, size_t length) override;
    void networkChanged();
    int requestExtIP();
    int openConnectionTask();
    // One datagram on the probe socket: taken when it is the first whole reply of this run from
    // the server asked.
    void onProbeReply(const uint8_t* data, size_t length, const sockaddr_in& sender);

    static void retryHandler(void* clientData);
    static void incomingDataHandler(void* clientData, int mask);

protected:
    ~NetEnvironment() override;

private:
    sp<MyUsageEnvironment> env() const;
    void endProbe();
    void nextNetFlow();
    void doExtIPRequest();
    void retry();
    void incomingData();

    TunlService* mService = nullptr;
    sp<MyUsageEnvironment> mEnv;
    sp<Connection1> mProbe;
    TaskToken mProbeTimer = nullptr;
    uint32_t mId;
    int mLeftMs = 0;
    // Request numbers come from a generator of the probe's own: the process-wide one belongs to
    // the consumer.
    std::minstd_rand mRandom;
    Mutex mAddressLock; // the address texts, written and read on different threads
    std::atomic<uint32_t> mNetState{0};
    std::atomic<int> mNetworkType{1};
    char mExtIP[16] = {};
    char mLocalIP[16] = {};
    char mAskedServer[16] = {};
    std::atomic<bool> mHaveLocalIP{false};
    bool mHaveExtIP = false;
    std::atomic<bool> mMayPunch{true};
    bool mStarted = false;
};

} // namespace vantor

extern "C" VANTOR_EXPORT int have_nameserver(char* buffer, size_t length);
