// The hole keeper's passes driven with a clock of the test's own: who is sent a punch packet, who
// is re-pre-connected, answers refreshing the quiet time, and the schedule of send and read passes.
#include "PunchTestSupport.h"

#include "vantor/Connection1.h"
#include "vantor/PreConnectHoleKeeper.h"
#include "vantor/Sct.h"
#include "vantor/TunlTypes.h"

using namespace vantor;
using namespace discovery_test;

namespace {

// Times in these tests are microseconds, so 10 * kSecond - 1 lies one microsecond below the
// ten-second limit.
constexpr int64_t kSecond = 1000000;

// Every pass gets its time as an argument, so limits are tested to the microsecond without
// sleeping. The keeper's two kinds of pass share its phase: 1 means a send pass is next, 2 a read
// pass, and 0 stopped.
class HoleKeeperTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        // The null argument is enough here because runPass is handed the devices, the time and the
        // renewal callback.
        keeper = new PreConnectHoleKeeper(nullptr);
    }
    // A device with a stored UDP way to peer, last heard of at lastUs.
    sp<TunlDevice> kept(const char* gid, const UdpPeer& peer, int64_t lastUs) {
        sp<TunlDevice> d = TunlDevice::Create(gid);
        sp<Connection1> carrier = new Connection1(env, 1);
        EXPECT_GE(carrier->openConnection(0), 0);
        d->setUDPPreConnectRs(carrier, kModePunch2, "127.0.0.1", peer.port);
        // A pass measures quiet time as its now minus this value, so the caller sets it: lastUs of
        // 990 s and a pass at 1000 s give 10 s.
        d->setLastConnectedTime(lastUs);
        return d;
    }
    int64_t pass(const Vector<sp<TunlDevice>>& devices, int64_t now) {
        int64_t delay = 0;
        onScheduler([&] {
            // The callback only notes the name, so a renewed device gets no new way and the test
            // sees it as the keeper left it.
            delay = keeper->runPass(devices, now, [this](const sp<TunlDevice>& d) { renewed.push_back(d->getGid()); });
        });
        return delay;
    }

    sp<PreConnectHoleKeeper> keeper;
    std::vector<std::string> renewed;
};

TEST_F(HoleKeeperTest, QuietTimeDecidesBetweenNothingPacketAndRenewal) {
    // Both limits belong to the packet range: exactly 10 s and exactly 30 s still give a packet,
    // and one microsecond more than 30 s gives a renewal.
    struct Case {
        int64_t quietUs;
        bool packet;
        bool renew;
    } cases[] = {
        {10 * kSecond - 1, false, false},
        {10 * kSecond, true, false},
        {30 * kSecond, true, false},
        {30 * kSecond + 1, false, true},
    };
    const int64_t now = 1000 * kSecond;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quietUs);
        UdpPeer peer;
        renewed.clear();
        // A case that sent a packet leaves phase 2, and the next pass would then only read
        // answers. Stopping and starting brings the keeper back to phase 1.
        keeper->stop();
        keeper->startKeeper();
        sp<TunlDevice> d = kept("KEEP-1", peer, now - c.quietUs);
        Vector<sp<TunlDevice>> devices;
        devices.add(d);
        const int64_t delay = pass(devices, now);
        Bytes got = peer.receive(c.packet ? 5000 : 0);
        if (c.packet) {
            ASSERT_EQ(got.size(), 76u);
            // The type is stored low byte first: bytes 08 10 give 0x08 | 0x10 << 8 = 0x1008.
            EXPECT_EQ(got[0] | got[1] << 8, 0x1008);
            EXPECT_EQ(delay, 2 * kSecond) << "answers are read two seconds later";
            EXPECT_EQ(keeper->phase(), 2);
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(delay, 8 * kSecond);
            EXPECT_EQ(keeper->phase(), 1);
        }
        sp<Connection1> socket;
        // Renewal also drops the stored way, whereas a packet or no action keeps it.
        EXPECT_EQ(d->haveUDPPreConnection(socket), !c.renew);
        EXPECT_EQ(renewed, c.renew ? std::vector<std::string>{"KEEP-1"} : std::vector<std::string>{});
    }
}

TEST_F(HoleKeeperTest, DeviceInUseIsNeverTouched) {
    UdpPeer peer;
    keeper->startKeeper();
    // Last heard of at 0 and visited at 1000 s, this device is far past the renewal limit, so only
    // the client count holds the keeper back.
    sp<TunlDevice> d = kept("USED-1", peer, 0);
    d->incClient();
    Vector<sp<TunlDevice>> devices;
    devices.add(d);
    EXPECT_EQ(pass(devices, 1000 * kSecond), 8 * kSecond);
    EXPECT_TRUE(peer.receive(0).empty());
    EXPECT_TRUE(renewed.empty());
    sp<Connection1> socket;
    EXPECT_TRUE(d->haveUDPPreConnection(socket));
}

// While the reliable-UDP layer works on the stored socket, the keeper neither sends through it nor
// throws the way away, however quiet the device is.
TEST_F(HoleKeeperTest, CarrierInUseByReliableUdpIsLeftAlone) {
    startup();
    const int64_t now = 1000 * kSecond;
    // Without the listener, 15 s would bring a packet and 40 s a renewal.
    for (int64_t quiet : {15 * kSecond, 40 * kSecond}) {
        SCOPED_TRACE(quiet);
        UdpPeer peer;
        renewed.clear();
        keeper->stop();
        keeper->startKeeper();
        sp<TunlDevice> d = kept("SCT-OWNED-1", peer, now - quiet);
        sp<Connection1> carrier;
        ASSERT_TRUE(d->haveUDPPreConnection(carrier));
        int sct = SCTOpen();
        // The listener is bound to the carrier's own descriptor, which is what puts the stored
        // socket in use.
        ASSERT_GE(SCTBind(sct, carrier->fInputSocketNum()), 0);
        ASSERT_GE(SCTListen(sct, 1), 0);
        Vector<sp<TunlDevice>> devices;
        devices.add(d);
        EXPECT_EQ(pass(devices, now), 8 * kSecond);
        EXPECT_EQ(keeper->phase(), 1);
        EXPECT_TRUE(peer.receive(0).empty());
        EXPECT_TRUE(renewed.empty());
        EXPECT_TRUE(d->haveUDPPreConnection(carrier));
        // Being skipped does not count as being heard of, so the quiet time goes on growing.
        EXPECT_EQ(d->getLastConnectedTime(), now - quiet);
        SCTClose(&sct);
        EXPECT_TRUE(sctReleased(carrier->getLocalPort()));
    }
}

TEST_F(HoleKeeperTest, AnswerBetweenPassesRefreshesTheDevice) {
    UdpPeer peer;
    keeper->startKeeper();
    const int64_t now = 1000 * kSecond;
    sp<TunlDevice> d = kept("ANS-1", peer, now - 15 * kSecond);
    Vector<sp<TunlDevice>> devices;
    devices.add(d);
    EXPECT_EQ(pass(devices, now), 2 * kSecond);
    sockaddr_in from{};
    ASSERT_EQ(peer.receive(5000, &from).size(), 76u);
    // Neither answer has the 0x1008 type of a punch packet, yet the device counts as heard of.
    peer.sendTo(from, Bytes(76, 0));
    peer.sendTo(from, Bytes(8, 1));
    // The read pass takes both answers; the device is quiet for less than 10 s afterwards.
    sp<Connection1> carrier;
    ASSERT_TRUE(d->haveUDPPreConnection(carrier));
    // The read pass must not run before an answer has arrived, or the device would stay 17 s
    // quiet.
    ASSERT_EQ(waitData0(carrier->fInputSocketNum(), 5000), 1);
    EXPECT_EQ(pass(devices, now + 2 * kSecond), 8 * kSecond);
    // The time stored is that of the read pass, not of the answer's arrival.
    EXPECT_EQ(d->getLastConnectedTime(), now + 2 * kSecond);
    EXPECT_EQ(keeper->phase(), 1);
    // Quiet time is 10 - 2 = 8 s. Without the refresh it would be 25 s and a packet would go out.
    EXPECT_EQ(pass(devices, now + 10 * kSecond), 8 * kSecond) << "8 s later the device is still fresh";
    EXPECT_TRUE(peer.receive(0).empty());
}

TEST_F(HoleKeeperTest, StartTwiceRunsOneSchedule) {
    EXPECT_EQ(keeper->startKeeper(), 0);
    EXPECT_EQ(keeper->phase(), 1);
    // A second start reports 1 instead of 0, and one stop is enough to end the schedule.
    EXPECT_EQ(keeper->startKeeper(), 1);
    keeper->stop();
    EXPECT_EQ(keeper->phase(), 0);
    EXPECT_EQ(pass({}, 0), 8 * kSecond) << "no devices: the next send pass in 8 s";
}

} // namespace
