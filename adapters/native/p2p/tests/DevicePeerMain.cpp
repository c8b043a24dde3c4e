// A client in the device role for the peer link tests: registers under its own id at the given
// rendezvous server and serves its links until it is killed. Data on a channel without a forwarded
// connection is echoed back on the same channel and type; open messages on channel 0xFFFF connect
// to the named TCP target and relay its bytes both ways, closing either side closes the other.
// Arguments: server-ip server-port own-id protocol-version
#include "LinkData.h"
#include "NatClient.h"
#include "NatTestSupport.h"
#include "P2pSocket.h"
#include "WireBytes.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
std::mutex g_lock;
std::map<std::pair<int, int>, int> g_connections; // (slot, connection id) -> TCP socket
struct Echo {
    int slot = 0, channel = 0, type = 0;
    std::vector<uint8_t> data;
};
std::deque<Echo> g_echoes;
std::condition_variable g_echoWake;

void sendClose(int slot, int id) {
    uint8_t m[24] = {};
    PutBe16(m, uint32_t(id));
    NatClient_Send(slot, 0xFFFF, 0xFF02, m, sizeof m, 1, 0);
}

void relayFromTarget(int slot, int id, int socket) {
    std::vector<uint8_t> buffer(8192);
    for (;;) {
        const long n = recv(socket, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        if (NatClient_Send(slot, id, 0, buffer.data(), int(n), 1, 0) <= 0)
            break;
    }
    bool known;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        known = g_connections.erase({slot, id}) != 0;
    }
    if (known)
        sendClose(slot, id);
    close(socket);
}

int onChannelData(int slot, int channel, int type, const void* data, int length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (channel == 0xFFFF) {
        if (length < 24)
            return 0;
        const int id = int(GetBe16(bytes));
        if (type == 0xFF01) {
            char host[21] = {};
            Text_FromField(host, sizeof host, reinterpret_cast<const char*>(bytes + 2), 20);
            int s = Sock_Create(SOCK_STREAM);
            if (!Sock_ConnectWithTimeout(s, host, int(GetBe16(bytes + 22)), 2)) {
                Sock_Close(&s);
                std::thread(sendClose, slot, id).detach();
                return 0;
            }
            Sock_SetNonBlocking(s, false);
            std::lock_guard<std::mutex> guard(g_lock);
            g_connections[{slot, id}] = s;
            std::thread(relayFromTarget, slot, id, s).detach();
        } else {
            std::lock_guard<std::mutex> guard(g_lock);
            auto it = g_connections.find({slot, id});
            if (it != g_connections.end()) {
                shutdown(it->second, SHUT_RDWR);
                g_connections.erase(it);
            }
        }
        return 0;
    }
    int target = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_connections.find({slot, channel});
        if (it != g_connections.end())
            target = it->second;
    }
    if (target) {
        Sock_SendAll(target, data, length);
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_echoes.push_back(Echo{slot, channel, type, std::vector<uint8_t>(bytes, bytes + length)});
    g_echoWake.notify_one();
    return 0;
}

// Echoes in arrival order, off the slot's thread (an acknowledged send waits for the slot's thread).
void echoThread() {
    for (;;) {
        Echo e;
        {
            std::unique_lock<std::mutex> guard(g_lock);
            g_echoWake.wait(guard, [] { return !g_echoes.empty(); });
            e = std::move(g_echoes.front());
            g_echoes.pop_front();
        }
        NatClient_Send(e.slot, e.channel, e.type, e.data.data(), int(e.data.size()), 1, 0);
    }
}

int onData(int slot, const void* data, int length) {
    return onChannelData(slot, 0, 0, data, length);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 5)
        return 2;
    UseLoopbackOnly();
    NatTimings t = FastTimings();
    t.protocolVersion = atoi(argv[4]);
    NatClient_SetTimings(t);
    PeerCallbacks callbacks{};
    callbacks.onChannelData = onChannelData;
    callbacks.onData = onData;
    if (!NatClient_Start(argv[1], atoi(argv[2]), argv[3], 0, &callbacks))
        return 1;
    std::thread(echoThread).detach();
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
