#pragma once
// NAT type detection, run by the rendezvous main thread once two probe answers came. Planning reads
// the client's record under its lock; the test itself sends and waits without it.
#include "NatClientState.h"

// What the test needs of the client's record.
struct NatTestPlan {
    ServerEntry servers[kMaxServers];
    int serverCount = 0;
    sockaddr_in serverInUse{};
    int waitMs = 100;
};

// Lock held. The type when the server table alone decides it (-1 fewer than two servers, 5 two
// servers saw different public ports); otherwise 0, and the plan of the test is filled.
int NatType_Plan(NatTestPlan* plan);
// Lock free. Sends the test datagrams, waits for the answers and returns the type (-1 none came).
int NatType_Run(const NatTestPlan& plan);
