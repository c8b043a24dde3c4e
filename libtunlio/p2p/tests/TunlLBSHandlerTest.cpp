/*
 * Drives the location server client over loopback TCP against a server whose side the test plays,
 * reading request frames and writing reply frames byte by byte. A frame is a plain length followed
 * by an RC4 body holding type, status, text length and text, and each body is enciphered from a
 * fresh key state. The handler is started, asked, checked and stopped on the scheduler thread,
 * while finished tasks gather in a collector on which the test thread waits. Time-outs follow a
 * clock that the test moves. The RC4 and Base64 routines are also checked on their own.
 */
#include "DiscoveryTestSupport.h"

#include "vantor/Connection.h"
#include "vantor/TunlCipher.h"
#include "vantor/TunlLBSHandler.h"

#include <string.h>

using namespace vantor;
using namespace discovery_test;

namespace {

// The key is 22 bytes long; that length is passed explicitly so the terminator stays out of it.
const char kKey[] = "quondam-5a3c9e1b7d2f04";

// RC4 is its own inverse, so this both enciphers replies and deciphers requests. The state is set
// up anew on each call, which makes every frame readable by itself.
Bytes rc4(const Bytes& in) {
    rc4_state s;
    rc4_init(&s, reinterpret_cast<const uint8_t*>(kKey), 22);
    Bytes out(in.size());
    rc4_crypt(&s, in.data(), out.data(), in.size());
    return out;
}

// Lowest byte first: 22 becomes 16 00 00 00 in hex.
void putLE32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// One reply frame of the location server.
Bytes reply(uint16_t type, uint16_t status, const std::string& text) {
    // The length field counts the two bytes after it as well as the text, hence the + 2. A text of
    // 10 characters gives a field of 12 and a body of 18 bytes.
    Bytes body{uint8_t(type),
               uint8_t(type >> 8),
               uint8_t(status),
               uint8_t(status >> 8),
               uint8_t(text.size() + 2),
               uint8_t((text.size() + 2) >> 8),
               0,
               0};
    body.insert(body.end(), text.begin(), text.end());
    Bytes frame;
    // The frame length counts its own four bytes and stays unenciphered: a body of 18 gives 22.
    putLE32(frame, uint32_t(body.size() + 4));
    const Bytes enciphered = rc4(body);
    frame.insert(frame.end(), enciphered.begin(), enciphered.end());
    return frame;
}

// The resolver answers at once with a scripted result; like a real name server it knows no host
// named by dotted numbers.
class FakeResolver : public IDNSResolver {
public:
    int result = 0;
    std::string address = "127.0.0.1";
    int calls = 0;
    void start() override {}
    void stop() override {}
    int doDNS(const sp<DomainTask>& task) override {
        ++calls;
        // Counted as a call and failed with -1, so a handler that sent a dotted address to the
        // resolver would be noticed.
        if (is_ipv4_address(task->getHost())) {
            task->complete(-1);
            return 0;
        }
        task->setAddress(address.c_str());
        // Runs the callback inside doDNS, so the handler sees the result before the call returns.
        task->complete(result);
        return 0;
    }
    int localDNS(const char*, char*, size_t) override { return -1; }
};

// A loopback TCP server that stands in for the location server.
struct FakeLocationServer : TcpServer {
    // One whole request frame.
    Bytes request(int ms = 5000) {
        Bytes out;
        // Reads the four length bytes first, then the rest of the frame, which is the length minus
        // those four. Only the two low bytes are used, enough for frames below 64 KB. A time-out
        // gives an empty result, which tests also use to show that nothing was sent.
        if (!read(out, 4, ms) || !read(out, size_t(out[0] | out[1] << 8) - 4, ms))
            return {};
        return out;
    }
    // The gid of a request.
    std::string gidOf(const Bytes& frame) {
        // Four length bytes and eight header bytes come before the gid. An empty frame from a
        // timed-out request ends here too.
        if (frame.size() < 12)
            return {};
        const Bytes body = rc4(Bytes(frame.begin() + 4, frame.end()));
        return std::string(body.begin() + 8, body.end());
    }
};

struct Done {
    std::string gid;
    int result;
};

class TunlLBSHandlerTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        // Port and key are set on the class, so this has to come before the handler is created and
        // started.
        TunlLBSHandler::setServerPort(server.port);
        TunlLBSHandler::setCipherKey(reinterpret_cast<const uint8_t*>(kKey), 22);
        resolver = new FakeResolver;
        handler = new TunlLBSHandler(env, resolver, 3);
        handler->setClock([this] { return now.load(); });
    }
    void TearDown() override {
        // The handler is stopped on the thread it works on, and its reference is dropped before
        // the base class takes the scheduler down.
        onScheduler([this] { handler->stop(); });
        handler.clear();
        SchedulerTest::TearDown();
    }
    void start() {
        onScheduler([this] { handler->start(); });
    }
    // Queues a query and returns the device, on which the test later reads the relay record or
    // error code.
    sp<TunlDevice> ask(const char* gid) {
        sp<TunlDevice> device = TunlDevice::Create(gid);
        sp<DeviceTask> task = new DeviceTask(kTaskConnect, device, 1);
        task->setCallback(
            [this](int r, sp<DeviceTask>& t) {
                // Runs when the handler finishes the task; gid and result are stored together
                // because the order of the answers is part of some tests.
                done.add({t->getTunlDevice()->getGid(), r});
            },
            nullptr, nullptr);
        onScheduler([&] { handler->doTask(task, 0); });
        return device;
    }

    FakeLocationServer server;
    sp<FakeResolver> resolver;
    sp<TunlLBSHandler> handler;
    // In microseconds, so adding 9000000 means 9 s. Atomic because the test thread moves it while
    // the handler reads it on the scheduler thread.
    std::atomic<int64_t> now{5000000000};
    Collector<Done> done;
};

TEST(TunlCipher, KnownVectors) {
    rc4_state s;
    rc4_init(&s, reinterpret_cast<const uint8_t*>("Key"), 3);
    uint8_t out[9];
    rc4_crypt(&s, reinterpret_cast<const uint8_t*>("Plaintext"), out, 9);
    EXPECT_EQ(Bytes(out, out + 9), (Bytes{0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}));

    const struct {
        const char* plain;
        const char* coded;
    } vectors[] = {{"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"fooba", "Zm9vYmE="}};
    for (const auto& v : vectors) {
        char text[16];
        base64_enc(reinterpret_cast<const uint8_t*>(v.plain), text, strlen(v.plain));
        EXPECT_STREQ(text, v.coded);
        uint8_t back[16];
        // The decoder returns the number of bytes without padding, for example 5 for "Zm9vYmE=",
        // and terminates the output, which the string comparison relies on.
        EXPECT_EQ(base64_dec(v.coded, back, sizeof(back)), int(strlen(v.plain)));
        EXPECT_STREQ(reinterpret_cast<char*>(back), v.plain);
    }
    uint8_t small[4];
    // Among the refused inputs are a length that is no multiple of four, six decoded bytes for a
    // buffer of four, padding in the middle of a group and a character outside the alphabet.
    for (const char* bad : {"", "Zm9", "Zm9vYmFy", "Z=9v", "Zm!v"})
        EXPECT_EQ(base64_dec(bad, small, sizeof(small)), -1) << bad;

    rc4_init(&s, reinterpret_cast<const uint8_t*>(kKey), 22);
    char text[64];
    ASSERT_EQ(rc4_base64_encrypt(&s, reinterpret_cast<const uint8_t*>("round trip"), text, 10), 0);
    uint8_t plain[kCipherScratch] = {};
    // Enciphering moved the key stream on, so the state must be set up again before the text can
    // be deciphered.
    rc4_init(&s, reinterpret_cast<const uint8_t*>(kKey), 22);
    EXPECT_EQ(base64_rc4_decrypt(&s, text, plain), 10);
    EXPECT_EQ(memcmp(plain, "round trip", 10), 0);
    // 1600 characters decode to 1200 bytes.
    std::string huge(4 * 400, 'A');
    EXPECT_EQ(base64_rc4_decrypt(&s, huge.c_str(), plain), -1) << "more than the scratch buffer";
}

TEST_F(TunlLBSHandlerTest, RequestFrameAndReplies) {
    start();
    ask("ABCDEF1234");
    ASSERT_TRUE(server.accept());
    const Bytes req = server.request();
    // 4 length bytes, 8 header bytes and the 10 characters of the gid.
    ASSERT_EQ(req.size(), 22u);
    EXPECT_EQ(Bytes(req.begin(), req.begin() + 4), (Bytes{22, 0, 0, 0}));
    const Bytes plain = rc4(Bytes(req.begin() + 4, req.end()));
    // Type 3 and status 0, then 12, which is the gid's 10 characters plus the two bytes that
    // follow the length field.
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 8), (Bytes{3, 0, 0, 0, 12, 0, 1, 0}));
    EXPECT_EQ(std::string(plain.begin() + 8, plain.end()), "ABCDEF1234");
    EXPECT_EQ(resolver->calls, 1);
}

TEST_F(TunlLBSHandlerTest, AServerSetInDottedFormIsAskedWithoutANameQuery) {
    TunlLBSHandler::setServerHost("127.0.0.1");
    sp<TunlLBSHandler> numeric = new TunlLBSHandler(env, resolver, 4);
    // The host is taken when the handler is built: the name set here afterwards does not reach the
    // one above, which still asks 127.0.0.1.
    TunlLBSHandler::setServerHost("location.example");
    onScheduler([&] { numeric->start(); });
    // 2 is reached without a resolver call; a handler whose resolution failed reports 0.
    EXPECT_EQ(numeric->getLBSDNSFlow(), 2);
    sp<TunlDevice> device = TunlDevice::Create("GID-N");
    sp<DeviceTask> task = new DeviceTask(kTaskConnect, device, 1);
    onScheduler([&] { numeric->doTask(task, 0); });
    ASSERT_TRUE(server.accept());
    EXPECT_EQ(server.gidOf(server.request()), "GID-N");
    EXPECT_EQ(resolver->calls, 0);
    // TearDown stops only the fixture's handler, so this one is stopped here.
    onScheduler([&] { numeric->stop(); });
}

TEST_F(TunlLBSHandlerTest, RepliesFillTheDeviceRecordOneQueryAtATime) {
    start();
    const sp<TunlDevice> d1 = ask("GID-ONE");
    const sp<TunlDevice> d2 = ask("GID-TWO");
    const sp<TunlDevice> d3 = ask("GID-THREE");
    ASSERT_TRUE(server.accept());
    const Bytes first = server.request();
    // All three tasks are queued, yet the second request must wait until the first is answered.
    EXPECT_TRUE(server.request(200).empty()) << "one query in flight";

    // A reply for a gid not in flight is ignored; the answer for the one in flight comes in two
    // pieces, merged with the next.
    const std::string a = server.gidOf(first);
    const Bytes r1 = reply(4, 0, a + ":10.20.30.40:9000:extra");
    Bytes stray = reply(4, 0, "NOBODY:1.1.1.1:1");
    server.send(stray);
    // Cut after the length and three body bytes, so even the header is incomplete. The pause that
    // follows makes it likely that the handler reads the pieces separately.
    server.send(Bytes(r1.begin(), r1.begin() + 7));
    usleep(20000);
    server.send(Bytes(r1.begin() + 7, r1.end()));
    const std::string b = server.gidOf(server.request());
    // The test does not assume in which order the gids are asked; this picks the one that is
    // neither a nor b.
    const std::string c =
        b == "GID-ONE" || a == "GID-ONE" ? (b == "GID-TWO" || a == "GID-TWO" ? "GID-THREE" : "GID-TWO") : "GID-ONE";
    Bytes merged = reply(4, 0, b + ":relay.example.net:7000");
    const Bytes ignored = reply(9, 0, c + ":9.9.9.9:1");
    merged.insert(merged.end(), ignored.begin(), ignored.end());
    server.send(merged);
    EXPECT_EQ(server.gidOf(server.request()), c);
    server.send(reply(4, 1, c));
    const auto got = done.waitFor(3);
    ASSERT_EQ(got.size(), 3u);

    auto deviceOf = [&](const std::string& gid) { return gid == "GID-ONE" ? d1 : gid == "GID-TWO" ? d2 : d3; };
    bool have = false;
    sp<BrinSvrInfo> info;
    deviceOf(a)->getBrinSvrInfo(have, info);
    ASSERT_TRUE(have && info != nullptr);
    // Kind 1 marks a relay given as an address and kind 2 one given by host name, which still has
    // to be resolved.
    EXPECT_EQ(info->mKind, 1);
    EXPECT_STREQ(info->mAddress, "10.20.30.40");
    EXPECT_EQ(info->mPort, 9000);
    // The reply held a single port, 9000, so the UDP port does not come from it.
    EXPECT_EQ(info->mUdpPort, 28678);
    deviceOf(b)->getBrinSvrInfo(have, info);
    ASSERT_TRUE(have && info != nullptr);
    EXPECT_EQ(info->mKind, 2);
    EXPECT_STREQ(info->mHostName, "relay.example.net");
    EXPECT_EQ(deviceOf(c)->getErrCode(), -1);
    // A refusal by the server still counts as an answered location query, unlike a connection that
    // never came about.
    EXPECT_TRUE(deviceOf(c)->haveLbs());
    EXPECT_EQ(got[0].result, 0);
    EXPECT_EQ(got[1].result, 0);
    EXPECT_EQ(got[2].gid, c);
    EXPECT_EQ(got[2].result, -1);
}

TEST_F(TunlLBSHandlerTest, BadFramesFallToTheTimeOutAndTheConnectionIsRebuilt) {
    start();
    ask("GID-SLOW");
    ASSERT_TRUE(server.accept());
    ASSERT_FALSE(server.request().empty());
    // Announces the whole buffer, then lies about its text length.
    Bytes oversize;
    // Announces 2048 bytes, but only 16 are sent.
    putLE32(oversize, 2048);
    oversize.resize(16, 0);
    server.send(oversize);
    Bytes lying = reply(4, 0, "GID-SLOW:1.2.3.4:5");
    // Byte 8 is the low byte of the length field, after four length bytes and four body bytes.
    // Flipping bits in an RC4 stream flips the same bits in the plain text, so the true 20 (18
    // characters + 2) turns into 107.
    lying[8] ^= 0x7F; // enciphered length field now points far past the frame
    server.send(lying);

    now += 9000000;
    // Called by hand on the scheduler thread, so the time-out is judged by the test's clock at
    // this very point.
    onScheduler([&] { TunlServerClient::checkTaskHandler(static_cast<TunlServerClient*>(handler.get())); });
    EXPECT_FALSE(server.accept(200)) << "not yet 10 s";
    now += 2000000;
    onScheduler([&] { TunlServerClient::checkTaskHandler(static_cast<TunlServerClient*>(handler.get())); });
    ASSERT_TRUE(server.accept());
    EXPECT_EQ(server.gidOf(server.request()), "GID-SLOW") << "sent again on the new connection";

    // Still no reply: the next rebuild waits twice as long.
    now += 11000000;
    onScheduler([&] { TunlServerClient::checkTaskHandler(static_cast<TunlServerClient*>(handler.get())); });
    EXPECT_FALSE(server.accept(200));
    now += 10000000;
    onScheduler([&] { TunlServerClient::checkTaskHandler(static_cast<TunlServerClient*>(handler.get())); });
    ASSERT_TRUE(server.accept());
    EXPECT_EQ(server.gidOf(server.request()), "GID-SLOW");
    server.send(reply(4, 0, "GID-SLOW:1.2.3.4:5"));
    const auto got = done.waitFor(1);
    // Exactly one result: neither the bad frames nor the rebuilds finished the task.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].result, 0);
}

TEST_F(TunlLBSHandlerTest, RefusedConnectAndFailedResolutionGiveTheirCodes) {
    server.refuse();
    start();
    const sp<TunlDevice> a = ask("GID-A");
    const sp<TunlDevice> b = ask("GID-B");
    // One refused connection ends both waiting tasks, not just the one in flight.
    auto got = done.waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].result, -1);
    EXPECT_EQ(a->getErrCode(), -10061);
    EXPECT_EQ(b->getErrCode(), -10061);
    // The server gave no answer, so the location step does not count as done.
    EXPECT_FALSE(a->haveLbs());

    sp<FakeResolver> failing = new FakeResolver;
    // A resolver time-out, -4, must end as -5400, and the other failure, -1, as -5300.
    for (int result : {-4, -1}) {
        failing->result = result;
        sp<TunlLBSHandler> h = new TunlLBSHandler(env, failing, 3);
        onScheduler([&] { h->start(); });
        EXPECT_EQ(h->getLBSDNSFlow(), 0);
        sp<TunlDevice> d = TunlDevice::Create("GID-C");
        sp<DeviceTask> task = new DeviceTask(kTaskConnect, d, 1);
        task->setCallback(
            [this](int r, sp<DeviceTask>& t) {
                done.add({t->getTunlDevice()->getGid(), r});
            },
            nullptr, nullptr);
        onScheduler([&] { h->doTask(task, 0); }); // resolves again and fails again
        // The collector still holds earlier results, so the wait is for one more than last time: 3
        // in the first round and 4 in the second.
        got = done.waitFor(got.size() + 1);
        EXPECT_EQ(got.back().result, -1);
        EXPECT_EQ(d->getErrCode(), result == -4 ? -5400 : -5300);
        onScheduler([&] { h->stop(); });
    }
}

} // namespace
