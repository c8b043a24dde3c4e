/*
 * Moves application data over a connected peer link, either as frames on a stream, when the slot
 * has a stream id, or as numbered messages split into fragments. A fragment sender that wants an
 * acknowledgement polls the peer, which answers with a bitmap of what arrived, and the missing
 * fragments are sent again. Incoming messages pass through LinkData_OnMessage, which only fills a
 * LinkDelivery; LinkData_Deliver then calls the owner's callbacks and sends the answers. Slots are
 * shared state under Nat().lock, which is released during waits and callbacks, so a slot must be
 * looked up and checked again afterwards.
 */
#include "LinkData.h"

#include "NatClientState.h"
#include "P2pSocket.h"
#include "P2pTime.h"
#include "RudpStream.h"
#include "TeaCipher.h"
#include "WireBytes.h"

#include <algorithm>
#include <cstring>

namespace {

using Lock = NatLock;

constexpr int kFrameHeader = 8;
// Together with its 8-byte header a full frame takes 65536 bytes.
constexpr uint32_t kMaxFrameData = 65528;
constexpr int kMaxLinkMessage = 1400;
constexpr int kMaxSendCounter = 100;
// With 1 ms between checks, a sender waits at least about five seconds before it gives up.
constexpr int kMaxAckChecks = 5000;

// Moves exactly length bytes through the stream with step(offset, remaining), waiting 1 ms whenever
// it moves nothing; false on a stream error or when the client stops.
template <typename Step> bool transferFully(int length, Step step) {
    // A step may move less than it was asked to, so the offset advances by what it reports. A
    // length of 0 succeeds without calling step.
    int done = 0;
    while (done < length) {
        const int n = step(done, length - done);
        if (n < 0)
            return false;
        if (n == 0) {
            if (!Nat().running)
                return false;
            P2pTime_PreciseWait(1000);
        }
        done += n;
    }
    return true;
}

bool readFully(int streamId, uint8_t* out, int length) {
    return transferFully(length, [&](int offset, int left) { return Rudp_Read(streamId, out + offset, left); });
}

// Hands data to the owner; false when a channel handler refused it for now.
bool deliverOnce(int slotId, int channel, int type, bool typed, const uint8_t* data, int length) {
    const PeerCallbacks& c = Nat().callbacks;
    if (typed) {
        if (type == 0 && c.onData)
            c.onData(slotId, data, length);
        else if (type != 0 && c.onTypedData)
            c.onTypedData(slotId, type, data, length);
        // Only a handler for a channel other than 0 can refuse data. Without a handler the data
        // counts as delivered, since callers would otherwise offer it again and again.
        return true;
    }
    if (channel == 0) {
        if (c.onData)
            c.onData(slotId, data, length);
        return true;
    }
    return !c.onChannelData || c.onChannelData(slotId, channel, type, data, length) >= 0;
}

// Slot ids start at 1. The caller checks the range and holds the lock for as long as it uses the
// slot.
bool connectedSlot(int slotId, PeerLinkSlot** out) {
    PeerLinkSlot& s = Nat().slots[slotId - 1];
    *out = &s;
    return s.inUse && s.connected;
}

// Sends one kept fragment (or the poll) again with its send counter raised; -1 past 100 sends.
int sendFragment(PeerLinkSlot& s, uint8_t* fragment, int length) {
    if (fragment[13] >= kMaxSendCounter)
        return -1;
    // The counter is raised inside the kept fragment, so it survives from one resend to the next.
    // Polls go through here as well and count as sent.
    ++fragment[13];
    ++s.fragmentStats.sent;
    return Nat_SendToPeer(s, fragment, length);
}

// An index equal to count marks a poll, which has a header but no data. Byte 13 is the send
// counter and starts at 0, the value it must have while the data is enciphered.
void buildFragmentHeader(uint8_t* f, const FragmentSendBuffer& b, int index, int channel, int type, int ackWanted,
                         int encipher) {
    Nat_PutHeader(f, kMsgFragment);
    PutLe16(f + 4, b.messageNumber);
    f[6] = b.count;
    f[7] = uint8_t(index);
    PutLe16(f + 8, uint32_t(channel));
    PutLe16(f + 10, uint32_t(type));
    f[12] = ackWanted ? 1 : 0;
    f[13] = 0;
    f[14] = encipher ? 1 : 0;
    f[15] = 0;
    PutLe32(f + 16, b.total);
}

// From empty statistics, 4 fragments and 1 poll sent in 40000 us without loss give an average of
// 40000 / 5 = 8000 us over all sends and 40000 / 4 = 10000 us for this message, so ackWaitUs
// becomes 9000. Loss lengthens the wait and lowers the rate.
void updateStatsAtDone(FragmentStats& st, const FragmentSendBuffer& b) {
    int64_t elapsed = P2pTime_NowMicros() - b.start;
    if (elapsed <= 0)
        elapsed = 1000;
    st.totalSendTime += uint64_t(elapsed);
    const int64_t perFragment = elapsed / std::max<int>(b.count, 1);
    st.lossRatio = st.sent ? float(st.resent) / float(st.sent) : 0.0f;
    st.averagePerFragment = st.sent ? int32_t(st.totalSendTime / uint64_t(st.sent)) : int32_t(perFragment);
    st.ackWaitUs = int32_t((st.averagePerFragment + perFragment) / 2.0 * (1.0 + st.lossRatio));
    // An average of 0 (a clock too coarse to see the send) counts as the fastest path.
    const double average = std::max(st.averagePerFragment, 1);
    st.rate = int32_t((1000000.0 / average) * kFragmentData / 1024.0 * (1.0 - st.lossRatio));
    // The rate is in units of 1024 bytes per second. A faster link gets larger chunks, so fewer
    // waits for an acknowledgement; all three sizes stay below the message limit.
    st.chunkSize = st.rate > 1024 ? 7800 : st.rate > 256 ? 6500 : 5200;
}

// Sends one fragment message of at most 10400 bytes. length, -2 too long, -3 not acknowledged.
int sendFragmentMessage(int slotId, int channel, int type, const uint8_t* data, int length, int ackWanted,
                        int encipher) {
    if (length > kMaxFragmentMessage)
        return -2;
    NatState& n = Nat();
    int count = 0;
    uint8_t poll[kFragmentHeader] = {};
    {
        Lock guard(n.lock);
        PeerLinkSlot* s = nullptr;
        if (!connectedSlot(slotId, &s) || !s->sendFragments)
            return -3;
        FragmentSendBuffer& b = *s->sendFragments;
        // The new number makes onFragmentAck ignore late answers to the message before. The
        // fragments stay in this one buffer for resending, so the caller must hold the slot's send
        // lock until the message is finished.
        ++b.messageNumber;
        b.done = false;
        b.total = uint32_t(length);
        // A remainder takes one more fragment, and the last fragment carries just that remainder.
        count = length / kFragmentData + (length % kFragmentData ? 1 : 0);
        b.count = uint8_t(count);
        b.start = P2pTime_NowMicros();
        for (int i = 0; i < count; ++i) {
            uint8_t* f = b.fragments[i];
            const int part = std::min(kFragmentData, length - i * kFragmentData);
            // The header has to be complete before the data is enciphered, because the cipher
            // takes it as input.
            buildFragmentHeader(f, b, i, channel, type, ackWanted, encipher);
            memcpy(f + kFragmentHeader, data + i * kFragmentData, size_t(part));
            if (encipher)
                Tea_EncipherWhole(f + kFragmentHeader, part, f);
            b.lengths[i] = uint16_t(kFragmentHeader + part);
            if (sendFragment(*s, f, b.lengths[i]) < 0)
                return -3;
        }
        // Without an acknowledgement nothing is polled or sent again from here; the peer delivers
        // as soon as it holds every fragment.
        if (!ackWanted)
            return length;
        buildFragmentHeader(poll, b, count, channel, type, ackWanted, 0);
    }
    int64_t lastPoll = 0;
    for (int check = 0; check < kMaxAckChecks; ++check) {
        {
            Lock guard(n.lock);
            PeerLinkSlot* s = nullptr;
            // The lock was free during the wait, so the slot may have been disconnected since the
            // last check.
            if (!connectedSlot(slotId, &s) || !s->sendFragments)
                return -3;
            if (s->sendFragments->done)
                return length;
            // The poll period grows with the fragment count and the measured wait, within 50 to
            // 2000 ms: 8 fragments at 20000 us give 160 ms, while 4 at 9000 us give 36 ms and are
            // raised to 50.
            const int64_t period =
                std::clamp<int64_t>(int64_t(count) * s->fragmentStats.ackWaitUs / 1000, 50, 2000) * 1000;
            const int64_t now = P2pTime_NowMicros();
            // lastPoll is 0 at first, so the first poll follows the fragments at once.
            if (lastPoll == 0 || now - lastPoll >= period) {
                if (sendFragment(*s, poll, sizeof poll) < 0)
                    return -3;
                lastPoll = now;
            }
        }
        // Waiting outside the lock lets the acknowledgement be processed meanwhile.
        P2pTime_PreciseWait(1000);
    }
    return -3;
}

// Writes one frame to the stream, waiting 1 ms whenever its buffers are full. false on a stream error.
bool writeFrame(int streamId, int channel, int type, const uint8_t* data, int length) {
    // The length must not exceed kMaxFrameData, as LinkData_ReadStreamFrame treats a longer frame
    // as an error.
    std::vector<uint8_t> frame(size_t(kFrameHeader + length));
    PutLe16(frame.data(), uint32_t(channel));
    PutLe16(frame.data() + 2, uint32_t(type));
    PutLe32(frame.data() + 4, uint32_t(length));
    memcpy(frame.data() + kFrameHeader, data, size_t(length));
    return transferFully(int(frame.size()),
                         [&](int offset, int left) { return Rudp_Write(streamId, frame.data() + offset, left); });
}

// Stores a data fragment or answers a poll. It only records in out what is to be delivered or
// sent, and LinkData_Deliver carries that out.
void onFragment(PeerLinkSlot& s, uint8_t* m, int length, int socket, const sockaddr_in& from, LinkDelivery& out) {
    if (!s.receiveFragments || length < kFragmentHeader)
        return;
    s.unansweredKeepalives = 0;
    FragmentReceiveBuffer& r = *s.receiveFragments;
    const uint16_t number = uint16_t(GetLe16(m + 4));
    const int count = m[6];
    const int index = m[7];
    const uint32_t total = GetLe32(m + 16);
    // Count, index and total must describe a message that fits the buffer before anything is stored.
    const int expected = int(total / kFragmentData + (total % kFragmentData ? 1 : 0));
    if (count < 1 || count > kMaxFragments || index > count || total == 0 || total > kMaxFragmentMessage ||
        expected != count)
        return;
    // A change in number, count or total starts a new message. Clearing the bitmap is enough,
    // since old data is not used until its bit is set again.
    if (number != r.messageNumber || count != r.count || total != r.total) {
        r.messageNumber = number;
        r.count = uint8_t(count);
        r.channel = uint16_t(GetLe16(m + 8));
        r.type = uint16_t(GetLe16(m + 10));
        r.total = total;
        r.delivered = false;
        r.bitmap = 0;
    }
    // The mask has the top count bits set: with kMaxFragments at 8, three fragments give 0xE0, the
    // bits 0x80, 0x40 and 0x20 of indexes 0 to 2.
    const uint8_t all = uint8_t(0xFF << (kMaxFragments - count));
    if (index < count) {
        const int part = std::min<int>(kFragmentData, int(total) - index * kFragmentData);
        // The exact length is required, so the copy below can neither read past the message nor
        // leave a gap in the assembled data.
        if (length != kFragmentHeader + part)
            return;
        if (m[14]) {
            // The sender enciphered with the counter at 0 and raised it afterwards. As the header
            // is an input to the cipher, the counter must go back to 0 or the data would not
            // decipher.
            m[13] = 0;
            Tea_DecipherWhole(m + kFragmentHeader, part, m);
        }
        memcpy(r.data + index * kFragmentData, m + kFragmentHeader, size_t(part));
        r.bitmap |= uint8_t(0x80 >> index);
        // Messages that want an acknowledgement wait for the poll instead. Setting delivered keeps
        // a repeated fragment from delivering the message twice.
        if (!m[12] && r.bitmap == all && !r.delivered) {
            out.pending = true;
            out.channel = r.channel;
            out.type = r.type;
            out.data.assign(r.data, r.data + r.total);
            r.delivered = true;
        }
        return;
    }
    // A poll: deliver once when complete, then answer with the bitmap.
    out.answerPoll = true;
    Nat_PutHeader(out.answer, kMsgFragmentAck);
    PutLe16(out.answer + 4, number);
    out.answer[6] = uint8_t(count);
    // The poll's send counter goes back to the sender, where onFragmentAck carries it on in its
    // next poll, so the send limit covers the whole exchange.
    out.answer[7] = m[13];
    out.answer[8] = r.bitmap;
    out.answer[9] = 0;
    out.answerSocket = socket;
    out.answerTo = from;
    // Here delivered is left unset, because a channel handler may still refuse; LinkData_Deliver
    // sets it once the data is accepted.
    if (r.bitmap == all && !r.delivered) {
        out.pending = true;
        out.channel = r.channel;
        out.type = r.type;
        out.data.assign(r.data, r.data + r.total);
    }
}

// Resends what the peer lacks, or marks the message done, which sendFragmentMessage is waiting
// for.
void onFragmentAck(PeerLinkSlot& s, const uint8_t* m, int length) {
    if (!s.sendFragments || length < 10)
        return;
    FragmentSendBuffer& b = *s.sendFragments;
    if (GetLe16(m + 4) != b.messageNumber || b.done)
        return;
    const uint8_t bitmap = m[8];
    bool resent = false;
    for (int i = 0; i < b.count; ++i) {
        // For three fragments a bitmap of 0xA0 shows indexes 0 and 2 as received, so only index 1
        // is sent again.
        if (bitmap & (0x80 >> i))
            continue;
        ++s.fragmentStats.resent;
        sendFragment(s, b.fragments[i], b.lengths[i]);
        resent = true;
    }
    if (resent) {
        uint8_t poll[kFragmentHeader];
        // The header of fragment 0 already describes the message; only the index, the send counter
        // and the cipher flag differ for a poll.
        memcpy(poll, b.fragments[0], kFragmentHeader);
        poll[7] = b.count;
        poll[13] = m[7];
        poll[14] = 0;
        sendFragment(s, poll, sizeof poll);
        return;
    }
    updateStatsAtDone(s.fragmentStats, b);
    b.done = true;
}

} // namespace

// Returns 1 after a frame, 0 when nothing has arrived and -1 on an error. Only the first read may
// come back empty: once part of a header is taken, the rest must be read too, or the next call
// would start in the middle of a frame.
int LinkData_ReadStreamFrame(int slotId, int streamId) {
    uint8_t header[kFrameHeader];
    const int first = Rudp_Read(streamId, header, kFrameHeader);
    if (first < 0)
        return -1;
    if (first == 0)
        return 0;
    if (!readFully(streamId, header + first, kFrameHeader - first))
        return -1;
    const uint32_t length = GetLe32(header + 4);
    // The length is checked before it sizes the buffer.
    if (length > kMaxFrameData)
        return -1;
    std::vector<uint8_t> data(length);
    if (!readFully(streamId, data.data(), int(length)))
        return -1;
    const int channel = int(GetLe16(header)), type = int(GetLe16(header + 2));
    // A refused frame is offered again every millisecond. Later frames stay in the stream
    // meanwhile, so their order is kept.
    while (!deliverOnce(slotId, channel, type, false, data.data(), int(length)) && Nat().running)
        P2pTime_PreciseWait(1000);
    return 1;
}

void LinkData_OnMessage(PeerLinkSlot& s, uint8_t* m, int length, int socket, const sockaddr_in& from,
                        LinkDelivery& out) {
    switch (Nat_Type(m, length)) {
    case kMsgLinkMessage: {
        if (length < 12)
            return;
        s.unansweredKeepalives = 0;
        const int size = int(GetLe16(m + 6));
        // The stated size must fit both the limit and the bytes that really arrived.
        if (size > kMaxLinkMessage || size > length - 12)
            return;
        out.pending = true;
        out.typed = true;
        out.type = int(GetLe16(m + 4));
        out.data.assign(m + 12, m + 12 + size);
        break;
    }
    case kMsgFragment:
        onFragment(s, m, length, socket, from, out);
        break;
    case kMsgFragmentAck:
        onFragmentAck(s, m, length);
        break;
    case kMsgQuery:
        if (length < 72)
            return;
        // The owner's handler runs once the lock is released (LinkData_Deliver).
        out.query = true;
        Text_FromField(out.queryText1, sizeof out.queryText1, reinterpret_cast<const char*>(m + 4), 32);
        Text_FromField(out.queryText2, sizeof out.queryText2, reinterpret_cast<const char*>(m + 36), 36);
        // The answer starts as a copy of the query with its type changed; LinkData_Deliver writes
        // the handler's result at byte 4, where the kMsgQueryAnswer case reads it.
        memcpy(out.queryAnswer, m, sizeof out.queryAnswer);
        PutLe16(out.queryAnswer + 2, kMsgQueryAnswer);
        out.answerSocket = socket;
        out.answerTo = from;
        break;
    case kMsgQueryAnswer:
        if (length >= 8) {
            out.queryResult = true;
            out.result = int32_t(GetLe32(m + 4));
        }
        break;
    default:
        break;
    }
}

// Runs the owner's callbacks first, without taking the lock, and only then locks to update the
// slot and send answers.
void LinkData_Deliver(int slotId, LinkDelivery& d) {
    if (!d.pending && !d.answerPoll && !d.queryResult && !d.query)
        return;
    if (d.queryResult && Nat().callbacks.onQueryResult)
        Nat().callbacks.onQueryResult(slotId, d.result);
    if (d.query) {
        const PeerCallbacks& c = Nat().callbacks;
        // Without a handler the query is answered with 1.
        const int answer = c.onQuery ? c.onQuery(slotId, d.queryText1, d.queryText2) : 1;
        PutLe32(d.queryAnswer + 4, uint32_t(answer));
    }
    bool delivered = true;
    if (d.pending)
        delivered = deliverOnce(slotId, d.channel, d.type, d.typed, d.data.data(), int(d.data.size()));
    NatState& n = Nat();
    Lock guard(n.lock);
    // The slot may have been closed or given to another peer while the callbacks ran, hence the
    // check of its sockets below.
    PeerLinkSlot& s = n.slots[slotId - 1];
    // Answers go from the socket the request came on, while it still belongs to the slot.
    const bool canAnswer =
        s.inUse && d.answerSocket > 0 && (d.answerSocket == s.socketA || d.answerSocket == s.socketB);
    if (d.query && canAnswer)
        Nat_Send(d.answerSocket, d.queryAnswer, sizeof d.queryAnswer, d.answerTo);
    if (d.pending && !d.typed && s.receiveFragments) {
        // A refused delivery leaves the message undelivered and its poll unanswered.
        if (!delivered) {
            // A sender that wants an acknowledgement gets none and keeps polling, and its next
            // poll offers the message again.
            s.receiveFragments->delivered = false;
            return;
        }
        s.receiveFragments->delivered = true;
        // The bitmap is read afresh, as the lock was free since the answer was prepared.
        if (d.answerPoll)
            d.answer[8] = s.receiveFragments->bitmap;
    }
    if (d.answerPoll && canAnswer)
        Nat_Send(d.answerSocket, d.answer, sizeof d.answer, d.answerTo);
}

// Existing buffers are kept. NatClient_Send accepts a slot without a stream only when its send
// buffer exists.
void LinkData_PrepareFragments(PeerLinkSlot& s) {
    if (!s.sendFragments)
        s.sendFragments = std::make_unique<FragmentSendBuffer>();
    if (!s.receiveFragments)
        s.receiveFragments = std::make_unique<FragmentReceiveBuffer>();
}

// The next message sent gets number 1, which differs from the 0 set for receiving, so a peer
// cleared in the same way takes it as new.
void LinkData_ClearFragments(PeerLinkSlot& s) {
    if (s.sendFragments)
        s.sendFragments->messageNumber = 0;
    if (s.receiveFragments)
        s.receiveFragments->messageNumber = 0;
}

// Returns the bytes sent, -1 for a bad slot id or a stream error, 0 for unusable data or a slot
// that cannot send, and -3 when a fragment message fails, even if earlier chunks arrived. On a
// stream, ackWanted and encipher have no effect.
int NatClient_Send(int slotId, int channel, int type, const void* data, int length, int ackWanted, int encipher) {
    if (slotId < 1 || slotId > kMaxSlots)
        return -1;
    if (!data || length < 0)
        return 0;
    NatState& n = Nat();
    int streamId = 0;
    // The shared pointer keeps the mutex alive even if the slot lets go of it during the send.
    std::shared_ptr<std::mutex> sendLock;
    {
        Lock guard(n.lock);
        PeerLinkSlot* s = nullptr;
        if (!connectedSlot(slotId, &s))
            return 0;
        streamId = s->streamId;
        if (!streamId && !s->sendFragments)
            return 0;
        sendLock = s->sendLock;
    }
    // Held for the whole call, so chunks from two threads do not mix. It is taken after the client
    // lock is released, because waiting here with that lock held would block the handling of
    // acknowledgements.
    std::lock_guard<std::mutex> whole(*sendLock);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    int sent = 0;
    if (streamId) {
        // The body runs once even for length 0, which sends an empty frame. 100000 bytes go out as
        // frames of 65528 and 34472.
        do {
            const int part = std::min<int>(int(kMaxFrameData), length - sent);
            if (!writeFrame(streamId, channel, type, bytes + sent, part))
                return -1;
            sent += part;
        } while (sent < length);
        return sent;
    }
    do {
        int chunk;
        {
            Lock guard(n.lock);
            // The size is read again for each chunk, since every acknowledged message can change
            // it.
            chunk = n.slots[slotId - 1].fragmentStats.chunkSize;
        }
        const int part = std::min(chunk, length - sent);
        if (sendFragmentMessage(slotId, channel, type, bytes + sent, part, ackWanted, encipher) < 0)
            return -3;
        sent += part;
    } while (sent < length);
    return sent;
}

int NatClient_SendChannel(int slotId, int channel, int type, const void* data, int length, int ackWanted) {
    return NatClient_Send(slotId, channel, type, data, length, ackWanted, 0);
}

int NatClient_SendData(int slotId, const void* data, int length, int ackWanted) {
    return NatClient_SendChannel(slotId, 0, 0, data, length, ackWanted);
}

// Sends a single message with no acknowledgement or resend here. The peer hands type 0 to onData
// and other types to onTypedData.
int NatClient_SendMessage(int slotId, int type, const void* data, int length) {
    if (slotId < 1 || slotId > kMaxSlots)
        return -1;
    if (length > kMaxLinkMessage)
        return -2;
    if (length < 0 || (length > 0 && !data))
        return 0;
    Lock guard(Nat().lock);
    PeerLinkSlot* s = nullptr;
    if (!connectedSlot(slotId, &s))
        return 0;
    uint8_t m[12 + kMaxLinkMessage] = {};
    Nat_PutHeader(m, kMsgLinkMessage);
    PutLe16(m + 4, uint32_t(type));
    PutLe16(m + 6, uint32_t(length));
    if (length > 0)
        memcpy(m + 12, data, size_t(length));
    return Nat_SendToPeer(*s, m, 12 + length) > 0 ? length : 0;
}

// The return value only tells how the sending went; the peer's answer arrives later through
// onQueryResult.
int NatClient_Query(int slotId, const char* text1, const char* text2) {
    if (slotId < 1 || slotId > kMaxSlots)
        return -1;
    Lock guard(Nat().lock);
    PeerLinkSlot* s = nullptr;
    if (!connectedSlot(slotId, &s))
        return 0;
    uint8_t m[72] = {};
    Nat_PutHeader(m, kMsgQuery);
    Text_CopyBounded(reinterpret_cast<char*>(m + 4), 32, "%s", text1);
    Text_CopyBounded(reinterpret_cast<char*>(m + 36), 36, "%s", text2);
    return Nat_SendToPeer(*s, m, sizeof m);
}

void NatClient_EnableStats(int slotId, int on) {
    if (slotId < 1 || slotId > kMaxSlots)
        return;
    // The stream id is copied under the lock so that the stream call can be made without it.
    int streamId;
    {
        Lock guard(Nat().lock);
        streamId = Nat().slots[slotId - 1].streamId;
    }
    if (streamId)
        Rudp_EnableStats(streamId, on);
}
