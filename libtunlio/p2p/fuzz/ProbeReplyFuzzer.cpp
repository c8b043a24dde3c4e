// Datagrams on the external-address probe's socket after a request to the fallback server (a
// loopback socket of the fuzzer): each piece comes from the server asked or, by its control
// byte's low bit, from a stranger.
#include "FuzzInput.h"

#include "vantor/NetEnvironment.h"

using namespace vantor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never started: the retries stay queued.
    static const sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    tunl_fuzz::LoopbackSink& server = tunl_fuzz::loopbackServer();
    NetEnvironment::setFallbackServer("127.0.0.1");
    NetEnvironment::setProbePort(server.port());
    sp<NetEnvironment> net = new NetEnvironment(env, 6);
    if (net->requestExtIP() != 0)
        return 0;
    const sockaddr_in stranger = tunl_fuzz::loopbackAddress("127.0.0.4", server.port());
    tunl_fuzz::forEachDatagram(data, size, [&](uint8_t control, const uint8_t* piece, size_t length) {
        net->onProbeReply(piece, length, (control & 1) ? stranger : server.address());
    });
    char external[16];
    net->getExtIP(external, sizeof(external));
    net->stop();
    server.drain();
    return 0;
}
