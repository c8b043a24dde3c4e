#include "Ping.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The environment's table is read at the first call, so this runs first.
TEST(PingScript, EnvironmentTableIsReadAtFirstUse) {
    setenv("VELMO_PING_ANSWERS", "10.9.8.7=0,10.9.8.6=5,broken,=3,10.9.8.5=x", 1);
    EXPECT_EQ(Ping("10.9.8.7"), 0);
    EXPECT_EQ(Ping("10.9.8.6"), 5);
    Ping_SetProbe([](const char*, void*) { return 42; }, nullptr);
    EXPECT_EQ(Ping("10.9.8.5"), 42) << "an entry without a number is no entry";
    Ping_SetProbe(nullptr, nullptr);
    Ping_ClearAnswers();
    unsetenv("VELMO_PING_ANSWERS");
}

TEST(PingScript, AnswersComeBeforeTheProbeAndTheProbeBeforeTheNetwork) {
    std::vector<std::string> asked;
    Ping_SetProbe(
        [](const char* address, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(address);
            return std::string(address) == "192.168.0.2" ? 0 : 1;
        },
        &asked);
    Ping_SetAnswer("192.168.0.3", 0);
    Ping_SetAnswer("192.168.0.2", 7);
    EXPECT_EQ(Ping("192.168.0.2"), 7);
    EXPECT_EQ(Ping("192.168.0.3"), 0);
    EXPECT_EQ(Ping("192.168.0.4"), 1);
    Ping_ClearAnswers();
    EXPECT_EQ(Ping("192.168.0.2"), 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"192.168.0.4", "192.168.0.2"}));
    Ping_SetProbe(nullptr, nullptr);
}

TEST(PingNetwork, AHostThatTakesOrRefusesAConnectionAnswers) {
    // Loopback refuses the ports nobody serves: a host is there.
    EXPECT_EQ(Ping("127.0.0.1"), 1);
    EXPECT_EQ(Ping("127.0.0.9"), 1);
}

TEST(PingNetwork, NothingAnswersInTheDocumentationRange) {
    // 192.0.2.0/24 is never assigned: either no route or no answer within the probe's time.
    EXPECT_EQ(Ping("192.0.2.77"), 0);
}

TEST(PingNetwork, MalformedTextIsNeverTakenAsFree) {
    for (const char* text : {"", "192.168.0", "192.168.0.300", "host name", "1.2.3.4.5"})
        EXPECT_NE(Ping(text), 0) << text;
    EXPECT_NE(Ping(nullptr), 0);
}

} // namespace
