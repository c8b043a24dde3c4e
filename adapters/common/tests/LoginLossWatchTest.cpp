// Losses of SDK logins reported while logins are under way: each fails only the login it belongs
// to, also on a busy site where some login is always under way.
#include "LoginLossWatch.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// One step of a script: a login (a letter) begins or ends, an SDK login is lost (held by the host
// or not), or a login keeps the SDK login the SDK gave it, with the answer expected.
struct Step {
    enum Op { Begin, End, Lost, LostHeld, Keep } op;
    char login;
    int vendorLogin;
    bool kept;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

const Case kCases[] = {
    {"a loss during the login fails it",
     {{Step::Begin, 'A', 0, false}, {Step::Lost, 0, 5, false}, {Step::Keep, 'A', 5, false}}},
    {"a login nobody lost is kept",
     {{Step::Begin, 'A', 0, false}, {Step::Lost, 0, 6, false}, {Step::Keep, 'A', 5, true}}},
    {"a loss the host hears is not remembered",
     {{Step::Begin, 'A', 0, false}, {Step::LostHeld, 0, 5, false}, {Step::Keep, 'A', 5, true}}},
    {"a loss with no login under way is not remembered",
     {{Step::Lost, 0, 5, false}, {Step::Begin, 'A', 0, false}, {Step::Keep, 'A', 5, true}}},
    // A busy site: A stays under way while SDK login 5 of another device is lost and closed; the
    // SDK then gives 5 to B, which began after that loss.
    {"a loss from before the login began fails no later login",
     {{Step::Begin, 'A', 0, false},
      {Step::Lost, 0, 5, false},
      {Step::Begin, 'B', 0, false},
      {Step::Keep, 'B', 5, true},
      {Step::End, 'B', 0, false},
      {Step::Begin, 'C', 0, false},
      {Step::Keep, 'C', 5, true}}},
    {"a stale loss and a new one: the new one fails the login",
     {{Step::Begin, 'A', 0, false},
      {Step::Lost, 0, 5, false},
      {Step::Begin, 'B', 0, false},
      {Step::Lost, 0, 5, false},
      {Step::Keep, 'B', 5, false}}},
    // B begins and ends after A's loss: what A must still hear is not forgotten with B.
    {"a loss of the oldest login outlives younger logins",
     {{Step::Begin, 'A', 0, false},
      {Step::Lost, 0, 7, false},
      {Step::Begin, 'B', 0, false},
      {Step::Keep, 'B', 8, true},
      {Step::End, 'B', 0, false},
      {Step::Keep, 'A', 7, false}}},
    {"a loss is heard once",
     {{Step::Begin, 'A', 0, false},
      {Step::Begin, 'B', 0, false},
      {Step::Lost, 0, 5, false},
      {Step::Keep, 'A', 5, false},
      {Step::Keep, 'B', 5, true}}},
};

TEST(LoginLossWatch, EachLossFailsOnlyTheLoginItBelongsTo) {
    for (const Case& c : kCases) {
        LoginLossWatch watch;
        std::map<char, std::unique_ptr<LoginLossWatch::UnderWay>> logins;
        int index = 0;
        for (const Step& step : c.steps) {
            const std::string where = std::string(c.name) + ", step " + std::to_string(index++);
            switch (step.op) {
            case Step::Begin:
                logins[step.login] = std::make_unique<LoginLossWatch::UnderWay>(watch);
                break;
            case Step::End:
                logins.erase(step.login);
                break;
            case Step::Lost:
            case Step::LostHeld: {
                const bool held = step.op == Step::LostHeld;
                EXPECT_EQ(watch.NoteLost(step.vendorLogin, [held](int) { return held; }), held) << where;
                break;
            }
            case Step::Keep: {
                bool handed = false;
                EXPECT_EQ(watch.Keep(*logins.at(step.login), step.vendorLogin, [&] { handed = true; }), step.kept)
                    << where;
                EXPECT_EQ(handed, step.kept) << where;
                break;
            }
            }
        }
    }
}

} // namespace
