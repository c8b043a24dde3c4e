/*
 * Checks which stream a message reaches and the exact text it has there. Each test runs its log
 * calls inside capture, which redirects both standard streams and returns what arrived on each, so
 * a test can also show that the other stream stayed empty.
 */
#include "vantor/log.h"

#include <gtest/gtest.h>

#include <string>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

struct Routed {
    std::string out;
    std::string err;
};

template <typename F> Routed capture(F f) {
    CaptureStdout();
    CaptureStderr();
    f();
    Routed r;
    // Both captures have to be ended here, since googletest allows one capture per stream at a
    // time and the next call to capture starts new ones.
    r.err = GetCapturedStderr();
    r.out = GetCapturedStdout();
    return r;
}

} // namespace

TEST(Log, PrioritiesGoToTheirStream) {
    // Priority 8 lies above the two error priorities yet goes to standard output: the choice is by
    // exact value, not by a threshold.
    struct Case {
        int prio;
        bool toStderr;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, false},
                 {5, false}, {6, true},  {7, true},  {8, false}};
    for (const Case& c : cases) {
        int result = 0;
        Routed r = capture([&] { result = __vantor_log_write(c.prio, "Tag", "hello"); });
        const std::string& hit = c.toStderr ? r.err : r.out;
        const std::string& miss = c.toStderr ? r.out : r.err;
        EXPECT_EQ(hit, "[Tag] hello\n") << "priority " << c.prio;
        EXPECT_EQ(miss, "") << "priority " << c.prio;
        // "[Tag]" is 5 characters, the space 1, "hello" 5 and the newline 1, which makes 12.
        EXPECT_EQ(result, 12) << "priority " << c.prio;
    }
}

TEST(Log, NullTagLeavesBracketsEmpty) {
    Routed r = capture([] { __vantor_log_write(VANTOR_LOG_INFO, nullptr, "x"); });
    EXPECT_EQ(r.out, "[] x\n");
}

TEST(Log, PrintFormatsAndCutsAt1023) {
    Routed r = capture([] { __vantor_log_print(VANTOR_LOG_DEBUG, "T", "%d-%s", 42, "ok"); });
    EXPECT_EQ(r.out, "[T] 42-ok\n");

    const std::string big(2000, 'a');
    r = capture([&] { __vantor_log_print(VANTOR_LOG_ERROR, "T", "%s", big.c_str()); });
    // The cut applies to the formatted text alone; tag, brackets and newline are added afterwards.
    EXPECT_EQ(r.err, "[T] " + std::string(1023, 'a') + "\n");
}

TEST(Log, AssertReportsAndReturns) {
    Routed r = capture([] { __vantor_log_assert(nullptr, "RefCounted", nullptr); });
    EXPECT_EQ(r.err, "[RefCounted] Unspecified assertion failed\n");
    EXPECT_EQ(r.out, "");

    r = capture([] { __vantor_log_assert("a < b", "T", nullptr); });
    EXPECT_EQ(r.err, "[T] Assertion failed: a < b\n");

    // With a format given, the condition does not appear in the line.
    r = capture([] { __vantor_log_assert("a < b", "T", "limit %d", 7); });
    EXPECT_EQ(r.err, "[T] limit 7\n");
}
