#pragma once

#include "DataRow.h"

#include <cstdint>
#include <deque>

class CNewMutex;
class ITPListener;
class RtspReceiveLoop;

// Non-blocking TCP client driven by Poll(), or by Serve() from a receive loop that waits for
// it: sends are queued as rows pointing into the caller's buffers, written at once as far as
// the socket takes them and the rest when it is writable; received bytes, closure and send
// progress go to the listener. Poll waits up to the select timeout for the socket without
// holding the client's lock; a send left queued meanwhile, Close and Wake end the wait.
class TPTCPClient {
public:
    enum { kReceiveSize = 65536 }; // bytes one Poll receives at most
    TPTCPClient(ITPListener* listener, int userValue);
    virtual ~TPTCPClient();
    TPTCPClient(const TPTCPClient&) = delete;
    TPTCPClient& operator=(const TPTCPClient&) = delete;

    // Connects within the select timeout. Returns the socket, -1 on failure, -10 when the
    // local bind failed, -103 when non-blocking mode was refused.
    virtual int Connect(const char* address, int port);
    virtual int ConnectFrom(const char* localAddress, int localPort, const char* address, int port);
    // Queues a send; returns its id (1 to 65535, wrapping through 0) or -1 when the queue is full.
    virtual int Send(int tag, const unsigned char* data, int length);
    virtual int Close();
    // 0 activity handled, 1 nothing ready, -1 poll failed or no socket (then after waiting
    // for a wake-up up to the select timeout).
    virtual int Poll();
    // Handles what a receive loop found ready (epoll events) without waiting: 0 handled, -1
    // without a socket.
    int Serve(uint32_t events);
    // The receive loop that watches the socket under this registration: told before the socket
    // closes and when rows wait for the socket to become writable.
    void WatchBy(RtspReceiveLoop* loop, uint64_t token);
    // Ends receiving (the socket reads as closed), so that whoever waits for it serves it.
    void ShutdownReceive();
    virtual int ClearSendQueue();
    // Sends directly; bytes sent, 0 for no data, -1 without a socket (or when send failed).
    virtual int SendRaw(int tag, const unsigned char* data, int length);
    virtual int SetSendQueueLimit(int limit);

    int SetSelectTimeout(int seconds, int microseconds);
    int SendQueueLength();
    int Socket() const { return m_sock; }
    // Ends a wait of Poll or Pause on another thread at once.
    void Wake();
    // Waits up to ms, not for the socket: a Wake, a send queued or Close ends it early.
    void Pause(int ms);

private:
    void ReleaseQueue();
    int PollTimeoutMs() const;
    int CloseSocketLocked();
    void TakeWake();
    void SendRows();
    // The part of Poll after the wait, with the lock held.
    int HandleReady(int sock, unsigned generation, bool readable, bool writable);
    void WantWrite(bool on);

    uint32_t m_remoteAddr = 0;
    int m_sock = -1;
    unsigned m_sockGeneration = 0; // changes with every close, so a finished wait knows its socket
    int m_wakeFd;
    uint16_t m_remotePort = 0;
    uint32_t m_localAddr = 0;
    uint16_t m_localPort = 0;
    ITPListener* m_listener;
    CNewMutex* m_lock;
    std::deque<DataRow*> m_sendQueue;
    int m_userValue;
    uint16_t m_sendId = 0;
    int m_noDelay = 0;
    int m_rcvBufOption = 65536;
    int m_sndBufOption = 65536;
    int m_recvSize = kReceiveSize;
    int m_timeoutSec = 0;
    int m_timeoutUsec = 1;
    unsigned char* m_recvBuffer;
    DataRowPool m_rowPool;
    int m_queueReportThreshold = 0;
    int m_lastReportedQueue = 0;
    int m_sendQueueLimit = 0;
    RtspReceiveLoop* m_loop = nullptr;
    uint64_t m_loopToken = 0;
};
