#pragma once

#include "CritSec.h"
#include "Event.h"
#include "IRTSPListener.h"
#include "RtspAuth.h"
#include "RtspClientApi.h"
#include "SessionDescription.h"

#include <atomic>
#include <map>
#include <mutex>

class CRTSPClient;
class CRTPPacket;
class CRtpStreamDec;
class CVdFrame;
class HTTPRequest;

// One live RTSP session: connection, the OPTIONS / DESCRIBE / SETUP / PLAY exchange with
// authorisation when asked, and TEARDOWN.
class CRtspCliApp : public IRTSPListener {
public:
    enum State {
        kStateInit = 0,
        kStateAnnounced = 1,
        kStateSetup = 2,
        kStateReady = 3,
        kStatePlaying = 4,
        kStateClosed = 6
    };
    enum { kInactivityMs = 10000, kStartWaitMs = 5000, kTeardownWaitMs = 500 };

    CRtspCliApp(const RtspRealPlayParam& param, const char* address, int port, const char* user, const char* password);
    virtual ~CRtspCliApp();
    CRtspCliApp(const CRtspCliApp&) = delete;
    CRtspCliApp& operator=(const CRtspCliApp&) = delete;

    RtspHandle Handle() const { return m_handle; }
    // Connects and runs the exchange up to PLAY; 0 or a start result of RtspClientApi.h.
    int StartPlay();
    // Sends TEARDOWN when still open, closes the connection; unregisters when asked.
    int StopPlay(bool unregister);

    int SendOptions();
    int SendDescribe();
    int SendSetup(bool audio);
    int SendPlay();
    int SendTeardown();

    int GetState() const { return m_state; }
    void SetDataCallback(RtspRealDataCallback callback, intptr_t user);
    void SetBrokenCallback(RtspRealBrokenCallback callback, intptr_t user);

    // True once, when no interleaved data came for more than 10 s before nowMs (monotonic).
    bool TimedOut(int64_t nowMs);
    // Closes the connection on its own thread without waiting for it.
    void CloseConnection();
    // The periodic upkeep of one supervision round: receiver report and keep-alive.
    int KeepAlive(RtspHandle handle);
    int SendRtcpReport();
    int SendKeepAlive();
    // Drops frames until the next I frame.
    int ClearQueue();
    // Feeds one RTP packet to an assembler and hands every completed frame on.
    int ProcVideoPacket(CRtpStreamDec* assembler, const CRTPPacket* packet);
    int HighestSequence() const { return m_highestSeq; }

    void AddPending(int cseq, CRTSPPdu* pdu);
    CRTSPPdu* FindPending(int cseq);
    void ClearPending();

    const RtspRealPlayParam& Param() const { return m_param; }
    const CSessionDescription& Description() const { return m_sdp; }
    const char* SessionId() const { return m_sessionId; }

    // IRTSPListener
    int onDisconnect(int userValue, int sock) override;
    int onSetup(int userValue, int sock, CRTSPPdu* pdu) override;
    int onAnnounce(int userValue, int sock, CRTSPPdu* pdu) override;
    int onTeardown(int userValue, int sock, CRTSPPdu* pdu) override;
    int onOptions(int userValue, int sock, CRTSPPdu* pdu) override;
    int onDescribe(int userValue, int sock, CRTSPPdu* pdu) override;
    int onPlay(int userValue, int sock, CRTSPPdu* pdu) override;
    int onPause(int userValue, int sock, CRTSPPdu* pdu) override;
    int onRecord(int userValue, int sock, CRTSPPdu* pdu) override;
    int onInterleavedData(int channel, int sock, const unsigned char* data, int length) override;
    int onGetParameter(int userValue, int sock, CRTSPPdu* pdu) override;
    int onSetParameter(int userValue, int sock, CRTSPPdu* pdu) override;
    int onResponse(int userValue, int sock, CRTSPPdu* pdu) override;
    int onDataLost(int userValue) override;
    int onOtherProtocolReply(int userValue) override;
    int onRefusedReply(int userValue) override;

private:
    HTTPRequest* NewRequest(const char* who, int method, const char* uri, const char* userAgent);
    // Adds CSeq and Authorization, hands the request to the connection; returns its send id or -1.
    int Submit(HTTPRequest* request, const char* who, bool tracked);
    // Records the start's outcome; only the first one counts.
    void StartDone(int result);
    // The outcome when the connection is lost before PLAY was answered.
    int LostConnectionResult() const;
    void OnUnauthorized(CRTSPPdu* pdu);
    int OnOptionsReply(int status, CRTSPPdu* pdu);
    int OnDescribeReply(int status, CRTSPPdu* pdu);
    int OnSetupReply(int status, CRTSPPdu* pdu);
    int OnPlayReply(int status);
    int OnTeardownReply(int status);

    const RtspHandle m_handle;
    std::atomic<int64_t> m_lastDataMs{0}; // monotonic time of the last interleaved packet
    std::atomic<bool> m_timedOut{false};
    CRTSPClient* m_conn = nullptr;
    RtspRealPlayParam m_param;
    char m_ip[16] = {};
    int m_port;
    CRtspAuth m_auth;

    CCritSec m_pendingLock;
    int m_cseq = 0;
    std::map<int, CRTSPPdu*> m_pending;

    std::atomic<int> m_state{kStateInit};
    int m_lastReplyKind = -1;
    int m_repeatCount = 0;
    CSessionDescription m_sdp;
    char m_sessionId[64] = {};

    // Media path and upkeep.
    std::atomic<bool> m_needIFrame{true};
    CRtpStreamDec* m_videoDec;
    CRtpStreamDec* m_audioDec; // audio never enters the video assembler
    CVdFrame* m_frame;
    std::atomic<int64_t> m_keepAliveTime;
    std::atomic<int> m_rtcpSeen{0};
    std::atomic<int> m_highestSeq{0};
    int64_t m_rtcpTime = 0;

    CEvent m_startEvent;
    std::atomic<int> m_startResult{RTSP_START_BAD_REPLY};
    std::atomic<bool> m_startDecided{false};
    std::atomic<int> m_awaiting{-1}; // method of the start request last sent
    std::mutex m_stopMutex;
    int m_teardownSendId = -1;

    std::mutex m_callbackMutex;
    RtspRealDataCallback m_dataCallback = nullptr;
    intptr_t m_dataUser = 0;
    RtspRealBrokenCallback m_brokenCallback = nullptr;
    intptr_t m_brokenUser = 0;
};
