// Login paths against a scripted SDK: what reaches the SDK and what the caller gets back.
#include "FakeSdk.h"
#include "NativeAdapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// The tests drive one real adapter on top of a scripted SDK. A test sets what the SDK will answer,
// calls the adapter, then reads both the caller's struct and the calls the fake recorded.
class NativeLoginTest : public ::testing::Test {
protected:
    // Members are built in declaration order and destroyed in reverse, so the fake must stay above
    // the adapter: its table is needed to construct the adapter, and it must still exist while the
    // adapter is torn down.
    FakeSdk fake;
    NativeAdapter adapter{fake.Table()};

    // Fills the struct with marks before a login, so that a field the adapter leaves alone can be
    // told from one it sets to zero. An untouched int reads 0x11111111, an untouched failure reads
    // 77, and the four caller bytes differ from each other, so a shifted write would show too.
    LoginDeviceInfo CallerInfo() const {
        LoginDeviceInfo info;
        std::memset(&info, 0x11, sizeof info);
        info.failure = 77;
        info.callerBytes[0] = 0xA1;
        info.callerBytes[1] = 0xA2;
        info.callerBytes[2] = 0xA3;
        info.callerBytes[3] = 0xA4;
        return info;
    }
};

} // namespace

// Each row gives what the device reports and what the caller must then find. The total is analog
// plus IP channels, as in the hvr row, where 4 + 4 gives 8. The audio count is the talk count in
// the dvr, ipc and hvr rows, but 8 in the nvr row, which reports 1 talk channel and 8 IP channels.
TEST_F(NativeLoginTest, FillsLoginInfoFromTheDevice) {
    struct Case {
        const char* name;
        int analog, ip, inputs, outputs, talk, value, type;
        const char* model;
        // expected
        int totalChannels, ipChannels, alarmInputs, alarmOutputs, audioChannels, kind;
    };
    // This is what an int field holds when the login has not written it after CallerInfo.
    const int kept = 0x11111111;
    // In the "qx model" row the model text outweighs the reported NVR type and brings the audio
    // count to 0, while the lower-case "qx" changes nothing. In the last row a count of 255 is not
    // copied: the IP count stays as it was too, although the device reports 6, and the audio count
    // is still filled in.
    const Case cases[] = {
        {"dvr", 4, 0, 2, 1, 1, 3, CORVANE_TYPE_DVR, "D4", 4, 0, 2, 1, 1, DeviceKindDvr},
        {"nvr", 0, 8, 4, 2, 1, 1, CORVANE_TYPE_NVR, "N8", 8, 8, 4, 2, 8, DeviceKindNvr},
        {"ipc", 1, 0, 1, 1, 1, 0, CORVANE_TYPE_IPC, "C1", 1, 0, 1, 1, 1, DeviceKindIpc},
        {"hvr", 4, 4, 0, 0, 2, 0, CORVANE_TYPE_HVR, "H", 8, 4, 0, 0, 2, DeviceKindHvr},
        {"ivr maps to dvr", 4, 0, 0, 0, 0, 0, CORVANE_TYPE_IVR, "I", 4, 0, 0, 0, 0, DeviceKindDvr},
        {"qx model", 1, 0, 0, 0, 1, 0, CORVANE_TYPE_NVR, "IPC-QX20", 1, 0, 0, 0, 0, DeviceKindIpcQx},
        {"qx is case-sensitive", 1, 0, 0, 0, 1, 0, CORVANE_TYPE_IPC, "qx", 1, 0, 0, 0, 1, DeviceKindIpc},
        {"255 keeps the caller's counts", 255, 6, 255, 255, 1, 0, CORVANE_TYPE_DVR, "", kept, kept, kept, kept, 1,
         DeviceKindDvr},
    };
    for (const Case& c : cases) {
        // Clearing the whole record first also zeroes the model, so a short name does not keep the
        // tail of a longer one, and the copy below, one byte short of the array, stays terminated.
        fake.device = CorvaneDeviceInfo{};
        fake.device.analogChannels = c.analog;
        fake.device.ipChannels = c.ip;
        fake.device.alarmInputs = c.inputs;
        fake.device.alarmOutputs = c.outputs;
        fake.device.talkChannels = c.talk;
        fake.device.deviceValue = c.value;
        fake.device.deviceType = c.type;
        std::strncpy(fake.device.model, c.model, sizeof fake.device.model - 1);

        // A fresh struct per row keeps the results of one row from passing for those of the next.
        LoginDeviceInfo info = CallerInfo();
        ASSERT_NE(adapter.LoginDevice("10.0.0.5", 9000, "admin", "pw", &info, LoginConnectDirect), 0) << c.name;
        EXPECT_EQ(info.totalChannels, c.totalChannels) << c.name;
        EXPECT_EQ(info.ipChannels, c.ipChannels) << c.name;
        EXPECT_EQ(info.alarmInputs, c.alarmInputs) << c.name;
        EXPECT_EQ(info.alarmOutputs, c.alarmOutputs) << c.name;
        EXPECT_EQ(info.audioChannels, c.audioChannels) << c.name;
        EXPECT_EQ(info.deviceValue, c.value) << c.name;
        EXPECT_EQ(info.deviceKind, c.kind) << c.name;
        // A successful login leaves the failure field as the caller set it, so a caller may read
        // it only after a return of 0.
        EXPECT_EQ(info.failure, 77) << c.name;
        const uint8_t callerBytes[4] = {0xA1, 0xA2, 0xA3, 0xA4};
        EXPECT_EQ(std::memcmp(info.callerBytes, callerBytes, 4), 0) << c.name;
    }
}

TEST_F(NativeLoginTest, ConnectTypesReachTheSdkAsTheyShould) {
    LoginDeviceInfo info = CallerInfo();
    ASSERT_NE(adapter.LoginDevice("cam.example", 9000, "\xE4\xB8\xAD", "pw", &info, 4), 0); // 4 acts as direct
    // The count is asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(fake.logins.size(), 1u);
    EXPECT_EQ(fake.logins[0].host, "cam.example");
    EXPECT_EQ(fake.logins[0].port, 9000);
    // One character goes in as three UTF-8 bytes and comes out as two GBK bytes.
    EXPECT_EQ(fake.logins[0].user, "\xD6\xD0"); // the user name goes out in the local code page
    EXPECT_EQ(fake.logins[0].flag, 0);
    EXPECT_EQ(fake.logins[0].timeout, 0);
    // The login also opened one alarm channel, without a further call from the caller.
    EXPECT_EQ(fake.openedAlarms.size(), 1u);

    ASSERT_NE(adapter.LoginDevice("DEV-0001", 0, "admin", "pw", &info, LoginConnectDeviceId), 0);
    EXPECT_EQ(fake.logins[1].host, "DEV-0001");
    // A login by device id passes the id as the host and differs in its flag and its timeout of
    // 20000, where the direct login above passed 0 for both.
    EXPECT_EQ(fake.logins[1].flag, CORVANE_LOGIN_BY_ID);
    EXPECT_EQ(fake.logins[1].timeout, 20000);
}

// For a login by device id the adapter asks for the id's status first. Both an unknown and an
// offline id end the call with 0, but only the unknown one is released.
TEST_F(NativeLoginTest, DeviceIdStatusDecidesBeforeAnyLogin) {
    LoginDeviceInfo info = CallerInfo();
    fake.idStatus = CORVANE_ID_UNKNOWN;
    EXPECT_EQ(adapter.LoginDevice("DEV-9", 0, "admin", "", &info, LoginConnectDeviceId), 0);
    ASSERT_EQ(fake.releasedIds.size(), 1u);
    EXPECT_EQ(fake.releasedIds[0], "DEV-9");

    fake.idStatus = CORVANE_ID_OFFLINE;
    EXPECT_EQ(adapter.LoginDevice("DEV-9", 0, "admin", "", &info, LoginConnectDeviceId), 0);
    // The count is still 1 from the first call, so the offline id was not released.
    EXPECT_EQ(fake.releasedIds.size(), 1u);
    EXPECT_TRUE(fake.logins.empty());
}

TEST_F(NativeLoginTest, AFailedLoginTellsWhatTheSdkSaidOfTheDevice) {
    constexpr int kUntouched = 77; // CallerInfo's
    const struct Case {
        const char* name;
        int error;
        int failure;
    } cases[] = {
        {"wrong user or password", CORVANE_ERR_PASSWORD, LoginFailureCredentials},
        {"refused", CORVANE_ERR_REFUSED, LoginFailureRefused},
        {"not reached", CORVANE_ERR_CONNECT, LoginFailureUnreachable},
        {"no answer in time", CORVANE_ERR_TIMEOUT, LoginFailureSilent},
        {"connection lost during the login", CORVANE_ERR_DISCONNECTED, LoginFailureBrokenOff},
        {"an error that says nothing of the device", CORVANE_ERR_NOT_INIT, kUntouched},
    };
    // A login handle of 0 is the SDK's failure answer; the adapter then turns loginError into the
    // failure code.
    fake.nextLogin = 0;
    for (const Case& c : cases) {
        fake.loginError = c.error;
        LoginDeviceInfo info = CallerInfo();
        EXPECT_EQ(adapter.LoginDevice("10.0.0.5", 9000, "admin", "pw", &info, LoginConnectDirect), 0) << c.name;
        EXPECT_EQ(info.failure, c.failure) << c.name;
        // The struct is marked again, otherwise the failure code left by the direct login would
        // satisfy the check for the device id login.
        info = CallerInfo();
        EXPECT_EQ(adapter.LoginDevice("DEV-1", 0, "admin", "pw", &info, LoginConnectDeviceId), 0) << c.name;
        EXPECT_EQ(info.failure, c.failure) << c.name << ", by device id";
    }

    // A registered device id whose device does not answer now: unreachable, and no login is tried.
    fake.idStatus = CORVANE_ID_OFFLINE;
    // The loop above made its own login attempts, so the check compares with the count so far and
    // not with zero.
    const size_t tried = fake.logins.size();
    LoginDeviceInfo info = CallerInfo();
    EXPECT_EQ(adapter.LoginDevice("DEV-1", 0, "admin", "pw", &info, LoginConnectDeviceId), 0);
    EXPECT_EQ(info.failure, LoginFailureUnreachable);
    EXPECT_EQ(fake.logins.size(), tried);
}

// The adapter maps a local port to the device, logs in through it and remembers the handle with
// the mapping. A later login to the same device gets that handle, and the logout deletes the port.
TEST_F(NativeLoginTest, PortMappingLoginReusesAndReleasesItsPort) {
    LoginDeviceInfo info = CallerInfo();
    fake.nextLogin = 1; // a handle of 1 is a handle like any other
    const int login = adapter.LoginDevice("DEV-1", 0, "admin", "pw", &info, LoginConnectPortMapping);
    ASSERT_EQ(login, 1);
    ASSERT_EQ(fake.addedPorts.size(), 1u);
    ASSERT_EQ(fake.logins.size(), 1u);
    // The SDK sees the local end of the mapping, not the device id.
    EXPECT_EQ(fake.logins[0].host, "127.0.0.1");
    EXPECT_EQ(fake.logins[0].port, fake.addedPorts[0]);
    EXPECT_EQ(fake.logins[0].timeout, 15000);
    EXPECT_EQ(fake.logins[0].lastFlag, 1);

    // Logged in already through its mapping: the same handle, no second login or mapping.
    EXPECT_EQ(adapter.LoginDevice("DEV-1", 0, "admin", "pw", &info, LoginConnectPortMapping), 1);
    EXPECT_EQ(fake.logins.size(), 1u);
    EXPECT_EQ(fake.addedPorts.size(), 1u);

    EXPECT_TRUE(adapter.Logout(login));
    ASSERT_EQ(fake.deletedPorts.size(), 1u);
    EXPECT_EQ(fake.deletedPorts[0], fake.addedPorts[0]);
    adapter.Logout(login); // nothing left to delete
    EXPECT_EQ(fake.deletedPorts.size(), 1u);
}

// Covers both places where such a login can fail: before the port exists and after. Once a port
// has been added, a failed login has to delete it.
TEST_F(NativeLoginTest, FailedPortMappingLoginsLeaveNoPortBehind) {
    LoginDeviceInfo info = CallerInfo();
    fake.addPortResult = TESSALY_ERR_NO_DEVICE;
    EXPECT_EQ(adapter.LoginDevice("DEV-2", 0, "admin", "pw", &info, LoginConnectPortMapping), 0);
    EXPECT_TRUE(fake.logins.empty()); // no login without a mapping

    fake.addPortResult = TESSALY_OK;
    fake.nextLogin = 0; // the device refuses
    EXPECT_EQ(adapter.LoginDevice("DEV-2", 0, "admin", "pw", &info, LoginConnectPortMapping), 0);
    // The refused add of the first try is not in this list, so the one entry belongs to the second
    // try.
    ASSERT_EQ(fake.addedPorts.size(), 1u);
    ASSERT_EQ(fake.deletedPorts.size(), 1u);
    EXPECT_EQ(fake.deletedPorts[0], fake.addedPorts[0]);

    fake.nextLogin = 300; // the next try maps again and logs in
    EXPECT_EQ(adapter.LoginDevice("DEV-2", 0, "admin", "pw", &info, LoginConnectPortMapping), 300);
    // A second entry shows that the failed login left no mapping to be reused.
    EXPECT_EQ(fake.addedPorts.size(), 2u);
}

// Two threads log in to one device at once. The one that comes second must get the first one's
// handle, whether it arrives during that login or after it.
TEST_F(NativeLoginTest, ConcurrentPortMappingLoginsShareOneMapping) {
    // The delay keeps the first login under way long enough for the second thread to run into it.
    fake.loginDelayMs = 50;
    // Each thread writes its own slot, and the slots are read after both joins, so they need no
    // lock.
    int handles[2] = {0, 0};
    std::thread first([&] {
        LoginDeviceInfo info{};
        handles[0] = adapter.LoginDevice("DEV-3", 0, "admin", "pw", &info, LoginConnectPortMapping);
    });
    std::thread second([&] {
        LoginDeviceInfo info{};
        handles[1] = adapter.LoginDevice("DEV-3", 0, "admin", "pw", &info, LoginConnectPortMapping);
    });
    first.join();
    second.join();
    ASSERT_NE(handles[0], 0);
    EXPECT_EQ(handles[0], handles[1]);
    EXPECT_EQ(fake.addedPorts.size(), 1u);
    adapter.Logout(handles[0]);
    // Comparing the whole lists shows that the shared port was deleted exactly once, by a single
    // logout.
    EXPECT_EQ(fake.deletedPorts, fake.addedPorts);
}

// Mode 3 creates a mapping server whose handle is the fake's mapServer. That starts as 7, which is
// why 7 is the first to be destroyed below.
TEST_F(NativeLoginTest, PortMappingServerSettings) {
    EXPECT_TRUE(adapter.InitP2PServerAddress("127.0.0.1", 37010, "a", "b", 3));
    EXPECT_TRUE(fake.destroyedServers.empty());
    // A new server replaces the old one, which is freed.
    fake.mapServer = 8;
    EXPECT_TRUE(adapter.InitP2PServerAddress("127.0.0.1", 37011, "a", "b", 3));
    EXPECT_EQ(fake.destroyedServers, std::vector<int>{7});
    // A handle of 0 means that the server could not be created. The old server, 8, is freed all
    // the same, so no server is left and the port-mapping login below fails before it reaches the
    // SDK.
    fake.mapServer = 0;
    EXPECT_FALSE(adapter.InitP2PServerAddress("127.0.0.1", 37010, "a", "b", 3));
    EXPECT_EQ(fake.destroyedServers, (std::vector<int>{7, 8}));
    LoginDeviceInfo info{};
    EXPECT_EQ(adapter.LoginDevice("DEV-4", 0, "admin", "pw", &info, LoginConnectPortMapping), 0);
    EXPECT_TRUE(fake.logins.empty());
    // With mode 0 the call succeeds although mapServer is still 0, the value that made mode 3 fail
    // above.
    EXPECT_TRUE(adapter.InitP2PServerAddress("x", 1, "", "", 0));
}

// A mapped port belongs to the server that made it. Replacing the server while a login is open
// must make the adapter forget the port, yet the login itself can still be logged out.
TEST_F(NativeLoginTest, AReplacedMappingServerTakesItsPortsWithIt) {
    LoginDeviceInfo info = CallerInfo();
    const int login = adapter.LoginDevice("DEV-5", 0, "admin", "pw", &info, LoginConnectPortMapping);
    ASSERT_NE(login, 0);
    ASSERT_EQ(fake.addedPorts.size(), 1u);
    fake.mapServer = 8;
    EXPECT_TRUE(adapter.InitP2PServerAddress("127.0.0.1", 37011, "a", "b", 3));
    EXPECT_EQ(fake.destroyedServers, std::vector<int>{7});
    // The port went with its server: the logout deletes nothing on the new one.
    EXPECT_TRUE(adapter.Logout(login));
    EXPECT_TRUE(fake.deletedPorts.empty());
}
