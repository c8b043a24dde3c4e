// The line of the first turns of devices queued together.
#include "LoginTally.h"

#include <gtest/gtest.h>

namespace {

// One case gives the number of devices per group. The test builds their names from the counts, so
// a count of 3 in silent becomes S0, S1 and S2, the names the expected line must hold.
struct TallyCase {
    const char* name;
    int loggedIn;
    int refused; // "its address refused the connection"
    int silent;  // "nothing answered at its address"
    const char* line;
};

} // namespace

TEST(LoginTally, TellsTheCountsAndTheFirstNames) {
    // A single device gets a sentence of its own, while several share a line with a total and one
    // part for each group that is not empty. A failure part names its first three devices and
    // counts the rest: 7000 refused give R0, R1, R2 and 6997 more.
    const TallyCase cases[] = {
        {"nothing", 0, 0, 0, ""},
        {"one logged in", 1, 0, 0, "L0 logged in"},
        {"one failed", 0, 0, 1,
         "S0 could not log in: nothing answered at its address; it is tried again in the background"},
        {"all logged in", 3, 0, 0, "logins of 3 devices: 3 logged in"},
        {"a few of each", 2, 1, 3,
         "logins of 6 devices: 2 logged in; 1 did not log in (its address refused the connection): R0; 3 did not log "
         "in "
         "(nothing answered at its address): S0, S1, S2; those that did not log in are tried again in the background"},
        {"many", 2000, 7000, 1000,
         "logins of 10000 devices: 2000 logged in; 7000 did not log in (its address refused the connection): R0, R1, "
         "R2 "
         "and 6997 more; 1000 did not log in (nothing answered at its address): S0, S1, S2 and 997 more; those that "
         "did "
         "not log in are tried again in the background"},
    };
    for (const TallyCase& c : cases) {
        LoginTally tally;
        // The times rise with each login, so SinceMs must keep the first one, 1000, and not the
        // latest.
        for (int i = 0; i < c.loggedIn; ++i)
            tally.LoggedIn(QStringLiteral("L%1").arg(i), 1000 + i);
        for (int i = 0; i < c.refused; ++i)
            tally.Failed(QStringLiteral("its address refused the connection"), QStringLiteral("R%1").arg(i), 2000);
        for (int i = 0; i < c.silent; ++i)
            tally.Failed(QStringLiteral("nothing answered at its address"), QStringLiteral("S%1").arg(i), 3000);
        const bool any = c.loggedIn + c.refused + c.silent > 0;
        // This has to be read before TakeLine, which empties the tally and sets the start back to
        // -1.
        EXPECT_EQ(tally.SinceMs(), any ? (c.loggedIn ? 1000 : c.refused ? 2000 : 3000) : -1) << c.name;
        EXPECT_EQ(tally.TakeLine().toStdString(), c.line) << c.name;
        EXPECT_TRUE(tally.Empty()) << c.name;
        EXPECT_TRUE(tally.TakeLine().isEmpty()) << c.name << ": told twice";
        EXPECT_EQ(tally.SinceMs(), -1) << c.name;
    }
}
