// TCP client, thread and event primitives, and the connection's splitting of received bytes.
#include "DataRow.h"
#include "Event.h"
#include "IRTSPListener.h"
#include "ITPListener.h"
#include "RTSPClient.h"
#include "RTSPPdu.h"
#include "TPTCPClient.h"
#include "ThreadBase.h"
#include "http/src/http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Records what a connection reports, in order.
class RecordingListener : public IRTSPListener {
public:
    // Entries are appended in callback order and compared whole with an expected list, so a
    // missing, extra or reordered report fails the test.
    std::vector<std::string> events;

    int onDisconnect(int, int) override { return Note("disconnect"); }
    int onSetup(int, int, CRTSPPdu* p) override { return Note("request SETUP", p); }
    int onAnnounce(int, int, CRTSPPdu* p) override { return Note("request ANNOUNCE", p); }
    int onTeardown(int, int, CRTSPPdu* p) override { return Note("request TEARDOWN", p); }
    int onOptions(int, int, CRTSPPdu* p) override { return Note("request OPTIONS", p); }
    int onDescribe(int, int, CRTSPPdu* p) override { return Note("request DESCRIBE", p); }
    int onPlay(int, int, CRTSPPdu* p) override { return Note("request PLAY", p); }
    int onPause(int, int, CRTSPPdu* p) override { return Note("request PAUSE", p); }
    int onRecord(int, int, CRTSPPdu* p) override { return Note("request RECORD", p); }
    int onGetParameter(int, int, CRTSPPdu* p) override { return Note("request GET_PARAMETER", p); }
    int onSetParameter(int, int, CRTSPPdu* p) override { return Note("request SET_PARAMETER", p); }
    // The CSeq and body length go into the text, so a test can tell which reply arrived and
    // whether its body was counted.
    int onResponse(int, int, CRTSPPdu* p) override {
        const HTTPCommon* m = p->GetMessage();
        return Note(std::string("reply CSeq ") + m->m_h.cseq + " body " + std::to_string(m->m_bodyLength));
    }
    // The string is built from pointer and length, because payloads are binary and may contain
    // zero bytes.
    int onInterleavedData(int channel, int, const unsigned char* data, int length) override {
        return Note("channel " + std::to_string(channel) + " " +
                    std::string(reinterpret_cast<const char*>(data), length));
    }
    int onDataLost(int) override { return Note("lost"); }

private:
    // The second parameter is ignored; it only lets the request handlers pass their PDU along.
    int Note(const std::string& text, CRTSPPdu* = nullptr) {
        events.push_back(text);
        return 0;
    }
};

// Builds an interleaved frame: '$', one channel byte, a 16-bit length with the high byte first,
// then the payload. Frame(1, "rtcp") gives 24 01 00 04 followed by the four letters. Payloads must
// stay within 65535 bytes, since the casts drop higher length bits.
std::string Frame(int channel, const std::string& payload) {
    std::string f = "$";
    f += static_cast<char>(channel);
    f += static_cast<char>(payload.size() >> 8);
    f += static_cast<char>(payload.size() & 0xFF);
    return f + payload;
}

// Hands the bytes straight to the receive callback, so the splitting is tested without any socket.
// One call stands for one receive.
void Feed(CRTSPClient& client, const std::string& bytes) {
    client.onData(0, 3, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

const std::string kReply = "RTSP/1.0 200 OK\r\nCSeq: 4\r\n\r\n";

} // namespace

TEST(Connection, SplitsRepliesAndInterleavedFrames) {
    struct Case {
        const char* name;
        // Each string is a separate receive, so its boundaries are part of the case. In the
        // three-part frame the length bytes 00 and 03 arrive in different receives, and the parser
        // must keep the incomplete header until the rest comes.
        std::vector<std::string> receives;
        // The full list of reports; skipped input shows up here only by having no entry.
        std::vector<std::string> expected;
    } cases[] = {
        {"reply then two frames in one receive",
         {kReply + Frame(0, "abc") + Frame(1, "rtcp")},
         {"reply CSeq 4 body 0", "channel 0 abc", "channel 1 rtcp"}},
        {"frame split over three receives",
         {"$", std::string("\x02\x00", 2), std::string("\x03xyz", 4)},
         {"channel 2 xyz"}},
        {"channel 5 skipped", {Frame(5, "skip") + Frame(3, "keep")}, {"channel 3 keep"}},
        {"body waits until complete",
         {"RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 10\r\n\r\n12345", "67890"},
         {"reply CSeq 2 body 10"}},
        {"other protocols are dropped", {"SIP/2.0 200 OK\r\nCSeq: 1\r\n\r\n" + kReply}, {"reply CSeq 4 body 0"}},
        {"server requests go to their slot", {"ANNOUNCE rtsp://h/s RTSP/1.0\r\nCSeq: 9\r\n\r\n"}, {"request ANNOUNCE"}},
        {"stray bytes before a reply are skipped", {"\r\n\r\nxx\x01garbage\r\n" + kReply}, {"reply CSeq 4 body 0"}},
        {"stray bytes before a frame are skipped", {"junk" + Frame(0, "v")}, {"channel 0 v"}},
        {"a body beyond the codec's storage is skipped, with what follows kept",
         {"RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 5000\r\n\r\n" + std::string(3000, 'b'),
          std::string(2000, 'b') + kReply},
         {"reply CSeq 4 body 0"}},
        {"an odd Content-Length skips that header block",
         {"RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: ten\r\n\r\n" + kReply},
         {"reply CSeq 4 body 0"}},
        {"a partial start word waits", {"RTS", "P/1.0 200 OK\r\nCSeq: 4\r\n\r\n"}, {"reply CSeq 4 body 0"}},
    };
    for (const Case& c : cases) {
        RecordingListener listener;
        // A new client per case keeps unparsed bytes of one case from leaking into the next.
        CRTSPClient client(&listener, 0);
        for (const std::string& bytes : c.receives)
            Feed(client, bytes);
        EXPECT_EQ(listener.events, c.expected) << c.name;
    }
}

TEST(Connection, OverflowDropsBufferedBytes) {
    RecordingListener listener;
    CRTSPClient client(&listener, 0);
    // The explicit length 4 is needed because the channel byte is zero and would end a C string.
    // The header announces 65535 payload bytes but only 60000 follow, so 60004 bytes stay waiting.
    Feed(client, std::string("$\x00\xff\xff", 4) + std::string(60000, 'x')); // an unfinished frame stays buffered
    // These bytes would be more than enough to complete the waiting frame, yet the only report
    // expected is the loss: the buffered part is dropped, not delivered as channel 0.
    Feed(client, std::string(210000, 'y'));
    EXPECT_EQ(listener.events, std::vector<std::string>{"lost"});
    Feed(client, kReply);
    EXPECT_EQ(listener.events.back(), "reply CSeq 4 body 0") << "parsing resumes with the next bytes";
}

namespace {
class NullTcpListener : public ITPListener {
public:
    std::string received;
    std::atomic<int> closed{0};
    std::vector<int> done;
    int onData(int, int, const unsigned char* d, int n) override {
        received.append(reinterpret_cast<const char*>(d), n);
        return 0;
    }
    int onClose(int, int) override { return ++closed; }
    int partials = 0;
    // A byte count of 0 marks a row as completely sent and records its id; any other count is a
    // progress report for a row that still has data left.
    int onSendDone(int, int, int id, int bytes) override {
        if (bytes == 0)
            done.push_back(id);
        else
            ++partials;
        return 0;
    }
    int onQueueLength(int, int, int, int) override { return 0; }
};

// Opens a loopback listener. The zeroed address leaves the port at 0, so the system picks a free
// one, which getsockname reads back for the caller. The caller closes the returned descriptor.
int Listen(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(fd, 4);
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}
} // namespace

TEST(TcpClient, QueueIdsLimitsAndExchange) {
    NullTcpListener listener;
    TPTCPClient client(&listener, 7);
    const unsigned char data[] = "hello";
    EXPECT_EQ(client.Send(0, data, 5), 1);
    EXPECT_EQ(client.Poll(), -1) << "a send before connect is never sent";
    // Clearing drops the queued row but does not restart the numbering: the next id is 2.
    client.ClearSendQueue();

    client.SetSendQueueLimit(3);
    EXPECT_EQ(client.Send(0, data, 5), 2);
    EXPECT_EQ(client.Send(0, data, 5), 3);
    EXPECT_EQ(client.Send(0, data, 5), 4);
    EXPECT_EQ(client.Send(0, data, 5), -1) << "the fourth row exceeds the limit";
    // A limit of 0 means no limit. The refused send used up no id, so the loop starts at 5 and its
    // 65531 rows end at id 65535. With the three earlier rows and the one numbered 0, the queue
    // holds 65535.
    client.SetSendQueueLimit(0);
    for (int i = 5; i <= 65535; ++i)
        client.Send(0, data, 5);
    EXPECT_EQ(client.Send(0, data, 5), 0) << "ids wrap through 0";
    EXPECT_EQ(client.SendQueueLength(), 65535);
    // Without this the old rows would go out first and spoil the exact id and byte checks below.
    client.ClearSendQueue();

    int port = 0;
    const int server = Listen(port);
    EXPECT_GE(client.Connect("127.0.0.1", port), 0);
    const int peer = accept(server, nullptr, nullptr);
    const int id = client.Send(0, data, 5);
    for (int i = 0; i < 100 && listener.done.empty(); ++i)
        client.Poll();
    EXPECT_EQ(listener.done, std::vector<int>{id});
    char got[8] = {};
    EXPECT_EQ(recv(peer, got, sizeof(got), 0), 5);
    EXPECT_EQ(send(peer, "reply", 5, 0), 5);
    for (int i = 0; i < 100 && listener.received.empty(); ++i) {
        client.Poll();
        usleep(1000);
    }
    EXPECT_EQ(listener.received, "reply");
    // Closing the peer ends the stream; the client notices this only while polled, hence the loop.
    close(peer);
    for (int i = 0; i < 100 && !listener.closed; ++i) {
        client.Poll();
        usleep(1000);
    }
    EXPECT_EQ(listener.closed, 1);
    EXPECT_EQ(client.Poll(), -1);
    close(server);

    // Nothing listens on the closed server port any more.
    TPTCPClient refused(&listener, 0);
    refused.SetSelectTimeout(1, 0);
    EXPECT_EQ(refused.Connect("127.0.0.1", port), -1);
}

TEST(TcpClient, PartlySentRowsResumeWhereTheyStopped) {
    NullTcpListener listener;
    TPTCPClient client(&listener, 0);
    int port = 0;
    const int server = Listen(port);
    ASSERT_GE(client.Connect("127.0.0.1", port), 0);
    const int peer = accept(server, nullptr, nullptr);
    std::vector<unsigned char> data(4 << 20);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256
    // is 1. A lost or doubled block would therefore show in the comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + i / 251);
    const int id = client.Send(0, data.data(), static_cast<int>(data.size()));
    std::vector<unsigned char> received;
    // The peer must be drained while the client sends, otherwise the socket buffers fill up and
    // the row never finishes.
    std::thread reader([&] {
        unsigned char chunk[65536];
        // Stops on the byte count, because the connection stays open and another recv would block.
        while (received.size() < data.size()) {
            const ssize_t n = recv(peer, chunk, sizeof(chunk), 0);
            if (n <= 0)
                break;
            received.insert(received.end(), chunk, chunk + n);
        }
    });
    for (int i = 0; i < 20000 && listener.done.empty(); ++i) {
        if (client.Poll() != 0)
            usleep(500);
    }
    // The reader thread fills the vector without a lock, so it may be read here only after the
    // join.
    reader.join();
    EXPECT_EQ(listener.done, std::vector<int>{id});
    EXPECT_GT(listener.partials, 0) << "a buffer this large goes out in parts";
    EXPECT_TRUE(received == data) << "every byte once, in order";
    close(peer);
    close(server);
}

TEST(TcpClient, PooledRowsReturnToTheirPool) {
    DataRowPool pool;
    DataRow* row = pool.Take();
    // The reference taken here is the only one, so the Release below reaches 0 and puts the row
    // back.
    row->AddRef();
    EXPECT_EQ(pool.FreeCount(), 0);
    EXPECT_EQ(row->Release(), 0);
    EXPECT_EQ(pool.FreeCount(), 1);
    EXPECT_EQ(pool.Take(), row) << "the same row is reused";
    // No reference was added after this second Take, so the row is handed back directly.
    pool.Put(row);
}

namespace {
class CountingThread : public ThreadBase {
public:
    std::atomic<int> rounds{0};
    int limit = -1;
    // The thread must end before this part of the object is destroyed, since it still calls this
    // Run and uses these members.
    ~CountingThread() override { Stop(); }
    int Run() override {
        ++rounds;
        RtspSleepMs(1);
        return (limit > 0 && rounds >= limit) ? -1 : 0;
    }
};
} // namespace

TEST(Threads, StartStopAndEvent) {
    CountingThread thread;
    EXPECT_TRUE(thread.Stop()) << "stop on a stopped thread returns at once";
    EXPECT_TRUE(thread.Start());
    EXPECT_TRUE(thread.Start()) << "start on a running thread does nothing";
    while (thread.rounds < 3)
        RtspSleepMs(1);
    EXPECT_TRUE(thread.Stop());
    EXPECT_FALSE(thread.IsRunning());
    // The 10 ms pause would fit several 1 ms rounds, so an unchanged count shows that the loop
    // really ended.
    const int after = thread.rounds;
    RtspSleepMs(10);
    EXPECT_EQ(thread.rounds, after);

    // Set while no thread runs, as the field is not atomic. The count carries on from before: with
    // after at 5, the rounds reach 6 and then 7, where Run returns -1.
    thread.limit = after + 2; // a negative Run result ends the loop by itself
    thread.Start();
    while (thread.IsRunning())
        RtspSleepMs(1);
    EXPECT_EQ(thread.rounds, after + 2);
    EXPECT_TRUE(thread.Start()) << "and it can be started again";
    thread.Stop();

    CEvent event;
    // A zero timeout turns Wait into a check that returns at once.
    struct timeval none = {0, 0};
    EXPECT_EQ(event.Wait(&none), -1);
    event.Set();
    EXPECT_EQ(event.Wait(&none), 0);
    EXPECT_EQ(event.Wait(&none), -1) << "auto reset";
    CEvent manual(nullptr, true, true);
    EXPECT_EQ(manual.Wait(&none), 0);
    EXPECT_EQ(manual.Wait(&none), 0) << "manual reset stays signalled";
    manual.Close();
    EXPECT_EQ(manual.Wait(nullptr), -1) << "a closed event no longer waits";
}
