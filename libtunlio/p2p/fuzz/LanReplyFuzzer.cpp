// LAN search replies as the search handler reads them, one datagram per piece, each from its own
// address; the found devices are then handed out, read by a listener and stored in a record.
#include "FuzzInput.h"

#include "vantor/SearchHandler.h"

#include <stdio.h>

using namespace vantor;

namespace {

class Reader : public LanSearchListener {
public:
    size_t sum = 0;
    void onDeviceFound(const char* gid, sp<LanDevice>& device) override {
        sum += strlen(gid) + strlen(device->mAddress) + device->mPrimaryPort + device->mSecondaryPort;
    }
    void onSearchFinished() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sp<SearchHandler> handler = new SearchHandler(sp<MyUsageEnvironment>());
    tunl_fuzz::Pieces pieces(data, size);
    const uint8_t* piece;
    size_t length;
    for (int n = 0; pieces.next(piece, length); ++n) {
        char address[16];
        snprintf(address, sizeof(address), "10.0.0.%d", n % 250);
        handler->parse(address, piece, length);
    }
    sp<Reader> reader = new Reader;
    handler->popDevices(reader);
    sp<DeviceTask> task = new DeviceTask(kTaskNone, TunlDevice::Create("FUZZ-1"), 1);
    handler->doTask(task);
    return 0;
}
