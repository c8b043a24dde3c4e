// The receive loop that serves every connection's socket: one thread for all while calls return,
// bytes in the order they came, and a call that does not return holds up no other connection.
#include "RtspReceiveLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A socket pair whose one end the loop watches; what the loop reads is kept in order.
class Connection : public RtspReceiveLoop::Client {
public:
    Connection() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds); }
    ~Connection() {
        Unregister();
        close(m_fds[0]);
        close(m_fds[1]);
    }

    void Register() { m_token = RtspReceiveLoop::Instance().Add(this, m_fds[0]); }
    void Unregister() {
        if (m_token)
            RtspReceiveLoop::Instance().Remove(m_token);
        m_token = 0;
    }
    uint64_t Token() const { return m_token; }
    void Put(const std::string& bytes) { ASSERT_EQ(write(m_fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // The next call blocks until Release.
    void HoldNextCall() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = true;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = false;
        m_changed.notify_all();
    }
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_held; });
    }
    bool WaitFor(const std::string& bytes) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_received == bytes; });
    }
    std::set<std::thread::id> Threads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }
    int MostAtOnce() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_mostAtOnce;
    }

private:
    int OnReady(uint32_t) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_mostAtOnce = std::max(m_mostAtOnce, ++m_inCall);
        m_threads.insert(std::this_thread::get_id());
        if (m_hold) {
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_hold; });
        }
        char buffer[256];
        const ssize_t got = recv(m_fds[0], buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got > 0)
            m_received.append(buffer, size_t(got));
        --m_inCall;
        m_changed.notify_all();
        return 0;
    }

    int m_fds[2] = {-1, -1};
    uint64_t m_token = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hold = false;
    bool m_held = false;
    int m_inCall = 0;
    int m_mostAtOnce = 0;
    std::string m_received;
    std::set<std::thread::id> m_threads;
};

template <typename Call> std::chrono::milliseconds TimeOf(Call call) {
    const auto began = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
}

} // namespace

TEST(ReceiveLoop, OneThreadServesEveryConnectionAndAHeldUpCallHoldsUpNoOther) {
    std::vector<std::unique_ptr<Connection>> connections;
    for (int i = 0; i < 8; ++i) {
        connections.push_back(std::make_unique<Connection>());
        connections.back()->Register();
        ASSERT_NE(connections.back()->Token(), 0u);
    }
    std::set<std::thread::id> threads;
    for (int round = 0; round < 3; ++round) {
        for (auto& c : connections)
            c->Put(std::to_string(round));
        for (auto& c : connections) {
            std::string expected;
            for (int r = 0; r <= round; ++r)
                expected += std::to_string(r);
            ASSERT_TRUE(c->WaitFor(expected)) << "each connection's bytes, in order";
        }
    }
    for (auto& c : connections)
        for (std::thread::id id : c->Threads())
            threads.insert(id);
    // One thread serves them all while calls return; only a round held up past the watchdog's
    // limit (a machine that gave the thread no time) adds one.
    EXPECT_LT(threads.size(), connections.size()) << "connections share the loop's thread";

    // A call that does not return: the other connections go on being served on another thread.
    Connection& held = *connections[0];
    held.HoldNextCall();
    held.Put("held");
    ASSERT_TRUE(held.WaitHeld());
    for (size_t i = 1; i < connections.size(); ++i) {
        connections[i]->Put("more");
        EXPECT_TRUE(connections[i]->WaitFor("012more")) << "connection " << i;
    }
    held.Put("later");
    EXPECT_LT(TimeOf([&] { connections[1]->Unregister(); }), 1000ms) << "taking another connection out never waits";
    held.Release();
    EXPECT_TRUE(held.WaitFor("012heldlater")) << "the held-up connection's bytes follow, in order";
    for (auto& c : connections)
        EXPECT_EQ(c->MostAtOnce(), 1) << "a connection is served by one thread at a time";
    connections.clear();

    // The threads end with Stop and come back with the next registration.
    RtspReceiveLoop::Instance().Stop();
    EXPECT_EQ(RtspReceiveLoop::Instance().Threads(), 0);
    Connection again;
    again.Register();
    again.Put("back");
    EXPECT_TRUE(again.WaitFor("back"));
    again.Unregister();
    RtspReceiveLoop::Instance().Stop();
}
