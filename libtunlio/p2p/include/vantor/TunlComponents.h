// What the service root needs of the components it owns: the network environment, LAN search,
// name resolution, the location-server and relay-server clients, pre-connection and the hole
// keeper. A TunlComponentFactory builds them when the service is created.
#pragma once

#include "vantor/DeviceTask.h"
#include "vantor/DomainTask.h"
#include "vantor/Export.h"
#include "vantor/LanSearchListener.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/RefCounted.h"
#include "vantor/TunlDevice.h"
#include "vantor/sp.h"

#include <stddef.h>
#include <stdint.h>

namespace vantor {

class TunlService;

// Network type: -1 none, 0 mobile, 1 and 2 local networks in which LAN search runs. The address
// getters copy the text (terminated, at most length bytes), so any thread may read it.
class VANTOR_EXPORT INetEnvironment : public RefCounted {
public:
    virtual void start() = 0;
    virtual int getNetworkType() = 0;
    virtual void setNetworkType(int type, bool mayPunch) = 0;
    virtual void setLocalIP(const char* address) = 0;
    // The local address the consumer reported; false (and the buffer untouched) when it gave none.
    virtual bool getLocalIP(char* buffer, size_t length) = 0;
    // The external address learnt by the probe; empty until a reply came.
    virtual void getExtIP(char* buffer, size_t length) = 0;
};

class VANTOR_EXPORT ISearchHandler : public RefCounted {
public:
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void doTask(const sp<DeviceTask>& task) = 0;
    // Whether LAN search found the device; sends a targeted search for one it has not found.
    virtual bool inLan(const sp<TunlDevice>& device) = 0;
    // With a gid one targeted search, with null a search window.
    virtual void searchInLan(const char* gid) = 0;
    // Forgets a found device (its LAN address did not work).
    virtual void removeInList(const char* gid) = 0;
    // Hands every found device to the listener, in ascending gid order.
    virtual void popDevices(const sp<LanSearchListener>& listener) = 0;
    // When the last search window began (microseconds of the looper clock).
    virtual int64_t getLastSearchTime() = 0;
};

class VANTOR_EXPORT IDNSResolver : public RefCounted {
public:
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual int doDNS(const sp<DomainTask>& task) = 0;
    // 0 with the cached address of host in address, -1 when it is not cached.
    virtual int localDNS(const char* host, char* address, size_t length) = 0;
};

class VANTOR_EXPORT ILBSHandler : public RefCounted {
public:
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void stopTasks() = 0;
    virtual void doTask(const sp<DeviceTask>& task, int flags) = 0;
    virtual int getLBSDNSFlow() = 0;
};

class VANTOR_EXPORT IBrinSvrHandler : public RefCounted {
public:
    virtual void setBrinIP(const char* address) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void stopTasks() = 0;
    virtual void doTask(const sp<DeviceTask>& task, int flags) = 0;
    virtual void postTask(const sp<DeviceTask>& task) = 0;
};

class VANTOR_EXPORT IPreConnectHelper : public RefCounted {
public:
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void stopTasks() = 0;
    virtual void doTask(const sp<DeviceTask>& task, int flags) = 0;
};

class VANTOR_EXPORT IHoleKeeper : public RefCounted {
public:
    virtual void start() = 0;
    virtual void stop() = 0;
};

class VANTOR_EXPORT TunlComponentFactory : public RefCounted {
public:
    virtual sp<INetEnvironment> createNetEnvironment(TunlService* service, uint32_t id) = 0;
    virtual sp<ISearchHandler> createSearchHandler(TunlService* service) = 0;
    virtual sp<IDNSResolver> createDNSResolver(TunlService* service, uint32_t id) = 0;
    virtual sp<ILBSHandler> createLBSHandler(TunlService* service, uint32_t id) = 0;
    virtual sp<IBrinSvrHandler> createBrinSvrHandler(TunlService* service, uint32_t id) = 0;
    virtual sp<IPreConnectHelper> createPreConnectHelper(TunlService* service) = 0;
    virtual sp<IHoleKeeper> createHoleKeeper(TunlService* service) = 0;
};

} // namespace vantor
