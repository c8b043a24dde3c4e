/*
 * Exercises a bounded first-in, first-out queue of records, each made of bytes and three integers.
 * The tests push until room runs out, peek and pop in order, and compare the bytes in use with the
 * cost of each record. Peek leaves the record in place; Pop or PopInto removes it.
 */
#include "RecordQueue.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
struct QueueFixture : ::testing::Test {
    RecordQueue* q = nullptr;
    // Has to be called first in each test of the fixture, as the queue pointer starts out null.
    void make(int capacity) { q = RecordQueue_Create(capacity); }
    void TearDown() override { RecordQueue_Free(q); }
    std::string peekText() {
        QueueRecord r{};
        if (!RecordQueue_Peek(q, &r))
            return "";
        return std::string(r.data, r.length);
    }
};
} // namespace

TEST(RecordQueueCreate, RefusesTinyCapacities) {
    EXPECT_EQ(nullptr, RecordQueue_Create(51));
    RecordQueue* q = RecordQueue_Create(52);
    EXPECT_NE(nullptr, q);
    RecordQueue_Free(q);
}

TEST_F(QueueFixture, RecordCostsRoundTheRoomUp) {
    make(1024);
    const struct {
        // The costs follow 32 plus the length rounded down to a multiple of 4: 3 bytes cost 32, 4
        // and 6 cost 36, and 8 cost 40. Even an empty record takes up room.
        int length;
        int cost;
    } cases[] = {{0, 32}, {6, 36}, {8, 40}, {3, 32}, {4, 36}};
    int used = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.cost, RecordQueue_RecordCost(c.length));
        std::string data(static_cast<size_t>(c.length), 'x');
        ASSERT_EQ(0, RecordQueue_Push(q, data.data(), c.length, 1, 2, 3));
        used += c.cost;
        // The bytes in use are the plain sum of the costs, here 32, 68, 108, 140 and 176.
        EXPECT_EQ(used, RecordQueue_Used(q));
    }
}

TEST_F(QueueFixture, KeepsOrderAndValuesAndPopsTheLastRecord) {
    make(4096);
    for (int i = 0; i < 5; ++i) {
        std::string text = "record " + std::to_string(i);
        ASSERT_EQ(0, RecordQueue_Push(q, text.data(), int(text.size()), 100 + i, -i, 7));
    }
    for (int i = 0; i < 5; ++i) {
        QueueRecord r{};
        ASSERT_TRUE(RecordQueue_Peek(q, &r));
        EXPECT_EQ("record " + std::to_string(i), std::string(r.data, r.length));
        EXPECT_EQ(100 + i, r.value1);
        EXPECT_EQ(-i, r.value2);
        EXPECT_EQ(7, r.value3);
        EXPECT_EQ(0, RecordQueue_Pop(q));
    }
    EXPECT_EQ(0, RecordQueue_Count(q));
    EXPECT_EQ(0, RecordQueue_Used(q));
    // Popping an empty queue reports -1 and peeking reports false; neither is an error that stops
    // the program.
    EXPECT_EQ(-1, RecordQueue_Pop(q));
    QueueRecord r{};
    EXPECT_FALSE(RecordQueue_Peek(q, &r));
}

TEST_F(QueueFixture, RefusesWhenFewerThanCostPlusTwentyEightBytesAreFree) {
    make(102400);
    std::vector<char> big(1000, 'b');
    int pushed = 0;
    // By the costs above, 1000 bytes take 1032, so a push needs 1060 free. After 99 records 102168
    // bytes are in use and 232 are free, which refuses another big record but leaves enough for
    // "ab" with 32 + 28.
    while (RecordQueue_Push(q, big.data(), int(big.size()), 0, 0, 0) == 0)
        ++pushed;
    const int cost = RecordQueue_RecordCost(1000);
    EXPECT_LT(102400 - RecordQueue_Used(q), cost + 28);
    EXPECT_EQ(pushed * cost, RecordQueue_Used(q));
    EXPECT_EQ(-1, RecordQueue_Push(q, big.data(), int(big.size()), 0, 0, 0));
    // A record small enough for the remaining room still goes in.
    EXPECT_EQ(0, RecordQueue_Push(q, "ab", 2, 0, 0, 0));
}

TEST_F(QueueFixture, WrapsAroundTheRingKeepingOrder) {
    make(400);
    int next = 0, expected = 0;
    // Each round tries a push, but only two rounds in three pop, so the queue fills up and pushes
    // start to fail. The counter next moves only on success, which keeps the stored numbers
    // without gaps.
    for (int round = 0; round < 200; ++round) {
        std::string text = "r" + std::to_string(next);
        if (RecordQueue_Push(q, text.data(), int(text.size()), next, 0, 0) == 0)
            ++next;
        if (round % 3 != 0) {
            QueueRecord r{};
            if (RecordQueue_Peek(q, &r)) {
                ASSERT_EQ(expected, r.value1);
                ASSERT_EQ("r" + std::to_string(expected), std::string(r.data, r.length));
                ASSERT_EQ(0, RecordQueue_Pop(q));
                ++expected;
            }
        }
    }
    // More than 100 records of at least 32 bytes are over 3200 bytes, so the 400-byte ring was
    // passed through about eight times.
    EXPECT_GT(next, 100);
    EXPECT_EQ(next - expected, RecordQueue_Count(q));
}

TEST_F(QueueFixture, PopIntoCopiesAndClearEmpties) {
    make(512);
    ASSERT_EQ(0, RecordQueue_Push(q, "hello", 5, 9, 8, 7));
    ASSERT_EQ(0, RecordQueue_Push(q, "world", 5, 1, 2, 3));
    char buffer[3];
    int v1 = 0, v2 = 0, v3 = 0;
    // The return value is the number of bytes copied. The rest of a longer record is lost with it:
    // after "hel" the next record is "world", not "lo".
    EXPECT_EQ(3, RecordQueue_PopInto(q, buffer, 3, &v1, &v2, &v3));
    EXPECT_EQ(0, memcmp(buffer, "hel", 3));
    EXPECT_EQ(9, v1);
    EXPECT_EQ("world", peekText());
    RecordQueue_Clear(q);
    // An empty queue gives 0, the same value a record without data would give.
    EXPECT_EQ(0, RecordQueue_PopInto(q, buffer, 3, &v1, &v2, &v3));
    EXPECT_EQ(0, RecordQueue_Used(q));
}
