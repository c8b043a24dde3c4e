// Datagrams on the punch socket while a hole is punched towards "FUZZ-1": server replies, punch
// replies and punch packets from the relay server, the device's addresses or a stranger, between
// moves of the punching flow. What the helper sends goes to a loopback socket of the fuzzer.
//
// Input: records of [control byte][piece]. Control bits 0-1 pick the sender (relay server, the
// device's external address, its local address, a stranger); bit 2 starts punching first, in
// mode 1 + bits 3-4 (mode 4 is refused). The addresses in the replies come from the input, so the
// helper's socket is bound to loopback: from there nothing reaches another host.
#include "FuzzInput.h"

#include "vantor/BrinSvrInfo.h"
#include "vantor/PunchHelper.h"

using namespace vantor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never started: results and timers stay queued and are dropped.
    static const sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    tunl_fuzz::LoopbackSink& relay = tunl_fuzz::loopbackServer();
    sp<TunlDevice> device = TunlDevice::Create("FUZZ-1");
    sp<BrinSvrInfo> info = new BrinSvrInfo;
    info->setParams("127.0.0.1", 9, relay.port());
    device->setBrinSvrInfo(true, info);
    sp<PunchHelper> helper = new PunchHelper(env, nullptr, 5);
    if (helper->start(device, 0) != 0)
        return 0;
    const sockaddr_in senders[] = {relay.address(), tunl_fuzz::loopbackAddress("127.0.0.2", 5000),
                                   tunl_fuzz::loopbackAddress("127.0.0.3", 9000),
                                   tunl_fuzz::loopbackAddress("127.0.0.4", 7)};
    tunl_fuzz::forEachDatagram(data, size, [&](uint8_t control, const uint8_t* piece, size_t length) {
        if (control & 4)
            helper->punch(1 + ((control >> 3) & 3), 0);
        helper->onDatagram(piece, length, senders[control & 3]);
    });
    helper->isInlan();
    helper->mayPunch();
    helper->stop(0);
    relay.drain();
    return 0;
}
