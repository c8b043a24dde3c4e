// Supervision: handshake retries, backlog expiry, the receiver's and sender's timers, expiry,
// keep-alives, the close handshake, and freeing closed sockets; the instance's teardown.
#include "SctClock.h"
#include "SctCore.h"
#include "SctTrace.h"

#include <string.h>

namespace {
constexpr uint64_t kExpiry = 30 * kSec;
constexpr uint64_t kKeepAlive = 3 * kSec;
constexpr uint64_t kRequestRetry = 400 * kMs;
// A shutdown nobody answered goes out again on every pass for this long.
constexpr uint64_t kShutdownRepeat = kSec;

int sendCtrl(SctSocket* s, uint32_t type) {
    uint8_t out[20];
    sct_build_ctrl(out, type, 0, s->peerId);
    sct_put32(out + 16, 0);
    return sct_sendto(s->udp, s->peerAddr, out, sizeof out);
}

// Whether a closing socket may send its shutdown now.
bool closeDone(const SctSocket* s, uint64_t now) {
    if (!s->drainOnClose)
        return s->sendCursor == &s->sndQ.head;
    // Closed by the application while connected: every message it sent is delivered first,
    // unless the peer stops answering or does not take it within the expiry time.
    return s->sndQ.count == 0 || sct_elapsed(now, s->lastRecv) > kExpiry || sct_elapsed(now, s->closeTime) > kExpiry;
}

int sendShutdown(SctSocket* s, uint64_t now) {
    int sent = 0;
    for (int i = 0; i < 3; ++i)
        sent = sendCtrl(s, kCtrlShutdown);
    s->shutdownSent = now;
    setsocketstatus(s, SCT_STATE_CLOSED);
    return sent;
}

// A closed socket whose shutdown the peer has not answered yet (with its own) within a second.
bool awaitingAnswer(const SctSocket* s, uint64_t now) {
    return s->shutdownSent != 0 && !s->peerShutdown && sct_elapsed(now, s->shutdownSent) <= kShutdownRepeat;
}

void trashSocket(SctInstance* in, SctSocket* s, uint64_t now) {
    if (s->hs.state == 8)
        sct_free_backlog(in, s, false, now); // a listener's untaken connections go with it
    in->sockCount--;
    sl_unlink(s);
    s->created = now / kSec;
    s->next = in->trash.next;
    s->prev = &in->trash;
    in->trash.next->prev = s;
    in->trash.next = s;
    pl_release(in, s);
}

// One pass over a socket that has (or had) a peer; returns the result of the last control send.
int patrolConnected(SctInstance* in, SctSocket* s, uint64_t now) {
    int sent = 0;
    sct_receiver_patrol(s, now);
    sct_rate_patrol(in, s, now);
    if (s->state == SCT_STATE_CONNECTED && sct_elapsed(now, s->lastRecv) > kExpiry) {
        SCT_TRACE();
        setsocketstatus(s, SCT_STATE_CLOSING);
    }
    if (sct_elapsed(now, s->lastActive) > kKeepAlive)
        sent = sendCtrl(s, kCtrlKeepAlive);
    if (s->state == SCT_STATE_CLOSING && closeDone(s, now))
        sent = sendShutdown(s, now);
    return sent;
}
} // namespace

void socketpatrol(SctInstance* in, uint64_t now) {
    for (SctSocket* s = in->sockList.prev; s != &in->sockList;) {
        SctSocket* prev = s->prev;
        int sent = 0;
        switch (s->state) {
        case SCT_STATE_LISTENING:
            sct_free_backlog(in, s, true, now);
            break;
        case SCT_STATE_CONNECTING:
            if (sct_elapsed(now, s->lastActive) > kRequestRetry)
                sent = sct_send_request(s);
            if (sct_elapsed(now, s->lastRecv) > kExpiry)
                setsocketstatus(s, SCT_STATE_CLOSING);
            break;
        case SCT_STATE_CONNECTED:
            sent = patrolConnected(in, s, now);
            break;
        case SCT_STATE_CLOSING:
            if (s->peerId != 0)
                sent = patrolConnected(in, s, now);
            else
                setsocketstatus(s, SCT_STATE_CLOSED); // never connected: nobody to tell
            break;
        case SCT_STATE_CLOSED:
            if (awaitingAnswer(s, now))
                sendCtrl(s, kCtrlShutdown);
            else if (s->closedByApp)
                trashSocket(in, s, now);
            break;
        default:
            break;
        }
        if (sent > 0)
            s->lastActive = now;
        s = prev;
    }
}

bool sct_close_connections(SctInstance* in, uint64_t now, bool force) {
    bool settled = true;
    for (SctSocket* s = in->sockList.next; s != &in->sockList; s = s->next) {
        if (s->peerId == 0)
            continue; // listeners and sockets that never connected have nobody to tell
        if (s->state == SCT_STATE_CONNECTED) {
            s->drainOnClose = 1;
            s->closeTime = now;
            setsocketstatus(s, SCT_STATE_CLOSING);
        }
        if (s->state == SCT_STATE_CLOSING) {
            if (force || closeDone(s, now))
                sendShutdown(s, now);
            else
                settled = false;
        }
        if (s->state == SCT_STATE_CLOSED && awaitingAnswer(s, now))
            settled = false;
    }
    return settled;
}

void gcbpatrol(SctInstance* in, uint64_t nowSeconds) {
    for (SctSocket* s = in->trash.prev; s != &in->trash;) {
        SctSocket* prev = s->prev;
        if (s->created + 3 <= nowSeconds)
            removesctsocket(in, s, nowSeconds);
        s = prev;
    }
}

void patrolworker(SctInstance* in) {
    threadstart("patrolworker");
    std::unique_lock<std::mutex> lock(sct_lock());
    int64_t lastTrash = 0;
    int64_t lastTrim = 0;
    while (in->running) {
        lock.unlock();
        sleep_msec(100);
        lock.lock();
        if (!in->running)
            break;
        const uint64_t now = sct_now_ns();
        const int64_t s = int64_t(now / kSec);
        socketpatrol(in, now);
        pl_closehandedudp(in, false);
        if (s > lastTrash) {
            gcbpatrol(in, uint64_t(s));
            lastTrash = s;
        }
        if (s - 2 > lastTrim) {
            freeidlepacket(in, uint64_t(s));
            lastTrim = s;
        }
    }
    // Shutdown: the other two threads leave their loops; then everything is freed.
    sendtick(in);
    lock.unlock();
    if (in->recvThread.joinable())
        in->recvThread.join();
    if (in->sendThread.joinable())
        in->sendThread.join();
    lock.lock();
    sct_free_all(in);
    threadend();
}

void sct_free_all(SctInstance* in) {
    pl_closehandedudp(in, true);
    SctSocket* chain = sl_cleansocket(in);
    pl_emptyport(in);
    while (chain) {
        SctSocket* next = chain->next == chain ? nullptr : chain->next;
        sl_unlink(chain);
        chain->state = SCT_STATE_CLOSED;
        removesctsocket(in, chain, 0);
        chain = next;
    }
    for (SctSocket* s = in->trash.next; s != &in->trash; s = in->trash.next)
        removesctsocket(in, s, 0);
    freeallpacket(in);
}
