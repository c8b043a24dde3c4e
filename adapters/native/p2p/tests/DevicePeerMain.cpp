// A client in the device role for the peer link tests: registers under its own id at the given
// rendezvous server and keeps answering link requests until it is killed.
// Arguments: server-ip server-port own-id protocol-version
#include "NatClient.h"
#include "NatTestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    UseLoopbackOnly();
    NatTimings t = FastTimings();
    t.protocolVersion = atoi(argv[4]);
    NatClient_SetTimings(t);
    PeerCallbacks callbacks{};
    if (!NatClient_Start(argv[1], atoi(argv[2]), argv[3], 0, &callbacks))
        return 1;
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
