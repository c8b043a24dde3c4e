// Internal records of the SCT layer: packet buffers and queues, sockets, port records and the
// process-wide instance, with the functions the layer's parts call on each other. Everything
// here runs under the instance lock unless said otherwise.
#pragma once

#include "SctLossQueue.h"
#include "vantor/Sct.h"

#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <stdint.h>
#include <thread>
#include <vector>

constexpr int kSctHeaderSize = 16;
constexpr int kSctMaxDatagram = 1448; // bytes read from one datagram at most
constexpr int kSctDefaultMss = 1476;
constexpr int kSctIpUdpOverhead = 28;
constexpr int kSctPayloadOverhead = kSctIpUdpOverhead + kSctHeaderSize; // MSS - 44 payload bytes
constexpr uint64_t kSctIdle = 0x7fffffffffffffffull;
constexpr int32_t kSctMaxSeq = 0x7fffffff;
constexpr uint64_t kMs = 1000000ull; // one millisecond in ns
constexpr uint64_t kSec = 1000000000ull;

// Time passed since t; 0 when another thread stamped t after now was read.
inline uint64_t sct_elapsed(uint64_t now, uint64_t t) {
    return now > t ? now - t : 0;
}

enum SctCtrlType : uint32_t {
    kCtrlHandshake = 0,
    kCtrlKeepAlive = 1,
    kCtrlAck = 2,
    kCtrlLossReport = 3,
    kCtrlShutdown = 5,
    kCtrlAck2 = 6,
    kCtrlMaxKnown = 10
};

// One packet buffer: the record, then the datagram bytes (header and payload) in wire order.
struct SctPacket {
    SctPacket* prev;
    SctPacket* next;
    uint8_t* data;
    uint8_t queueHead;
    uint8_t first;
    uint8_t last;
    uint8_t ctrl;
    uint32_t ctrlType;
    int32_t seq;
    int32_t msgNo;
    int32_t dstId;
    int udp;
    uint64_t poolTime;
    int32_t readOffset;
    int32_t length;
    sockaddr_in addr;
    uint8_t area[kSctMaxDatagram];
};

struct SctQueue {
    SctPacket head;
    int32_t count;
    int32_t lastMsgNo;
};

struct SctSocket;

// Handshake record of a socket; a listener's backlog entries share the layout.
struct SctHandshake {
    uint32_t state;
    int32_t reqType;
    uint32_t cookie;
    int32_t backlogLimit;
    int32_t backlogCount;
    SctHandshake* next;
    SctHandshake* prev;
    int32_t peerId;
    int32_t peerIsn;
    int32_t peerMss;
    int32_t peerFlow;
    sockaddr_in peerAddr;
    int32_t ownId; // own id, or the accepted socket's id in a backlog entry
    int32_t isn;
    int32_t mss;
    int32_t flow;
    sockaddr_in localAddr;
    uint64_t lastFirstRequest; // ns; when the entry was made (by a second request)
};

struct SctSocket {
    uint32_t state;
    SctSocket* next;
    SctSocket* prev;
    int32_t id;
    int udp;
    uint64_t created; // ns; seconds of entering the trash once trashed
    uint16_t localPort;
    int32_t mss;
    int32_t peerId;
    sockaddr_in localAddr;
    sockaddr_in peerAddr;
    SctHandshake hs;
    SctQueue rcvQ;
    SctQueue sndQ;
    int32_t maxSendWindow;
    int32_t sendWindow;
    int32_t flowWindow;
    int32_t completeMsgs;
    uint8_t closedByApp;
    uint8_t portRegistered; // this socket holds a reference on its UDP socket's port record
    uint8_t drainOnClose;   // closed while connected: wait for the peer's ACKs before the shutdown
    uint8_t peerShutdown;   // a shutdown came from the peer: it knows the connection is over
    uint64_t closeTime;     // ns, when SCTClose made it closing
    uint64_t shutdownSent;  // ns, when the shutdown first went out; 0 before
    int32_t isn;
    int32_t negotiatedMss;
    int32_t peerFlow;

    // Sender.
    SctPacket* sendCursor;
    SctLossQueue loss;
    int32_t lastAcked;
    int32_t lastAckProcessed;
    int32_t lastSent;
    int32_t retransCursor;
    int32_t lastAck2Serial;
    uint64_t lastAck2Time;
    uint64_t lastAckProgress;
    uint64_t nextSendTime;
    uint64_t lastDecrease;
    uint64_t lastSilenceRound; // ns, when everything unacknowledged was last queued for resending
    int32_t sendInterval;
    int32_t capacity;
    uint8_t rateSettled; // a loss or a slow-down was seen: capacity follows the estimates smoothly
    int32_t peerAvailable;
    int32_t rtt;
    int32_t rttVar;
    uint64_t lastActive;

    // Receiver.
    int32_t lastInOrder;
    int32_t inOrder;    // packets of the receive queue up to the frontier (not yet read)
    uint8_t ackPending; // the frontier moved since the last ACK
    int32_t lastAckSent;
    uint64_t lastAckSentTime;
    int32_t largestConfirmed;
    int32_t ackSerial;
    SCTAckHistory ackHistory;
    uint64_t nextAckTime;
    uint64_t nextLossTime;
    SCTPktHistory history[2];
    int32_t probe1Seq; // sequence number of the last probe-pair head received, -1 for none
    uint64_t lastRecv;
};

// One record per UDP socket in use.
struct SctPort {
    uint16_t port;
    int32_t refs;
    int udp;
    SctQueue raw;
    SctSocket* listener;
};

struct SctInstance {
    int32_t sockCount;
    SctSocket sockList;          // sentinel, ordered by next send time
    std::vector<SctPort*> ports; // ascending by UDP socket handle
    SctSocket trash;             // sentinel
    SctQueue pool;
    uint8_t running;
    std::condition_variable sendEvent;
    bool sendEventSet;
    uint8_t cookieSecret[16];
    std::thread recvThread;
    std::thread sendThread;
    std::thread patrolThread;
    std::vector<int> handedUdp; // UDP sockets to close once no SCT socket rides on them
};

// Prepares a new instance's lists, pool and cookie secret (no threads).
void sct_instance_init(SctInstance* in);
// Frees every socket, port record and packet of an instance whose threads have ended.
void sct_free_all(SctInstance* in);

// The instance lock: one mutex for the whole process, never destroyed.
std::mutex& sct_lock();
// Callers waiting in the time-out wrappers (with the instance lock): woken whenever something a
// call may wait for happens (send room, a complete message, a state change, a connection ready
// to be accepted). Never destroyed.
std::condition_variable& sct_callers();
inline void sct_wake_callers() {
    sct_callers().notify_all();
}
// Sockets in the running instance's socket list (0 when not running); takes the lock.
int32_t sct_socket_count();
// Bytes of the layer's own records held through the serialised allocator (sockets, packets,
// port records, backlog entries).
int64_t sct_heap_in_use();
// The running instance, or none (caller holds the lock).
SctInstance* sct_instance();

// ---- Wire format (SctWire.cpp) ----
uint32_t sct_get32(const uint8_t* p);
void sct_put32(uint8_t* p, uint32_t v);
// Checks a received datagram and fills the packet record from its header; false drops it.
bool sct_parse(SctPacket* p, int length);
int32_t sct_word(const SctPacket* p, int index); // 32-bit word of a received packet, host order
void sct_build_ctrl(uint8_t* out, uint32_t type, int32_t serial, int32_t dst);
bool sct_same_peer(const sockaddr_in& a, const sockaddr_in& b);
int sct_sendto(int udp, const sockaddr_in& to, const uint8_t* data, int length);

// ---- Packets and queues (SctPacketQueue.cpp) ----
void sq_init(SctQueue* q);
void sq_append(SctQueue* q, SctPacket* p);
void sq_insert_before(SctQueue* q, SctPacket* at, SctPacket* p);
void sq_unlink(SctQueue* q, SctPacket* p);
SctPacket* sq_first(SctQueue* q);
SctPacket* sq_last(SctQueue* q);
SctPacket* getempytpacket(SctInstance* in);
void putusedpacket(SctInstance* in, SctPacket* p, uint64_t seconds);
void freeidlepacket(SctInstance* in, uint64_t nowSeconds);
void freeallpacket(SctInstance* in);
int freequeuetopoint(SctInstance* in, SctQueue* q, SctPacket* stop, uint64_t seconds);
int freequeuetoack(SctInstance* in, SctQueue* q, int32_t ack, uint64_t seconds);
SctPacket* getpacketbyseq(SctQueue* q, int32_t seq);

// ---- Socket list (SctSocketList.cpp) ----
int32_t id_getsockid(SctInstance* in);
int32_t sct_random31();
SctSocket* newsctsocket(SctInstance* in);
int sl_addsocket(SctInstance* in, SctSocket* s);
SctSocket* sl_findsocket(SctInstance* in, int32_t id);
SctSocket* sl_findpeeridsocket(SctInstance* in, int32_t peerId, const sockaddr_in& from);
int sl_bindsocket(SctSocket* s, int udp);
int setsocketstatus(SctSocket* s, uint32_t state);
void sl_resortsocket(SctInstance* in, SctSocket* s);
void sl_unlink(SctSocket* s);
SctSocket* sl_cleansocket(SctInstance* in);
int removesctsocket(SctInstance* in, SctSocket* s, uint64_t seconds);
void sct_reset_sequence(SctSocket* s, int32_t isn, bool accepting);

// ---- Ports (SctPorts.cpp) ----
int pl_puttoport(SctInstance* in, SctSocket* s, SctPort** out);
SctPort* pl_findport(SctInstance* in, uint16_t port);
SctPort* pl_findudp(SctInstance* in, int udp);
void pl_release(SctInstance* in, SctSocket* s);
int pl_emptyport(SctInstance* in);
// Whether an SCT socket or a port record still uses the UDP socket.
bool pl_udpinuse(SctInstance* in, int udp);
// Closes the handed-over UDP sockets that nothing uses any more (every one with all).
void pl_closehandedudp(SctInstance* in, bool all);
int processMsg(SctPort* port, SctPacket* p);

// ---- Handshake (SctHandshake.cpp) ----
int sl_connect(SctSocket* s, const char* address, uint16_t port);
// The SYN cookie of a first request: it binds the requester's address, socket id and ISN and the
// second it was made in; a second request must bring it back within 30 s.
uint32_t get_cookie(SctInstance* in, const sockaddr_in& peer, int32_t peerId, int32_t isn, uint64_t now);
bool sct_cookie_valid(SctInstance* in, const sockaddr_in& peer, int32_t peerId, int32_t isn, uint32_t cookie,
                      uint64_t now);
// Takes the oldest connection made for a listener: its socket id and peer address; -1 for none.
int32_t sct_take_accepted(SctSocket* listener, sockaddr_in* peer);
int sct_send_request(SctSocket* s);
void sct_process_handshake(SctInstance* in, SctSocket* s, SctPacket* p, uint64_t now);
SctHandshake* listenfindbacklog(SctHandshake* head, int32_t peerId, const sockaddr_in& from);
// Drops a listener's backlog entries (only those more than 30 s old when expiredOnly). A
// connection made for an entry that the application never took is shut down and freed with it.
void sct_free_backlog(SctInstance* in, SctSocket* listener, bool expiredOnly, uint64_t now);

// ---- Loss list (SctLossList.cpp) ----
// Appends one number to the ring; false when it is full.
bool sct_loss_append(SCTLossList* list, int32_t seq);

// ---- Sending (SctSender.cpp) ----
int sct_queue_message(SctInstance* in, SctSocket* s, const SCTFragment* frags, int count, int payloadPerPacket);
int sendstream(SctInstance* in, SctSocket* s, uint64_t now);
void sendworker(SctInstance* in);
void sendtick(SctInstance* in);
void sct_on_ack(SctInstance* in, SctSocket* s, SctPacket* p, uint64_t now);
void sct_on_loss_report(SctInstance* in, SctSocket* s, SctPacket* p, uint64_t now);
void sct_rate_patrol(SctInstance* in, SctSocket* s, uint64_t now);
void sct_wake_sender(SctInstance* in, SctSocket* s, uint64_t now);
// Smooths a round-trip sample (µs) into the socket's RTT and RTT variance.
void sct_update_rtt(SctSocket* s, int32_t sample);

// ---- Receiving (SctReceiver.cpp) ----
void recvworker(SctInstance* in);
// Reads and dispatches the datagrams waiting on one UDP socket, at most 256 in one round
// (malformed ones included); returns the number read.
int sct_serve_port(SctInstance* in, SctPort* port, SctPacket*& spare);
// Hands one checked datagram to its socket or keeps it on the port; true when the buffer was kept.
bool sct_dispatch(SctInstance* in, SctPort* port, SctPacket* p, uint64_t now);
int processData(SctInstance* in, SctSocket* s, SctPacket* p, uint64_t now);
void processCtrl(SctInstance* in, SctSocket* s, SctPacket* p, uint64_t now);
int sct_read_message(SctInstance* in, SctSocket* s, char* buffer, int length);
void sct_receiver_patrol(SctSocket* s, uint64_t now);
// Sends an ACK when one is due (ACK timer), from the supervision pass or the receive path.
void sct_ack_if_due(SctSocket* s, uint64_t now);
// Packets a socket may hold beyond its frontier: the flow window less what is read in order but
// not yet taken by the application.
int32_t sct_receive_room(const SctSocket* s);
int checkrcvloss(SctSocket* s, uint8_t* report, SctPacket** cursor, bool firstOfRound);

// ---- Supervision (SctPatrol.cpp) ----
void patrolworker(SctInstance* in);
void socketpatrol(SctInstance* in, uint64_t now);
void gcbpatrol(SctInstance* in, uint64_t nowSeconds);
// Marks every connection for closing and sends the shutdown of those that have nothing left to
// send; returns whether every connection has sent its shutdown and heard the peer's (shutdown).
bool sct_close_connections(SctInstance* in, uint64_t now, bool force);
