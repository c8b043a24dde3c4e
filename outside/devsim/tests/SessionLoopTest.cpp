// The logins of a process share one reader and a small pool: many logins to the simulator add no
// thread each, every login's events come in order, a device that falls silent or drops the
// connection is told lost once, and a closed login is told nothing more.
#include "DevsimClient.h"
#include "DevsimControl.h"
#include "DevsimFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace devsim;

namespace {

int ProcessThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

std::vector<DevsimDeviceSpec> Cameras(int count) {
    std::vector<DevsimDeviceSpec> cameras;
    for (int i = 0; i < count; ++i) {
        DevsimDeviceSpec d;
        d.key = "cam" + std::to_string(i);
        d.kind = "IPC";
        d.channels = 1;
        d.alarmInputs = 1;
        d.mac = "02:53:4c:00:" + std::to_string(10 + i / 100) + ":" + std::to_string(10 + i % 80);
        cameras.push_back(d);
    }
    return cameras;
}

// What the handlers of the logins were told, by login.
class Told {
public:
    void Event(int login, int kind, int channel, int state) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events[login].emplace_back(kind, channel, state);
        m_changed.notify_all();
    }
    void Lost(int login) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_lost[login];
        m_changed.notify_all();
    }
    bool Await(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), done);
    }
    std::map<int, std::vector<std::tuple<int, int, int>>> m_events;
    std::map<int, int> m_lost;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace

TEST(SessionLoop, ManyLoginsAddNoThreadEachAndKeepTheirOrder) {
    constexpr int kLogins = 250;
    constexpr int kEvents = 200;
    DevsimFixture sim(Cameras(kLogins));
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    const int before = ProcessThreads();
    Told told;
    std::vector<std::shared_ptr<DevsimSession>> sessions(kLogins);
    for (int i = 0; i < kLogins; ++i) {
        ASSERT_EQ(DevsimSession::login("127.0.0.1", sim.devicePort("cam" + std::to_string(i)), "admin", "admin", 5000,
                                       sessions[size_t(i)]),
                  ResultOk);
        sessions[size_t(i)]->setSilenceLimit(10000);
        sessions[size_t(i)]->start([&told, i](int kind, int channel, int state) { told.Event(i, kind, channel, state); },
                                   [&told, i] { told.Lost(i); });
        Writer open;
        open.u8(1);
        ASSERT_EQ(sessions[size_t(i)]->request(OpAlarmChannel, open.data(), nullptr, 5000), ResultOk);
    }
    const int during = ProcessThreads();
    EXPECT_LE(during - before, 40) << "threads before " << before << ", with " << kLogins << " logins " << during;
    EXPECT_LE(DevsimSession::loopThreads(), 33);

    // Floods to a few logins at once: each login's events come in the order sent.
    const std::vector<int> flooded{0, 1, 125, 249};
    std::vector<std::thread> floods;
    for (int i : flooded)
        floods.emplace_back([&sim, i] {
            controlCommand("127.0.0.1", sim.controlPort(),
                           "flood cam" + std::to_string(i) + " alarm 0 " + std::to_string(kEvents), 60000);
        });
    for (std::thread& t : floods)
        t.join();
    ASSERT_TRUE(told.Await([&] {
        for (int i : flooded)
            if (told.m_events[i].size() < size_t(kEvents))
                return false;
        return true;
    }));
    {
        std::lock_guard<std::mutex> lock(told.m_mutex);
        for (int i : flooded) {
            ASSERT_EQ(told.m_events[i].size(), size_t(kEvents)) << i;
            for (size_t k = 0; k < size_t(kEvents); ++k)
                ASSERT_EQ(told.m_events[i][k], std::make_tuple(int(EventAlarmInput), 0, int(k % 2))) << i << " " << k;
        }
    }

    // A dropped connection and a device gone silent are told lost once; a closed login is told nothing.
    sessions[7]->close();
    ASSERT_TRUE(sim.dropAll("cam7"));
    ASSERT_TRUE(sim.dropAll("cam8"));
    ASSERT_TRUE(sim.goSilent("cam9"));
    ASSERT_TRUE(told.Await([&] { return told.m_lost[8] == 1 && told.m_lost[9] == 1; }));
    for (auto& session : sessions)
        session->close();
    std::lock_guard<std::mutex> lock(told.m_mutex);
    EXPECT_EQ(told.m_lost.count(7), 0u);
    EXPECT_EQ(told.m_lost[8], 1);
    EXPECT_EQ(told.m_lost[9], 1);
    EXPECT_EQ(told.m_lost.size(), 2u) << "only the dropped and the silent one were lost";
}

// A handler may close its own login, and a close from elsewhere waits for a handler under way.
TEST(SessionLoop, HandlersMayCloseTheirLogin) {
    DevsimFixture sim(Cameras(2));
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    std::shared_ptr<DevsimSession> session;
    ASSERT_EQ(DevsimSession::login("127.0.0.1", sim.devicePort("cam0"), "admin", "admin", 5000, session), ResultOk);
    std::atomic<int> events{0};
    std::weak_ptr<DevsimSession> weak = session;
    session->start(
        [&events, weak](int, int, int) {
            ++events;
            if (auto self = weak.lock())
                self->close();
        },
        nullptr);
    Writer open;
    open.u8(1);
    ASSERT_EQ(session->request(OpAlarmChannel, open.data(), nullptr, 5000), ResultOk);
    ASSERT_TRUE(sim.alarm("cam0", 0, true));
    for (int waited = 0; events == 0 && waited < 30000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(sim.alarm("cam0", 0, false));
    session->close();
    EXPECT_EQ(events.load(), 1);
}
