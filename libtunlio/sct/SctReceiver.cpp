// Receiving: the receive thread that reads every UDP socket in use and dispatches each
// datagram, in-order reassembly into whole messages, and the receiver's ACK, ACK2 and loss-report
// machinery.
#include "SctClock.h"
#include "SctCore.h"
#include "SctTrace.h"

#include <algorithm>
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <vector>

namespace {
constexpr int kMaxDrainPerRound = 256;
constexpr uint64_t kAckWhileUnmeasured = 10 * kMs;

// Position of a sequence number relative to the frontier: in-order packets are 0 or below.
int32_t key(const SctSocket* s, int32_t seq) {
    return sequence_off(s->lastInOrder, seq);
}

bool after(int32_t a, int32_t b) {
    return sequence_off(a, b) > 0;
}

bool connected(const SctSocket* s) {
    return s->state == SCT_STATE_CONNECTED || s->state == SCT_STATE_CLOSING;
}

// The one address a socket accepts packets from: the peer, or the address being connected to.
bool fromPeer(const SctSocket* s, const sockaddr_in& from) {
    if (s->state == SCT_STATE_CONNECTING)
        return sct_same_peer(s->hs.peerAddr, from);
    if (s->state < SCT_STATE_CONNECTING)
        return false;
    return sct_same_peer(s->peerAddr, from);
}

int sendLossReport(SctSocket* s, int32_t first, int32_t last) {
    uint8_t out[24];
    sct_build_ctrl(out, kCtrlLossReport, 0, s->peerId);
    int length = 20;
    if (first == last) {
        sct_put32(out + 16, uint32_t(first));
    } else {
        sct_put32(out + 16, uint32_t(first) | 0x80000000u);
        sct_put32(out + 20, uint32_t(last));
        length = 24;
    }
    return sct_sendto(s->udp, s->peerAddr, out, length) == length ? 1 : 0;
}

// Adds the numbers strictly between a and b to a loss report; false when the words ran out.
bool addGap(uint8_t* report, int& words, int maxWords, int32_t a, int32_t b) {
    int32_t d = sequence_off(a, b);
    if (d < 2)
        return true;
    int need = d == 2 ? 1 : 2;
    if (words + need > maxWords)
        return false;
    if (d == 2) {
        sct_put32(report + 16 + 4 * words++, uint32_t(sequence_inc(a)));
    } else {
        sct_put32(report + 16 + 4 * words++, uint32_t(sequence_inc(a)) | 0x80000000u);
        sct_put32(report + 16 + 4 * words++, uint32_t(sequence_dec(b)));
    }
    return true;
}

void sendAck(SctSocket* s, uint64_t now, int32_t speed) {
    s->ackSerial = sequence_inc(s->ackSerial);
    s->lastAckSent = sequence_inc(s->lastInOrder);
    uint8_t out[40];
    sct_build_ctrl(out, kCtrlAck, s->ackSerial, s->peerId);
    int32_t available = s->flowWindow - s->rcvQ.count;
    const int32_t body[] = {s->lastAckSent, s->rtt,
                            s->rttVar,      available > 2 ? available : 2,
                            speed,          PKTHistroty_getBandwidth(&s->history[1])};
    for (int i = 0; i < 6; ++i)
        sct_put32(out + 16 + 4 * i, uint32_t(body[i]));
    sct_sendto(s->udp, s->peerAddr, out, sizeof out);
    ACKhistory_store(&s->ackHistory, s->ackSerial, s->lastAckSent);
    s->lastAckSentTime = now;
}

void onAck2(SctSocket* s, SctPacket* p) {
    int32_t ackNumber = 0;
    int32_t r = ACKhistory_acknowledge(&s->ackHistory, p->msgNo, &ackNumber);
    if (r < 0)
        return;
    if (r > 0)
        sct_update_rtt(s, r);
    if (after(s->largestConfirmed, ackNumber))
        s->largestConfirmed = ackNumber;
}

// Reads one datagram: its length when it passes the checks, 0 when it is dropped (too short, too
// long, malformed, not IPv4) or the read was interrupted, -1 when nothing is waiting.
int sctrecvfrom(SctPort* port, SctPacket* p) {
    socklen_t len = sizeof p->addr;
    ssize_t n = recvfrom(port->udp, p->area, sizeof p->area, MSG_DONTWAIT | MSG_TRUNC,
                         reinterpret_cast<sockaddr*>(&p->addr), &len);
    if (n < 0)
        return errno == EINTR ? 0 : -1;
    p->udp = port->udp;
    return p->addr.sin_family == AF_INET && sct_parse(p, int(n)) ? int(n) : 0;
}

} // namespace

bool sct_dispatch(SctInstance* in, SctPort* port, SctPacket* p, uint64_t now) {
    if (p->ctrl && p->ctrlType == kCtrlHandshake && p->dstId == 0) {
        SctSocket* s = sl_findpeeridsocket(in, sct_word(p, 10), p->addr);
        if (!s || s->udp != port->udp)
            s = port->listener;
        if (s)
            processCtrl(in, s, p, now);
        return false;
    }
    SctSocket* s = sl_findsocket(in, p->dstId);
    if (s) {
        if (s->udp != port->udp || !fromPeer(s, p->addr))
            return false; // another host cannot reach into a connection
        s->lastRecv = now;
        if (!p->ctrl)
            return connected(s) && processData(in, s, p, now) > 0;
        // A closed socket still hears the peer's shutdown: the answer to its own.
        if (s->state <= SCT_STATE_CLOSING || p->ctrlType == kCtrlShutdown)
            processCtrl(in, s, p, now);
        return false;
    }
    if (!p->ctrl && p->seq == 0)
        return false;
    return processMsg(port, p) == 1;
}

int sct_serve_port(SctInstance* in, SctPort* port, SctPacket*& spare) {
    int read = 0;
    while (read < kMaxDrainPerRound) {
        if (!spare)
            spare = getempytpacket(in);
        if (!spare)
            break;
        const uint64_t now = sct_now_ns();
        const int n = sctrecvfrom(port, spare);
        if (n < 0)
            break;
        read++;
        if (n > 0 && sct_dispatch(in, port, spare, now))
            spare = nullptr;
    }
    return read;
}

namespace {
constexpr uint64_t kLongestWait = 100 * kMs;

// How long the receive thread may wait for datagrams: until the first ACK that is due for data
// already received, 100 ms at most.
uint64_t ackWait(SctInstance* in, uint64_t now) {
    uint64_t wait = kLongestWait;
    for (SctSocket* s = in->sockList.next; s != &in->sockList; s = s->next)
        if (s->ackPending)
            wait = std::min(wait, s->nextAckTime > now ? s->nextAckTime - now : 0);
    return wait;
}

// Data that arrived since a socket's last ACK is acknowledged as soon as the ACK timer allows,
// also when no further packet comes to trigger it (the sender may be waiting for this very ACK).
void sendDueAcks(SctInstance* in, uint64_t now) {
    for (SctSocket* s = in->sockList.next; s != &in->sockList; s = s->next)
        if (s->ackPending && connected(s))
            sct_ack_if_due(s, now);
}
} // namespace

void recvworker(SctInstance* in) {
    threadstart("recvworker");
    std::unique_lock<std::mutex> lock(sct_lock());
    SctPacket* spare = nullptr;
    std::vector<pollfd> fds;
    while (in->running) {
        if (in->ports.empty()) {
            lock.unlock();
            sleep_msec(100);
            lock.lock();
            continue;
        }
        if (!spare)
            spare = getempytpacket(in);
        fds.clear();
        for (SctPort* p : in->ports)
            if (fds.empty() || fds.back().fd != p->udp)
                fds.push_back(pollfd{p->udp, POLLIN, 0});
        const uint64_t wait = ackWait(in, sct_now_ns());
        const timespec limit{time_t(wait / kSec), long(wait % kSec)};
        lock.unlock();
        int ready = ppoll(fds.data(), fds.size(), &limit, nullptr);
        lock.lock();
        if (!in->running)
            continue;
        sendDueAcks(in, sct_now_ns());
        if (ready <= 0)
            continue;
        // Every readable socket is served in turn, so one busy socket starves none.
        for (const pollfd& f : fds) {
            if (!(f.revents & (POLLIN | POLLERR)))
                continue;
            if (SctPort* port = pl_findudp(in, f.fd))
                sct_serve_port(in, port, spare);
        }
    }
    if (spare)
        putusedpacket(in, spare, sct_now_ns() / kSec);
    threadend();
}

int processData(SctInstance*, SctSocket* s, SctPacket* p, uint64_t now) {
    PKTHistroty_onPktArrival(&s->history[1], now);
    // A pair counts only when its second packet follows its own first one: a lost or
    // overtaken head would otherwise turn the gap since an older pair into a capacity.
    if (p->seq % 16 == 0) {
        PKTHistroty_probe1Arrival(&s->history[1], now);
        s->probe1Seq = p->seq;
    } else if (p->seq % 16 == 1 && s->probe1Seq == sequence_dec(p->seq)) {
        PKTHistroty_probe2Arrival(&s->history[1], now);
        s->probe1Seq = -1;
    }
    const int32_t d = key(s, p->seq);
    if (d <= 0 || d > sct_receive_room(s))
        return -1;
    // Walk back from the newest packet; new packets mostly belong at the end.
    SctPacket* c = s->rcvQ.head.prev;
    while (c != &s->rcvQ.head && key(s, c->seq) > d)
        c = c->prev;
    if (c != &s->rcvQ.head && c->seq == p->seq)
        return 0;
    sq_insert_before(&s->rcvQ, c->next, p);

    bool moved = false;
    bool completed = false;
    for (SctPacket* q = p; q != &s->rcvQ.head && q->seq == sequence_inc(s->lastInOrder); q = q->next) {
        s->lastInOrder = q->seq;
        s->inOrder++;
        if (q->last) {
            s->completeMsgs++;
            completed = true;
        }
        s->lastActive = now;
        moved = true;
    }
    if (completed)
        sct_wake_callers();
    if (moved) {
        s->ackPending = 1;
        sct_ack_if_due(s, now);
    }
    if (!moved) {
        SctPacket* pred = p->prev;
        int32_t predSeq = (pred == &s->rcvQ.head || key(s, pred->seq) <= 0) ? s->lastInOrder : pred->seq;
        if (p->seq != sequence_inc(predSeq) && sendLossReport(s, sequence_inc(predSeq), sequence_dec(p->seq)))
            s->lastActive = now;
    }
    return p->length;
}

void processCtrl(SctInstance* in, SctSocket* s, SctPacket* p, uint64_t now) {
    s->lastRecv = now;
    switch (p->ctrlType) {
    case kCtrlHandshake:
        sct_process_handshake(in, s, p, now);
        break;
    case kCtrlAck:
        if (connected(s))
            sct_on_ack(in, s, p, now);
        break;
    case kCtrlLossReport:
        if (connected(s))
            sct_on_loss_report(in, s, p, now);
        break;
    case kCtrlShutdown:
        if (s->state == SCT_STATE_CONNECTING || s->state == SCT_STATE_CONNECTED)
            setsocketstatus(s, SCT_STATE_CLOSING);
        s->drainOnClose = 0; // the peer is gone: nothing more will be acknowledged
        s->peerShutdown = 1;
        sct_wake_callers();
        break;
    case kCtrlAck2:
        if (connected(s))
            onAck2(s, p);
        break;
    default:
        break;
    }
}

int sct_read_message(SctInstance* in, SctSocket* s, char* buffer, int length) {
    const uint64_t seconds = sct_now_ns() / kSec;
    int copied = 0;
    SctPacket* p = sq_first(&s->rcvQ);
    while (p && copied < length) {
        const int payload = p->length - kSctHeaderSize;
        int n = payload - p->readOffset;
        if (n > length - copied)
            n = length - copied;
        if (n > 0)
            memcpy(buffer + copied, p->data + kSctHeaderSize + p->readOffset, size_t(n));
        p->readOffset += n;
        copied += n;
        if (p->readOffset < payload)
            break;
        SctPacket* next = p->next;
        const bool last = p->last;
        sq_unlink(&s->rcvQ, p);
        s->inOrder--;
        putusedpacket(in, p, seconds);
        if (last) {
            s->completeMsgs--;
            break;
        }
        p = next == &s->rcvQ.head ? nullptr : next;
    }
    return copied;
}

int checkrcvloss(SctSocket* s, uint8_t* report, SctPacket** cursor, bool firstOfRound) {
    const int maxWords = (s->mss - 50) / 4;
    int words = 0;
    SctPacket* c = *cursor;
    if (firstOfRound && !addGap(report, words, maxWords, s->lastInOrder, c->seq))
        return words;
    while (c->next != &s->rcvQ.head) {
        if (!addGap(report, words, maxWords, c->seq, c->next->seq))
            break;
        c = c->next;
    }
    *cursor = c;
    return words;
}

int32_t sct_receive_room(const SctSocket* s) {
    return s->flowWindow - s->inOrder;
}

void sct_ack_if_due(SctSocket* s, uint64_t now) {
    if (now <= s->nextAckTime)
        return;
    s->ackPending = 0;
    const int32_t speed = PKTHistroty_getPktRcvSpeed(&s->history[1], now);
    if (!after(s->lastInOrder, s->largestConfirmed))
        sendAck(s, now, speed);
    // About every seventh packet at the measured arrival speed. Before a speed is measured (the
    // first windows of a burst) every 10 ms: the sender learns the link's rate from these ACKs,
    // and the formula would hold the second one back for 137 ms.
    s->nextAckTime = now + (speed <= 1 ? kAckWhileUnmeasured
                                       : 7000000000ull / uint64_t(int64_t(speed) * s->mss / 1500 + 50));
}

void sct_receiver_patrol(SctSocket* s, uint64_t now) {
    PKTHistory_AddUpPkt(&s->history[1], now);
    sct_ack_if_due(s, now);
    if (now > s->nextLossTime) {
        s->nextLossTime = now + 200 * kMs + uint64_t(int64_t(s->rtt / 2 + s->rttVar) * 1000);
        SctPacket* cursor = s->rcvQ.head.next;
        while (cursor != &s->rcvQ.head && key(s, cursor->seq) < 0)
            cursor = cursor->next;
        if (cursor == &s->rcvQ.head)
            return;
        uint8_t report[kSctMaxDatagram];
        for (bool first = true;; first = false) {
            int words = checkrcvloss(s, report, &cursor, first);
            if (words == 0)
                break;
            sct_build_ctrl(report, kCtrlLossReport, 0, s->peerId);
            sct_sendto(s->udp, s->peerAddr, report, kSctHeaderSize + 4 * words);
            if (cursor->next == &s->rcvQ.head)
                break;
        }
    }
}
