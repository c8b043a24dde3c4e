// What the end of a login means (LoginVerdict) and the probe of a device's address (LoginAddress).
#include "LoginVerdict.h"
#include "BusCodes.h"
#include "DEVICE_INFO.h"
#include "DeviceAdapterTypes.h"
#include "LoginAddress.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Outcome = LoginSchedule::Outcome;

// The reason decides only when the result is -2. With -1 the same credentials reason gives Gone,
// and a reason outside the known ones, such as 99, counts as Unreachable.
TEST(LoginVerdict, ResultsAndReasonsGiveTheScheduleItsOutcome) {
    const struct {
        int result;
        int failure;
        Outcome expected;
    } cases[] = {
        {0, LoginFailureUnknown, Outcome::LoggedIn},
        {1, LoginFailureCredentials, Outcome::LoggedIn}, // online already: a stale reason says nothing
        {LoginVerdict::kSettingsChanged, LoginFailureCredentials, Outcome::Edited},
        {-1, LoginFailureCredentials, Outcome::Gone},
        {-2, LoginFailureCredentials, Outcome::Credentials},
        {-2, LoginFailureLocked, Outcome::Credentials},
        {-2, LoginFailureRefused, Outcome::Refused},
        {-2, LoginFailureUnreachable, Outcome::Unreachable},
        {-2, LoginFailureSilent, Outcome::Silent},
        {-2, LoginFailureBrokenOff, Outcome::Unreachable},
        {-2, LoginFailureUnknown, Outcome::Unreachable},
        {-2, 99, Outcome::Unreachable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoginVerdict::OutcomeOf(c.result, c.failure), c.expected) << c.result << " " << c.failure;
}

// The operator hears why a login failed; only a failure without a reason asks the address, and only
// then is the probe run.
TEST(LoginVerdict, TheOperatorIsToldWhyAndTheAddressIsAskedOnlyWithoutAReason) {
    // The column answers is what the address would say if asked. Where a reason is known it must
    // not matter: Unreachable stays -2 although the address would answer. Without a reason, an
    // answer turns -2 into kLoginRefused.
    const struct {
        int result;
        int failure;
        bool answers;
        int expected;
        bool asked;
    } cases[] = {
        {0, LoginFailureUnknown, true, 0, false},
        {-1, LoginFailureUnknown, true, -1, false},
        {-2, LoginFailureCredentials, false, kLoginRefused, false},
        {-2, LoginFailureLocked, false, kLoginLocked, false},
        {-2, LoginFailureRefused, false, kLoginBusy, false},
        {-2, LoginFailureUnreachable, true, -2, false},
        {-2, LoginFailureSilent, true, kLoginSilent, false},
        {-2, LoginFailureBrokenOff, true, kLoginBrokenOff, false},
        {-2, LoginFailureUnknown, true, kLoginRefused, true},
        {-2, LoginFailureUnknown, false, -2, true},
    };
    for (const auto& c : cases) {
        // A fresh flag for each case, set by the callback itself, shows whether Told ran the probe
        // and not just what it returned.
        bool asked = false;
        const int told = LoginVerdict::Told(c.result, c.failure, [&] {
            asked = true;
            return c.answers;
        });
        EXPECT_EQ(told, c.expected) << c.result << " " << c.failure;
        EXPECT_EQ(asked, c.asked) << c.result << " " << c.failure;
    }
    // Without a callback there is nothing to ask, so the result stays -2, as when the address does
    // not answer.
    EXPECT_EQ(LoginVerdict::Told(-2, LoginFailureUnknown, nullptr), -2);
}

// Builds a device with just the three fields these tests set. strncpy fills the space after a
// short address with zeros, so the text ends properly as long as it is shorter than the field.
DEVICE_INFO DeviceAt(const char* address, int port, int mode) {
    DEVICE_INFO device;
    std::strncpy(device.Adress, address, sizeof device.Adress - 1);
    device.Port = port;
    device.bIp = mode;
    return device;
}

// An address of its own is asked; a DDNS id or a peer-to-peer id is
// never connected to, even where something would answer.
TEST(LoginAddress, OnlyAnAddressOfItsOwnIsAsked) {
    // listen is given no port, so the system picks a free one, which is read back afterwards for
    // the devices under test.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const int port = server.serverPort();
    EXPECT_TRUE(LoginAddress::Answers(DeviceAt("127.0.0.1", port, 0), 3000));
    // The connection of the first probe is taken out of the server here. Left waiting, it would be
    // found by the later check that no further connection came.
    ASSERT_TRUE(server.waitForNewConnection(3000));
    delete server.nextPendingConnection();
    // The address and port are the ones that just answered, so a false here can come only from the
    // mode.
    for (int mode : {2, 3, 4, 5})
        EXPECT_FALSE(LoginAddress::Answers(DeviceAt("127.0.0.1", port, mode), 3000)) << mode;
    EXPECT_FALSE(server.waitForNewConnection(0)) << "a device without an address of its own was probed";

    // Same address, port and mode as the first call, with only the listener gone, so the changed
    // answer comes from the connection attempt.
    server.close();
    EXPECT_FALSE(LoginAddress::Answers(DeviceAt("127.0.0.1", port, 0), 3000)) << "nothing listens there";
}

// Only mode 1 has the name looked up here: mode 0 returns localhost as written and mode 3 returns
// its id untouched. The looked-up address is checked with isLoopback because localhost may resolve
// to an IPv4 or an IPv6 address.
TEST(LoginAddress, AHostNameIsGivenAsItsFirstAddress) {
    EXPECT_TRUE(QHostAddress(LoginAddress::Of(DeviceAt("localhost", 80, 1))).isLoopback());
    EXPECT_EQ(LoginAddress::Of(DeviceAt("localhost", 80, 0)), QStringLiteral("localhost"));
    EXPECT_EQ(LoginAddress::Of(DeviceAt("P2P-1234", 80, 3)), QStringLiteral("P2P-1234"));
}

} // namespace
