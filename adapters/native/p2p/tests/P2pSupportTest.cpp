/*
 * Checks the small helpers for sockets, text fields, time and traffic rates at their limits. The
 * send test swaps in a hook that fails on demand and counts calls, and the traffic test passes in
 * its own times, so neither depends on a busy network or on sleeping.
 */
#include "P2pSocket.h"
#include "P2pTime.h"
#include "TrafficStats.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>

TEST(P2pSocket, DottedAddressTest) {
    // The first number may not be 0 although later ones may, and a fourth digit is refused even
    // when the value is small, as in 0001.
    const struct {
        const char* text;
        bool dotted;
    } cases[] = {{"127.0.0.1", true},  {"1.0.0.0", true},    {"255.255.255.255", true},
                 {"0.1.2.3", false},   {"256.1.1.1", false}, {"1.2.3", false},
                 {"1.2.3.4.5", false}, {"1.2.3.", false},    {"a.b.c.d", false},
                 {"localhost", false}, {"", false},          {"1..2.3", false},
                 {"1.2.3.256", false}, {"0001.2.3.4", false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.dotted, Sock_IsDottedAddress(c.text)) << c.text;
}

TEST(P2pSocket, SplitAndBoundedCopy) {
    char text[] = "10.0.0.1,192.168.1.2,,x";
    char* parts[3];
    // With three places, the last part takes all that remains after two cuts, separator included:
    // ",x".
    ASSERT_EQ(3, Text_Split(text, parts, 3, ','));
    EXPECT_STREQ("10.0.0.1", parts[0]);
    EXPECT_STREQ("192.168.1.2", parts[1]);
    EXPECT_STREQ(",x", parts[2]);
    char empty[] = "";
    EXPECT_EQ(0, Text_Split(empty, parts, 3, ','));

    char field[8];
    // The filler shows that the closing NUL is written by the copy and was not there before: seven
    // characters and the NUL fill the eight bytes.
    memset(field, 'z', sizeof field);
    Text_CopyBounded(field, sizeof field, "%s", "0123456789");
    EXPECT_STREQ("0123456", field);

    // A network field without its NUL is read only up to its size.
    const char wire[4] = {'a', 'b', 'c', 'd'};
    char out[16];
    Text_FromField(out, sizeof out, wire, sizeof wire);
    EXPECT_STREQ("abcd", out);
    // An output of three bytes holds two characters and the NUL.
    Text_FromField(out, 3, wire, sizeof wire);
    EXPECT_STREQ("ab", out);
}

namespace {
int g_failuresLeft = 0;
int g_calls = 0;
// Fails with ENOBUFS as often as g_failuresLeft says, then passes the datagram to the real sendto.
// g_calls counts both kinds.
long failingSend(int sock, const void* data, size_t length, const sockaddr* to, unsigned toLength) {
    ++g_calls;
    if (g_failuresLeft > 0) {
        --g_failuresLeft;
        errno = ENOBUFS;
        return -1;
    }
    return sendto(sock, data, length, 0, to, toLength);
}
} // namespace

TEST(P2pSocket, DatagramSendRetriesOnlyAfterNoBuffers) {
    int a = Sock_BindUdpOn("127.0.0.1", 0);
    int b = Sock_BindUdpOn("127.0.0.1", 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    sockaddr_in to = Sock_Address("127.0.0.1", Sock_LocalPort(b));
    Sock_SetSendHook(failingSend);
    g_failuresLeft = 3;
    g_calls = 0;
    // Three failures and one success make four calls; the 4 returned here is the length of "ping".
    EXPECT_EQ(4, Sock_SendDatagram(a, "ping", 4, &to));
    EXPECT_EQ(4, g_calls);
    char buffer[16];
    sockaddr_in from{};
    EXPECT_EQ(4, Sock_ReceiveFrom(b, buffer, sizeof buffer, &from, 1000000));
    EXPECT_EQ(Sock_LocalPort(a), ntohs(from.sin_port));
    // Without an address nothing is sent.
    g_calls = 0;
    EXPECT_EQ(-1, Sock_SendDatagram(a, "ping", 4, nullptr));
    EXPECT_EQ(0, g_calls);
    // The hook holds for the whole process, so it must be removed before other tests send.
    Sock_SetSendHook(nullptr);
    Sock_Close(&a);
    Sock_Close(&b);
    // Closing also sets the caller's descriptor to zero.
    EXPECT_EQ(0, a);
}

TEST(P2pSocket, ReceiveTimesOutWithZero) {
    int s = Sock_BindUdpOn("127.0.0.1", 0);
    char buffer[8];
    // Zero stands for a timeout, which lets callers tell silence from received data.
    EXPECT_EQ(0, Sock_ReceiveFrom(s, buffer, sizeof buffer, nullptr, 1000));
    Sock_Close(&s);
}

TEST(P2pTime, ElapsedAndRandomRange) {
    EXPECT_EQ(0, P2pTime_Elapsed(0, 0));
    int64_t s = 0, us = 0;
    P2pTime_Now(&s, &us);
    EXPECT_EQ(0, P2pTime_Elapsed(s + 100, us)); // the clock went back
    // Elapsed time is in microseconds: a start one second back gives at least 1000000.
    EXPECT_GE(P2pTime_Elapsed(s - 1, us), 1000000);
    P2pTime_Seed();
    for (int i = 0; i < 1000; ++i) {
        // The upper bound is excluded, and reversed bounds are put in order: 50 and 10 give 10 to
        // 49.
        int r = P2pTime_RandomInRange(1000, 19999);
        ASSERT_GE(r, 1000);
        ASSERT_LT(r, 19999);
        int swapped = P2pTime_RandomInRange(50, 10);
        ASSERT_GE(swapped, 10);
        ASSERT_LT(swapped, 50);
    }
}

TEST(TrafficStats, RatesUpdateOnlyAfterTwoSeconds) {
    TrafficStats s;
    TrafficStats_Start(&s);
    const int64_t t0 = s.startTime;
    // Negative byte counts add nothing. One second after the start the bytes are counted, but the
    // rates stay at zero.
    TrafficStats_AddAt(&s, 1024, -5, t0 + 1000000);
    EXPECT_EQ(1024u, s.bytesReceived);
    EXPECT_EQ(0u, s.bytesSent);
    EXPECT_EQ(0.0f, s.receiveRate);
    TrafficStats_AddAt(&s, 3072, 2048, t0 + 2000000);
    EXPECT_FLOAT_EQ(2.0f, s.receiveRate); // 4 KB over 2 s
    EXPECT_FLOAT_EQ(1.0f, s.sendRate);
    EXPECT_FLOAT_EQ(3.0f, s.totalRate);
    EXPECT_FLOAT_EQ(2.0f, s.receiveAverage);
    EXPECT_EQ(0, s.receivedSinceUpdate);
    // The rate covers only the 4096 bytes since the last update, over two seconds, while the
    // average goes back to the start.
    TrafficStats_AddAt(&s, 4096, 0, t0 + 4000000);
    EXPECT_FLOAT_EQ(2.0f, s.receiveRate);
    EXPECT_FLOAT_EQ(2.0f, s.receiveAverage); // 8 KB over 4 s
}
