// The rendezvous client holds its lock only for its own bookkeeping: never while a datagram goes out
// (the send may wait out a full buffer), while it waits for answers, or while the owner's callback
// runs. At each of those moments another thread must be able to take the lock.
#include "FakeRendezvous.h"
#include "NatClient.h"
#include "NatTestSupport.h"
#include "P2pSocket.h"
#include "ScriptedPeer.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <sys/socket.h>
#include <thread>

namespace {

// True when another thread gets through a call that takes the client's lock within a second. The
// helper thread is left to finish on its own: were the lock held here, it could not finish before
// this returns.
bool LockFreeElsewhere() {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done] {
        NatClient_ActiveLinks();
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

// The first datagram of each watched type, looked at while it is being sent.
std::mutex g_probeLock;
std::map<int, int> g_probes; // type -> -1 not yet sent, 0 sent under the lock, 1 sent with the lock free

long ProbingSend(int sock, const void* data, size_t length, const sockaddr* to, unsigned toLength) {
    const uint8_t* m = static_cast<const uint8_t*>(data);
    const int type = length >= 4 && GetLe16(m) == 0x2012 ? int(GetLe16(m + 2)) : 0;
    bool probe = false;
    {
        std::lock_guard<std::mutex> guard(g_probeLock);
        auto it = g_probes.find(type);
        if (it != g_probes.end() && it->second == -1) {
            it->second = 0;
            probe = true;
        }
    }
    if (probe && LockFreeElsewhere()) {
        std::lock_guard<std::mutex> guard(g_probeLock);
        g_probes[type] = 1;
    }
    return sendto(sock, data, length, MSG_NOSIGNAL, to, toLength);
}

int ProbeResult(int type) {
    std::lock_guard<std::mutex> guard(g_probeLock);
    return g_probes[type];
}

std::atomic<int> g_queryProbe{-1};

int OnQuery(int, const char*, const char*) {
    g_queryProbe = LockFreeElsewhere() ? 1 : 0;
    return 7;
}

struct ClientLock : ::testing::Test {
    FakeRendezvous server;

    void SetUp() override {
        UseLoopbackOnly();
        LinkEvents::Clear();
        std::lock_guard<std::mutex> guard(g_probeLock);
        g_probes.clear();
    }
    void TearDown() override {
        NatClient_Stop();
        Sock_SetSendHook(nullptr);
    }
};

} // namespace

TEST_F(ClientLock, IsFreeWhileDatagramsGoOutAndTheOwnerIsCalled) {
    struct Watched {
        int type;
        const char* what;
    } watched[] = {
        {1018, "NAT test request, sent while the NAT type is being detected"},
        {1021, "registration"},
        {1004, "connect request of a link slot"},
        {2000, "punch"},
        {2002, "keepalive"},
    };
    {
        std::lock_guard<std::mutex> guard(g_probeLock);
        for (const Watched& w : watched)
            g_probes[w.type] = -1;
    }
    Sock_SetSendHook(&ProbingSend);
    PeerCallbacks callbacks = LinkEvents::Callbacks();
    callbacks.onQuery = &OnQuery;
    ASSERT_EQ(1, NatClient_Start(server.ip(0), server.port(0), nullptr, 0, &callbacks));
    ASSERT_TRUE(WaitUntil([] { return NatClient_IsReady() == 1; }));

    ScriptedPeer peer(server, "device-1", 30);
    ASSERT_TRUE(peer.Register(server));
    peer.AnswerPunches(true);
    const int slot = NatClient_Connect("device-1", 0);
    ASSERT_GT(slot, 0);
    ASSERT_TRUE(peer.AcceptLink());
    ASSERT_TRUE(WaitUntil([&] { return NatClient_GetLinkInfo(slot, nullptr) == 1; }));

    peer.SendQuery("status", "now");
    int answer = 0;
    ASSERT_TRUE(peer.WaitQueryAnswer(&answer));
    EXPECT_EQ(7, answer);
    EXPECT_EQ(1, g_queryProbe.load()) << "the owner's query handler ran under the lock";

    for (const Watched& w : watched) {
        ASSERT_TRUE(WaitUntil([&] { return ProbeResult(w.type) != -1; })) << w.what << " never sent";
        EXPECT_EQ(1, ProbeResult(w.type)) << w.what << " sent under the lock";
    }
}
