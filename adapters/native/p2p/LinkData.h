#pragma once
// Data over a live peer link: channel frames on the link's reliable stream, or, for peers older than
// protocol version 36, fragmented messages with a bitmap acknowledgement; besides these raw link
// messages and a query exchange.
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <vector>

constexpr int kFragmentData = 1300;
constexpr int kMaxFragments = 8;
constexpr int kMaxFragmentMessage = kFragmentData * kMaxFragments; // 10400
constexpr int kFragmentHeader = 20;

// The message being sent to an old peer, kept for retransmission.
struct FragmentSendBuffer {
    uint16_t messageNumber = 0;
    uint8_t count = 0;
    uint32_t total = 0;
    bool done = false;
    int64_t start = 0;
    uint8_t fragments[kMaxFragments][kFragmentHeader + kFragmentData] = {};
    uint16_t lengths[kMaxFragments] = {};
};

// The message being assembled from an old peer.
struct FragmentReceiveBuffer {
    uint16_t messageNumber = 0;
    uint8_t count = 0;
    uint16_t channel = 0;
    uint16_t type = 0;
    uint32_t total = 0;
    bool delivered = false;
    uint8_t bitmap = 0;
    uint8_t data[kMaxFragmentMessage] = {};
};

struct FragmentStats {
    int32_t sent = 0;
    int32_t resent = 0;
    float lossRatio = 0;
    uint64_t totalSendTime = 0;
    int32_t averagePerFragment = 50000;
    int32_t rate = 0;
    int32_t chunkSize = kMaxFragmentMessage;
    int32_t ackWaitUs = 100000;
};

// A delivery or answer found while the client's lock was held, carried out once it is released.
struct LinkDelivery {
    bool pending = false;
    int channel = 0;
    int type = 0;
    bool typed = false; // a link message: type 0 goes to onData, others to onTypedData
    std::vector<uint8_t> data;
    // A poll that waits for the delivery's result before it is answered.
    bool answerPoll = false;
    uint8_t answer[10] = {};
    // Where a poll's or a query's answer goes: the socket the request came on, and its sender.
    int answerSocket = 0;
    sockaddr_in answerTo{};
    // A peer's query, answered with what the owner's query handler says.
    bool query = false;
    char queryText1[33] = {};
    char queryText2[37] = {};
    uint8_t queryAnswer[24] = {};
    bool queryResult = false;
    int result = 0;
};

struct PeerLinkSlot;

// Reads one whole frame from the stream and hands it to the owner's callbacks.
// 1 a frame was delivered; 0 nothing to read; -1 the stream failed or sent a malformed frame.
int LinkData_ReadStreamFrame(int slotId, int streamId);
// Handles 2003 and 2005-2008 from the link's peer (lock held); the delivery is done by the caller.
void LinkData_OnMessage(PeerLinkSlot& s, uint8_t* m, int length, int socket, const sockaddr_in& from,
                        LinkDelivery& out);
// Carries out a delivery on the slot's thread without the lock.
void LinkData_Deliver(int slotId, LinkDelivery& d);
void LinkData_PrepareFragments(PeerLinkSlot& s);
void LinkData_ClearFragments(PeerLinkSlot& s);

int NatClient_Send(int slotId, int channel, int type, const void* data, int length, int ackWanted, int encipher);
int NatClient_SendChannel(int slotId, int channel, int type, const void* data, int length, int ackWanted);
int NatClient_SendData(int slotId, const void* data, int length, int ackWanted);
int NatClient_SendMessage(int slotId, int type, const void* data, int length);
int NatClient_Query(int slotId, const char* text1, const char* text2);
void NatClient_EnableStats(int slotId, int on);
