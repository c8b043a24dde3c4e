// Feeds arbitrary datagrams to the SCT packet checks and handlers: a listener, a connecting
// socket and a connected socket with queued data, all on one port record, without threads or a
// network (sends go to an invalid handle and fail).
//
// Input: records of [source byte][length, 2 bytes big-endian][datagram]; the source byte's low
// bit picks the peer address or a stranger, bit 1 runs a supervision pass, bit 2 a send step.
#include "SctCore.h"

#include <arpa/inet.h>
#include <string.h>

namespace {
constexpr int32_t kConnectedId = 1000, kListenerId = 2000, kConnectingId = 3000;

SctSocket* addSocket(SctInstance* in, int32_t id, uint32_t state) {
    SctSocket* s = newsctsocket(in);
    s->id = id;
    s->udp = -1;
    s->localPort = 4000;
    s->state = state;
    sl_addsocket(in, s);
    pl_puttoport(in, s, nullptr);
    return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* in = new SctInstance();
    sct_instance_init(in);
    sockaddr_in peer{}, stranger{};
    peer.sin_family = stranger.sin_family = AF_INET;
    peer.sin_addr.s_addr = stranger.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(5000);
    stranger.sin_port = htons(5001);

    SctSocket* listener = addSocket(in, kListenerId, SCT_STATE_LISTENING);
    listener->hs.backlogLimit = 4;
    SctPort* port = pl_findport(in, 4000);
    port->listener = listener;

    SctSocket* connected = addSocket(in, kConnectedId, SCT_STATE_CONNECTED);
    connected->peerAddr = peer;
    connected->peerId = 77;
    sct_reset_sequence(connected, 100, false);
    static char message[5000];
    SCTFragment frag{message, int32_t(sizeof message)};
    sct_queue_message(in, connected, &frag, 1, connected->mss - kSctPayloadOverhead);

    SctSocket* connecting = addSocket(in, kConnectingId, SCT_STATE_BOUND);
    sl_connect(connecting, "127.0.0.1", 5000);
    connecting->hs.isn = 500;

    uint64_t now = 1000 * kSec;
    char out[2000];
    while (size >= 3) {
        const uint8_t source = data[0];
        size_t length = size_t(data[1]) << 8 | data[2];
        data += 3;
        size -= 3;
        if (length > size)
            length = size;
        SctPacket* p = getempytpacket(in);
        memcpy(p->area, data, length < sizeof p->area ? length : sizeof p->area);
        p->addr = (source & 1) ? stranger : peer;
        p->udp = -1;
        now += 3 * kMs;
        bool kept = length <= sizeof p->area && sct_parse(p, int(length)) && sct_dispatch(in, port, p, now);
        if (!kept)
            putusedpacket(in, p, now / kSec);
        data += length;
        size -= length;
        if (source & 2)
            socketpatrol(in, now);
        if ((source & 4) && in->sockList.next != &in->sockList)
            sendstream(in, in->sockList.next, now);
        for (SctSocket* s = in->sockList.next; s != &in->sockList; s = s->next)
            while (s->completeMsgs > 0 && sct_read_message(in, s, out, int(sizeof out)) > 0) {
            }
    }
    sct_free_all(in);
    delete in;
    return 0;
}
