/*
 * Runs a DNS resolver against a loopback UDP socket that plays the name server, so that a test can
 * read the exact query bytes and choose the reply. A lookup is started through onScheduler, and
 * its outcome arrives later in a collector that is never emptied, which is why tests wait for a
 * running total of completions. The resolver takes its time from a counter that tests move by
 * hand, so cache expiry, resending and giving up need no real waiting. The helpers at the top
 * build queries and replies byte by byte, independently of the resolver's own encoder.
 */
#include "DiscoveryTestSupport.h"

#include "vantor/DNSResolver.h"
#include "vantor/NetEnvironment.h"

#include <string.h>

using namespace vantor;
using namespace discovery_test;

namespace {

struct Done {
    int result;
    std::string address;
};

// Builds the standard query we expect for name with id bytes id0 id1.
Bytes expectedQuery(const std::string& name, uint8_t id0, uint8_t id1) {
    // After the id come the flags 0x0100 (recursion desired), a question count of 1 and three zero
    // record counts.
    Bytes q{id0, id1, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    size_t start = 0;
    // Each pass writes one label as a length byte and its characters. For "a.example" it writes 1
    // "a", then 7 "example"; start becomes 10, past the size of 9, and the loop ends.
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        q.push_back(uint8_t(dot - start));
        q.insert(q.end(), name.begin() + long(start), name.begin() + long(dot));
        start = dot + 1;
    }
    q.push_back(0);
    // Type A and class IN, both 1, as big-endian 16-bit values.
    for (uint8_t b : {0, 1, 0, 1})
        q.push_back(b);
    return q;
}

void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// An answer record named by a pointer to the question.
void addRecord(Bytes& b, uint16_t type, uint32_t ttl, const Bytes& data) {
    // A compression pointer to offset 12, the first byte after the header, where the question's
    // name begins.
    for (uint8_t x : {0xC0, 0x0C})
        b.push_back(x);
    put16(b, type);
    put16(b, 1);
    put16(b, uint16_t(ttl >> 16));
    put16(b, uint16_t(ttl));
    put16(b, uint16_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
}

// Reply header with the query's id and question, answer count given.
Bytes replyTo(const Bytes& query, uint16_t answers) {
    Bytes r(query);
    // Together with the next byte this marks a response with recursion desired and available and
    // error code 0.
    r[2] = 0x81;
    r[3] = 0x80;
    r[6] = uint8_t(answers >> 8);
    r[7] = uint8_t(answers);
    return r;
}

class DNSResolverTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        NetEnvironment::setNameserver("127.0.0.1");
        DNSResolver::setNameserverPort(server.port);
        net = new FakeNetEnvironment;
        resolver = new DNSResolver(env, net, 2);
        resolver->setClock([this] { return now.load(); });
    }
    void TearDown() override {
        // The resolver is stopped through onScheduler, like every other call into it here, before
        // the reference is dropped and the base fixture is torn down.
        onScheduler([this] { resolver->stop(); });
        resolver.clear();
        SchedulerTest::TearDown();
    }
    // The immediate return value of doDNS goes to returned, while the lookup's outcome goes to
    // done. The local r is captured by reference, so this relies on onScheduler returning only
    // after the lambda has run.
    sp<DomainTask> lookUp(const char* name, int* returned = nullptr) {
        sp<DomainTask> task = new DomainTask(0, name, nullptr, [this](int r, sp<DomainTask>& t) {
            done.add({r, t->getAddress()});
        });
        int r = 0;
        onScheduler([&] { r = resolver->doDNS(task); });
        if (returned != nullptr)
            *returned = r;
        return task;
    }

    UdpPeer server;
    sp<FakeNetEnvironment> net;
    sp<DNSResolver> resolver;
    // Microseconds, starting at 1000 seconds. Atomic because the resolver's clock callback reads
    // it while the test changes it.
    std::atomic<int64_t> now{1000000000};
    Collector<Done> done;
};

TEST_F(DNSResolverTest, QueryBytesAnswerAndCacheThatOutlivesStopButNotItsLifetime) {
    lookUp("cam.example.net");
    sockaddr_in client{};
    const Bytes q = server.receive(5000, &client);
    // The name has 15 characters and its dots turn into length bytes. The other 18 are the 12-byte
    // header, the first length byte, the closing zero and 4 bytes of type and class.
    ASSERT_EQ(q.size(), 15u + 18u);
    EXPECT_EQ(q, expectedQuery("cam.example.net", q[0], q[1]));

    Bytes r = replyTo(q, 1);
    addRecord(r, 1, 300, {10, 1, 2, 3});
    server.sendTo(client, r);
    auto got = done.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].result, 0);
    EXPECT_EQ(got[0].address, "10.1.2.3");

    onScheduler([&] { resolver->stop(); });
    lookUp("cam.example.net");
    got = done.waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].result, 0);
    EXPECT_EQ(got[1].address, "10.1.2.3");
    EXPECT_TRUE(server.receive(200).empty()) << "a cached name sends nothing";

    // The record's ttl was 300 seconds, so 301 seconds puts the clock just past its lifetime.
    now += 301 * 1000000LL;
    lookUp("cam.example.net");
    EXPECT_FALSE(server.receive(5000).empty()) << "an expired entry is asked again";
}

TEST_F(DNSResolverTest, AnswerShapes) {
    struct Case {
        const char* what;
        std::function<Bytes(const Bytes&)> reply;
        int result; // 1: no completion, the query stays pending
        const char* address;
    };
    const std::vector<Case> cases = {
        {"CNAME then A",
         [](const Bytes& q) {
             Bytes r = replyTo(q, 2);
             addRecord(r, 5, 60, {3, 'w', 'w', 'w', 0xC0, 0x0C});
             addRecord(r, 1, 60, {192, 168, 7, 9});
             return r;
         },
         0, "192.168.7.9"},
        {"compression pointer in the question",
         [](const Bytes& q) {
             Bytes r(q.begin(), q.begin() + 12);
             r[6] = 0;
             r[7] = 1;
             // The question's name is a pointer to offset 12, which is its own position. Parsing
             // has to step over its two bytes; following it would never end.
             for (uint8_t b : {0xC0, 0x0C, 0, 1, 0, 1})
                 r.push_back(b);
             addRecord(r, 1, 60, {1, 2, 3, 4});
             return r;
         },
         0, "1.2.3.4"},
        {"no answer records", [](const Bytes& q) { return replyTo(q, 0); }, -1, ""},
        {"shorter than a header", [](const Bytes& q) { return Bytes(q.begin(), q.begin() + 11); }, 1, ""},
        {"record cut off",
         [](const Bytes& q) {
             Bytes r = replyTo(q, 1);
             addRecord(r, 1, 60, {1, 2, 3, 4});
             // The record still declares 4 data bytes but only 2 remain.
             r.resize(r.size() - 2);
             return r;
         },
         1, ""},
        {"skipped record longer than the datagram",
         [](const Bytes& q) {
             Bytes r = replyTo(q, 2);
             addRecord(r, 5, 60, {1, 2});
             // The record ends with two length bytes and two data bytes, so this changes the low
             // length byte: 255 bytes are declared and 2 are present.
             r[r.size() - 3] = 0xFF; // data length 0xFF02
             return r;
         },
         1, ""},
        {"address of five bytes",
         [](const Bytes& q) {
             Bytes r = replyTo(q, 1);
             addRecord(r, 1, 60, {1, 2, 3, 4, 5});
             return r;
         },
         1, ""},
        {"name labels running past the end",
         [](const Bytes& q) {
             Bytes r(q.begin(), q.begin() + 12);
             r[7] = 1;
             // A label length of 60 followed by a single character.
             r.push_back(60);
             r.push_back('a');
             return r;
         },
         1, ""},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh name for each case, host0.example and so on, keeps an answer cached by an
        // earlier case from completing this one without a query.
        const std::string name = std::string("host") + std::to_string(&c - cases.data()) + ".example";
        lookUp(name.c_str());
        sockaddr_in client{};
        const Bytes q = server.receive(5000, &client);
        ASSERT_FALSE(q.empty());
        server.sendTo(client, c.reply(q));
        if (c.result == 1) {
            // The query is still pending: a sound answer behind the bad one completes it.
            Bytes sound = replyTo(q, 1);
            addRecord(sound, 1, 60, {9, 9, 9, 9});
            server.sendTo(client, sound);
        }
        const auto got = done.waitFor(++expected);
        ASSERT_EQ(got.size(), expected);
        EXPECT_EQ(got.back().result, c.result == 1 ? 0 : c.result);
        EXPECT_EQ(got.back().address, c.result == 1 ? "9.9.9.9" : c.address);
    }
}

TEST_F(DNSResolverTest, AnswersFromElsewhereOrWithOtherIdsAreIgnored) {
    lookUp("a.example");
    sockaddr_in client{};
    const Bytes q = server.receive(5000, &client);
    ASSERT_FALSE(q.empty());

    Bytes forged = replyTo(q, 1);
    addRecord(forged, 1, 60, {6, 6, 6, 6});
    UdpPeer attacker;
    attacker.sendTo(client, forged);
    // The first forgery has the right id but comes from another socket; this one comes from the
    // right socket with a changed id. Both go out before the real reply, so accepting either would
    // show 6.6.6.6.
    Bytes wrongId = forged;
    wrongId[0] ^= 0x5A;
    server.sendTo(client, wrongId);

    Bytes real = replyTo(q, 1);
    addRecord(real, 1, 60, {10, 0, 0, 1});
    server.sendTo(client, real);
    const auto got = done.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].address, "10.0.0.1");
}

TEST_F(DNSResolverTest, UnansweredQueriesAreResentThenFail) {
    lookUp("slow.example");
    lookUp("slow.example");
    const Bytes q1 = server.receive(5000);
    const Bytes q2 = server.receive(5000);
    ASSERT_FALSE(q1.empty());
    ASSERT_FALSE(q2.empty());
    EXPECT_NE(Bytes(q1.begin(), q1.begin() + 2), Bytes(q2.begin(), q2.begin() + 2)) << "each query has its own id";

    now += 1000000; // too young to resend
    onScheduler([&] { DNSResolver::checkDNSTaskHandler(resolver.get()); });
    EXPECT_TRUE(server.receive(200).empty());

    now += 2000000;
    onScheduler([&] { DNSResolver::checkDNSTaskHandler(resolver.get()); });
    std::vector<Bytes> resent{server.receive(5000), server.receive(5000)};
    // Sorted because the order in which the two queries are resent doesn't matter.
    std::sort(resent.begin(), resent.end());
    std::vector<Bytes> first{q1, q2};
    std::sort(first.begin(), first.end());
    EXPECT_EQ(resent, first) << "the same queries with the same ids";
    EXPECT_TRUE(done.items().empty());

    // The clock is now 21 seconds past the lookups and 18 past the resend, and both requests end
    // with -4.
    now += 18000000;
    onScheduler([&] { DNSResolver::checkDNSTaskHandler(resolver.get()); });
    const auto got = done.waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].result, -4);
    EXPECT_EQ(got[1].result, -4);
}

TEST_F(DNSResolverTest, StopFailsThePendingQueriesAndTheNextRequestAsksAgain) {
    lookUp("gone.example");
    lookUp("gone.example");
    // Reading both queries first proves they were sent, and leaves the socket empty so that the
    // later receive can only see the new request's query.
    ASSERT_FALSE(server.receive(5000).empty());
    ASSERT_FALSE(server.receive(5000).empty());
    onScheduler([&] { resolver->stop(); });
    auto got = done.waitFor(2);
    ASSERT_EQ(got.size(), 2u) << "a request dropped by stop would leave its requester waiting";
    EXPECT_EQ(got[0].result, -4);
    EXPECT_EQ(got[1].result, -4);

    lookUp("gone.example");
    sockaddr_in client{};
    const Bytes q = server.receive(5000, &client);
    ASSERT_FALSE(q.empty()) << "a new socket after stop";
    Bytes r = replyTo(q, 1);
    addRecord(r, 1, 60, {10, 0, 0, 7});
    server.sendTo(client, r);
    got = done.waitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].result, 0);
    EXPECT_EQ(got[2].address, "10.0.0.7");
}

TEST_F(DNSResolverTest, NoNetworkFailsAtOnceWithoutSending) {
    net->type = -1;
    lookUp("x.example");
    const auto got = done.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].result, -4);
    EXPECT_TRUE(server.receive(200).empty());
}

TEST_F(DNSResolverTest, LongNamesAreCutTo63Characters) {
    // 40 + 1 + 29 = 70 characters. The cut applies to the whole name, not to a label, and leaves
    // the 40 a's, the dot and 22 b's.
    const std::string longName = std::string(40, 'a') + "." + std::string(29, 'b');
    lookUp(longName.c_str());
    const Bytes q = server.receive(5000);
    ASSERT_EQ(q.size(), 63u + 18u);
    EXPECT_EQ(q, expectedQuery(longName.substr(0, 63), q[0], q[1]));
}

TEST(NetEnvironmentNameserver, KeepsTheLastValidAddress) {
    // Room for the longest dotted IPv4 address, 15 characters, and its terminator.
    char buf[16];
    NetEnvironment::setNameserver("10.9.8.7");
    NetEnvironment::setNameserver("not an address");
    NetEnvironment::setNameserver("1234.1.1.1");
    ASSERT_EQ(have_nameserver(buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "10.9.8.7");
}

} // namespace
