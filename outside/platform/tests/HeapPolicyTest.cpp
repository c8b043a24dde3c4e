// The allocator as a client that runs for weeks keeps it: blocks of decoder and frame sizes are mapped
// and given back whole whatever was freed before them, and a crowd of threads shares a few arenas.
#include "HeapPolicy.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The arenas the allocator has made so far (the heaps malloc_info lists).
int Arenas() {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    int arenas = 0;
    for (const char* p = text; (p = std::strstr(p, "<heap nr=")) != nullptr; ++p)
        ++arenas;
    std::free(text);
    return arenas;
}

// A block the compiler cannot leave out: written whole.
void* Touched(size_t size) {
    void* block = std::malloc(size);
    if (block)
        std::memset(block, 0x5a, size);
    return block;
}

} // namespace

class HeapPolicy : public testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "a sanitizer's allocator keeps a policy of its own";
#endif
        ASSERT_TRUE(platform::KeepHeapCompact());
    }
};

// A freed stream buffer of some megabytes raised the allocator's threshold to its size, after which a
// decoder's picture buffers were carved from an arena and stayed with it once freed.
TEST_F(HeapPolicy, DecoderSizedBlocksAreMappedAndGivenBackAfterALargerOneWasFreed) {
    std::free(Touched(8 << 20));
    const struct mallinfo2 before = mallinfo2();
    std::vector<void*> pictures;
    for (int i = 0; i < 4; ++i)
        pictures.push_back(Touched(600 * 1024));
    const struct mallinfo2 held = mallinfo2();
    EXPECT_EQ(held.hblks, before.hblks + 4) << "each is mapped on its own";
    EXPECT_EQ(held.arena, before.arena) << "no arena grows for them";
    for (void* picture : pictures)
        std::free(picture);
    const struct mallinfo2 after = mallinfo2();
    EXPECT_EQ(after.hblks, before.hblks);
    EXPECT_EQ(after.hblkhd, before.hblkhd) << "given back whole";
}

// A key frame's unit, copied by the decoder into a block of its size with every key frame, is served
// from the arena and its pages stay: mapped anew each time, every page faulted in again.
TEST_F(HeapPolicy, KeyFrameSizedBlocksAreReusedFromTheArena) {
    for (const size_t size : {size_t(176 * 1024), size_t(300 * 1024)}) {
        std::free(Touched(size));
        const struct mallinfo2 before = mallinfo2();
        void* unit = Touched(size);
        const struct mallinfo2 held = mallinfo2();
        std::free(unit);
        EXPECT_EQ(held.hblks, before.hblks) << size << " bytes: not mapped on its own";
        EXPECT_EQ(held.arena, before.arena) << size << " bytes: the arena kept the room the last one had";
    }
}

// The readers and decoders of sixteen panes allocating at once share the few arenas.
TEST_F(HeapPolicy, ManyThreadsShareAFewArenas) {
    constexpr int kThreads = 16;
    std::mutex lock;
    std::condition_variable changed;
    int allocating = 0;
    bool done = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            void* block = Touched(32 * 1024);
            std::unique_lock<std::mutex> guard(lock);
            ++allocating;
            changed.notify_all();
            changed.wait(guard, [&] { return done; });
            guard.unlock();
            std::free(block);
        });
    int arenas;
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return allocating == kThreads; });
        arenas = Arenas();
        done = true;
        changed.notify_all();
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GE(arenas, 1);
    EXPECT_LE(arenas, platform::kHeapArenas);
}
