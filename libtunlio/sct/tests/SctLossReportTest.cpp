// Loss reports from a hostile peer that completed a handshake: ranges that overlap, one number
// repeated, ranges past what was sent, ranges of a billion numbers. What the reports cost the
// receive thread is counted (the numbers the loss list looks at), and afterwards the listener
// still answers a newcomer's handshake and the connection still echoes.
#include "../SctCore.h"
#include "SctTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace sctkit;

namespace {
constexpr uint32_t kCtrl = 0x80000000u;
constexpr uint32_t kAck = kCtrl | (2u << 16);
constexpr uint32_t kLoss = kCtrl | (3u << 16);
constexpr uint32_t kRange = 0x80000000u;
constexpr uint32_t kWholeMessage = 0xc0000000u;
constexpr int kReportWords = (kSctMaxDatagram - kSctHeaderSize) / 4; // the largest report read
constexpr int kReports = 100;
constexpr int kAnswerMs = 10000;

// Accepts every connection of a listener and sends each message back on its connection.
class EchoServer {
public:
    explicit EchoServer(int udp) {
        m_listener = SCTOpen();
        EXPECT_EQ(SCTBind(m_listener, udp), 1);
        EXPECT_EQ(SCTListen(m_listener, 8), 1);
        m_thread = std::thread([this] { run(); });
    }
    ~EchoServer() {
        m_running = false;
        m_thread.join();
    }

private:
    void run() {
        std::vector<int> ids;
        std::vector<char> buffer(65536);
        while (m_running) {
            sockaddr_in peer{};
            int length = 0;
            const int id = SCTAcceptTimeOut(m_listener, &peer, &length, 10);
            if (id > 0) {
                SCTSetOption(id, 1, 2 << 20);
                ids.push_back(id);
            }
            for (int c : ids)
                for (int n; (n = SCTRecv(c, buffer.data(), int(buffer.size()))) > 0;)
                    while (m_running && SCTSend(c, buffer.data(), n) == -1 && stateOf(c) == SCT_STATE_CONNECTED)
                        usleep(1000);
        }
    }

    int m_listener = 0;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

template <typename T> T onSocket(int id, const std::function<T(const SctSocket*)>& read) {
    std::lock_guard<std::mutex> guard(sct_lock());
    const SctSocket* s = sct_instance() ? sl_findsocket(sct_instance(), id) : nullptr;
    return s ? read(s) : T();
}

uint64_t examined(int id) {
    return onSocket<uint64_t>(id, [](const SctSocket* s) { return s->loss.examined(); });
}

int32_t queuedPackets(int id) {
    return onSocket<int32_t>(id, [](const SctSocket* s) { return s->sndQ.count; });
}

class SctLossReports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(startup(), 1);
        udp = openUdp(&sctPort);
        raw = openUdp();
        newcomer = openUdp();
        server = std::make_unique<EchoServer>(udp);
    }
    void TearDown() override {
        server.reset();
        cleanup();
        close(udp);
        close(raw);
        close(newcomer);
    }

    // The raw peer connects as socket id 601 offering room for flow packets; both directions
    // start at first.
    void connect(uint32_t flow) {
        serverId = connectByHand(raw, sctPort, 601, 3000, flow);
        ASSERT_NE(serverId, 0);
        first = 1000 + 601;
        sctAddr = loopback(sctPort);
    }

    void sendMessage(const std::string& payload) {
        std::vector<uint8_t> p =
            words({uint32_t(nextSeq++), kWholeMessage | uint32_t(nextMsgNo++), 0, uint32_t(serverId)});
        p.insert(p.end(), payload.begin(), payload.end());
        sendTo(raw, sctAddr, p);
    }

    void sendReport(const std::vector<uint32_t>& body) {
        std::vector<uint8_t> p = words({kLoss, 0, 0, uint32_t(serverId)});
        for (uint32_t w : body)
            for (int shift = 24; shift >= 0; shift -= 8)
                p.push_back(uint8_t(w >> shift));
        sendTo(raw, sctAddr, p);
    }

    // Datagrams reach the listener's UDP socket in order: a newcomer answered after the reports
    // means the reports were handled, and in time.
    void expectNewcomerAnswered() {
        EXPECT_NE(connectByHand(newcomer, sctPort, uint32_t(700 + newcomers++), kAnswerMs), 0)
            << "no handshake answered after the reports";
    }

    // Sends a message and acknowledges whatever comes back until its echo arrives.
    bool echoed(const std::string& payload) {
        sendMessage(payload);
        int32_t highest = first - 1;
        Datagram d;
        while (receiveData(raw, d, kAnswerMs)) {
            const int32_t seq = int32_t(wordAt(d.bytes, 0));
            if (sequence_cmp(seq, highest) > 0)
                highest = seq;
            sendTo(
                raw, sctAddr,
                words({kAck, ackSerial++, 0, uint32_t(serverId), uint32_t(highest + 1), 1000, 100, 1000, 100, 1000}));
            if (std::string(d.bytes.begin() + 16, d.bytes.end()) == payload)
                return true;
        }
        return false;
    }

    int udp = -1, raw = -1, newcomer = -1;
    uint16_t sctPort = 0;
    std::unique_ptr<EchoServer> server;
    int32_t serverId = 0;
    int32_t first = 0; // the first number of both directions
    int32_t nextSeq = 0;
    int32_t nextMsgNo = 1;
    uint32_t ackSerial = 1;
    int newcomers = 0;
    sockaddr_in sctAddr{};
};

struct HostileReport {
    const char* name;
    // The report's words, given the first number the peer may call lost, the last one sent and
    // the last one queued.
    std::function<std::vector<uint32_t>(int32_t first, int32_t lastSent, int32_t lastQueued)> body;
};

const HostileReport kInFlight[] = {
    {"overlapping ranges",
     [](int32_t first, int32_t lastSent, int32_t) {
         std::vector<uint32_t> w;
         for (int i = 0; i + 1 < kReportWords; i += 2) {
             w.push_back(kRange | uint32_t(first + (i / 2) % (lastSent - first)));
             w.push_back(uint32_t(lastSent));
         }
         return w;
     }},
    {"one number repeated",
     [](int32_t first, int32_t, int32_t) { return std::vector<uint32_t>(kReportWords, uint32_t(first + 3)); }},
    {"ranges past what was sent",
     [](int32_t first, int32_t, int32_t lastQueued) {
         std::vector<uint32_t> w;
         for (int i = 0; i + 1 < kReportWords; i += 2) {
             w.push_back(kRange | uint32_t(first + i % 4));
             w.push_back(uint32_t(lastQueued));
         }
         return w;
     }},
};
} // namespace

// The peer offers room for 16 packets and acknowledges nothing: 16 of the echoed packets are sent,
// the rest wait in the send queue. However a report is made, the loss list looks at no more
// numbers than were sent and not acknowledged (the bound leaves as much again for the sender's own
// resend rounds, one after each second without an acknowledgement).
TEST_F(SctLossReports, ReportsAboutDataInFlightCostWhatWasSent) {
    constexpr int32_t kRoom = 16, kMessages = 30;
    connect(kRoom);
    nextSeq = first;
    for (int i = 0; i < kMessages; ++i)
        sendMessage(std::string(1000, char('a' + i % 26)));
    Datagram d;
    for (int i = 0; i < kRoom; ++i)
        ASSERT_TRUE(receiveData(raw, d, kAnswerMs));
    ASSERT_TRUE(waitUntil([&] { return queuedPackets(serverId) == kMessages; }, kAnswerMs));
    const int32_t lastSent = first + kRoom - 1, lastQueued = first + kMessages - 1;

    for (const HostileReport& r : kInFlight) {
        SCOPED_TRACE(r.name);
        const uint64_t before = examined(serverId);
        for (int i = 0; i < kReports; ++i)
            sendReport(r.body(first, lastSent, lastQueued));
        expectNewcomerAnswered();
        EXPECT_LE(examined(serverId) - before, uint64_t(2 * kReports * kRoom));
        EXPECT_EQ(stateOf(serverId), SCT_STATE_CONNECTED);
    }
    // Nothing beyond what was sent went out for the reports: acknowledging all that came back is
    // no ACK beyond the last sent packet, which would close the connection.
    EXPECT_TRUE(echoed("still there"));
    EXPECT_EQ(stateOf(serverId), SCT_STATE_CONNECTED);
}

// Nothing sent yet: every range is past what was sent, however far it reaches, and costs nothing.
TEST_F(SctLossReports, ReportsOnAnIdleConnectionCostNothing) {
    connect(1000);
    nextSeq = first;
    std::vector<uint32_t> body;
    for (int i = 0; i + 1 < kReportWords; i += 2) {
        body.push_back(kRange | uint32_t(first + i));
        body.push_back(uint32_t(first + (1 << 29) + i));
    }
    for (int i = 0; i < kReports; ++i)
        sendReport(body);
    expectNewcomerAnswered();
    EXPECT_EQ(examined(serverId), 0u);
    EXPECT_EQ(stateOf(serverId), SCT_STATE_CONNECTED);
    EXPECT_TRUE(echoed("still there"));
}
