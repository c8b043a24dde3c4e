// Client of one relay and rendezvous server: device-info and forwarding queries over one TCP
// connection, replies matched by device id and stored in the device record. Scheduler thread
// only, except postTask.
#pragma once

#include "vantor/DeviceTask.h"
#include "vantor/Export.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/TunlComponents.h"
#include "vantor/TunlServerClient.h"
#include "vantor/VBuffer.h"
#include "vantor/sp.h"

#include <stdint.h>

namespace vantor {

class TunlService;

class VANTOR_EXPORT BrinSvrHandler : public IBrinSvrHandler, public TunlServerClient {
public:
    static constexpr uint32_t kBufferSize = 256;
    static constexpr uint16_t kDeviceInfoQuery = 0xA020;
    static constexpr uint16_t kForwardQuery = 0xA013;
    static constexpr uint16_t kSpareQuery = 0xA024;
    // A reply is read up to its port field.
    static constexpr uint32_t kReplyLength = 82;

    BrinSvrHandler(TunlService* service, uint32_t id);
    explicit BrinSvrHandler(const sp<MyUsageEnvironment>& env, uint32_t id);

    void start() override;
    void stop() override;
    void stopTasks() override;
    void setBrinIP(const char* address) override;
    const char* getBrinIP() const { return mServerAddress; }
    void postTask(const sp<DeviceTask>& task) override;
    void doTask(const sp<DeviceTask>& task, int flags) override;
    int doTask1(const sp<DeviceTask>& task);
    // Null for a type that has no request form.
    static sp<VBuffer> packet(const char* gid, uint16_t type);
    int sendData(const sp<TunlDevice>& device, uint16_t type);
    void pickNextTask() override;
    int onParse(const uint8_t* frame, uint32_t length) override;

    static void postTaskHandler(sp<RefCounted>& handler, sp<RefCounted>& task);

protected:
    ~BrinSvrHandler() override;

private:
    RefCounted* self() override { return this; }
    bool started() const override { return mStarted; }
    uint32_t frameLength(const uint8_t* data) const override;
    void logInvalidFrame(uint32_t length) override;
    bool reconnectTarget(const sp<DeviceTask>& task, char* address, size_t size, uint16_t& port) override;
    // The relay server record's address text (or host name) and first port; false without one.
    static bool serverOf(const sp<TunlDevice>& device, char* address, size_t size, uint16_t& port);

    char mServerAddress[16] = {};
    bool mStarted = false;
};

} // namespace vantor
