// The relay server's TCP stream as the relay client reads it: frame lengths and replies to a
// device-info query ("FUZZ-1") and a forwarding query ("FUZZ-2") on the wire. Nothing is sent
// anywhere: the connection is never opened.
#include "FuzzInput.h"

#include "vantor/BrinSvrHandler.h"
#include "vantor/BrinSvrInfo.h"
#include "vantor/Connection0.h"

using namespace vantor;

namespace {

sp<DeviceTask> taskFor(const char* gid, uint16_t type) {
    sp<TunlDevice> device = TunlDevice::Create(gid);
    sp<BrinSvrInfo> info = new BrinSvrInfo;
    info->setParams("127.0.0.1", 9, BrinSvrInfo::kDefaultUdpPort);
    device->setBrinSvrInfo(true, info);
    sp<DeviceTask> task = new DeviceTask(kTaskConnect, device, 1);
    task->setReqType(type);
    return task;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never started: completions and connects stay queued and are dropped.
    static const sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    sp<BrinSvrHandler> handler = new BrinSvrHandler(env, 4);
    handler->start();
    handler->doTask(taskFor("FUZZ-1", 0), 0);
    handler->doTask(taskFor("FUZZ-2", BrinSvrHandler::kForwardQuery), 0);
    handler->onConnected(0, new Connection0(env, "127.0.0.1", 9, 4));
    tunl_fuzz::feedStream(*handler, data, size);
    handler->stop();
    return 0;
}
