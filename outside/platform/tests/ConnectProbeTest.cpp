// The connect probe against loopback: an address that takes the connection, one that refuses it, one
// whose connect is never answered, and many of them at once.
#include "ConnectProbe.h"
#include "DescriptorLimit.h"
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

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Answer = platform::ConnectProbe::Answer;

// A loopback port nobody listens on.
int ClosedPort() {
    // The port is held only while this object lives. Its number is read first and the object goes
    // on return, so the caller gets a port that was just free.
    devsim::SilentPort gone;
    return gone.port();
}

// The answers told, in the order they came.
class Answers {
public:
    // The callback keeps a pointer to this object, so an Answers must outlive the probe it is
    // given to. The tests declare it first for that reason, as locals are destroyed in reverse
    // order.
    platform::ConnectProbe::Done Sink() {
        return [this](uint64_t key, Answer answer) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_told.emplace_back(key, answer);
            m_changed.notify_all();
        };
    }
    // Answers that came before the call count too, since the condition is tested before waiting.
    // It gives false after 30 seconds, and more answers than asked for also satisfy it.
    bool AwaitCount(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_told.size() >= count; });
    }
    // Returns a copy made under the lock, so the caller can walk it while further answers arrive.
    std::vector<std::pair<uint64_t, Answer>> Told() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_told;
    }

private:
    // Guards m_told, which the callback fills while the test's thread reads it.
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
    // The index serves as the key, which ties each answer to its case whatever order the answers
    // come in.
    for (size_t i = 0; i < std::size(cases); ++i)
        ASSERT_TRUE(probe.Start(i, cases[i].address, cases[i].port, 500)) << cases[i].name;
    ASSERT_TRUE(answers.AwaitCount(std::size(cases)));
    std::map<uint64_t, Answer> byKey;
    for (const auto& told : answers.Told())
        byKey[told.first] = told.second;
    // Three answers have arrived, but a key told twice would leave fewer entries in the map, so
    // this also rules out duplicates.
    ASSERT_EQ(byKey.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(byKey[i], cases[i].answer) << cases[i].name;
    EXPECT_EQ(probe.UnderWay(), 0);
}

TEST(ConnectProbe, OnlyDottedAddressesAreProbed) {
    Answers answers;
    platform::ConnectProbe probe(answers.Sink());
    // Host names, too few parts, a part above 255 and IPv6 are turned down by Start itself, so no
    // callback follows.
    for (const char* text : {"", "camera.site", "127.0.0", "127.0.0.300", "::1"})
        EXPECT_FALSE(probe.Start(1, text, 80, 100)) << text;
    EXPECT_FALSE(probe.Start(1, "127.0.0.1", 0, 100));
    // Valid ports end at 65535; 65536 would become 0 if cut to 16 bits.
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
    // The unanswered connects take the keys 0 to 299, and the one that answers takes 300.
    constexpr int kDead = 300;
    for (int i = 0; i < kDead; ++i)
        ASSERT_TRUE(probe.Start(uint64_t(i), dead.address(), dead.port(), 5000));
    ASSERT_TRUE(probe.Start(kDead, "127.0.0.1", listening.port(), 5000));
    ASSERT_TRUE(answers.AwaitCount(1));
    EXPECT_EQ(answers.Told().front(), std::make_pair(uint64_t(kDead), Answer::Taken));
    // All 300 are still waiting, so the answer did not come by way of their time limits running
    // out. This relies on the test getting here before the 5000 given to each has passed.
    EXPECT_EQ(probe.UnderWay(), kDead);
}

// Connects still under way when the probe goes are never told.
TEST(ConnectProbe, NothingIsToldOnceTheProbeHasGone) {
    devsim::DeadAddress dead;
    ASSERT_TRUE(dead.ok());
    auto answers = std::make_shared<Answers>();
    {
        // The inner scope ends the probe while its connects are pending; the answers live on
        // outside it and can be read afterwards.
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

// A connect that finds no free descriptor says nothing of the address: it waits for a descriptor and
// is told what the address answers once it could begin.
TEST(ConnectProbe, NoFreeDescriptorIsNoSilentAddress) {
    devsim::SilentPort listening;
    ASSERT_TRUE(listening.ok());
    Answers answers;
    // Made before the descriptors run out, so that only the connect itself lacks one.
    platform::ConnectProbe probe(answers.Sink());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Every descriptor below a lowered limit taken.
    rlimit low = saved;
    // With 10 descriptors open the limit becomes 26, which keeps the loop below short. The minimum
    // keeps the new limit from exceeding the present one.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, rlim_t(platform::DescriptorLimit::Open() + 16));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    // dup takes the lowest free number each time and fails once none is left below the limit. The
    // errno check after it makes sure that this, and not a closed descriptor 0, ended the loop.
    for (int fd; (fd = dup(0)) >= 0;)
        taken.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    ASSERT_TRUE(probe.Start(7, "127.0.0.1", listening.port(), 5000));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ends as soon as the connect is starved, or when an answer has wrongly been told, so that a
    // failure does not cost the full 30 seconds.
    while (probe.Starved() == 0 && answers.Told().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_TRUE(answers.Told().empty()) << "told for want of a descriptor";
    EXPECT_EQ(probe.Starved(), 1);
    // A starved connect still counts as under way.
    EXPECT_EQ(probe.UnderWay(), 1);
    for (int fd : taken)
        close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    // The same Start call is answered now that descriptors are free; the test does not start it
    // again.
    ASSERT_TRUE(answers.AwaitCount(1));
    EXPECT_EQ(answers.Told().front(), std::make_pair(uint64_t(7), Answer::Taken));
    EXPECT_EQ(probe.Starved(), 0);
}

TEST(DescriptorLimit, RaisesTheSoftLimitToTheHardOne) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The test lowers the soft limit to 256 and needs a finite hard limit well above that for the
    // rise to show.
    if (saved.rlim_max == RLIM_INFINITY || saved.rlim_max < 512)
        GTEST_SKIP() << "no hard limit to raise to";
    rlimit low = saved;
    // Only the soft limit is lowered: a process may raise it again up to the hard one, but needs
    // privileges to raise a lowered hard limit.
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    EXPECT_EQ(platform::DescriptorLimit::Soft(), 256);
    EXPECT_EQ(platform::DescriptorLimit::RaiseToHard(), long(saved.rlim_max));
    EXPECT_EQ(platform::DescriptorLimit::Soft(), long(saved.rlim_max));
    const long open = platform::DescriptorLimit::Open();
    const int fd = dup(0);
    EXPECT_EQ(platform::DescriptorLimit::Open(), open + 1);
    close(fd);
    // The limit applies to the whole process, so it is put back for the tests that follow.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}
