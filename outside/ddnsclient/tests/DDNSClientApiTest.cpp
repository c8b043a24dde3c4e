/*
 * Runs the client library against a fake server on the loopback address and checks the filled
 * record and the return codes. Each fixture test starts its own server, sets up what it should
 * answer, then connects, queries and closes. The connect failures need no fixture, as they are
 * refused by the argument checks or by a port that no longer listens.
 */
#include "DDNSClientApi.h"
#include "FakeDdnsServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

struct Answer {
    // Zeroed as the library asks of its caller, which also lets a test see whether a failed query
    // wrote anything.
    unsigned char bytes[DDNS_ANSWER_SIZE] = {};
    const char* Address() const { return reinterpret_cast<const char*>(bytes + 64); }
    int32_t At(size_t offset) const {
        int32_t v;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    }
};

class DdnsApiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }
    FakeDdnsServer m_server;
};

} // namespace

TEST_F(DdnsApiTest, KnownIdFillsAnswerRecord) {
    m_server.SetEntry("cam01", {"127.0.0.1", 8000, 1, 9000, 2});
    int h = DDNSClientApi_ConnectDDNSServer("127.0.0.1", m_server.Port());
    ASSERT_GE(h, 0);
    Answer a;
    ASSERT_EQ(DDNSClientApi_QueryDevByID(h, "cam01", a.bytes, 6000), 0);
    EXPECT_STREQ(a.Address(), "127.0.0.1");
    // The four numbers of the entry must land in this order, with a gap between 132 and 140.
    EXPECT_EQ(a.At(132), 8000);
    EXPECT_EQ(a.At(140), 1);
    EXPECT_EQ(a.At(144), 9000);
    EXPECT_EQ(a.At(148), 2);
    DDNSClientApi_Close(h);
}

TEST_F(DdnsApiTest, FailuresAreReported) {
    int h = DDNSClientApi_ConnectDDNSServer("127.0.0.1", m_server.Port());
    ASSERT_GE(h, 0);
    Answer a;
    EXPECT_EQ(DDNSClientApi_QueryDevByID(h, "unknown", a.bytes, 6000), -4);
    EXPECT_EQ(DDNSClientApi_QueryDevByID(h, "has space", a.bytes, 6000), -1);
    EXPECT_EQ(DDNSClientApi_QueryDevByID(h, "", a.bytes, 6000), -1);
    // A handle that was never given out, so the table lookup fails.
    EXPECT_EQ(DDNSClientApi_QueryDevByID(h + 1000, "cam01", a.bytes, 6000), -1);

    // In turn: no fields, a number short, a number beyond 32 bits, text after the last number, and
    // a wrong first word.
    const char* malformed[] = {"OK", "OK 1.2.3.4 1 2 3", "OK 1.2.3.4 1 2 3 99999999999", "OK 1.2.3.4 1 2 3 4 extra",
                               "HELLO"};
    for (const char* raw : malformed) {
        m_server.SetRawAnswer(raw);
        Answer b;
        EXPECT_EQ(DDNSClientApi_QueryDevByID(h, "cam01", b.bytes, 6000), -5) << raw;
        // The first address byte is still zero, so the refused answer did not reach the record.
        EXPECT_EQ(b.bytes[64], 0) << raw;
    }
    // 80 characters fit the line limit but not the 63 allowed for the address.
    m_server.SetRawAnswer("OK " + std::string(80, 'a') + " 1 2 3 4");
    EXPECT_EQ(DDNSClientApi_QueryDevByID(h, "cam01", a.bytes, 6000), -5);
    DDNSClientApi_Close(h);
    DDNSClientApi_Close(h); // a second close is harmless
}

TEST_F(DdnsApiTest, SilentServerTimesOut) {
    m_server.SetSilent(true);
    int h = DDNSClientApi_ConnectDDNSServer("127.0.0.1", m_server.Port());
    ASSERT_GE(h, 0);
    Answer a;
    EXPECT_EQ(DDNSClientApi_QueryDevByID(h, "cam01", a.bytes, 50), -3);
    DDNSClientApi_Close(h);
}

TEST(DdnsApi, ConnectFailures) {
    EXPECT_LT(DDNSClientApi_ConnectDDNSServer("not-an-address", 80), 0);
    EXPECT_LT(DDNSClientApi_ConnectDDNSServer("127.0.0.1", 0), 0);
    EXPECT_LT(DDNSClientApi_ConnectDDNSServer("127.0.0.1", 70000), 0);
    EXPECT_LT(DDNSClientApi_ConnectDDNSServer(nullptr, 80), 0);
    // A port nobody listens on: bind one, close it, connect to it.
    FakeDdnsServer s;
    ASSERT_TRUE(s.Start());
    // Read before Stop, while the server still holds the port.
    const int port = s.Port();
    s.Stop();
    EXPECT_LT(DDNSClientApi_ConnectDDNSServer("127.0.0.1", port), 0);
}
