// The location server's TCP stream as the location client reads it: frame lengths, RC4-enciphered
// replies and their text fields, with the query for "FUZZ-1" on the wire and one for "FUZZ-2"
// waiting. Nothing is sent anywhere: the connection is never opened.
#include "FuzzInput.h"

#include "vantor/Connection0.h"
#include "vantor/TunlLBSHandler.h"

using namespace vantor;

namespace {

sp<DeviceTask> taskFor(const char* gid) {
    return new DeviceTask(kTaskConnect, TunlDevice::Create(gid), 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never started: completions and connects stay queued and are dropped.
    static const sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    static const bool once = (TunlLBSHandler::setServerHost("127.0.0.1"), true);
    (void)once;
    sp<TunlLBSHandler> handler = new TunlLBSHandler(env, nullptr, 3);
    handler->start();
    handler->doTask(taskFor("FUZZ-1"), 0);
    handler->doTask(taskFor("FUZZ-2"), 0);
    handler->onConnected(0, new Connection0(env, "127.0.0.1", 9, 3));
    tunl_fuzz::feedStream(*handler, data, size);
    handler->stop();
    return 0;
}
