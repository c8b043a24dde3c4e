#pragma once

#include "CritSec.h"
#include "ITPListener.h"
#include "RTSPBase.h"
#include "RtspBuffer.h"
#include "ThreadBase.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class IRTSPListener;
class TPTCPClient;

// The RTSP connection of one session: polls its TCP client on its own thread, splits the
// received bytes into RTSP messages and '$'-interleaved frames and reports each to the
// session.
class CRTSPClient : public CRTSPBase, public ITPListener, public ThreadBase {
public:
    CRTSPClient(IRTSPListener* listener, int userValue);
    ~CRTSPClient() override;

    int sendPacket(int tag, CRTSPPdu* pdu) override;
    int ConnectTo(const char* address, int port) override;
    // Connects (3 s at most) and starts the receive thread; returns the socket or a negative error.
    int Open(const char* address, int port) override;
    // Stops the thread and closes the socket. Not to be called on the connection's own thread.
    int Shutdown() override;
    int PollOnce() override;
    // Queues a copy of the bytes; returns the send id or -1.
    int SendRawData(int tag, const unsigned char* data, int length) override;
    // Waits until the request with this send id has gone out, at most timeoutMs.
    bool WaitSent(int sendId, int timeoutMs);
    // Asks the connection's thread to close the socket and wait for Shutdown; returns at once,
    // also while the thread is held up in a listener call.
    void RequestClose();

    int Run() override;

    int onData(int userValue, int sock, const unsigned char* data, int length) override;
    int onClose(int userValue, int sock) override;
    int onSendDone(int userValue, int tag, int sendId, int bytesSent) override;
    int onQueueLength(int, int, int, int) override { return 0; }

protected:
    void WakeUp() override;

private:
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
    // What the last poll brought; only the connection's thread uses them.
    bool m_mediaReceived = false;
    bool m_receiveFilled = false;
};
