// A peer-to-peer login end to end: the adapter starts its peer-to-peer client against a fake
// rendezvous server, a local forward leads over a peer link to a second client in the device role,
// and that client connects to the simulated device's port on loopback. The device SDK stand-in logs
// in to 127.0.0.1 on the forward's local port with connect type 2, or the adapter's peer-to-peer
// login routine finds its own way to the device.
#include "FakeRendezvous.h"
#include "NatTestSupport.h"
#include "NativeAdapter.h"
#include "P2pClient.h"
#include "SimulatedDevices.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kModePeerToPeer = 2;
constexpr char kPeerId[] = "lume-peer-0001";

const OutsideSdk& Sdk() {
    static const OutsideSdk sdk = BindOutsideSdk(OUTSIDE_SDK_DIR);
    return sdk;
}

class PeerForwardLoginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim = new SimulatedDevices();
        ASSERT_TRUE(sim->Start()) << "the device simulator did not start";
    }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(sim, nullptr);
        UseLoopbackOnly();
        Forwarder_SetRetryInterval(200);
        device = std::make_unique<DevicePeerProcess>(server.ip(0), server.port(0), kPeerId);
        ASSERT_TRUE(Sdk().complete);
        adapter = std::make_unique<NativeAdapter>(Sdk(), sim->TempPath("LumeSDK.ini"));
        ASSERT_TRUE(adapter->Init(0));
    }

    void TearDown() override {
        Sdk().Cleanup();
        adapter.reset();
        device.reset();
        P2P_Stop();
    }

    void StartClient() {
        ASSERT_TRUE(
            adapter->InitP2PServerAddress(server.ip(0), server.port(0), "unused", "access-key", kModePeerToPeer));
        ASSERT_TRUE(WaitUntil([&] { return P2P_IsReady() == 1 && server.isRegistered(kPeerId); }));
    }

    // A forward to the simulated device's service port, its link up.
    int ForwardToDevice() {
        const int port = P2P_AddLocalForward(kPeerId, sim->Dvr().port, 0);
        EXPECT_GT(port, 0);
        EXPECT_TRUE(WaitUntil([&] { return P2P_GetForwardState(port, nullptr) == 1; }));
        return port;
    }

    int LoginThrough(int port, const char* password, LoginDeviceInfo* info) {
        const SimulatedDevices::Device& dvr = sim->Dvr();
        return adapter->LoginDevice("127.0.0.1", port, dvr.user.c_str(), password, info, LoginConnectPeerForward);
    }

    static SimulatedDevices* sim;
    FakeRendezvous server;
    std::unique_ptr<DevicePeerProcess> device;
    std::unique_ptr<NativeAdapter> adapter;
};

SimulatedDevices* PeerForwardLoginTest::sim = nullptr;

} // namespace

TEST_F(PeerForwardLoginTest, ALoginOverAForwardReachesTheDeviceAndAFailedOneRemovesTheForward) {
    StartClient();
    const SimulatedDevices::Device& dvr = sim->Dvr();

    const int port = ForwardToDevice();
    LoginDeviceInfo info{};
    const int login = LoginThrough(port, dvr.password.c_str(), &info);
    ASSERT_NE(login, 0);
    EXPECT_EQ(info.totalChannels, dvr.channels);
    EXPECT_EQ(info.alarmInputs, dvr.alarmInputs);
    EXPECT_EQ(info.alarmOutputs, dvr.alarmOutputs);
    EXPECT_EQ(info.deviceKind, DeviceKindDvr);
    TrafficRates traffic{};
    ASSERT_EQ(0, P2P_GetForwardTraffic(port, &traffic));
    EXPECT_GT(traffic.bytesReceived, 0u);
    EXPECT_GT(traffic.bytesSent, 0u);

    // The login did not make the forward, so its logout leaves it to its owner.
    EXPECT_TRUE(adapter->Logout(login));
    EXPECT_EQ(1, P2P_GetForwardState(port, nullptr));

    // The device refuses the password through the forward: the forward goes, the link with it.
    info = LoginDeviceInfo{};
    EXPECT_EQ(0, LoginThrough(port, "not-the-password", &info));
    EXPECT_EQ(-1, P2P_GetForwardState(port, nullptr));
    EXPECT_EQ(-1, P2P_GetForwardTraffic(port, &traffic));

    // A new forward to the same device still carries a login.
    const int again = ForwardToDevice();
    const int second = LoginThrough(again, dvr.password.c_str(), &info);
    EXPECT_NE(second, 0);
    EXPECT_TRUE(adapter->Logout(second));
    P2P_RemoveForward(again);
}

TEST_F(PeerForwardLoginTest, AFailedLoginLeavesOtherForwardsAlone) {
    StartClient();
    const int kept = ForwardToDevice();
    const int failing = ForwardToDevice();
    ASSERT_NE(kept, failing);
    LoginDeviceInfo info{};
    EXPECT_EQ(0, LoginThrough(failing, "not-the-password", &info));
    EXPECT_EQ(-1, P2P_GetForwardState(failing, nullptr));
    EXPECT_EQ(1, P2P_GetForwardState(kept, nullptr));
    const int login = LoginThrough(kept, sim->Dvr().password.c_str(), &info);
    EXPECT_NE(login, 0);
    EXPECT_TRUE(adapter->Logout(login));
    P2P_RemoveForward(kept);
}

TEST_F(PeerForwardLoginTest, ASecondStartKeepsTheRunningClient) {
    StartClient();
    FakeRendezvous other;
    EXPECT_TRUE(adapter->InitP2PServerAddress(other.ip(0), other.port(0), "", "other-key", kModePeerToPeer));

    // The client stays with its first server: a link through it still comes up and carries a login.
    const int port = ForwardToDevice();
    LoginDeviceInfo info{};
    const int login = LoginThrough(port, sim->Dvr().password.c_str(), &info);
    EXPECT_NE(login, 0);
    EXPECT_TRUE(other.registeredIds().empty());
    EXPECT_TRUE(adapter->Logout(login));
    P2P_RemoveForward(port);
}

TEST_F(PeerForwardLoginTest, AnEmptyHostStartsNothing) {
    EXPECT_TRUE(adapter->InitP2PServerAddress("", server.port(0), "", "access-key", kModePeerToPeer));
    EXPECT_TRUE(adapter->InitP2PServerAddress(nullptr, server.port(0), "", "access-key", kModePeerToPeer));
    EXPECT_EQ(-1, P2P_IsReady()); // the rendezvous client has no socket: it never started

    // Nothing counts as started, so the first call with a host starts the client.
    StartClient();
}

namespace {

// What the rendezvous server holds for a device that can be reached directly: the first bytes of
// its data block name the port it serves.
FakeRendezvous::Device DirectDevice(int port) {
    FakeRendezvous::Device device;
    device.address = "127.0.0.1:" + std::to_string(port);
    std::string data(16, '\0');
    data[0] = data[1] = 1;
    PutLe32(reinterpret_cast<uint8_t*>(&data[8]), uint32_t(port));
    device.payload = data;
    return device;
}

} // namespace

TEST_F(PeerForwardLoginTest, TheLoginRoutineLogsInOverAForwardThatGoesWithTheLogout) {
    StartClient();
    const SimulatedDevices::Device& dvr = sim->Dvr();
    LoginDeviceInfo info{};
    const int login = adapter->PeerToPeerLogin(kPeerId, dvr.port, dvr.user.c_str(), dvr.password.c_str(), &info);
    ASSERT_NE(login, 0);
    EXPECT_EQ(info.totalChannels, dvr.channels);
    EXPECT_EQ(info.deviceKind, DeviceKindDvr);
    EXPECT_EQ(1, NatClient_ActiveLinks()); // the forward's link to the device
    EXPECT_GE(server.received(1004), 1);

    // The forward was the routine's own: the logout removes it, and the link with it.
    EXPECT_TRUE(adapter->Logout(login));
    EXPECT_EQ(0, NatClient_ActiveLinks());

    const int again = adapter->PeerToPeerLogin(kPeerId, dvr.port, dvr.user.c_str(), dvr.password.c_str(), &info);
    EXPECT_NE(again, 0);
    EXPECT_TRUE(adapter->Logout(again));
}

TEST_F(PeerForwardLoginTest, TheLoginRoutineGoesDirectlyWhenTheServerNamesAnAddress) {
    StartClient();
    const SimulatedDevices::Device& dvr = sim->Dvr();
    server.addDevice("direct-dvr", DirectDevice(dvr.port));
    LoginDeviceInfo info{};
    const int login = adapter->PeerToPeerLogin("direct-dvr", 1, dvr.user.c_str(), dvr.password.c_str(), &info);
    ASSERT_NE(login, 0);
    EXPECT_EQ(info.totalChannels, dvr.channels);
    EXPECT_EQ(0, server.received(1004)); // no link was asked for
    EXPECT_EQ(0, NatClient_ActiveLinks());
    EXPECT_TRUE(adapter->Logout(login));
}

TEST_F(PeerForwardLoginTest, TheLoginRoutineGivesUpAndRemovesItsForward) {
    const SimulatedDevices::Device& dvr = sim->Dvr();
    LoginDeviceInfo info{};
    // The peer-to-peer client was never started.
    EXPECT_EQ(0, adapter->PeerToPeerLogin(kPeerId, dvr.port, dvr.user.c_str(), dvr.password.c_str(), &info));

    StartClient();
    FakeRendezvous::Device offline;
    offline.online = false;
    server.addDevice("offline-dvr", offline);
    EXPECT_EQ(0, adapter->PeerToPeerLogin("offline-dvr", dvr.port, dvr.user.c_str(), dvr.password.c_str(), &info));
    EXPECT_EQ(0, server.received(1004));

    // Online at the server, but no link comes up: the routine waits, then removes its forward, so
    // that no further link is asked for.
    FakeRendezvous::Device unreachable;
    server.addDevice("unreachable-dvr", unreachable);
    adapter->SetPeerForwardWait(1000);
    EXPECT_EQ(0, adapter->PeerToPeerLogin("unreachable-dvr", dvr.port, dvr.user.c_str(), dvr.password.c_str(), &info));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a request already under way lands
    const int asked = server.received(1004);
    EXPECT_GE(asked, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // three retry intervals
    EXPECT_EQ(asked, server.received(1004));
}
