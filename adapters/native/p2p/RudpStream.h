#pragma once
// Reliable, ordered byte streams over UDP sockets: one peer address per stream, path-MTU probing,
// probe-based liveness, selective acknowledgements and a small congestion window in packets.
// Three shared threads (sender, receiver, patrol) serve every open stream.

int Rudp_Init();
// Takes over the socket. Stream id; -1 bad socket; -2 out of memory; -3 a window below 1412 bytes.
int Rudp_Open(int udpSocket, int sendWindowBytes, int receiveWindowBytes);
void Rudp_SetPeer(int id, const char* ipText, int port);
// Bytes queued; 0 before the path MTU is known or without a free send buffer; -1 no such stream or closed.
int Rudp_Write(int id, const void* data, int length);
// Bytes copied, never past the end of one write of the peer; 0 nothing in order; -1 no such stream,
// or closed and nothing complete left to read.
int Rudp_Read(int id, void* buffer, int length);
void Rudp_Close(int id);
void Rudp_EnableStats(int id, int on);
int Rudp_GetStats(int id, float* sendAverage, float* sendRecent, float* sendLoss, float* receiveAverage,
                  float* receiveRecent, float* receiveLoss);
int Rudp_GetSendSpace(int id);
void Rudp_Shutdown();

// Liveness and probing intervals; tests shorten them.
struct RudpTimings {
    int probeQuietMs = 5000;      // no probe while an answer is younger than this
    int probeSpacingMs = 200;     // at most one probe per spacing
    int maxUnansweredProbes = 15; // then the stream is closed
    int mtuProbeSpacingMs = 200;
};
void Rudp_SetTimings(const RudpTimings& timings);
