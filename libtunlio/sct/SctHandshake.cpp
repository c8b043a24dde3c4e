// Connection set-up: the three-way handshake between a connecting socket and a listener, with
// a SYN cookie that lets the listener check the second request against the first.
#include "SctClock.h"
#include "SctCore.h"
#include "SctTrace.h"

#include <arpa/inet.h>
#include <new>
#include <stdio.h>
#include <string.h>

namespace {
// Sets up connections with 64-byte handshake datagrams, writing each reply into the packet that
// was received. sl_connect prepares a socket, sct_send_request builds its requests, and
// sct_process_handshake routes arrivals by socket state. The connecting side's record goes from
// state 11 to 12 on a cookie and to 13 on the final reply. A valid second request makes the
// listener create a backlog entry and a connected socket together; the entry then waits for
// sct_take_accepted or is dropped by sct_free_backlog. The backlog is a ring whose sentinel is the
// listener's own record.
constexpr int kHandshakeLength = 64;
constexpr int32_t kVersion = 4;
constexpr int32_t kSocketType = 1;
constexpr uint64_t kBacklogLifetime = 30 * kSec;

// Indexes count 32-bit words from the start of the datagram. Words 0 to 3 are the header, so
// wVersion lies at byte 16.
enum HsWord { wVersion = 4, wType, wIsn, wMss, wFlow, wReqType, wSocketId, wCookie, wAddress };

// The address word carries the four octets of the IPv4 address last octet first.
uint32_t addressWord(const sockaddr_in& a) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&a.sin_addr.s_addr);
    return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | uint32_t(b[0]);
}

void setWord(SctPacket* p, int index, int32_t v) {
    sct_put32(p->data + 4 * index, uint32_t(v));
}

int sendBack(SctSocket* s, SctPacket* p) {
    return sct_sendto(s->udp, p->addr, p->data, kHandshakeLength);
}

// Step 6.3: the listener's final reply, built from the request in place.
int sendFinalReply(SctSocket* from, SctPacket* p, const SctHandshake& entry) {
    // Word 3 is the header's destination id. The request carried 0 there; the reply must name the
    // connecting socket.
    setWord(p, 3, entry.peerId);
    // By now peerMss holds the negotiated size, not necessarily the one requested.
    setWord(p, wMss, entry.peerMss);
    setWord(p, wFlow, entry.flow);
    // Tells the peer the id of the accepted socket, which it will address from now on instead of
    // the listener.
    setWord(p, wSocketId, entry.ownId);
    setWord(p, wAddress, int32_t(addressWord(entry.peerAddr)));
    return sendBack(from, p);
}

bool fieldsMatchEntry(const SctPacket* p, const SctHandshake& e) {
    return sct_word(p, wIsn) == e.peerIsn && sct_word(p, wMss) == e.peerMss && sct_word(p, wFlow) == e.peerFlow &&
           sct_word(p, wSocketId) == e.peerId && uint32_t(sct_word(p, wCookie)) == e.cookie;
}

// Whether a request carries the fields a listener accepts from a connecting socket.
bool plausibleRequest(const SctPacket* p) {
    // The words are compared as signed numbers, so an MSS or flow window with its top bit set
    // fails as well.
    return sct_word(p, wIsn) != 0 && sct_word(p, wMss) > 100 && sct_word(p, wFlow) > 10 && sct_word(p, wSocketId) != 0;
}

// Backlog entries of connections from the peer's IPv4 address (any port).
int entriesFrom(const SctHandshake& head, const sockaddr_in& peer) {
    int n = 0;
    for (const SctHandshake* e = head.next; e != &head; e = e->next)
        n += e->peerAddr.sin_addr.s_addr == peer.sin_addr.s_addr;
    return n;
}

// One address may hold at most half of the backlog (at least one entry), so that a single host
// cannot keep every other one out.
int perAddressLimit(const SctHandshake& head) {
    // Rounds up: a limit of 5 allows 3 entries per address, and a limit of 1 still allows one.
    return head.backlogLimit > 1 ? (head.backlogLimit + 1) / 2 : 1;
}

SctHandshake* newlistenbacklog(SctSocket* listener, const SctPacket* p, uint32_t cookie, uint64_t now) {
    SctHandshake& head = listener->hs;
    if (head.backlogCount >= head.backlogLimit || entriesFrom(head, p->addr) >= perAddressLimit(head))
        return nullptr;
    void* block = sctmemerydebug(13, nullptr, int(sizeof(SctHandshake)));
    if (!block)
        return nullptr;
    // Value-initialised, so state stays 0 until the connection is complete; sct_take_accepted
    // passes over such entries.
    auto* e = new (block) SctHandshake();
    e->peerId = sct_word(p, wSocketId);
    e->peerIsn = sct_word(p, wIsn);
    e->peerMss = sct_word(p, wMss);
    e->peerFlow = sct_word(p, wFlow);
    e->reqType = sct_word(p, wReqType);
    e->peerAddr = p->addr;
    e->mss = listener->mss;
    e->flow = listener->flowWindow;
    e->localAddr = listener->localAddr;
    e->ownId = 0;
    e->cookie = cookie;
    e->lastFirstRequest = now;
    // sct_take_accepted walks from the tail, so front insertion makes it hand out the oldest
    // connection first.
    e->next = head.next; // new entries go to the front
    e->prev = &head;
    head.next->prev = e;
    head.next = e;
    head.backlogCount++;
    return e;
}

void unlinkEntry(SctHandshake& head, SctHandshake* e) {
    e->prev->next = e->next;
    e->next->prev = e->prev;
    // The entry was built with placement new, so its destructor is run by hand before the block is
    // given back. Callers must have copied whatever they still need from it.
    e->~SctHandshake();
    sctmemerydebug(14, e, 0);
    head.backlogCount--;
}

void connectingSide(SctSocket* s, SctPacket* p, uint64_t now) {
    SctHandshake& hs = s->hs;
    int32_t reqType = sct_word(p, wReqType);
    if (reqType == 1) {
        // State 12 is accepted too, so a repeated challenge simply replaces the cookie. The echoed
        // ISN, MSS, flow window and socket id must be the ones this socket sent.
        if ((hs.state != 11 && hs.state != 12) || sct_word(p, wIsn) != hs.isn || sct_word(p, wMss) != hs.mss ||
            sct_word(p, wFlow) != hs.flow || sct_word(p, wSocketId) != s->id)
            return;
        hs.cookie = uint32_t(sct_word(p, wCookie));
        hs.state = 12;
        // Destination 0 addresses the listener. The other words, cookie included, go back as they
        // came, which turns the challenge into the second request.
        setWord(p, 3, 0);
        setWord(p, wReqType, -1);
        sendBack(s, p);
        return;
    }
    // The final reply counts only after a challenge was answered, and it may lower the MSS but not
    // raise it.
    if (reqType != -1 || hs.state != 12 || sct_word(p, wVersion) != kVersion || sct_word(p, wIsn) != hs.isn ||
        sct_word(p, wMss) > hs.mss)
        return;
    s->peerFlow = hs.peerFlow = sct_word(p, wFlow);
    // Both directions number their packets from the connecting side's ISN; the accepted socket
    // takes the same value.
    hs.peerIsn = hs.isn;
    s->negotiatedMss = hs.peerMss = sct_word(p, wMss);
    s->peerId = hs.peerId = sct_word(p, wSocketId);
    hs.state = 13;
    s->peerAddr = hs.peerAddr;
    sct_reset_sequence(s, hs.isn, false);
    s->peerAvailable = s->peerFlow;
    s->lastRecv = now;
    s->state = SCT_STATE_CONNECTED;
    sct_wake_callers();
    SCT_TRACE();
}

// A first request is answered with a challenge and leaves nothing behind: the cookie binds the
// requester's address, socket id and ISN and the time, so that only a second request from that
// address within 30 s makes a backlog entry. Junk first requests therefore take no backlog room.
void listeningSide(SctInstance* in, SctSocket* l, SctPacket* p, uint64_t now) {
    int32_t reqType = sct_word(p, wReqType);
    int32_t peerId = sct_word(p, wSocketId);
    if (p->dstId != 0 || sct_word(p, wVersion) != kVersion || !plausibleRequest(p))
        return;
    SctHandshake& head = l->hs;
    if (reqType == 1) {
        if (sct_word(p, wCookie) != 0 || head.backlogCount >= head.backlogLimit)
            return;
        // Only the destination and the cookie change, because the connecting side compares the
        // remaining fields with what it sent.
        setWord(p, 3, peerId);
        setWord(p, wCookie, int32_t(get_cookie(in, p->addr, peerId, sct_word(p, wIsn), now)));
        sendBack(l, p);
        return;
    }
    const uint32_t cookie = uint32_t(sct_word(p, wCookie));
    // An entry already held for this id and address means the request is a repeat, and a second
    // connection must not be made for it.
    if (reqType != -1 || listenfindbacklog(&head, peerId, p->addr) ||
        !sct_cookie_valid(in, p->addr, peerId, sct_word(p, wIsn), cookie, now))
        return;
    int32_t negotiated = sct_word(p, wMss) < l->mss ? sct_word(p, wMss) : l->mss;
    // Each packet needs room for payload beyond the 44 bytes of overhead. This also keeps the
    // divisor of the send window below above zero.
    if (negotiated <= kSctPayloadOverhead)
        return;
    SctHandshake* e = newlistenbacklog(l, p, cookie, now);
    if (!e)
        return;
    SctSocket* s = newsctsocket(in);
    if (!s) {
        // Without a socket the entry would hold backlog room for a connection that does not exist.
        unlinkEntry(head, e);
        return;
    }
    // Stored in the entry before it is copied to the socket, so first and repeated final replies
    // carry the same MSS.
    e->peerMss = negotiated;
    s->mss = negotiated;
    s->udp = l->udp;
    s->localPort = l->localPort;
    s->localAddr = l->localAddr;
    s->peerAddr = e->peerAddr;
    s->peerId = e->peerId;
    s->isn = e->peerIsn;
    s->negotiatedMss = negotiated;
    s->peerFlow = e->peerFlow;
    s->peerAvailable = e->peerFlow;
    // Links the entry to its socket by id; sct_take_accepted returns this id and sct_free_backlog
    // looks the socket up by it.
    e->ownId = s->id;
    e->state = 13;
    s->hs = *e;
    // The copy brought along links into the listener's ring. Pointing them at the socket's own
    // record leaves it an empty ring of its own.
    s->hs.next = s->hs.prev = &s->hs;
    s->lastActive = now;
    s->lastRecv = now;
    sct_reset_sequence(s, s->isn, true);
    // The listener's window counts packets of 1432 payload bytes; it is rescaled to keep about the
    // same number of bytes in flight. A window of 100 with an MSS of 1044 becomes 100 * 1432 /
    // 1000 = 143 packets.
    s->sendWindow = l->sendWindow * 1432 / (negotiated - kSctPayloadOverhead);
    if (s->sendWindow < 1)
        s->sendWindow = 1;
    s->sendInterval = 10000000;
    s->capacity = 100;
    s->state = SCT_STATE_CONNECTED;
    sl_addsocket(in, s);
    if (!pl_puttoport(in, s, nullptr))
        SCT_TRACE();
    if (sendFinalReply(l, p, *e) == kHandshakeLength)
        l->lastActive = now;
    sct_wake_callers();
}

// A repeated final request reaching the socket it already made: answer it again.
void acceptedSide(SctSocket* s, SctPacket* p) {
    // Uses the socket's own copy of the entry, so it works after the application has taken the
    // connection. A final reply repeated to a connecting socket names that socket's id rather than
    // 0 and is ignored here.
    if (sct_word(p, wReqType) != -1 || p->dstId != 0 || sct_word(p, wVersion) != kVersion ||
        !fieldsMatchEntry(p, s->hs))
        return;
    sendFinalReply(s, p, s->hs);
}
} // namespace

// Only prepares the socket and returns 1; nothing is sent here. It returns 0 for a socket that is
// not bound or an address that is not dotted IPv4 text, since host names are not looked up.
int sl_connect(SctSocket* s, const char* address, uint16_t port) {
    if (s->state != SCT_STATE_BOUND)
        return 0;
    sockaddr_in peer;
    memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    if (!address || inet_pton(AF_INET, address, &peer.sin_addr) != 1) {
        SCT_TRACE();
        return 0;
    }
    SctHandshake& hs = s->hs;
    hs.state = 10;
    hs.reqType = 1;
    hs.cookie = 0;
    hs.peerAddr = peer;
    hs.ownId = s->id;
    // The initial sequence number comes from the kernel's random source, so another host can
    // neither guess it nor see two sockets share it.
    int32_t isn = 0;
    // Zero is drawn again because plausibleRequest refuses an ISN of 0.
    while (isn == 0)
        isn = sct_random31();
    hs.isn = s->isn = isn;
    hs.mss = s->mss;
    hs.flow = s->flowWindow;
    hs.localAddr = s->localAddr;
    s->lastRecv = sct_now_ns();
    s->lastActive = 0;
    s->state = SCT_STATE_CONNECTING;
    hs.state = 11;
    return 1;
}

namespace {
constexpr uint32_t kCookieTimeBits = 6; // seconds, modulo 64
// The low 26 bits hold the digest part; the top 6 hold the second.
constexpr uint32_t kCookieMacMask = (1u << (32 - kCookieTimeBits)) - 1;
constexpr uint64_t kCookieLifetimeSeconds = 30;

uint32_t cookieAt(SctInstance* in, const sockaddr_in& peer, int32_t peerId, int32_t isn, uint32_t second) {
    // Second 100 gives slot 36, which puts 0x90000000 in the top bits of the cookie.
    const uint32_t slot = second & ((1u << kCookieTimeBits) - 1);
    char text[96];
    // The longest possible text is 49 characters, so it is not cut off and n is its full length.
    int n = snprintf(text, sizeof text, "%u:%u:%u:%d:%d:%u", unsigned(peer.sin_family), unsigned(ntohs(peer.sin_port)),
                     unsigned(ntohl(peer.sin_addr.s_addr)), int(peerId), int(isn), unsigned(slot));
    Mirel_md5_state md5;
    Mirel_md5_init(&md5);
    // A secret drawn at start-up keeps the cookie from being computed by anyone but us.
    Mirel_md5_append(&md5, in->cookieSecret, int(sizeof in->cookieSecret));
    Mirel_md5_append(&md5, reinterpret_cast<const uint8_t*>(text), n);
    uint8_t digest[16];
    Mirel_md5_finish(&md5, digest);
    const uint32_t mac =
        uint32_t(digest[0]) | uint32_t(digest[1]) << 8 | uint32_t(digest[2]) << 16 | uint32_t(digest[3]) << 24;
    return slot << (32 - kCookieTimeBits) | (mac & kCookieMacMask);
}
} // namespace

uint32_t get_cookie(SctInstance* in, const sockaddr_in& peer, int32_t peerId, int32_t isn, uint64_t now) {
    return cookieAt(in, peer, peerId, isn, uint32_t(now / kSec));
}

bool sct_cookie_valid(SctInstance* in, const sockaddr_in& peer, int32_t peerId, int32_t isn, uint32_t cookie,
                      uint64_t now) {
    const uint32_t second = uint32_t(now / kSec);
    // The age is taken modulo 64, so it survives the wrap of the slot. A cookie made at second 100
    // (slot 36) and returned at 125 gives (125 - 36) & 63 = 25, and the cookie is computed again
    // for second 100.
    const uint32_t age = (second - (cookie >> (32 - kCookieTimeBits))) & ((1u << kCookieTimeBits) - 1);
    return age <= kCookieLifetimeSeconds && cookieAt(in, peer, peerId, isn, second - age) == cookie;
}

SctHandshake* listenfindbacklog(SctHandshake* head, int32_t peerId, const sockaddr_in& from) {
    // Needs a linked ring: an empty one points at its own head and the loop ends at once.
    for (SctHandshake* e = head->next; e != head; e = e->next)
        if (e->peerId == peerId && sct_same_peer(e->peerAddr, from))
            return e;
    return nullptr;
}

void sct_free_backlog(SctInstance* in, SctSocket* listener, bool expiredOnly, uint64_t now) {
    SctHandshake& head = listener->hs;
    // A record whose ring was not set up has no entries to free.
    if (!head.next)
        return;
    for (SctHandshake* e = head.next; e != &head;) {
        // Read first, because unlinkEntry frees the entry.
        SctHandshake* next = e->next;
        // An entry made at 100 s is kept up to and including 130 s. Without expiredOnly, now plays
        // no part.
        if (!expiredOnly || now > e->lastFirstRequest + kBacklogLifetime) {
            // Made but never taken: nobody will ever read or close that connection.
            SctSocket* made = in && e->state == 13 ? sl_findsocket(in, e->ownId) : nullptr;
            // The peer id is compared as well, so a different connection found under the same id
            // is not closed.
            if (made && made->peerId == e->peerId) {
                // Marked as if the application had closed it, with no wait for the peer's ACKs.
                // Freeing the socket is left to the normal closing path.
                made->closedByApp = 1;
                made->drainOnClose = 0;
                if (made->state <= 32)
                    setsocketstatus(made, SCT_STATE_CLOSING);
            }
            unlinkEntry(head, e);
        }
        e = next;
    }
}

int32_t sct_take_accepted(SctSocket* listener, sockaddr_in* peer) {
    SctHandshake& head = listener->hs;
    for (SctHandshake* e = head.prev; e != &head; e = e->prev) {
        if (e->state != 13)
            continue;
        const int32_t accepted = e->ownId;
        if (peer)
            *peer = e->peerAddr;
        // With the entry gone, sct_free_backlog no longer closes this connection; closing it is
        // now up to the caller. The id and address were copied first because the entry is freed
        // here.
        unlinkEntry(head, e);
        return accepted;
    }
    return -1;
}

int sct_send_request(SctSocket* s) {
    uint8_t out[kHandshakeLength];
    memset(out, 0, sizeof out);
    const SctHandshake& hs = s->hs;
    // State 12 means a cookie has arrived. Repeated calls in the same state build the same
    // request, so this also serves for resending.
    const bool second = hs.state == 12;
    sct_build_ctrl(out, kCtrlHandshake, 0, 0);
    const int32_t words[] = {kVersion,
                             kSocketType,
                             hs.isn,
                             hs.mss,
                             hs.flow,
                             second ? -1 : 1,
                             s->id,
                             second ? int32_t(hs.cookie) : 0,
                             int32_t(addressWord(hs.peerAddr))};
    // The nine words follow the order of HsWord and fill bytes 16 to 51; the last 12 bytes stay
    // zero.
    for (int i = 0; i < int(sizeof words / sizeof words[0]); ++i)
        sct_put32(out + 16 + 4 * i, uint32_t(words[i]));
    return sct_sendto(s->udp, hs.peerAddr, out, kHandshakeLength);
}

// The packet's bytes may be overwritten with a reply, so the caller must not read the request from
// them afterwards. Handshakes in other states are dropped without an answer.
void sct_process_handshake(SctInstance* in, SctSocket* s, SctPacket* p, uint64_t now) {
    switch (s->state) {
    case SCT_STATE_CONNECTING:
        connectingSide(s, p, now);
        break;
    case SCT_STATE_LISTENING:
        listeningSide(in, s, p, now);
        break;
    case SCT_STATE_CONNECTED:
        acceptedSide(s, p);
        break;
    default:
        break;
    }
}
