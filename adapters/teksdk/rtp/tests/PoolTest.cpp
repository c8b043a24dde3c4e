/*
 * Exercises the process-wide packet buffer pool through Allocate and Release, and compares its
 * free lists with the tiling it had when constructed. The tests share that one pool, so each must
 * hand back its blocks or the comparisons in later tests fail. The descriptor list differs: once
 * grown it stays grown, so later tests measure it against a starting count. Captured output shows
 * when the pool grew or refused a release.
 */
#include "Packet.h"
#include "PacketManager.h"
#include "PacketManagerImp.h"
#include "PoolState.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

TEST(PacketPool, InitialTilingAndSizes) {
    CPacketManagerImp* pool = CPacketManagerImp::Instance();
    EXPECT_EQ(pool->Orders(), 12);
    EXPECT_EQ(pool->Units(), 4095);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pool->Base()) % 1024, 0u);
    EXPECT_EQ(FreeLists(), ConstructedFreeLists());
    // 255 holds only until the descriptor list first grows, so this test has to run before the
    // exhaustion test in the same process.
    EXPECT_EQ(pool->FreeDescriptors(), 255);

    // Sizes round up to 1 KiB times a power of two, so 3000 becomes 4096 and not 3072. A request
    // of 0 still yields a packet, with size 0 and no buffer.
    const struct {
        int request;
        int size;
    } sizes[] = {{0, 0},
                 {1, 1024},
                 {1024, 1024},
                 {1025, 2048},
                 {3000, 4096},
                 {524288, 524288},
                 {2 * 1024 * 1024, 2 * 1024 * 1024}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.request);
        CPacket* p = CPacketManager::Instance()->Allocate(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetSize(), c.size);
        EXPECT_EQ(p->GetLength(), 0);
        EXPECT_EQ(p->GetRefCount(), 1);
        EXPECT_EQ(p->GetBuffer() == nullptr, c.request == 0);
        EXPECT_EQ(p->Release(), 0);
    }
    // The top order is 1024 << 11, or 2 MiB, so one byte more has no block that could hold it.
    EXPECT_EQ(CPacketManager::Instance()->Allocate(2 * 1024 * 1024 + 1), nullptr);
    EXPECT_EQ(CPacketManager::Instance()->Allocate(INT32_MAX), nullptr);
    EXPECT_EQ(CPacketManager::Instance()->Allocate(-1), nullptr);
    EXPECT_EQ(FreeLists(), ConstructedFreeLists());
}

TEST(PacketPool, TheLargestBlockComesFromTheArenaStart) {
    const int descriptors = CPacketManagerImp::Instance()->FreeDescriptors();
    CPacket* p = CPacketManager::Instance()->Allocate(2 * 1024 * 1024);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetBuffer(), CPacketManagerImp::Instance()->Base());
    // Order 11 has a single block, units 0 to 2047, because 4095 units cannot hold a second one.
    EXPECT_TRUE(FreeLists()[11].empty());
    p->Release();
    EXPECT_EQ(FreeLists(), ConstructedFreeLists());
    EXPECT_EQ(CPacketManagerImp::Instance()->FreeDescriptors(), descriptors);
}

TEST(PacketPool, BuddiesMergeUpToTheTopOrder) {
    // The two 1 MiB halves of the 2 MiB block at the arena start merge back into it.
    CPacket* whole = CPacketManager::Instance()->Allocate(2 * 1024 * 1024);
    ASSERT_NE(whole, nullptr);
    whole->Release();
    CPacket* a = CPacketManager::Instance()->Allocate(1024 * 1024); // the existing 1 MiB block
    CPacket* b = CPacketManager::Instance()->Allocate(1024 * 1024); // splits the 2 MiB block
    CPacket* c = CPacketManager::Instance()->Allocate(1024 * 1024);
    ASSERT_TRUE(a && b && c);
    // Only orders 0 to 9 are still free here, 1023 KiB in total and none of them large enough.
    EXPECT_EQ(CPacketManager::Instance()->Allocate(1024 * 1024), nullptr);
    EXPECT_EQ(c->GetBuffer() - b->GetBuffer(), 1024 * 1024);
    b->Release();
    // Block 0 cannot merge yet because its buddy, block 1, is held by c. Block 2, held by a, has
    // no buddy at all: block 3 would need unit 4095, one past the end.
    EXPECT_EQ(FreeLists()[10], std::vector<int>{0});
    c->Release();
    EXPECT_TRUE(FreeLists()[10].empty());
    EXPECT_EQ(FreeLists()[11], std::vector<int>{0});
    a->Release();
    EXPECT_EQ(FreeLists(), ConstructedFreeLists());
}

TEST(PacketPool, ExhaustionAndDescriptorBatches) {
    const int before = CPacketManagerImp::Instance()->FreeDescriptors();
    // Rounds the shortfall up to whole batches. With 255 descriptors on the list, 3840 are lacking
    // and (3840 + 1023) / 1024 gives 4; on a rerun with 4351 it is 0.
    const int batches = before >= 4095 ? 0 : (4095 - before + 1023) / 1024;
    testing::internal::CaptureStderr();
    {
        // The inner scope makes the drain release its blocks before the free lists are compared
        // below.
        PoolDrain drain;
        EXPECT_EQ(drain.Held(), 4095u);
        EXPECT_EQ(CPacketManager::Instance()->Allocate(1), nullptr);
        for (int k = 0; k < 12; ++k)
            EXPECT_TRUE(FreeLists()[static_cast<size_t>(k)].empty());
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(FreeLists(), ConstructedFreeLists());
    // Descriptors beyond those on the list come in batches of 1024, one line each.
    size_t lines = 0;
    for (size_t at = log.find("==>CPacketManagerImp: allocate buffer:0x"); at != std::string::npos;
         at = log.find("==>CPacketManagerImp: allocate buffer:0x", at + 1))
        ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(batches));
    // New descriptors join the list when their packets are released, so 255 grows to 4351.
    EXPECT_EQ(CPacketManagerImp::Instance()->FreeDescriptors(), before + batches * 1024);
}

TEST(PacketPool, DoubleReleasePrintsAndFreesNothing) {
    CPacket* p = CPacketManager::Instance()->Allocate(5000);
    ASSERT_NE(p, nullptr);
    p->SetLength(7);
    EXPECT_EQ(p->Release(), 0);
    const PoolState freed = FreeLists();
    const int descriptors = CPacketManagerImp::Instance()->FreeDescriptors();
    testing::internal::CaptureStdout();
    // The second Release reads the count, length and size left in the descriptor by the first, so
    // this relies on a released descriptor staying readable. 5000 bytes were rounded up to 8192.
    EXPECT_EQ(p->Release(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "m_RefCount is 0 m_Length is 7 m_Size is 8192 \r\n");
    EXPECT_EQ(FreeLists(), freed);
    EXPECT_EQ(CPacketManagerImp::Instance()->FreeDescriptors(), descriptors);
    EXPECT_EQ(FreeLists(), ConstructedFreeLists());
}

TEST(PacketPool, WriteClampsToTheFreeSpaceAndCountsReferences) {
    CPacket* p = CPacketManager::Instance()->Allocate(1024);
    ASSERT_NE(p, nullptr);
    std::vector<unsigned char> bytes(1500, 0xAB);
    EXPECT_EQ(p->Write(bytes.data(), 1000), 1000);
    EXPECT_EQ(p->GetFree(), 24);
    // Only 24 of the 500 bytes fit after the first 1000; a full packet then accepts 0.
    EXPECT_EQ(p->Write(bytes.data(), 500), 24);
    EXPECT_EQ(p->Write(bytes.data(), 1), 0);
    EXPECT_EQ(p->GetLength(), 1024);
    p->GetInfo()[3] = 9;
    p->ClearInfo();
    EXPECT_EQ(p->GetInfo()[3], 0);
    EXPECT_EQ(p->AddRef(), 2);
    EXPECT_EQ(p->Release(), 1);
    // One reference is left, so the block must still be missing from the lists.
    EXPECT_NE(FreeLists(), ConstructedFreeLists());
    EXPECT_EQ(p->Release(), 0);
    EXPECT_EQ(FreeLists(), ConstructedFreeLists());
}

TEST(PacketPool, ThreadsAllocatingAndFreeingAtRandom) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            std::mt19937 random(static_cast<unsigned>(t + 1));
            std::vector<CPacket*> held;
            for (int i = 0; i < 4000; ++i) {
                if (held.size() < 8 && random() % 2) {
                    const int size = static_cast<int>(random() % (64 * 1024));
                    // Eight threads holding eight 64 KiB blocks each would need 64 of them, but
                    // 4095 units hold only 63, so a null result is allowed for.
                    if (CPacket* p = CPacketManager::Instance()->Allocate(size)) {
                        const unsigned char mark = static_cast<unsigned char>(t);
                        if (p->GetSize() > 0)
                            p->Write(&mark, 1);
                        held.push_back(p);
                    }
                } else if (!held.empty()) {
                    CPacket* p = held.back();
                    held.pop_back();
                    if (p->GetSize() > 0) {
                        // A different value means that another thread was given memory overlapping
                        // this block.
                        EXPECT_EQ(p->GetBuffer()[0], static_cast<unsigned char>(t));
                    }
                    p->Release();
                }
            }
            for (CPacket* p : held)
                p->Release();
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(FreeLists(), ConstructedFreeLists());
}

} // namespace
