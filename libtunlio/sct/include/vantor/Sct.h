// SCT: connection-oriented, reliable, message-preserving transport over UDP sockets that the
// caller owns. One SCT instance per process; call startup() before anything else.
#pragma once

#include <stdint.h>

#include "vantor/Export.h"

// Declares the C interface through which a program runs SCT connections over its own UDP sockets,
// together with clocks, helpers and bookkeeping records. A socket goes from SCTOpen to SCTBind,
// which ties it to a UDP socket, then either to SCTListen and the accept calls or to a connect
// call, and on to messages and SCTClose. Int ids name the sockets, and a listener shares its UDP
// socket with the connections it accepts. The record functions work on structs the caller
// supplies. sockaddr_in is only declared here, so code that allocates one includes the system's
// network header.
struct sockaddr_in;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Socket interface ------------------------------------------------------------------ */

/* One piece of a gathered message (SCTDiscreteSend); null or non-positive pieces are skipped. */
typedef struct SCTFragment {
    // The bytes are counted by length, not ended by a zero. Pieces of 16, 0 and 1000 bytes make
    // one message of 1016 bytes.
    const char* data;
    int32_t length;
} SCTFragment;

/* Socket states read through SCTGetOption option 4. */
enum {
    SCT_STATE_SENTINEL = 26,
    SCT_STATE_OPENED = 27,
    SCT_STATE_BOUND = 28,
    SCT_STATE_LISTENING = 29,
    SCT_STATE_CONNECTING = 30,
    SCT_STATE_CONNECTED = 31,
    // Callers rely on the numeric order: state >= SCT_STATE_CLOSING covers closing and closed
    // alike, so a new state must not break it.
    SCT_STATE_CLOSING = 33,
    SCT_STATE_CLOSED = 34
};

VANTOR_EXPORT int SCTGlobalOperate(int op, void** instance);
VANTOR_EXPORT int startup(void);
// Peers of connections still open are sent a shutdown, as are those of sockets closed just before.
VANTOR_EXPORT int cleanup(void);
VANTOR_EXPORT int SCTOpen(void);
// The UDP socket must stay open while SCT uses it, which can last beyond SCTClose because a closed
// socket still sends its shutdown.
VANTOR_EXPORT int SCTBind(int id, int udpSocket);
VANTOR_EXPORT int SCTListen(int id, int backlog);
VANTOR_EXPORT int SCTAccept(int id, struct sockaddr_in* peer, int* peerLength);
// A positive result is the new connection's id. Both pointers may be null when the peer's address
// is not wanted.
VANTOR_EXPORT int SCTAcceptTimeOut(int id, struct sockaddr_in* peer, int* peerLength, int timeoutMs);
VANTOR_EXPORT int SCTConnectTimeOut(int id, const char* address, uint16_t port, int timeoutMs);
// Does not wait for the handshake, so poll option 4 until it reads SCT_STATE_CONNECTED.
VANTOR_EXPORT int SCTConnectNoBlock(int id, const char* address, uint16_t port);
VANTOR_EXPORT int SCTCheckConnection(uint32_t address, uint16_t port);
// A result of -1 does not by itself mean the connection is lost: while the state is still
// SCT_STATE_CONNECTED, wait briefly and send the same message again.
VANTOR_EXPORT int SCTSend(int id, const char* buffer, int length);
VANTOR_EXPORT int SCTSendTimeOut(int id, const char* buffer, int length, int timeoutMs);
VANTOR_EXPORT int SCTDiscreteSend(int id, const SCTFragment* fragments, int count);
VANTOR_EXPORT int SCTDiscreteSendTimeOut(int id, const SCTFragment* fragments, int count, int timeoutMs);
// A positive result is the number of bytes received; repeat the call until it is not positive to
// drain what has arrived.
VANTOR_EXPORT int SCTRecv(int id, char* buffer, int length);
VANTOR_EXPORT int SCTRecvTimeOut(int id, char* buffer, int length, int timeoutMs);
VANTOR_EXPORT int SCTRecvMsgByPort(uint16_t localPort, char* buffer, int length, struct sockaddr_in* from);
VANTOR_EXPORT int SCTClose(int* id);
VANTOR_EXPORT int SCTSetOption(int id, int option, int value);
VANTOR_EXPORT int SCTGetOption(int id, int option, int* value);

/* ---- Sequence arithmetic (31-bit sequence numbers) -------------------------------------- */

VANTOR_EXPORT int32_t sequence_cmp(int32_t a, int32_t b);
VANTOR_EXPORT int32_t sequence_len(int32_t a, int32_t b);
VANTOR_EXPORT int32_t sequence_off(int32_t a, int32_t b);
// 0x7fffffff is followed by 0. A plain + 1 there would set the top bit, which marks a control
// packet on the wire.
VANTOR_EXPORT int32_t sequence_inc(int32_t a);
VANTOR_EXPORT int32_t sequence_dec(int32_t a);
VANTOR_EXPORT int32_t sequence_incN(int32_t a, int32_t n);

/* ---- Clocks ------------------------------------------------------------------------------ */

VANTOR_EXPORT uint64_t Win32Clock_gettime(void);
// The unit here is nanoseconds but microseconds in get64nowtime, so mixing the two is out by a
// factor of 1000.
VANTOR_EXPORT uint64_t get64systime(uint64_t* ns);
VANTOR_EXPORT uint64_t get64nowtime(uint64_t* us);
VANTOR_EXPORT int getsystimeofday(int64_t* seconds, int64_t* microseconds);
VANTOR_EXPORT int getsystimespec(int64_t* seconds, int64_t* nanoseconds);
VANTOR_EXPORT int getrealtimespec(int64_t* seconds, int64_t* nanoseconds);
VANTOR_EXPORT int get64realtime(int64_t* us);
VANTOR_EXPORT int64_t get_real_time_usec(void);
VANTOR_EXPORT int64_t get_real_time_msec(void);
// The function is not told the buffer's size, so the caller must provide room for the whole text.
VANTOR_EXPORT int get_common_time(char* buffer);
VANTOR_EXPORT int get_time_mdhms(char* buffer);
VANTOR_EXPORT void sleep_usec(int64_t us);
VANTOR_EXPORT void sleep_msec(int64_t ms);

/* ---- Helpers ----------------------------------------------------------------------------- */

VANTOR_EXPORT void* sctmemerydebug(int op, void* block, int size);
VANTOR_EXPORT uint16_t get_socket_port(int udpSocket);
VANTOR_EXPORT int isthesame(const void* a, const void* b, int n);
VANTOR_EXPORT int intsqrt(int n);
VANTOR_EXPORT int speedadjust(int n);
VANTOR_EXPORT void swap_int(int* a, int* b);
VANTOR_EXPORT int partation(int* values, int from, int to);
VANTOR_EXPORT int stdint_nth_element(int* values, int first, int last, int nth);
VANTOR_EXPORT int stdint_ceil(float x);
VANTOR_EXPORT int sctmutexdebug(int op, void* mutex);
VANTOR_EXPORT void sctdebugunited(void);
VANTOR_EXPORT void sctdebugpsock(void);
VANTOR_EXPORT void threadstart(const char* name);
VANTOR_EXPORT void threadend(void);
VANTOR_EXPORT void debugthreadinit(void);
VANTOR_EXPORT void showpacket(void);
VANTOR_EXPORT int pthreadname(void);
VANTOR_EXPORT int debugtimer(void);
VANTOR_EXPORT int pthreadnameandtime(void);

/* ---- MD5 (RFC 1321) ---------------------------------------------------------------------- */

typedef struct Mirel_md5_state {
    // The fill level of buffer follows from this count: after 125 bytes it is 1000 bits, and 125
    // mod 64 leaves 61 bytes waiting for a full block.
    uint32_t count[2]; /* bit count, low word first */
    uint32_t abcd[4];
    uint8_t buffer[64];
} Mirel_md5_state;

VANTOR_EXPORT void Mirel_md5_init(Mirel_md5_state* state);
VANTOR_EXPORT void Mirel_md5_append(Mirel_md5_state* state, const uint8_t* data, int length);
// Padding and the bit count enter the hash as its last input, so start again with Mirel_md5_init
// before hashing another message.
VANTOR_EXPORT void Mirel_md5_finish(Mirel_md5_state* state, uint8_t digest[16]);
VANTOR_EXPORT void Mirel_md5_process(Mirel_md5_state* state, const uint8_t block[64]);

/* ---- Loss list of the sender ------------------------------------------------------------- */

#define SCT_LOSS_SLOTS 2048
typedef struct SCTLossList {
    int32_t slots[SCT_LOSS_SLOTS];
    // Tells an empty list from a full one, since head and tail are equal in both cases.
    int32_t count;
    int32_t tail; /* next write index */
    int32_t head; /* oldest entry */
} SCTLossList;

VANTOR_EXPORT int NAKsendloss_insert(SCTLossList* list, int32_t first, int32_t last);
VANTOR_EXPORT int32_t NAKsendloss_get(const SCTLossList* list);
VANTOR_EXPORT int32_t NAKsendloss_remove(SCTLossList* list);

/* ---- ACK history and packet history of the receiver -------------------------------------- */

#define SCT_ACK_HISTORY 1024
typedef struct SCTAckRecord {
    // ACK and ACK2 packets both carry this serial, which is how an ACK2 is matched to the ACK it
    // answers.
    int32_t serial;
    int32_t ackNumber;
    uint64_t timeUs;
} SCTAckRecord;

typedef struct SCTAckHistory {
    SCTAckRecord records[SCT_ACK_HISTORY];
    int32_t writeIndex;
    int32_t oldestIndex;
} SCTAckHistory;

VANTOR_EXPORT void ACKhistory_store(SCTAckHistory* history, int32_t serial, int32_t ackNumber);
VANTOR_EXPORT int32_t ACKhistory_acknowledge(SCTAckHistory* history, int32_t serial, int32_t* ackNumber);

#define SCT_PKT_WINDOWS 16
typedef struct SCTPktHistory {
    int32_t counts[SCT_PKT_WINDOWS];
    int32_t gaps[SCT_PKT_WINDOWS];
    int32_t scratch[SCT_PKT_WINDOWS];
    int32_t probeIndex;
    int32_t windowIndex;
    int32_t lastSendTime;
    int32_t minSendGap;
    uint64_t resetTime;
    uint64_t probe2Time;
    uint64_t probe1Time;
    uint64_t windowStart[SCT_PKT_WINDOWS];
    uint64_t burstStart;
    uint64_t lastArrival;
} SCTPktHistory;

VANTOR_EXPORT void PKTHistroty_Init(SCTPktHistory* history);
// The caller supplies the time, so calls on one history must all use the same nanosecond clock for
// the stored times to be comparable.
VANTOR_EXPORT void PKTHistroty_onPktArrival(SCTPktHistory* history, uint64_t nowNs);
VANTOR_EXPORT void PKTHistory_AddUpPkt(SCTPktHistory* history, uint64_t nowNs);
VANTOR_EXPORT int32_t PKTHistroty_getPktRcvSpeed(SCTPktHistory* history, uint64_t nowNs);
VANTOR_EXPORT void PKTHistroty_probe1Arrival(SCTPktHistory* history, uint64_t nowNs);
VANTOR_EXPORT void PKTHistroty_probe2Arrival(SCTPktHistory* history, uint64_t nowNs);
VANTOR_EXPORT int32_t PKTHistroty_getBandwidth(SCTPktHistory* history);
VANTOR_EXPORT void PKTHistroty_onPktSent(SCTPktHistory* history, uint64_t nowNs);

#ifdef __cplusplus
}
#endif
