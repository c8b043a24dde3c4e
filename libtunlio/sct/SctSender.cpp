// Sending: messages cut into packets, the send thread that paces packets socket by socket,
// retransmission of reported losses and after silence, and the sender's side of ACKs, loss
// reports and rate control.
#include "SctClock.h"
#include "SctCore.h"
#include "SctTrace.h"

#include <algorithm>
#include <chrono>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

namespace {
constexpr int32_t kMaxMsgNo = (1 << 29) - 1;
constexpr int32_t kMsgNoReadMask = 0x1ffffff;    // the bits a receiver checks for 0
constexpr int64_t kMaxSendInterval = 1000000000; // one packet a second at the slowest
constexpr int64_t kMaxRttUs = 60000000;          // RTT values from the peer are held below a minute

int32_t nextMessageNumber(int32_t last) {
    int32_t n = last + 1;
    if (n >= kMaxMsgNo)
        n = 1;
    if ((n & kMsgNoReadMask) == 0)
        n++; // a receiver would drop a packet whose low bits read 0
    return n;
}

void writeDataHeader(const SctSocket* s, SctPacket* p) {
    sct_put32(p->data, uint32_t(p->seq) & 0x7fffffffu);
    sct_put32(p->data + 4, (p->first ? 0x80000000u : 0) | (p->last ? 0x40000000u : 0) | uint32_t(p->msgNo));
    sct_put32(p->data + 8, 0);
    sct_put32(p->data + 12, uint32_t(s->peerId));
}

void writeTimestamp(const SctSocket* s, SctPacket* p, uint64_t now) {
    sct_put32(p->data + 8, uint32_t((now - s->created) / 1000));
}

// The send queue holds consecutive sequence numbers from its first packet on.
SctPacket* findQueued(SctQueue* q, int32_t seq) {
    SctPacket* first = sq_first(q);
    if (!first)
        return nullptr;
    int32_t index = sequence_off(first->seq, seq);
    if (index < 0 || index >= q->count)
        return nullptr;
    SctPacket* p;
    if (index <= q->count / 2) {
        p = first;
        for (int32_t i = 0; i < index; ++i)
            p = p->next;
    } else {
        p = q->head.prev;
        for (int32_t i = q->count - 1; i > index; --i)
            p = p->prev;
    }
    return p->seq == seq ? p : nullptr;
}

int sendPacket(const SctSocket* s, const SctPacket* p) {
    return sct_sendto(s->udp, s->peerAddr, p->data, p->length);
}

// Comes b after a?
bool after(int32_t a, int32_t b) {
    return sequence_off(a, b) > 0;
}

int sendFromLossList(SctSocket* s, uint64_t now) {
    int32_t seq = s->loss.front();
    SctPacket* p = after(seq, s->lastAcked) ? nullptr : findQueued(&s->sndQ, seq);
    if (!p) {
        s->loss.pop();
        return -2;
    }
    writeTimestamp(s, p, now);
    if (sendPacket(s, p) == p->length) {
        s->lastActive = now;
        s->loss.pop();
        int32_t next = s->loss.front();
        return next >= 0 && next % 16 == 1 ? 2 : 1;
    }
    if (p == sq_first(&s->sndQ))
        s->loss.pop();
    return 1;
}

// After a second without progress any unacknowledged packet may be lost, and a lost tail is
// never reported by the peer (no later packet shows the gap): every unacknowledged packet goes
// on the loss list and leaves paced like a reported loss. The next round waits another second.
void resendAfterSilence(SctSocket* s, uint64_t now) {
    s->lastSilenceRound = now;
    s->retransCursor = s->lastAcked;
    if (!after(s->lastSent, s->lastAcked))
        s->loss.insert(s->lastAcked, s->lastSent, s->lastAcked);
}

// Whether the next new packet lies beyond what the receiver said it can still take: its last
// ACK offered room for peerAvailable packets from the ACK number on.
bool beyondPeerRoom(const SctSocket* s, const SctPacket* p) {
    const int32_t room = s->peerAvailable > 2 ? s->peerAvailable : 2;
    return sequence_off(s->lastAcked, p->seq) >= room;
}

// A reported range as offsets from last acknowledged, both inclusive.
struct LossSpan {
    int32_t from;
    int32_t to;
};

void releaseTail(SctInstance* in, SctSocket* s, SctPacket* firstNew, uint64_t now) {
    while (firstNew) {
        SctPacket* last = sq_last(&s->sndQ);
        sq_unlink(&s->sndQ, last);
        putusedpacket(in, last, now / kSec);
        if (last == firstNew)
            break;
    }
}
} // namespace

void sct_update_rtt(SctSocket* s, int32_t sample) {
    const int64_t r = sample < 0 ? 0 : (sample > kMaxRttUs ? kMaxRttUs : sample);
    s->rttVar = int32_t((llabs(r - s->rtt) + 7 * int64_t(s->rttVar)) >> 3);
    s->rtt = int32_t((r + 7 * int64_t(s->rtt)) >> 3);
}

void sendtick(SctInstance* in) {
    in->sendEventSet = true;
    in->sendEvent.notify_one();
}

void sct_wake_sender(SctInstance* in, SctSocket* s, uint64_t now) {
    if (s->nextSendTime != kSctIdle)
        return;
    s->nextSendTime = now;
    sl_resortsocket(in, s);
    sendtick(in);
}

int sct_queue_message(SctInstance* in, SctSocket* s, const SCTFragment* frags, int count, int payloadPerPacket) {
    int64_t total = 0;
    for (int i = 0; i < count; ++i)
        if (frags[i].data && frags[i].length > 0)
            total += frags[i].length;
    if (total <= 0 || total > INT_MAX)
        return -1;
    const uint64_t now = sct_now_ns();
    SctPacket* lastQueued = sq_last(&s->sndQ);
    int32_t seq = sequence_inc(lastQueued ? lastQueued->seq : s->lastSent);
    const int32_t msgNo = nextMessageNumber(s->sndQ.lastMsgNo);
    const bool schedule = s->nextSendTime == kSctIdle || s->sendCursor == &s->sndQ.head;
    if (schedule && s->sndQ.count == 0)
        s->lastAckProgress = now;

    SctPacket* firstNew = nullptr;
    SctPacket* cur = nullptr;
    int fill = 0;
    auto flush = [&]() {
        cur->length = kSctHeaderSize + fill;
        writeDataHeader(s, cur);
        sq_append(&s->sndQ, cur);
        if (!firstNew)
            firstNew = cur;
        seq = sequence_inc(seq);
        cur = nullptr;
    };
    for (int i = 0; i < count; ++i) {
        const char* data = frags[i].data;
        int left = data ? frags[i].length : 0;
        while (left > 0) {
            if (!cur) {
                cur = getempytpacket(in);
                if (!cur) {
                    // Without the rest the message could never be read: take it back whole.
                    releaseTail(in, s, firstNew, now);
                    SCT_TRACE();
                    return 0;
                }
                cur->seq = seq;
                cur->msgNo = msgNo;
                cur->first = firstNew ? 0 : 1;
                cur->udp = s->udp;
                fill = 0;
            }
            int n = payloadPerPacket - fill < left ? payloadPerPacket - fill : left;
            memcpy(cur->data + kSctHeaderSize + fill, data, size_t(n));
            fill += n;
            data += n;
            left -= n;
            if (fill == payloadPerPacket)
                flush();
        }
    }
    if (cur)
        flush();
    SctPacket* end = sq_last(&s->sndQ);
    end->last = 1;
    writeDataHeader(s, end);
    s->sndQ.lastMsgNo = msgNo;

    if (schedule) {
        s->nextSendTime = now;
        SctPacket* c = findQueued(&s->sndQ, sequence_inc(s->lastSent));
        s->sendCursor = c ? c : &s->sndQ.head;
        sl_resortsocket(in, s);
        sendtick(in);
    }
    return int(total);
}

int sendstream(SctInstance*, SctSocket* s, uint64_t now) {
    int result;
    bool probe = false;
    if (!s->loss.empty()) {
        result = sendFromLossList(s, now);
        if (result == -2)
            return result;
    } else if (s->sendCursor != &s->sndQ.head && !beyondPeerRoom(s, s->sendCursor)) {
        SctPacket* p = s->sendCursor;
        writeTimestamp(s, p, now);
        const int32_t want = sequence_inc(s->lastSent);
        if (p->seq != want) {
            SctPacket* c = s->sndQ.head.prev;
            while (c != &s->sndQ.head && c->seq != want)
                c = c->prev;
            s->sendCursor = c;
            return -1;
        }
        result = 1;
        if (sendPacket(s, p) == p->length) {
            s->lastSent = p->seq;
            s->lastActive = now;
            s->sendCursor = p->next;
            if (p->seq % 16 == 0) {
                result = 2;
                probe = true;
            }
        }
    } else {
        // Everything sent once, or the receiver has no room for more: wait for its ACKs. After a
        // second without progress, what it has not acknowledged is sent again (which also shows
        // a receiver that made room again).
        const uint64_t quietSince = s->lastAckProgress > s->lastSilenceRound ? s->lastAckProgress : s->lastSilenceRound;
        if (sct_elapsed(now, quietSince) <= kSec || s->sndQ.count == 0) {
            s->nextSendTime = kSctIdle;
            return 0;
        }
        resendAfterSilence(s, now);
        result = 3;
    }
    s->nextSendTime += uint64_t(s->sendInterval);
    if (probe && s->nextSendTime > now)
        s->nextSendTime = now - 1; // the probe pair leaves back to back
    if (result == 3)
        s->nextSendTime += 40 * kMs;
    return result;
}

void sendworker(SctInstance* in) {
    threadstart("sendworker");
    std::unique_lock<std::mutex> lock(sct_lock());
    while (in->running) {
        if (!in->sendEventSet) {
            SctSocket* first = in->sockList.next;
            auto wake = [in] { return in->sendEventSet || !in->running; };
            if (first != &in->sockList && first->nextSendTime != kSctIdle) {
                uint64_t now = sct_now_ns();
                if (first->nextSendTime > now)
                    in->sendEvent.wait_for(lock, std::chrono::nanoseconds(first->nextSendTime - now), wake);
            } else {
                in->sendEvent.wait_for(lock, std::chrono::milliseconds(300), wake);
            }
        }
        in->sendEventSet = false;
        if (!in->running)
            break;
        const uint64_t now = sct_now_ns();
        for (SctSocket* s = in->sockList.next; s != &in->sockList && now > s->nextSendTime; s = in->sockList.next) {
            if (sendstream(in, s, now) == -2)
                break;
            sl_resortsocket(in, s);
        }
    }
    threadend();
}

void sct_on_ack(SctInstance* in, SctSocket* s, SctPacket* p, uint64_t now) {
    const int32_t serial = p->msgNo;
    if (sct_elapsed(now, s->lastAck2Time) > 100 * kMs && serial != s->lastAck2Serial) {
        uint8_t ack2[20];
        sct_build_ctrl(ack2, kCtrlAck2, serial, s->peerId);
        sct_put32(ack2 + 16, 0);
        sct_sendto(s->udp, s->peerAddr, ack2, sizeof ack2);
        s->lastAck2Serial = serial;
        s->lastAck2Time = now;
    }
    const int32_t ack = sct_word(p, 4);
    SctPacket* last = sq_last(&s->sndQ);
    if ((last && after(sequence_inc(last->seq), ack)) || after(sequence_inc(s->lastSent), ack)) {
        SCT_TRACE();
        setsocketstatus(s, SCT_STATE_CLOSING);
        return;
    }
    if (!after(ack, s->lastAcked)) {
        s->peerAvailable = sct_word(p, 7);
        if (ack != s->lastAcked) {
            s->lastAcked = ack;
            s->lastAckProgress = now;
        }
        // The receiver may have made room for packets that waited for it.
        if (s->sendCursor != &s->sndQ.head)
            sct_wake_sender(in, s, now);
    }
    if (after(s->retransCursor, ack))
        s->retransCursor = ack;
    if (!after(s->lastAckProcessed, ack))
        return;
    s->lastAckProcessed = ack;
    if (freequeuetoack(in, &s->sndQ, ack, now / kSec) > 0)
        sct_wake_callers(); // room in the send window
    sct_update_rtt(s, sct_word(p, 5));
    sct_wake_sender(in, s, now);
    const int32_t c = sct_word(p, 9);
    if (c > 0) {
        // Until the first loss or slow-down a higher estimate is taken whole, so that a new
        // connection reaches the link's rate within a few ACKs instead of an eighth per ACK.
        if (!s->rateSettled && c > s->capacity)
            s->capacity = c;
        else
            s->capacity = int32_t((int64_t(c) + 7 * int64_t(s->capacity) + 7) / 8);
        if (s->capacity > 4000)
            s->sendInterval = 250000;
        else if (s->capacity <= 26)
            s->sendInterval = 37037037;
        else
            s->sendInterval = 1000000000 / s->capacity;
    }
}

void sct_on_loss_report(SctInstance* in, SctSocket* s, SctPacket* p, uint64_t now) {
    const int words = (p->length - kSctHeaderSize) / 4;
    SctPacket* lastPacket = sq_last(&s->sndQ);
    const bool haveLast = lastPacket != nullptr;
    const int32_t L = haveLast ? lastPacket->seq : 0;
    // Only what was sent and not acknowledged can be resent: offsets 0 .. sent - 1 from last
    // acknowledged. The rest of a range is dropped here, before it costs anything.
    const int32_t sent = sequence_off(s->lastAcked, s->lastSent) + 1;
    LossSpan spans[kSctMaxDatagram / 4];
    int count = 0;
    auto keep = [&](int32_t first, int32_t last) {
        const int32_t from = std::max(sequence_off(s->lastAcked, first), 0);
        const int32_t to = std::min(sequence_off(s->lastAcked, last), sent - 1);
        if (from <= to)
            spans[count++] = LossSpan{from, to};
    };
    bool invalid = false;
    for (int i = 0; i < words && !invalid; ++i) {
        uint32_t w = uint32_t(sct_word(p, 4 + i));
        if ((w & 0x80000000u) && i + 1 < words) {
            const int32_t first = int32_t(w & 0x7fffffffu);
            const int32_t last = sct_word(p, 4 + ++i);
            if (last < 0 || after(last, first) || (haveLast && after(L, last)))
                invalid = true;
            else if (!after(last, s->lastAcked))
                keep(first, last);
            continue;
        }
        const int32_t seq = int32_t(w & 0x7fffffffu);
        if (after(seq, s->lastAcked))
            continue;
        if (haveLast && after(L, seq))
            invalid = true;
        else
            keep(seq, seq);
    }
    s->rateSettled = 1;
    if (invalid) {
        SCT_TRACE();
        s->sendCursor = &s->sndQ.head;
        setsocketstatus(s, SCT_STATE_CLOSING);
        return;
    }
    // Overlapping and repeated ranges are listed once, in sequence order.
    std::sort(spans, spans + count, [](const LossSpan& a, const LossSpan& b) { return a.from < b.from; });
    for (int i = 0; i < count;) {
        LossSpan merged = spans[i];
        for (++i; i < count && spans[i].from <= merged.to + 1; ++i)
            merged.to = std::max(merged.to, spans[i].to);
        s->loss.insert(sequence_incN(s->lastAcked, merged.from), sequence_incN(s->lastAcked, merged.to), s->lastAcked);
    }
    sct_wake_sender(in, s, now);
}

void sct_rate_patrol(SctInstance* in, SctSocket* s, uint64_t now) {
    const bool pending = s->sndQ.count > 0;
    if (pending && sct_elapsed(now, s->lastAckProgress) > 450 * kMs && sct_elapsed(now, s->lastDecrease) > 600 * kMs) {
        s->lastDecrease = now;
        s->rateSettled = 1;
        if (s->capacity > 27) {
            s->capacity = (s->capacity / 4) * 3;
            const int64_t slower = (int64_t(s->sendInterval) * 4) / 3;
            s->sendInterval = int32_t(slower < kMaxSendInterval ? slower : kMaxSendInterval);
            if (sct_elapsed(now, s->lastAckProgress) > kSec)
                sct_wake_sender(in, s, now);
        }
    }
    if (sct_elapsed(now, s->lastAckProgress) > kSec && pending)
        sct_wake_sender(in, s, now);
}
