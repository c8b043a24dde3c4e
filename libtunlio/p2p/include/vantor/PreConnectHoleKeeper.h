// Keeps the stored UDP pre-connection of every idle device open: a punch packet through the stored
// socket when the device has been quiet for a while, the answers read two seconds later, and a new
// pre-connection for a device quiet for too long. Scheduler thread; each pass holds the service's
// device lock.
#pragma once

#include "vantor/Connection1.h"
#include "vantor/DefaultKeyedVector.h"
#include "vantor/Export.h"
#include "vantor/TunlComponents.h"
#include "vantor/TunlDevice.h"
#include "vantor/Utf8String.h"
#include "vantor/Vector.h"
#include "vantor/sp.h"

#include <functional>
#include <stdint.h>

namespace vantor {

class TunlService;

class VANTOR_EXPORT PreConnectHoleKeeper : public IHoleKeeper {
public:
    static constexpr int64_t kFirstPassUs = 12000000;
    static constexpr int64_t kIdlePassUs = 8000000;
    static constexpr int64_t kReadPassUs = 2000000;
    static constexpr int64_t kQuietUs = 10000000;
    static constexpr int64_t kRenewUs = 30000000;

    explicit PreConnectHoleKeeper(TunlService* service);

    void start() override;
    void stop() override;
    // 1 when already running.
    int startKeeper();

    static int sendPunchPacket(const sp<Connection1>& socket, const char* gid, const char* address, uint16_t port);
    void recvPunchPacket(const sp<TunlDevice>& device, int64_t now);

    // One pass over the devices at the time now; the caller holds the device lock. Returns the
    // delay of the next pass. Devices to renew are handed to renew (cleared already).
    int64_t runPass(const Vector<sp<TunlDevice>>& devices, int64_t now,
                    const std::function<void(const sp<TunlDevice>&)>& renew);
    int phase() const { return mPhase; }

protected:
    ~PreConnectHoleKeeper() override;

private:
    void nextTask(int64_t delayUs, int phase);
    static void keepHolePunchingHandler(void* data);
    static bool sctOwnsPort(const sp<Connection1>& socket);

    DefaultKeyedVector<Utf8String, sp<TunlDevice>> mAnswers;
    TunlService* mService;
    TaskToken mTimer = nullptr;
    int mPhase = 0;
};

} // namespace vantor
