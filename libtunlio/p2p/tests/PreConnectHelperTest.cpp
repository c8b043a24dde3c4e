// Pre-connection on a running service with component doubles: refusals before any attempt, the
// TCP rung stored as the working way, and a refused TCP connect falling through to the server query.
#include "DiscoveryTestSupport.h"
#include "ServiceDoubles.h"

#include "vantor/BrinSvrInfo.h"
#include "vantor/DevConnInfo.h"
#include "vantor/PreConnectHelper.h"
#include "vantor/TunlTypes.h"

using namespace vantor;
using namespace vantor::testing_doubles;
using namespace discovery_test;

namespace {

class PreConnectTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        helper = new PreConnectHelper(service.get());
    }
    void TearDown() override {
        run([this] { helper->stop(); });
        helper.clear();
        ServiceTest::TearDown();
    }
    void run(std::function<void()> fn) {
        std::promise<void> done;
        struct Job {
            std::function<void()> fn;
            std::promise<void>* done;
        } job{std::move(fn), &done};
        service->envir()->triggerTask_l(
            [](void* d) {
                auto* j = static_cast<Job*>(d);
                j->fn();
                j->done->set_value();
            },
            &job);
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    sp<TunlDevice> device(const char* gid, int status, int mode, uint16_t port, uint16_t udpPort = 1) {
        sp<TunlDevice> d = TunlDevice::Create(gid);
        sp<DevConnInfo> info = new DevConnInfo;
        info->setParams(status, mode, "127.0.0.1", port);
        d->setDevConnInfo(true, info);
        sp<BrinSvrInfo> brin = new BrinSvrInfo;
        brin->setParams("127.0.0.1", 1, udpPort);
        d->setBrinSvrInfo(true, brin);
        return d;
    }
    // Hands a device task to the helper; results arrive in results.
    void doTask(const sp<TunlDevice>& d, TaskType type = kTaskConnect) {
        sp<DeviceTask> task = new DeviceTask(type, d, 41);
        task->setCallback(
            [this](int result, sp<DeviceTask>& t) {
                results.add(std::string(t->getTunlDevice()->getGid()) + ":" + std::to_string(result));
            },
            nullptr, nullptr);
        run([this, task] { helper->doTask(task, 0); });
    }

    sp<PreConnectHelper> helper;
    Collector<std::string> results;
};

TEST_F(PreConnectTest, RefusedBeforeAnyAttempt) {
    script.inLan.insert("LAN-1");
    doTask(device("LAN-1", 0, 0, 80));
    doTask(device("NOINFO-1", 1, 0, 80));
    doTask(device("MODE-1", 0, 5, 80));
    EXPECT_EQ(results.waitFor(3), (std::vector<std::string>{"LAN-1:-2", "NOINFO-1:-1", "MODE-1:-2"}));
}

TEST_F(PreConnectTest, WorkingTcpWayIsStoredAndDuplicateRefused) {
    TcpServer camera;
    sp<TunlDevice> d = device("TCP-1", 0, 0, camera.port);
    doTask(d);
    doTask(device("TCP-1", 0, 0, camera.port));
    ASSERT_TRUE(camera.accept());
    std::vector<std::string> got = results.waitFor(2);
    EXPECT_EQ(got, (std::vector<std::string>{"TCP-1:-3", "TCP-1:0"}));
    uint32_t mode = 0;
    char address[32] = {};
    uint16_t port = 0;
    ASSERT_TRUE(d->haveTCPPreConnectRs(mode, address, sizeof(address), port));
    EXPECT_EQ(mode, uint32_t(kModeTcpPreconnect));
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(port, camera.port);
    EXPECT_GT(d->getLastConnectedTime(), 0);
    run([this] { EXPECT_EQ(helper->taskOf("TCP-1"), nullptr) << "a finished task leaves the table"; });
}

TEST_F(PreConnectTest, RefusedTcpMarksTheModeAndAsksTheRelayServer) {
    TcpServer camera;
    camera.refuse();
    UdpPeer relay;
    sp<TunlDevice> d = device("TCP-2", 0, 0, camera.port, relay.port);
    doTask(d);
    Bytes query = relay.receive(5000);
    ASSERT_EQ(query.size(), 36u) << "the server query follows the refused connect";
    EXPECT_FALSE(d->enableConnMode(kModeTcpPreconnect));
    run([this] {
        sp<PreConnectTask> t = helper->taskOf("TCP-2");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->step, kStepQuery1);
    });
}

TEST_F(PreConnectTest, ModeTwoStartsWithTheServerQuery) {
    TcpServer camera;
    UdpPeer relay;
    doTask(device("UDP-1", 0, 2, camera.port, relay.port));
    ASSERT_EQ(relay.receive(5000).size(), 36u);
    EXPECT_FALSE(camera.accept(200)) << "no TCP attempt";
}

} // namespace
