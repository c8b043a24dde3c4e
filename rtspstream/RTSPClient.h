#pragma once

#include "CritSec.h"
#include "ITPListener.h"
#include "RTSPBase.h"
#include "RtspBuffer.h"
#include "RtspReceiveLoop.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class IRTSPListener;
class TPTCPClient;

// The RTSP connection of one session: served by the process's receive loop, which wakes it
// when its socket is ready; splits the received bytes into RTSP messages and '$'-interleaved
// frames and reports each to the session, on the loop's thread.
class CRTSPClient : public CRTSPBase, public ITPListener, private RtspReceiveLoop::Client {
public:
    CRTSPClient(IRTSPListener* listener, int userValue);
    ~CRTSPClient() override;

    int sendPacket(int tag, CRTSPPdu* pdu) override;
    int ConnectTo(const char* address, int port) override;
    // Connects (3 s at most) and hands the socket to the receive loop; returns the socket or a
    // negative error.
    int Open(const char* address, int port) override;
    // Takes the socket from the receive loop (waiting for a call of the loop on this connection
    // to return) and closes it. Not to be called from this connection's own listener calls.
    int Shutdown() override;
    int PollOnce() override;
    // Queues a copy of the bytes; returns the send id or -1.
    int SendRawData(int tag, const unsigned char* data, int length) override;
    // Waits until the request with this send id has gone out, at most timeoutMs.
    bool WaitSent(int sendId, int timeoutMs);
    // Asks the receive loop to close the socket and wait for Shutdown; returns at once, also
    // while the loop is held up in a listener call of this connection.
    void RequestClose();

    int onData(int userValue, int sock, const unsigned char* data, int length) override;
    int onClose(int userValue, int sock) override;
    int onSendDone(int userValue, int tag, int sendId, int bytesSent) override;
    int onQueueLength(int, int, int, int) override { return 0; }

private:
    int OnReady(uint32_t events) override;

    void Dispatch(int sock, CRTSPPdu* pdu);
    int SkipJunk(const unsigned char* p, int n);

    std::map<int, CRTSPPdu*> m_sendTable;
    std::map<int, std::unique_ptr<std::vector<unsigned char>>> m_rawTable;
    std::set<int> m_sentEarly; // completions reported before sendPacket stored the entry
    CCritSec m_sendLock;
    TPTCPClient* m_tcp;
    IRTSPListener* m_listener;
    int m_userValue;
    CRtspBuffer m_buffer;
    std::string m_address;
    int m_port = 0;
    long long m_discardLeft = 0; // bytes of a refused message still to be skipped
    std::atomic<bool> m_closeRequested{false};
    uint64_t m_loopToken = 0; // the receive loop's registration; 0 while not open
    // What the last serving brought; only the loop's call on this connection uses them.
    bool m_mediaReceived = false;
    bool m_receiveFilled = false;
};
