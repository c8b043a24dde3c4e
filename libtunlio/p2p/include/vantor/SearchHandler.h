// LAN search of the service: one broadcast UDP socket, general searches in windows of eight
// requests 250 ms apart, targeted searches on demand (for one device at most once a second when
// they come from the flow or from asking whether it is in the LAN), and the devices that answered
// by id. The lock guards the socket, the tables and the window; the socket work runs on the
// scheduler thread. A found device's record is never changed: a later reply replaces it.
#pragma once

#include "vantor/Connection1.h"
#include "vantor/DefaultKeyedVector.h"
#include "vantor/DeviceTask.h"
#include "vantor/Export.h"
#include "vantor/IParser.h"
#include "vantor/LanDevice.h"
#include "vantor/LanSearchListener.h"
#include "vantor/Mutex.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/TunlComponents.h"
#include "vantor/Utf8String.h"
#include "vantor/sp.h"

#include <functional>
#include <stdint.h>

namespace vantor {

class TunlService;

class VANTOR_EXPORT SearchHandler : public ISearchHandler, public IParser {
public:
    static constexpr uint32_t kBufferSize = 128;
    static constexpr int64_t kWindowUs = 2000000;
    static constexpr int64_t kTickUs = 250000;
    static constexpr uint16_t kRequestType = 0xA007;
    static constexpr uint16_t kReplyType = 0xA008;
    static constexpr int64_t kTargetedGapUs = 1000000;

    explicit SearchHandler(TunlService* service);
    explicit SearchHandler(const sp<MyUsageEnvironment>& env);

    // Where requests go; 255.255.255.255 port 1500 unless set.
    static void setSearchTarget(const char* address, uint16_t port);
    // The clock of the search times (microseconds); null restores the looper clock.
    void setClock(std::function<int64_t()> clock);

    void start() override { startSearch(); }
    // 1 already started, 0 started, -2 the socket cannot be opened.
    int startSearch();
    void stop() override;
    int openConnectionTask();
    int doSearch(const char* gid);
    // With post = 1 the first tick is posted to the scheduler; with 0 the caller is on it.
    int searchInLan(int post);
    void searchInLan(const char* gid) override;
    void doTask(const sp<DeviceTask>& task) override;
    bool inLan(const sp<TunlDevice>& device) override;
    void popDevices(const sp<LanSearchListener>& listener) override;
    void removeInList(const char* gid) override;
    int64_t getSearchedLeftTime();
    int64_t getLastSearchTime() override;
    void parse(const char* address, const uint8_t* data, size_t length);

    int onParse(const uint8_t*, uint32_t) override { return 0; }
    int handling(uint32_t&, uint32_t&) override { return 0; }

    static void incomingDataHandler(void* clientData, int mask);
    static void tickHandler(sp<RefCounted>& self, sp<RefCounted>& unused);

protected:
    ~SearchHandler() override;

private:
    sp<MyUsageEnvironment> env() const;
    // The found device of gid stored in the device record; false when not found.
    bool storeFound_l(const sp<TunlDevice>& device);
    // A targeted search for the device unless one went out for it less than a second ago.
    void searchFor(const char* gid);
    int64_t nowUs() const;
    void incomingData();
    void tick();

    DefaultKeyedVector<Utf8String, sp<LanDevice>> mFound;
    DefaultKeyedVector<Utf8String, int64_t> mLastTargeted;
    Mutex mLock;
    TunlService* mService = nullptr;
    sp<MyUsageEnvironment> mEnv;
    sp<Connection1> mSocket;
    int64_t mLastSearchTime = 0;
    int64_t mLeftUs = 0;
    bool mStarted = false;
    std::function<int64_t()> mClock;
};

} // namespace vantor
