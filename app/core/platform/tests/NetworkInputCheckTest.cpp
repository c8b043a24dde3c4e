/*
 * Runs the address rules over two tables: one pairs an address and the address the device answered
 * from with the expected prompt key, the other pairs a text with whether it counts as a host
 * address. The loops print the failing input, so a new case needs only a new row. Prompt keys are
 * compared in full, so a key reworded in the checks must be changed here too.
 */
#include "NetworkInputCheck.h"

#include <gtest/gtest.h>

#include <string>

// Addresses no device can be given, each refused with its own cause; a loopback address only
// where the device itself answered from one.
TEST(NetworkInputCheckTest, AddressesNoDeviceCanHave) {
    const struct {
        const char* address;
        const char* reported;
        const char* problem; // nullptr: taken
    } cases[] = {
        {"0.0.0.0", "192.168.1.10", "Tip.The IP address is in 0.0.0.0/8 (this network): no device can have it."},
        {"0.1.2.3", "192.168.1.10", "Tip.The IP address is in 0.0.0.0/8 (this network): no device can have it."},
        {"224.0.0.2", "192.168.1.10",
         "Tip.The IP address is a multicast address (224.0.0.0/4): no device can have it."},
        {"239.255.255.250", "192.168.1.10",
         "Tip.The IP address is a multicast address (224.0.0.0/4): no device can have it."},
        {"240.0.0.1", "192.168.1.10", "Tip.The IP address is reserved (240.0.0.0/4): no device can have it."},
        {"255.255.255.254", "192.168.1.10", "Tip.The IP address is reserved (240.0.0.0/4): no device can have it."},
        {"255.255.255.255", "192.168.1.10",
         "Tip.The IP address is the limited broadcast address 255.255.255.255: no device can have it."},
        {"127.0.0.1", "192.168.1.10",
         "Tip.The IP address is a loopback address (127.0.0.0/8): the device could no longer be reached."},
        {"127.0.0.9", "",
         "Tip.The IP address is a loopback address (127.0.0.0/8): the device could no longer be reached."},
        {"127.0.0.9", "127.0.0.4", nullptr},
        {"1.0.0.1", "192.168.1.10", nullptr},
        {"223.255.255.1", "192.168.1.10", nullptr},
        {"192.168.1.20", "192.168.1.10", nullptr},
    };
    for (const auto& c : cases) {
        const char* problem =
            NetworkInputCheck::ReservedAddressProblem(QLatin1String(c.address), QLatin1String(c.reported));
        // A std::string cannot be built from nullptr, so "taken" stands for it on both sides.
        EXPECT_EQ(std::string(problem ? problem : "taken"), std::string(c.problem ? c.problem : "taken")) << c.address;
        // The subnet check refuses them first, with the same cause.
        if (c.problem)
            EXPECT_STREQ(NetworkInputCheck::SubnetProblem(QLatin1String(c.address), QStringLiteral("255.255.255.0"),
                                                          QStringLiteral("0.0.0.0"), QLatin1String(c.reported)),
                         c.problem)
                << c.address;
    }
}

// A name whose last label is a number is a mistyped address, not a name.
TEST(NetworkInputCheckTest, NamesEndingInANumberAreNoNames) {
    // Only a last label that is a number as a whole counts: "x1.example7" merely ends in a digit
    // and stays a name.
    const struct {
        const char* text;
        bool host;
    } cases[] = {
        {"0x7f.0.0.1", false}, {"10.1.1.0x1", false},    {"camera.0x1", false},      {"a.b.c.7", false},
        {"0x7f", false},       {"127.0.0.1", true},      {"cam1.example.org", true}, {"cam-7", true},
        {"x1.example7", true}, {"7a.example.com", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkInputCheck::IsHostAddress(QLatin1String(c.text)), c.host) << c.text;
}
