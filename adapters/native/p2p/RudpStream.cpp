/*
 * Turns UDP sockets into reliable byte streams. Rudp_Write cuts data into numbered packets that
 * keep their buffers until the peer's ack shows they arrived, and Rudp_Read hands received packets
 * out in order. A sender thread sends data and owed acks, a receiver thread polls the sockets and
 * dispatches datagrams, and a patrol thread probes peers, finds the packet size and drops closed
 * streams. A stream carries data once it has a peer address and a size probe was answered. Where
 * the list's lock and a stream's lock are both held, the list's is taken first.
 */
#include "RudpStream.h"

#include "P2pSemaphore.h"
#include "P2pSocket.h"
#include "P2pTime.h"
#include "WireBytes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

constexpr uint16_t kMagic = 0x1201;
enum PacketType : uint16_t {
    kProbe = 0x1000,
    kProbeAnswer = 0x1001,
    kData = 0x1002,
    kAck = 0x1003,
    kAckRequest = 0x1004,
    kMtuProbe = 0x1005,
    kMtuAnswer = 0x1006,
    kClose = 0x1007,
};

// Turns the window sizes given to Rudp_Open into buffer counts: 14120 bytes give 10 packets.
constexpr int kBufferCost = 1412; // one packet buffer with its bookkeeping
constexpr int kHeader = 16;
constexpr int kMaxDatagram = 1400;
constexpr int kMaxPayload = kMaxDatagram - kHeader; // 1384
constexpr int kMinMtuProbe = 512;
constexpr int kMaxPeerCapacity = 20;
// 346 sequence numbers of four bytes fill the 1384 bytes behind the header.
constexpr int kMaxMissing = (kMaxDatagram - kHeader) / 4;
constexpr int kMaxUnansweredRequests = 100;
constexpr int kMaxPolled = 64;

// Rudp_Write takes a buffer from Free to Waiting, sendStep moves it to Sent, and onAck frees it.
enum class SendState : uint8_t { Free, Waiting, Sent };

struct SendPacket {
    SendState state = SendState::Free;
    // Set when an ack lists the packet, cleared when sendStep sends it again.
    bool missing = false;
    uint32_t seq = 0;
    uint16_t length = 0;
    // Marks the end of one Rudp_Write; the peer's Rudp_Read stops there.
    bool last = false;
    uint8_t data[kMaxPayload];
};

// Buffers are filled in no particular order and found by seq; read counts the bytes already handed
// to the owner.
struct ReceivePacket {
    bool held = false;
    uint32_t seq = 0;
    uint16_t length = 0;
    uint16_t read = 0;
    bool last = false;
    uint8_t data[kMaxPayload];
};

struct Rate {
    uint64_t packets = 0, bytes = 0, retransmitted = 0;
    uint64_t bytesAtUpdate = 0;
    float average = 0, recent = 0, loss = 0;
};

struct Stream {
    int id = 0;
    int socket = 0;
    bool closed = false; // the socket is closed once the patrol sees this
    sockaddr_in peer{};
    std::mutex lock;

    // send side
    std::vector<SendPacket> sendBuffers;
    // Numbering starts at 1 because onData rejects sequence number 0.
    uint32_t nextSeq = 1;
    // Limits the packets that are sent but not yet acknowledged; onAck moves it between 1 and
    // peerCapacity.
    uint8_t window = 1;
    uint16_t peerCapacity = 0;
    // Estimate of the peer's free receive buffers: lowered with each first send, replaced by the
    // figures in its probes and acks.
    int peerFree = 0;
    int lossyRun = 0, lossFreeRun = 0;
    int unansweredRequests = 0;
    int64_t lastSend = 0;

    // receive side
    std::vector<ReceivePacket> receiveBuffers;
    // Numbers up to lastDelivered were read by the owner. Between that and highestReceived lie
    // held packets and gaps.
    uint32_t highestReceived = 0;
    uint32_t lastDelivered = 0;
    uint32_t lastAcked = 0;
    // Comes from an ack request and lets sendAck report packets lost after the highest one
    // received.
    uint32_t peerHighestSent = 0;
    bool ackNeeded = false;
    int packetsSinceAck = 0;

    int64_t lastHeard = 0, lastProbe = 0;
    int probeAnswers = 0;
    // In microseconds; 1000 stands in until a usable measurement exists.
    int rtt = 1000;
    int unansweredProbes = 0;
    uint32_t probesSent = 0;
    // Stays 0 until a size probe is answered, and Rudp_Write accepts nothing before that.
    int payloadSize = 0;
    int largestMtu = 0;
    int mtuProbesSent = 0;
    int64_t lastMtuProbe = 0;

    bool statsOn = false;
    int64_t statsStart = 0, statsUpdate = 0;
    Rate sent, received;
};

using StreamPtr = std::shared_ptr<Stream>;

// streamsLock guards the list, the id counter and the timings. The flag started keeps a second
// Rudp_Init from launching more threads, while running ends their loops.
struct Layer {
    std::atomic<bool> started{false};
    std::atomic<bool> running{false};
    P2pSemaphore wake;
    std::mutex streamsLock;
    std::vector<StreamPtr> streams;
    int nextId = 1;
    std::thread sender, receiver, patrol;
    RudpTimings timings;
};

Layer& layer() {
    static Layer* l = new Layer; // lives until the process ends; threads may still look at it
    return *l;
}

StreamPtr findStream(int id) {
    Layer& l = layer();
    std::lock_guard<std::mutex> guard(l.streamsLock);
    for (auto& s : l.streams)
        if (s->id == id)
            return s;
    return nullptr;
}

// The copied pointers keep streams alive while a thread walks them without the list's lock.
std::vector<StreamPtr> snapshot() {
    Layer& l = layer();
    std::lock_guard<std::mutex> guard(l.streamsLock);
    return l.streams;
}

void putHeader(uint8_t* p, uint16_t type) {
    PutBe16(p, kMagic);
    PutBe16(p + 2, type);
}

void putTime(uint8_t* p) {
    int64_t s = 0, us = 0;
    P2pTime_Now(&s, &us);
    PutBe32(p, uint32_t(s));
    PutBe32(p + 4, uint32_t(us));
}

// Sends one packet of the stream to its peer; the caller holds the stream's lock.
void sendPacket(Stream& s, const uint8_t* packet, int length) {
    // Without a peer address nothing goes out, yet callers carry on as if it had; retries treat
    // that like a lost datagram.
    if (s.closed || s.socket <= 0 || s.peer.sin_port == 0)
        return;
    Sock_SendDatagram(s.socket, packet, length, &s.peer);
}

void sendProbe(Stream& s) {
    uint8_t p[20] = {};
    putHeader(p, kProbe);
    putTime(p + 4);
    // The probe also tells the peer how many receive buffers exist here and how many are free,
    // which sets its sending limits.
    PutBe32(p + 12, ++s.probesSent);
    int capacity = std::min<int>(int(s.receiveBuffers.size()), 0xffff);
    int freeCount = 0;
    for (auto& r : s.receiveBuffers)
        freeCount += r.held ? 0 : 1;
    PutBe16(p + 16, uint32_t(capacity));
    PutBe16(p + 18, uint32_t(freeCount));
    sendPacket(s, p, sizeof p);
}

int freeReceiveBuffers(const Stream& s) {
    int n = 0;
    for (auto& r : s.receiveBuffers)
        n += r.held ? 0 : 1;
    return n;
}

const ReceivePacket* heldPacket(const Stream& s, uint32_t seq) {
    for (auto& r : s.receiveBuffers)
        if (r.held && r.seq == seq)
            return &r;
    return nullptr;
}

// Lists the missing sequence numbers (bounded so that the answer fits one datagram) and sends them.
void sendAck(Stream& s) {
    uint8_t p[kMaxDatagram] = {};
    putHeader(p, kAck);
    int n = 0;
    // With 4 delivered, 5 and 7 held and a peer that has numbered up to 9, the ack lists 6, 8 and
    // 9.
    const uint32_t until = std::max(s.highestReceived, s.peerHighestSent);
    // The test for 0 ends the loop if seq wraps past its largest value, where seq <= until would
    // stay true.
    for (uint32_t seq = s.lastDelivered + 1; seq <= until && seq != 0 && n < kMaxMissing; ++seq) {
        if (seq <= s.highestReceived && heldPacket(s, seq))
            continue;
        PutBe32(p + kHeader + 4 * n, seq);
        ++n;
    }
    PutBe16(p + 4, uint32_t(std::min(freeReceiveBuffers(s), 0xffff)));
    PutBe16(p + 6, uint32_t(n));
    PutBe32(p + 8, s.highestReceived);
    sendPacket(s, p, kHeader + 4 * n);
    s.packetsSinceAck = 0;
    s.ackNeeded = false;
    s.lastAcked = s.highestReceived;
}

// The window byte tells the receiver after how many packets to acknowledge; 1 asks for an ack at
// once. Resent bytes are added to the sent totals too.
void sendData(Stream& s, SendPacket& packet, uint8_t windowByte, bool resent) {
    uint8_t p[kMaxDatagram];
    putHeader(p, kData);
    PutBe32(p + 4, packet.seq);
    PutBe16(p + 8, packet.length);
    p[10] = packet.last ? 1 : 0;
    p[11] = resent ? 1 : 0;
    p[12] = windowByte;
    p[13] = p[14] = p[15] = 0;
    memcpy(p + kHeader, packet.data, packet.length);
    sendPacket(s, p, kHeader + packet.length);
    s.lastSend = P2pTime_NowMicros();
    s.sent.packets++;
    s.sent.bytes += packet.length;
    if (resent)
        s.sent.retransmitted++;
}

// One send turn of a stream; returns the packets sent. The caller holds the stream's lock.
int sendStep(Stream& s) {
    int sentNow = 0;
    // Resends go first and ignore the window and peerFree, since their first sending was already
    // counted there.
    for (auto& p : s.sendBuffers) {
        if (p.state == SendState::Sent && p.missing) {
            p.missing = false;
            sendData(s, p, 1, true);
            ++sentNow;
        }
    }
    auto countState = [&](SendState st) {
        return int(std::count_if(s.sendBuffers.begin(), s.sendBuffers.end(),
                                 [st](const SendPacket& p) { return p.state == st; }));
    };
    int waiting = countState(SendState::Waiting);
    int unacked = countState(SendState::Sent);
    while (waiting > 0 && s.peerFree > 0 && unacked < s.window) {
        SendPacket* next = nullptr;
        // Buffers are reused in any order, so the lowest waiting sequence number has to be
        // searched for.
        for (auto& p : s.sendBuffers)
            if (p.state == SendState::Waiting && (!next || p.seq < next->seq))
                next = &p;
        // The last waiting packet asks for an ack at once because no later one may follow to fill
        // the count. Three waiting packets with window 4 carry 4, 4 and 1.
        sendData(s, *next, waiting == 1 ? 1 : s.window, false);
        next->state = SendState::Sent;
        --s.peerFree;
        --waiting;
        ++unacked;
        ++sentNow;
    }
    // Nothing could be sent and progress depends on the peer: its buffers are full, the window is
    // full, or packets await their ack.
    if (sentNow == 0 && (s.peerFree <= 0 || (waiting == 0 && unacked > 0) || unacked >= s.window)) {
        const int64_t since = P2pTime_NowMicros() - s.lastSend;
        // The wait grows with each unanswered request: at a round trip of 20 ms the first goes
        // after 40 ms, the next 60 ms later. An ack resets the count; after 100 requests without
        // one the stream closes.
        if (since > 1000 && since > int64_t(s.unansweredRequests + 2) * s.rtt) {
            if (s.unansweredRequests >= kMaxUnansweredRequests) {
                s.closed = true;
                return 0;
            }
            uint8_t p[16] = {};
            putHeader(p, kAckRequest);
            // This number can include packets still waiting here. The peer then lists them as
            // missing, and onAck skips them because they are not in state Sent.
            PutBe32(p + 4, s.nextSeq - 1);
            putTime(p + 8);
            sendPacket(s, p, sizeof p);
            s.lastSend = P2pTime_NowMicros();
            ++s.unansweredRequests;
        }
    }
    return sentNow;
}

int pendingPackets(const Stream& s) {
    return int(std::count_if(s.sendBuffers.begin(), s.sendBuffers.end(),
                             [](const SendPacket& p) { return p.state != SendState::Free; }));
}

void senderThread() {
    Layer& l = layer();
    while (l.running) {
        int pending = 0, sentNow = 0;
        for (auto& sp : snapshot()) {
            Stream& s = *sp;
            std::lock_guard<std::mutex> guard(s.lock);
            if (s.closed)
                continue;
            if (s.ackNeeded)
                sendAck(s);
            const int p = pendingPackets(s);
            if (p > 0) {
                sentNow += sendStep(s);
                pending += p;
            }
        }
        // With unfinished packets the thread looks again shortly, as its request timer needs
        // checking. Otherwise it sleeps until a write, ack, probe or ack request wakes it or the
        // wait runs out.
        if (sentNow == 0 && pending > 0)
            P2pTime_PreciseWait(1000);
        else if (pending == 0)
            l.wake.Wait(100);
    }
}

void onData(Stream& s, const uint8_t* p, int length) {
    const uint32_t seq = GetBe32(p + 4);
    const int dataLength = int(GetBe16(p + 8));
    // The length field comes from the network, so it is checked against both the received bytes
    // and the buffer before the copy.
    if (seq == 0 || dataLength > length - kHeader || dataLength > kMaxPayload)
        return;
    const uint8_t windowByte = std::max<uint8_t>(p[12], 1);
    if (p[11])
        s.received.retransmitted++;
    // A duplicate is not stored but still counts towards the next ack, so a sender that missed an
    // ack gets another. With no free buffer the packet is dropped, and highestReceived stays as it
    // was.
    if (seq > s.lastDelivered && !heldPacket(s, seq)) {
        for (auto& r : s.receiveBuffers) {
            if (r.held)
                continue;
            r.held = true;
            r.seq = seq;
            r.length = uint16_t(dataLength);
            r.read = 0;
            r.last = p[10] != 0;
            memcpy(r.data, p + kHeader, size_t(dataLength));
            s.highestReceived = std::max(s.highestReceived, seq);
            s.received.packets++;
            s.received.bytes += uint64_t(dataLength);
            break;
        }
    }
    ++s.packetsSinceAck;
    // With window byte 4 and 8 last acknowledged, an ack goes out after four packets or as soon as
    // packet 12 arrives.
    if (s.packetsSinceAck >= windowByte || seq >= s.lastAcked + windowByte)
        sendAck(s);
}

void onAck(Stream& s, const uint8_t* p, int length) {
    s.unansweredRequests = 0;
    // The announced count is cut to the numbers that really fit in the datagram, so the loop does
    // not read past its end.
    const int listed = std::min<int>(int(GetBe16(p + 6)), (length - kHeader) / 4);
    const uint32_t highest = GetBe32(p + 8);
    std::vector<uint32_t> missing;
    missing.reserve(size_t(std::max(listed, 0)));
    for (int i = 0; i < listed; ++i)
        missing.push_back(GetBe32(p + kHeader + 4 * i));
    int inFlight = 0;
    for (auto& sp : s.sendBuffers) {
        if (sp.state != SendState::Sent)
            continue;
        // A listed packet is resent; an unlisted one up to highest has arrived and frees its
        // buffer; one above highest is still on its way.
        if (std::find(missing.begin(), missing.end(), sp.seq) != missing.end())
            sp.missing = true;
        else if (sp.seq <= highest)
            sp.state = SendState::Free;
        else
            ++inFlight;
    }
    // Packets on their way will take buffers the peer still reports as free: 10 free with 3 in
    // flight leaves 7.
    s.peerFree = std::max(0, int(GetBe16(p + 4)) - inFlight);
    // The third ack in a row that reports losses, and each one after it, narrows the window by
    // one. The twentieth without losses, and each one after it, widens it by one. Either kind
    // resets the other's run.
    if (listed > 0) {
        s.lossFreeRun = 0;
        if (++s.lossyRun > 2 && s.window > 1)
            --s.window;
    } else {
        s.lossyRun = 0;
        if (++s.lossFreeRun > 19 && s.window < s.peerCapacity)
            ++s.window;
    }
    layer().wake.Release();
}

void onProbeAnswer(Stream& s, const uint8_t* p) {
    int64_t nowS = 0, nowUs = 0;
    P2pTime_Now(&nowS, &nowUs);
    s.lastHeard = s.lastProbe = nowS * 1000000 + nowUs;
    s.unansweredProbes = 0;
    ++s.probeAnswers;
    // The peer returns this side's own send time, so its clock does not matter. Sent at 10 s
    // 900000 and back at 11 s 50000 gives 150000 microseconds. Zero, negative or over ten seconds
    // falls back to 1000.
    int64_t sample = (nowS - int64_t(GetBe32(p + 4))) * 1000000 + (nowUs - int64_t(GetBe32(p + 8)));
    s.rtt = (sample <= 0 || sample > 10000000) ? 1000 : int(sample);
}

// Dispatches one datagram; the caller holds the stream's lock. Only the stream's peer is heard.
void dispatch(Stream& s, uint8_t* p, int length, const sockaddr_in& from) {
    if (length < 4 || GetBe16(p) != kMagic || s.peer.sin_port == 0 || !Sock_SameAddress(from, s.peer))
        return;
    const uint16_t type = uint16_t(GetBe16(p + 2));
    switch (type) {
    case kProbe:
        if (length < 20)
            return;
        s.peerCapacity = uint16_t(std::min<uint32_t>(GetBe16(p + 16), kMaxPeerCapacity));
        s.peerFree = int(GetBe16(p + 18));
        // The probe goes back with just its type changed, so its time stamp returns to the sender
        // untouched.
        PutBe16(p + 2, kProbeAnswer);
        sendPacket(s, p, 20);
        layer().wake.Release();
        break;
    case kProbeAnswer:
        if (length >= 20)
            onProbeAnswer(s, p);
        break;
    case kData:
        if (length >= kHeader)
            onData(s, p, length);
        break;
    case kAck:
        if (length >= kHeader)
            onAck(s, p, length);
        break;
    case kAckRequest:
        if (length < kHeader)
            return;
        s.peerHighestSent = GetBe32(p + 4);
        // The sender thread answers on its next round, so several requests in between are met by
        // one ack.
        s.ackNeeded = true;
        layer().wake.Release();
        break;
    case kMtuProbe:
        if (length < kHeader)
            return;
        // The short answer keeps the size field at byte 12. That the probe arrived at its full
        // size is what counts.
        PutBe16(p + 2, kMtuAnswer);
        sendPacket(s, p, kHeader);
        break;
    case kMtuAnswer: {
        if (length < kHeader)
            return;
        const int size = int(GetBe16(p + 12));
        // The bounds keep payloadSize between 1 and 1384, the size of a packet buffer. A late
        // answer for a smaller probe changes nothing.
        if (size > kHeader && size <= kMaxDatagram && size > s.largestMtu) {
            s.largestMtu = size;
            s.payloadSize = size - kHeader;
        }
        break;
    }
    case kClose:
        // The patrol thread closes the socket later; data already held in order can still be read.
        s.closed = true;
        break;
    default:
        break;
    }
}

void receiverThread() {
    Layer& l = layer();
    std::vector<pollfd> fds;
    std::vector<StreamPtr> polled;
    uint8_t buffer[kMaxDatagram];
    while (l.running) {
        fds.clear();
        polled.clear();
        for (auto& s : snapshot()) {
            std::lock_guard<std::mutex> guard(s->lock);
            if (s->closed || s->socket <= 0 || fds.size() >= kMaxPolled)
                continue;
            fds.push_back(pollfd{s->socket, POLLIN, 0});
            polled.push_back(s);
        }
        if (fds.empty()) {
            P2pTime_PreciseWait(20000);
            continue;
        }
        int ready = poll(fds.data(), fds.size(), 20);
        if (ready < 0) {
            P2pTime_PreciseWait(1000);
            continue;
        }
        if (ready == 0)
            continue;
        std::lock_guard<std::mutex> streamsGuard(l.streamsLock);
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            Stream& s = *polled[i];
            std::lock_guard<std::mutex> guard(s.lock);
            // The socket may have been closed since the poll, so the stream must still own the
            // descriptor that was polled.
            if (s.socket != fds[i].fd || s.socket <= 0)
                continue; // closed meanwhile
            sockaddr_in from{};
            int n = Sock_ReceiveFrom(s.socket, buffer, sizeof buffer, &from, 0);
            if (n > 0 && !s.closed)
                dispatch(s, buffer, n, from);
        }
    }
}

// Rates are in units of 1024 bytes per second: 2,048,000 bytes in 10 seconds average 200. Loss is
// the percentage of retransmitted packets, so 5 of 200 give 2.5.
void updateRate(Rate& r, int64_t now, int64_t start, int64_t last) {
    const double sinceStart = (now - start) / 1e6, sinceUpdate = (now - last) / 1e6;
    if (sinceStart > 0)
        r.average = float(r.bytes / 1024.0 / sinceStart);
    if (sinceUpdate > 0)
        r.recent = float((r.bytes - r.bytesAtUpdate) / 1024.0 / sinceUpdate);
    r.loss = r.packets ? float(100.0 * r.retransmitted / r.packets) : 0.0f;
    r.bytesAtUpdate = r.bytes;
}

void patrolStream(Stream& s, int64_t now, const RudpTimings& t) {
    if (s.closed || s.peer.sin_port == 0)
        return;
    // True while the last probe answer is recent enough. Other packets from the peer do not
    // refresh lastHeard, so a busy stream is probed as well.
    const bool quiet = s.lastHeard && now - s.lastHeard < int64_t(t.probeQuietMs) * 1000;
    const bool recent = s.lastProbe && now - s.lastProbe < int64_t(t.probeSpacingMs) * 1000;
    if (!quiet && !recent) {
        // An answer sets the count back to zero; reaching the limit means the peer counts as gone.
        if (s.unansweredProbes >= t.maxUnansweredProbes) {
            s.closed = true;
            return;
        }
        sendProbe(s);
        ++s.unansweredProbes;
        s.lastProbe = now;
    }
    if (s.statsOn && now - s.statsUpdate >= 2000000) {
        updateRate(s.sent, now, s.statsStart, s.statsUpdate);
        updateRate(s.received, now, s.statsStart, s.statsUpdate);
        s.statsUpdate = now;
    }
    if (s.probeAnswers > 0 && s.largestMtu == 0 && now - s.lastMtuProbe >= int64_t(t.mtuProbeSpacingMs) * 1000) {
        // Tries 1400, 1336, 1272 and so on, with 512 as the floor from the fifteenth probe. The
        // search starts after the first probe answer and ends once a size is answered.
        const int size = std::max(kMinMtuProbe, kMaxDatagram - 64 * s.mtuProbesSent);
        uint8_t p[kMaxDatagram] = {};
        putHeader(p, kMtuProbe);
        putTime(p + 4);
        PutBe16(p + 12, uint32_t(size));
        sendPacket(s, p, size);
        ++s.mtuProbesSent;
        s.lastMtuProbe = now;
    }
}

bool inOrderDataWaits(const Stream& s) {
    return heldPacket(s, s.lastDelivered + 1) != nullptr;
}

void patrolThread() {
    Layer& l = layer();
    while (l.running) {
        RudpTimings t;
        {
            std::lock_guard<std::mutex> streamsGuard(l.streamsLock);
            t = l.timings;
        }
        const int64_t now = P2pTime_NowMicros();
        for (auto& sp : snapshot()) {
            std::lock_guard<std::mutex> guard(sp->lock);
            patrolStream(*sp, now, t);
        }
        {
            std::lock_guard<std::mutex> streamsGuard(l.streamsLock);
            for (auto it = l.streams.begin(); it != l.streams.end();) {
                const std::shared_ptr<Stream> stream = *it; // outlives its lock when the list lets go
                bool drop = false;
                {
                    std::lock_guard<std::mutex> guard(stream->lock);
                    if (stream->closed) {
                        Sock_Close(&stream->socket);
                        // The socket closes at once, but the stream stays listed while the next
                        // packet in order waits, so Rudp_Read can still find it.
                        drop = !inOrderDataWaits(*stream);
                    }
                }
                it = drop ? l.streams.erase(it) : std::next(it);
            }
        }
        P2pTime_PreciseWait(20000);
    }
}

} // namespace

int Rudp_Init() {
    Layer& l = layer();
    if (l.started.exchange(true))
        return 0;
    l.running = true;
    l.sender = std::thread(senderThread);
    l.receiver = std::thread(receiverThread);
    l.patrol = std::thread(patrolThread);
    return 0;
}

// On success the stream owns the socket and closes it later; after a negative result it still
// belongs to the caller. Each window must hold at least one packet buffer.
int Rudp_Open(int udpSocket, int sendWindowBytes, int receiveWindowBytes) {
    if (udpSocket <= 0)
        return -1;
    if (sendWindowBytes < kBufferCost || receiveWindowBytes < kBufferCost)
        return -3;
    auto s = std::shared_ptr<Stream>(new (std::nothrow) Stream);
    if (!s)
        return -2;
    try {
        s->sendBuffers.resize(size_t(sendWindowBytes / kBufferCost));
        s->receiveBuffers.resize(size_t(receiveWindowBytes / kBufferCost));
    } catch (const std::bad_alloc&) {
        return -3;
    }
    Sock_SetNonBlocking(udpSocket, true);
    s->socket = udpSocket;
    s->statsStart = s->statsUpdate = P2pTime_NowMicros();
    Layer& l = layer();
    std::lock_guard<std::mutex> guard(l.streamsLock);
    s->id = l.nextId++;
    l.streams.push_back(s);
    return s->id;
}

// Until this is called the peer's port is 0, and the stream sends nothing and ignores what
// arrives.
void Rudp_SetPeer(int id, const char* ipText, int port) {
    StreamPtr s = findStream(id);
    if (!s || !ipText)
        return;
    std::lock_guard<std::mutex> guard(s->lock);
    s->peer = Sock_Address(ipText, port);
}

// Returns the bytes taken, which can be fewer than asked: two free buffers of 1384 bytes take 2768
// of 3000. The caller offers the rest again; 0 means no free buffer, no known packet size or no
// data.
int Rudp_Write(int id, const void* data, int length) {
    StreamPtr s = findStream(id);
    if (!s)
        return -1;
    int queued = 0;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        if (s->closed)
            return -1;
        if (s->payloadSize <= 0 || !data || length <= 0)
            return 0;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        SendPacket* previous = nullptr;
        for (auto& p : s->sendBuffers) {
            if (queued >= length)
                break;
            if (p.state != SendState::Free)
                continue;
            const int n = std::min(s->payloadSize, length - queued);
            memcpy(p.data, bytes + queued, size_t(n));
            p.length = uint16_t(n);
            p.seq = s->nextSeq++;
            p.missing = false;
            p.last = false;
            p.state = SendState::Waiting;
            queued += n;
            previous = &p;
        }
        // Set even when the data did not all fit, so the part that was taken ends as a unit of its
        // own for the reader.
        if (previous)
            previous->last = true;
    }
    if (queued > 0)
        layer().wake.Release();
    return queued;
}

// Stops at a gap, at a full buffer or at the end of one write by the peer. Returns 0 when nothing
// is ready, and -1 once a closed stream has no more data in order.
int Rudp_Read(int id, void* buffer, int length) {
    StreamPtr s = findStream(id);
    if (!s)
        return -1;
    std::lock_guard<std::mutex> guard(s->lock);
    if (s->closed && !inOrderDataWaits(*s))
        return -1;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int copied = 0;
    while (copied < length) {
        ReceivePacket* r = const_cast<ReceivePacket*>(heldPacket(*s, s->lastDelivered + 1));
        if (!r)
            break;
        const int n = std::min(int(r->length - r->read), length - copied);
        memcpy(out + copied, r->data + r->read, size_t(n));
        r->read = uint16_t(r->read + n);
        copied += n;
        // A partly read packet stays held, and the next call goes on at its read offset.
        if (r->read < r->length)
            break;
        const bool last = r->last;
        r->held = false;
        ++s->lastDelivered;
        if (last)
            break;
    }
    return copied;
}

// The close packet goes out once and is not acknowledged. Data still waiting to be sent is
// dropped, as the sender thread skips closed streams.
void Rudp_Close(int id) {
    StreamPtr s = findStream(id);
    if (!s)
        return;
    std::lock_guard<std::mutex> guard(s->lock);
    if (s->closed)
        return;
    uint8_t p[12] = {};
    putHeader(p, kClose);
    putTime(p + 4);
    sendPacket(*s, p, sizeof p);
    s->closed = true;
    // Data not yet read is dropped with the stream: the owner closed it.
    for (auto& r : s->receiveBuffers)
        r.held = false;
}

void Rudp_EnableStats(int id, int on) {
    StreamPtr s = findStream(id);
    if (!s)
        return;
    std::lock_guard<std::mutex> guard(s->lock);
    s->statsOn = on != 0;
}

int Rudp_GetStats(int id, float* sendAverage, float* sendRecent, float* sendLoss, float* receiveAverage,
                  float* receiveRecent, float* receiveLoss) {
    StreamPtr s = findStream(id);
    if (!s)
        return -1;
    std::lock_guard<std::mutex> guard(s->lock);
    const float values[6] = {s->sent.average,     s->sent.recent,     s->sent.loss,
                             s->received.average, s->received.recent, s->received.loss};
    float* outs[6] = {sendAverage, sendRecent, sendLoss, receiveAverage, receiveRecent, receiveLoss};
    for (int i = 0; i < 6; ++i)
        if (outs[i])
            *outs[i] = values[i];
    return 0;
}

int Rudp_GetSendSpace(int id) {
    StreamPtr s = findStream(id);
    if (!s)
        return -1;
    std::lock_guard<std::mutex> guard(s->lock);
    int freeCount = 0;
    for (auto& p : s->sendBuffers)
        freeCount += p.state == SendState::Free ? 1 : 0;
    // Gives 0 until the packet size is known; after that, three free buffers at 1384 mean 4152
    // bytes.
    return freeCount * s->payloadSize;
}

void Rudp_Shutdown() {
    Layer& l = layer();
    if (!l.started)
        return;
    l.running = false;
    // Wakes the sender thread, which may be asleep with nothing to send. The list's lock is taken
    // after the joins because the threads need it to finish their round.
    l.wake.Release();
    for (std::thread* t : {&l.sender, &l.receiver, &l.patrol})
        if (t->joinable())
            t->join();
    std::lock_guard<std::mutex> guard(l.streamsLock);
    for (auto& s : l.streams) {
        std::lock_guard<std::mutex> streamGuard(s->lock);
        Sock_Close(&s->socket);
        s->closed = true;
    }
    l.streams.clear();
    // Cleared last, so a new Rudp_Init starts threads only after the old ones and their streams
    // are gone.
    l.started = false;
}

void Rudp_SetTimings(const RudpTimings& timings) {
    std::lock_guard<std::mutex> guard(layer().streamsLock);
    layer().timings = timings;
}
