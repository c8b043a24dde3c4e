// The connect probe against loopback: an address that takes the connection, one that refuses it, one
// whose connect is never answered, and many of them at once.
#include "ConnectProbe.h"
#include "DeadAddress.h"
#include "SilentPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Answer = platform::ConnectProbe::Answer;

// A loopback port nobody listens on.
int ClosedPort() {
    devsim::SilentPort gone;
    return gone.port();
}

// The answers told, in the order they came.
class Answers {
public:
    platform::ConnectProbe::Done Sink() {
        return [this](uint64_t key, Answer answer) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_told.emplace_back(key, answer);
            m_changed.notify_all();
        };
    }
    bool AwaitCount(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_told.size() >= count; });
    }
    std::vector<std::pair<uint64_t, Answer>> Told() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_told;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<uint64_t, Answer>> m_told;
};

} // namespace

TEST(ConnectProbe, TellsWhatEachAddressAnswers) {
    devsim::SilentPort listening;
    devsim::DeadAddress dead;
    ASSERT_TRUE(listening.ok());
    ASSERT_TRUE(dead.ok());
    struct Case {
        const char* name;
        std::string address;
        int port;
        Answer answer;
    } cases[] = {
        {"a listener", "127.0.0.1", listening.port(), Answer::Taken},
        {"a closed port", "127.0.0.1", ClosedPort(), Answer::Refused},
        {"a connect never answered", dead.address(), dead.port(), Answer::Silent},
    };
    Answers answers;
    platform::ConnectProbe probe(answers.Sink());
    for (size_t i = 0; i < std::size(cases); ++i)
        ASSERT_TRUE(probe.Start(i, cases[i].address, cases[i].port, 500)) << cases[i].name;
    ASSERT_TRUE(answers.AwaitCount(std::size(cases)));
    std::map<uint64_t, Answer> byKey;
    for (const auto& told : answers.Told())
        byKey[told.first] = told.second;
    ASSERT_EQ(byKey.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(byKey[i], cases[i].answer) << cases[i].name;
    EXPECT_EQ(probe.UnderWay(), 0);
}

TEST(ConnectProbe, OnlyDottedAddressesAreProbed) {
    Answers answers;
    platform::ConnectProbe probe(answers.Sink());
    for (const char* text : {"", "camera.site", "127.0.0", "127.0.0.300", "::1"})
        EXPECT_FALSE(probe.Start(1, text, 80, 100)) << text;
    EXPECT_FALSE(probe.Start(1, "127.0.0.1", 0, 100));
    EXPECT_FALSE(probe.Start(1, "127.0.0.1", 65536, 100));
    EXPECT_EQ(probe.UnderWay(), 0);
}

// Connects that are never answered hold nothing up: an address that answers is told at once, before
// any of the many started ahead of it.
TEST(ConnectProbe, ManyUnansweredConnectsHoldUpNoAnswer) {
    devsim::SilentPort listening;
    devsim::DeadAddress dead;
    ASSERT_TRUE(dead.ok());
    Answers answers;
    platform::ConnectProbe probe(answers.Sink());
    constexpr int kDead = 300;
    for (int i = 0; i < kDead; ++i)
        ASSERT_TRUE(probe.Start(uint64_t(i), dead.address(), dead.port(), 5000));
    ASSERT_TRUE(probe.Start(kDead, "127.0.0.1", listening.port(), 5000));
    ASSERT_TRUE(answers.AwaitCount(1));
    EXPECT_EQ(answers.Told().front(), std::make_pair(uint64_t(kDead), Answer::Taken));
    EXPECT_EQ(probe.UnderWay(), kDead);
}

// Connects still under way when the probe goes are never told.
TEST(ConnectProbe, NothingIsToldOnceTheProbeHasGone) {
    devsim::DeadAddress dead;
    ASSERT_TRUE(dead.ok());
    auto answers = std::make_shared<Answers>();
    {
        platform::ConnectProbe probe(answers->Sink());
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(probe.Start(uint64_t(i), dead.address(), dead.port(), 5000));
        EXPECT_EQ(probe.UnderWay(), 20);
    }
    EXPECT_TRUE(answers->Told().empty());
}

TEST(ConnectProbe, DescriptorBudgetIsBounded) {
    const int budget = platform::ConnectProbe::DescriptorBudget();
    EXPECT_GE(budget, 32);
    EXPECT_LE(budget, 2048);
}
