// Support functions of the SCT layer: sequence arithmetic, helpers, MD5, clocks, the loss list
// and the receiver's histories.
#include "vantor/Sct.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>

namespace {
// The highest sequence number: the next one after it is 0, so numbers run from 0 to 2^31 - 1.
constexpr int32_t kMax = 0x7fffffff;

// Hashes text in pieces of chunk bytes, the last one shorter if need be, and returns the digest as
// lower-case hex. chunk must be positive or the loop makes no progress; for an empty text nothing
// is appended at all.
std::string md5Hex(const std::string& text, int chunk) {
    Mirel_md5_state s;
    Mirel_md5_init(&s);
    for (size_t i = 0; i < text.size(); i += size_t(chunk))
        Mirel_md5_append(&s, reinterpret_cast<const uint8_t*>(text.data()) + i,
                         int(std::min(text.size() - i, size_t(chunk))));
    uint8_t d[16];
    Mirel_md5_finish(&s, d);
    // 32 digits and the final NUL. Each snprintf writes two digits and a NUL, which the next one
    // overwrites.
    char hex[33];
    for (int i = 0; i < 16; ++i)
        snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return hex;
}
} // namespace

TEST(SctSequence, ArithmeticAcrossTheWrap) {
    // Numbers compare by the shorter way round: 5 lies just past the wrap and so counts as later
    // than kMax - 2, though it is smaller as an integer.
    EXPECT_GT(sequence_cmp(5, kMax - 2), 0);
    EXPECT_LT(sequence_cmp(kMax - 2, 5), 0);
    EXPECT_EQ(sequence_cmp(10, 7), 3);
    // Three steps from kMax - 2 lead to 0 and five more to 5, hence 8; the opposite direction
    // gives the same distance negated.
    EXPECT_EQ(sequence_off(kMax - 2, 5), 8);
    EXPECT_EQ(sequence_off(5, kMax - 2), -8);
    EXPECT_EQ(sequence_off(100, 90), -10);
    // The length counts both ends: kMax - 1, kMax, 0 and 1 are four numbers, and a range from 3 to
    // 3 is one.
    EXPECT_EQ(sequence_len(kMax - 1, 1), 4);
    EXPECT_EQ(sequence_len(3, 3), 1);
    EXPECT_EQ(sequence_inc(kMax), 0);
    EXPECT_EQ(sequence_inc(7), 8);
    EXPECT_EQ(sequence_dec(0), kMax);
    EXPECT_EQ(sequence_incN(kMax - 1, 3), 1);
    EXPECT_EQ(sequence_incN(10, 5), 15);
}

TEST(SctHelpers, IntegerHelpers) {
    // The root is rounded down (17 gives 4, 99 gives 9), except that 0 gives 1.
    const struct { int n, root; } roots[] = {{0, 1}, {3, 1}, {4, 2}, {16, 4}, {17, 4}, {99, 9}, {1000000, 1000}};
    for (auto r : roots)
        EXPECT_EQ(intsqrt(r.n), r.root) << r.n;
    EXPECT_EQ(speedadjust(90), 200 / 10 - 6);
    EXPECT_EQ(stdint_ceil(2.0f), 2);
    EXPECT_EQ(stdint_ceil(2.1f), 3);
    EXPECT_EQ(stdint_ceil(-1.5f), -1);
    EXPECT_EQ(isthesame("abc", "abd", 2), 1);
    EXPECT_EQ(isthesame("abc", "abd", 3), 0);
    // A length of zero makes any two texts the same, while a negative length never matches, even
    // for equal texts.
    EXPECT_EQ(isthesame("a", "b", 0), 1);
    EXPECT_EQ(isthesame("a", "a", -1), 0);

    // The values 0 to 15 each occur once, so position 8 must end up holding 8 and everything
    // before it something no larger.
    int v[] = {9, 1, 8, 2, 7, 3, 6, 4, 5, 0, 15, 11, 14, 12, 13, 10};
    stdint_nth_element(v, 0, 15, 8);
    EXPECT_EQ(v[8], 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_LE(v[i], 8);
    int p[] = {1, 2, 3, 4, 5};
    // Both bounds are inclusive: the 1 moves behind 2, 3 and 4 within indexes 0 to 3, and the 5 at
    // index 4 stays where it is.
    partation(p, 0, 3);
    EXPECT_EQ(std::vector<int>(p, p + 5), (std::vector<int>{2, 3, 4, 1, 5}));
    int a = 1, b = 2;
    swap_int(&a, &b);
    EXPECT_EQ(a * 10 + b, 21);
}

TEST(SctHelpers, SerialisedAllocation) {
    // Operation 13 returns a writable block, or null for size 0. Operation 14 takes a block and
    // returns null, and so does 99 even with a size given.
    EXPECT_EQ(sctmemerydebug(13, nullptr, 0), nullptr);
    void* block = sctmemerydebug(13, nullptr, 64);
    ASSERT_NE(block, nullptr);
    memset(block, 0xab, 64);
    EXPECT_EQ(sctmemerydebug(14, block, 0), nullptr);
    EXPECT_EQ(sctmemerydebug(99, nullptr, 64), nullptr);
}

TEST(SctMd5, Rfc1321Suite) {
    const struct {
        const char* text;
        const char* digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // 1000 exceeds every text, so the first digest comes from a single append at most. With pieces
    // of 7, the tenth append of the 80-character text covers bytes 63 to 69 and so straddles the
    // 64-byte block border.
    for (auto c : suite) {
        EXPECT_EQ(md5Hex(c.text, 1000), c.digest) << c.text;
        EXPECT_EQ(md5Hex(c.text, 7), c.digest) << c.text; // split appends cross block borders
    }
}

TEST(SctClock, MonotonicAndWallClockReaders) {
    int64_t s = 0, ns = 0;
    getsystimespec(&s, &ns);
    EXPECT_GE(ns, 0);
    EXPECT_LT(ns, 1000000000);
    // The time is handed out in nanoseconds but in whole microseconds, so two reads in a row may
    // be equal; that is why the comparison below allows a == b.
    EXPECT_EQ(ns % 1000, 0);
    uint64_t a = 0, b = 0;
    get64systime(&a);
    get64systime(&b);
    EXPECT_LE(a, b);
    EXPECT_EQ(a % 1000, 0u);
    int64_t usec = get_real_time_usec();
    EXPECT_GT(usec, int64_t(1600000000) * 1000000); // an epoch time, not a boot time
    char text[32];
    EXPECT_EQ(get_common_time(text), 19);
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(get_time_mdhms(text), 14);
    EXPECT_EQ(text[8], '_');
}

TEST(SctLossList, OrderDuplicatesAndCapacity) {
    static SCTLossList l;
    // All zeros is a valid empty list, which answers get and remove with -1.
    memset(&l, 0, sizeof l);
    EXPECT_EQ(NAKsendloss_get(&l), -1);
    EXPECT_EQ(NAKsendloss_insert(&l, 5, 7), 3);
    // Insert returns how many numbers were new: of 6 to 9 only 8 and 9 are.
    EXPECT_EQ(NAKsendloss_insert(&l, 6, 9), 2); // 6 and 7 are listed already
    // A negative start is refused and leaves the list as it was; the next get still finds 5.
    EXPECT_EQ(NAKsendloss_insert(&l, -1, 3), 0);
    EXPECT_EQ(NAKsendloss_get(&l), 5);
    for (int want : {5, 6, 7, 8, 9})
        EXPECT_EQ(NAKsendloss_remove(&l), want);
    EXPECT_EQ(NAKsendloss_remove(&l), -1);
    // Removing the last entry also puts both indexes back to the start.
    EXPECT_EQ(l.head, 0);
    EXPECT_EQ(l.tail, 0);
    EXPECT_EQ(NAKsendloss_insert(&l, kMax - 1, 1), 4); // across the wrap
    EXPECT_EQ(NAKsendloss_remove(&l), kMax - 1);
    memset(&l, 0, sizeof l);
    // A range longer than the list is cut short: one slot fewer than the array has is filled, and
    // after that nothing more goes in.
    EXPECT_EQ(NAKsendloss_insert(&l, 1, 5000), SCT_LOSS_SLOTS - 1);
    EXPECT_EQ(NAKsendloss_insert(&l, 6000, 6000), 0);
}

TEST(SctAckHistory, RoundTripAndDropping) {
    static SCTAckHistory h;
    memset(&h, 0, sizeof h);
    int32_t ack = 0;
    // -1 means that the serial isn't stored, here because the history is empty. On success the
    // result is zero or more and ack receives the number stored with that serial.
    EXPECT_EQ(ACKhistory_acknowledge(&h, 1, &ack), -1);
    ACKhistory_store(&h, 1, 100);
    ACKhistory_store(&h, 2, 200);
    ACKhistory_store(&h, 3, 300);
    EXPECT_GE(ACKhistory_acknowledge(&h, 2, &ack), 0);
    EXPECT_EQ(ack, 200);
    EXPECT_EQ(ACKhistory_acknowledge(&h, 1, &ack), -1); // dropped with the acknowledged one
    EXPECT_GE(ACKhistory_acknowledge(&h, 3, &ack), 0);
    EXPECT_EQ(ack, 300);
    // Acknowledging the newest entry leaves nothing behind, and the write index starts over.
    EXPECT_EQ(h.writeIndex, 0);
    EXPECT_EQ(ACKhistory_acknowledge(&h, 3, &ack), -1);
    // Five entries more than fit: the newest ones replace the oldest, so serial 1000 is lost while
    // the last one stored is still found.
    for (int i = 0; i < SCT_ACK_HISTORY + 5; ++i)
        ACKhistory_store(&h, 1000 + i, i);
    EXPECT_EQ(ACKhistory_acknowledge(&h, 1000, &ack), -1); // overwritten
    EXPECT_GE(ACKhistory_acknowledge(&h, 1000 + SCT_ACK_HISTORY + 4, &ack), 0);
}

TEST(SctPktHistory, CapacityFromProbeGapsAndArrivalSpeed) {
    SCTPktHistory h;
    memset(&h, 0, sizeof h);
    PKTHistroty_Init(&h);
    EXPECT_EQ(PKTHistroty_getBandwidth(&h), 1000);
    // One outlier of 100 ms among fifteen gaps of 1 ms is clamped to 8 ms.
    PKTHistroty_probe1Arrival(&h, 0);
    PKTHistroty_probe2Arrival(&h, 100000000);
    // Arrival times are in nanoseconds and gaps in microseconds: 100000000 becomes 100000.
    EXPECT_EQ(h.gaps[0], 100000);
    // The integer mean is 23000 / 16 = 1437 microseconds, which gives 695.9 and, rounded up, 696
    // packets a second.
    EXPECT_EQ(PKTHistroty_getBandwidth(&h), stdint_ceil(1000000.0f / ((15 * 1000 + 8000) / 16)));
    // Without a single usable gap there must be no positive estimate.
    for (int i = 0; i < SCT_PKT_WINDOWS; ++i)
        h.gaps[i] = 0;
    EXPECT_LE(PKTHistroty_getBandwidth(&h), 0);

    SCTPktHistory r;
    memset(&r, 0, sizeof r);
    PKTHistroty_Init(&r);
    const uint64_t ms = 1000000;
    uint64_t t = 1000 * ms;
    EXPECT_EQ(PKTHistroty_getPktRcvSpeed(&r, t), 0); // nothing arrived yet
    // 10 packets per 100 ms window for a second: 100 packets per second.
    for (int w = 0; w < 10; ++w) {
        // Packets arrive at 0, 10 and so on up to 90 ms of the window. Time then moves to the
        // window's end before PKTHistory_AddUpPkt is called, so that call accounts for exactly
        // these ten.
        for (int i = 0; i < 10; ++i)
            PKTHistroty_onPktArrival(&r, t + uint64_t(i) * 10 * ms);
        t += 100 * ms;
        PKTHistory_AddUpPkt(&r, t);
    }
    EXPECT_NEAR(PKTHistroty_getPktRcvSpeed(&r, t), 100, 10);
}
