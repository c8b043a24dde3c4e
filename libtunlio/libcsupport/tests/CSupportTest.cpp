/*
 * Checks the atomics, the scheduling shim and the formatting and vector I/O shims. Most atomic
 * checks run on one thread and pin both the returned and the stored value; one test sets two
 * threads on a single counter. The I/O test sends bytes through a pipe, so what writev puts in is
 * what readv must give back.
 */
#include "vantor/Shims.h"
#include "vantor/atomic.h"
#include "vantor/sched_policy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

TEST(Atomic, CompareAndSwapReportsZeroOnSwap) {
    int32_t v = 5;
    EXPECT_EQ(vantor_atomic_cas(5, 6, &v), 0);
    EXPECT_EQ(v, 6);
    // 7 differs from the expected 5, so nothing is stored.
    v = 7;
    EXPECT_EQ(vantor_atomic_cas(5, 6, &v), 1);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(vantor_atomic_release_cas(7, 8, &v), 0);
    // The swap before this one left 8, so expecting 7 fails.
    EXPECT_EQ(vantor_atomic_acquire_cas(7, 9, &v), 1);
    EXPECT_EQ(v, 8);
}

TEST(Atomic, ReadModifyWriteReturnsPreviousValue) {
    int32_t v = 1;
    EXPECT_EQ(vantor_atomic_dec(&v), 1);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(vantor_atomic_inc(&v), 0);
    EXPECT_EQ(vantor_atomic_add(10, &v), 1);
    EXPECT_EQ(v, 11);
    // 11 is binary 1011; masked with 0011 it leaves 3, and setting 0x10 then gives 0x13.
    EXPECT_EQ(vantor_atomic_and(0x3, &v), 11);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(vantor_atomic_or(0x10, &v), 3);
    EXPECT_EQ(v, 0x13);
    vantor_atomic_release_store(42, &v);
    EXPECT_EQ(vantor_atomic_acquire_load(&v), 42);
    vantor_atomic_acquire_store(43, &v);
    EXPECT_EQ(vantor_atomic_release_load(&v), 43);
}

TEST(Atomic, IncrementsFromTwoThreadsAreNotLost) {
    int32_t v = 0;
    auto work = [&v] {
        for (int i = 0; i < 100000; ++i) {
            vantor_atomic_inc(&v);
            // Or with 0 changes no bit, but its read and swap run against the other thread's
            // increments; an update lost between them would leave the total below 200000.
            vantor_atomic_or(0, &v);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(v, 200000);
}

TEST(SchedPolicy, ShimAndNames) {
    SchedPolicy p = SP_BACKGROUND;
    EXPECT_EQ(set_sched_policy(0, SP_AUDIO_APP), 0);
    EXPECT_EQ(get_sched_policy(0, &p), 0);
    EXPECT_EQ(p, SP_FOREGROUND);
    EXPECT_STREQ(get_sched_policy_name(SP_DEFAULT), "fg");
    EXPECT_STREQ(get_sched_policy_name(SP_BACKGROUND), "bg");
    EXPECT_STREQ(get_sched_policy_name(SP_SYSTEM), "  ");
    EXPECT_STREQ(get_sched_policy_name(SP_AUDIO_SYS), "as");
    EXPECT_STREQ(get_sched_policy_name(SchedPolicy(9)), "error");
    EXPECT_STREQ(get_sched_policy_name(SchedPolicy(-2)), "error");
}

namespace {
// Builds the va_list that vasprintf takes from ordinary variadic arguments.
int callVasprintf(char** out, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vantor::vasprintf(out, fmt, ap);
    va_end(ap);
    return n;
}
} // namespace

TEST(Shims, VasprintfAllocatesTheWholeText) {
    char* text = nullptr;
    const std::string big(5000, 'z');
    // 5000 letters, a dash and a digit make 5002; the terminator is not counted.
    EXPECT_EQ(callVasprintf(&text, "%s-%d", big.c_str(), 7), 5002);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), big + "-7");
    std::free(text);
}

TEST(Shims, ScatterGatherOverAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    char a[] = "abc", b[] = "defgh";
    // The vectors of length 0 and -1 are skipped, so 3 + 5 = 8 bytes go out.
    vantor::iovec out[] = {{a, 3}, {nullptr, 0}, {b, -1}, {b, 5}};
    EXPECT_EQ(vantor::writev(fds[1], out, 4), 8);
    // With the write end still open, filling the second vector would wait for more bytes instead
    // of meeting end of file.
    close(fds[1]);

    char x[4] = {}, y[10] = {};
    vantor::iovec in[] = {{x, 4}, {y, 10}};
    EXPECT_EQ(vantor::readv(fds[0], in, 2), 8); // end of file inside the second vector
    EXPECT_EQ(std::string(x, 4), "abcd");
    EXPECT_EQ(std::string(y, 4), "efgh");
    EXPECT_EQ(vantor::readv(fds[0], in, 2), 0); // already at end of file
    close(fds[0]);

    EXPECT_EQ(vantor::readv(-1, in, 2), -1);
    EXPECT_EQ(vantor::writev(-1, out, 1), -1);
}
