/*
 * Pins down how a TunlDevice stores connection results, blocked modes, LAN addresses and relay
 * records, with a table for string splitting and one run of a task completion. The device tests
 * call setters and read the state back through getters on the test thread, so order matters: one
 * stored result replaces or hides an earlier one. Just the last test starts an environment and a
 * SchedulerThread, because there the callback has to arrive on another thread.
 */
#include "vantor/DeviceTask.h"
#include "vantor/SchedulerThread.h"
#include "vantor/TunlDevice.h"
#include "vantor/TunlUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vantor;

namespace {

// A null id and an empty one both give a null device. The valid id has 36 characters, so the cut
// keeps the 26 letters and the digits 0 to 4.
TEST(TunlDeviceTest, CreateNeedsAnId) {
    EXPECT_EQ(TunlDevice::Create(nullptr), nullptr);
    EXPECT_EQ(TunlDevice::Create(""), nullptr);
    sp<TunlDevice> d = TunlDevice::Create("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->getGid(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234") << "ids are cut to 31 characters";
    EXPECT_EQ(d->getCurrentFlow(), kFlowIdle);
    EXPECT_EQ(d->getErrCode(), 0);
}

TEST(TunlDeviceTest, PreConnectionResults) {
    sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    sp<TunlDevice> d = TunlDevice::Create("gid1");
    uint32_t mode = 0;
    uint16_t port = 0;
    char addr[16];
    sp<Connection1> udp;

    // A result with port 0 counts as no result, even though mode and address are filled in.
    d->setTCPPreConnectRs(kModeTcpPreconnect, "10.0.0.5", 0);
    EXPECT_FALSE(d->haveTCPPreConnectRs(mode, addr, sizeof(addr), port)) << "port 0";
    d->setTCPPreConnectRs(kModeTcpPreconnect, "10.0.0.5", 8800);
    ASSERT_TRUE(d->haveTCPPreConnectRs(mode, addr, sizeof(addr), port));
    EXPECT_EQ(mode, uint32_t(kModeTcpPreconnect));
    EXPECT_STREQ(addr, "10.0.0.5");
    EXPECT_EQ(port, 8800);

    sp<Connection1> carrier = new Connection1(env, 1);
    const uint32_t udpModes[] = {kModeLocalSct, kModePunch1, kModePunch2};
    // Storing a UDP result also withdraws the TCP result stored before it, so the TCP getter has
    // to fail in each round.
    for (uint32_t m : udpModes) {
        d->setUDPPreConnectRs(carrier, m, "10.0.0.6", 7000);
        ASSERT_TRUE(d->haveUDPPreConnectRs(udp, mode, addr, sizeof(addr), port)) << m;
        EXPECT_EQ(mode, m);
        EXPECT_EQ(udp, carrier);
        EXPECT_FALSE(d->haveTCPPreConnectRs(mode, addr, sizeof(addr), port));
    }
    // A buffer that is too small does not make the getter fail: four bytes receive three
    // characters and the terminator.
    char shortBuf[4];
    ASSERT_TRUE(d->haveUDPPreConnectRs(udp, mode, shortBuf, sizeof(shortBuf), port));
    EXPECT_STREQ(shortBuf, "10.");

    d->setTCPPreConnectRs(kModeTcpPreconnect, "10.0.0.5", 8800);
    EXPECT_FALSE(d->haveUDPConnection()) << "the TCP result drops the UDP socket";
    EXPECT_FALSE(d->haveUDPPreConnectRs(udp, mode, addr, sizeof(addr), port));

    // A socket stored under a mode that is not a UDP mode is still held. haveUDPPreConnectRs
    // checks the mode and refuses, while haveUDPPreConnection looks for the socket alone and finds
    // it until clearPreConnection drops it.
    d->setUDPPreConnectRs(carrier, kModeTcpPreconnect, "10.0.0.6", 7000);
    EXPECT_FALSE(d->haveUDPPreConnectRs(udp, mode, addr, sizeof(addr), port)) << "not a UDP mode";
    EXPECT_TRUE(d->haveUDPPreConnection(udp));
    d->clearPreConnection();
    EXPECT_FALSE(d->haveUDPPreConnection(udp));
    EXPECT_FALSE(d->haveTCPPreConnectRs(mode, addr, sizeof(addr), port));
}

TEST(TunlDeviceTest, ModeMasksAndLanAddress) {
    sp<TunlDevice> d = TunlDevice::Create("gid2");
    d->setUnableConnMode(kModePunch1 | kModePunch2);
    EXPECT_FALSE(d->enableConnMode(kModePunch1));
    EXPECT_TRUE(d->enableConnMode(kModeLocalSct));
    // Enabling takes single bits out of the blocked set. kModePunch2 stays blocked, so the
    // combined query below fails although kModePunch1 alone passes.
    d->setEnableConnMode(kModePunch1);
    EXPECT_TRUE(d->enableConnMode(kModePunch1));
    EXPECT_FALSE(d->enableConnMode(kModePunch1 | kModePunch2));
    d->clearConnmode();
    EXPECT_TRUE(d->enableConnMode(kModePunch2));

    char addr[16];
    uint16_t port = 0;
    EXPECT_EQ(d->getLanDeviceAddr(kModeLanSct, addr, sizeof(addr), port), -1);
    sp<LanDevice> lan = new LanDevice;
    lan->setParams("192.168.1.20", 9000, 9001);
    d->setLanDevice(true, lan);
    ASSERT_EQ(d->getLanDeviceAddr(kModeLanSct, addr, sizeof(addr), port), 0);
    EXPECT_STREQ(addr, "192.168.1.20");
    EXPECT_EQ(port, 9000);
    // Both modes read the same LanDevice, and the mode picks the port: 9000 for kModeLanSct, 9001
    // for kModeDirectTcp.
    d->getLanDeviceAddr(kModeDirectTcp, addr, sizeof(addr), port);
    EXPECT_EQ(port, 9001);
}

TEST(TunlDeviceTest, RelayServerRecordByAddressOrHostName) {
    sp<BrinSvrInfo> info = new BrinSvrInfo;
    // setParams sorts its text by form: a host name gives kind 2 and fills mHostName, a dotted
    // address gives kind 1 and fills mAddress. Since the other field is not wiped, mKind tells
    // which one is current.
    info->setParams("relay.example.net", 6000, BrinSvrInfo::kDefaultUdpPort);
    EXPECT_EQ(info->mKind, 2);
    EXPECT_STREQ(info->mHostName, "relay.example.net");
    EXPECT_STREQ(info->mAddress, "");
    info->setParams("10.1.2.3", 6001, BrinSvrInfo::kDefaultUdpPort);
    EXPECT_EQ(info->mKind, 1);
    EXPECT_STREQ(info->mAddress, "10.1.2.3");
    EXPECT_STREQ(info->mHostName, "relay.example.net") << "the other field keeps its content";
    EXPECT_EQ(info->mPort, 6001);
    EXPECT_EQ(info->mUdpPort, 28678);

    sp<TunlDevice> d = TunlDevice::Create("gid3");
    d->setBrinSvrInfo(true, info);
    EXPECT_TRUE(d->haveBrinSvrInfo());
    d->setNonBrinSvrInfo();
    // Both outputs start with the opposite of the expected values, so the checks prove that
    // getBrinSvrInfo overwrites them, including resetting the pointer to null.
    bool have = true;
    sp<BrinSvrInfo> out = info;
    d->getBrinSvrInfo(have, out);
    EXPECT_FALSE(have);
    EXPECT_EQ(out, nullptr);
}

// Empty pieces at the start or in the middle are kept, but a separator at the end adds none:
// "a::b:" gives "a", "" and "b". Empty text gives no pieces, and a separator may be longer than
// one character.
TEST(SplitStringTest, Table) {
    struct Case {
        const char* text;
        const char* sep;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a:b:c", ":", {"a", "b", "c"}}, {"a::b:", ":", {"a", "", "b"}}, {":a", ":", {"", "a"}}, {"", ":", {}},
        {"one", ":", {"one"}},           {"x<>y<>", "<>", {"x", "y"}},
    };
    for (const Case& c : cases) {
        Vector<VString> out;
        // The leftover entry must vanish, which shows that splitString replaces the content of out
        // and does not append to it.
        out.push_back(VString("stale"));
        splitString(VString(c.text), c.sep, out);
        std::vector<std::string> got;
        for (size_t i = 0; i < out.size(); ++i)
            got.emplace_back(out[i].c_str());
        EXPECT_EQ(got, c.pieces) << c.text;
    }
}

TEST(DeviceTaskTest, CompletionRunsLaterOnTheSchedulerOnlyForCallingTypes) {
    sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    env->start();
    sp<SchedulerThread> thread = new SchedulerThread(env);
    ASSERT_TRUE(thread->start());

    // The callback captures these locals by reference and runs on the scheduler thread, so they
    // have to outlive it; the mutex guards done and where.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<uint32_t, int>> done;
    std::thread::id where;
    auto callback = [&](int result, sp<DeviceTask>& task) {
        std::lock_guard<std::mutex> g(m);
        done.emplace_back(task->Id(), result);
        where = std::this_thread::get_id();
        cv.notify_all();
    };
    sp<TunlDevice> d = TunlDevice::Create("gid4");
    sp<DeviceTask> silent = new DeviceTask(kTaskNone, d, 1);
    silent->setCallback(callback, nullptr, nullptr);
    sp<DeviceTask> connect = new DeviceTask(kTaskConnect, d, 2);
    connect->setCallback(callback, nullptr, nullptr);
    EXPECT_EQ(connect->getState(), kTaskActive);
    // The silent task is posted ahead of connect. A callback from it would add a pair with id 1,
    // and the comparison with the single pair {2, -5303} would fail.
    silent->postTaskDone(env, -3);
    connect->postTaskDone(env, -5303);
    {
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(20), [&] { return !done.empty(); }));
        EXPECT_EQ(done, (std::vector<std::pair<uint32_t, int>>{{2, -5303}})) << "type 0 never calls back";
        EXPECT_NE(where, std::this_thread::get_id());
    }
    // The result is stored in the task even when its type suppresses the callback.
    EXPECT_EQ(silent->getResult(), -3);
    thread->stop(true);
    env->stop();
}

} // namespace
