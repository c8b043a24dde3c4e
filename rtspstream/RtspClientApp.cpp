/*
 * Runs one RTSP play session as a chain of replies. StartPlay connects, sends OPTIONS and waits on
 * m_startEvent, while each good reply triggers the next request (DESCRIBE, video SETUP, audio
 * SETUP if wanted, PLAY) until StartDone settles the outcome. Tracked requests stay in m_pending
 * by CSeq, which tells onResponse what a reply answers. Media takes another path:
 * onInterleavedData passes RTP to the stream's CRtpStreamDec, and ProcVideoPacket hands finished
 * frames to the consumer's callback. m_needIFrame, shared by both paths, holds frames back until a
 * picture that can be decoded alone.
 */
#include "RtspClientApp.h"

#include "Packet.h"
#include "PacketManager.h"
#include "RTPPacket.h"
#include "RTSPClient.h"
#include "RTSPPdu.h"
#include "RtcpPacket.h"
#include "RtpStreamDec.h"
#include "RtspCliAppManager.h"
#include "RtspClock.h"
#include "RtspLog.h"
#include "VdFrame.h"
#include "http/src/http.h"
#include "http/src/httpstring.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/time.h>

namespace {
// Counts up from 1, which leaves 0 free to mean "no session".
std::atomic<intptr_t> g_nextHandle{1};

const char kOptionsAgent[] = "H264 ONVIF RTSP Client 1.0";
const char kClientAgent[] = "H264 ONVIF Client 1.0";

// User name and password are kept to 31 characters each.
std::string Cut31(const char* text) {
    return std::string(text ? text : "").substr(0, 31);
}
} // namespace

CRtspCliApp::CRtspCliApp(const RtspRealPlayParam& param, const char* address, int port, const char* user,
                         const char* password)
    : m_handle(g_nextHandle++), m_param(param), m_port(port), m_auth(Cut31(user).c_str(), Cut31(password).c_str()),
      m_videoDec(new CRtpStreamDec(15, 90000)), m_audioDec(new CRtpStreamDec(15, 8000)), m_frame(new CVdFrame),
      m_keepAliveTime(RtspNowSeconds()) {
    // Inactivity is measured from here until the first interleaved data, so a session that plays
    // but receives nothing times out as well.
    m_lastDataMs = RtspMonotonicMs();
    // The caller's 256 bytes may hold no NUL; ending the text here bounds every later use of the
    // URL as a string.
    m_param.url[sizeof(m_param.url) - 1] = '\0';
    CopyCut(m_ip, sizeof(m_ip), address);
}

// The connection is shut down first because its handlers use the assemblers, m_frame and the
// pending requests freed below. PeekInstance is used so that destroying a session does not create
// a manager; a session that TakeCli already removed is simply not found by DelCli.
CRtspCliApp::~CRtspCliApp() {
    if (m_conn) {
        m_conn->Shutdown(); // no handler runs after this
        if (CRtspCliAppManager* manager = CRtspCliAppManager::PeekInstance())
            manager->DelCli(m_handle);
    }
    ClearQueue();
    ClearPending();
    delete m_conn;
    m_conn = nullptr;
    delete m_frame;
    delete m_videoDec;
    delete m_audioDec;
    SetDataCallback(nullptr, 0);
    SetBrokenCallback(nullptr, 0);
    m_startEvent.Close();
    RtspLog::Release(this);
}

// Callback and user value change together under the mutex. Delivery copies both and calls with the
// mutex released, so a call to the old callback may still be running when this returns.
void CRtspCliApp::SetDataCallback(RtspRealDataCallback callback, intptr_t user) {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_dataCallback = callback;
    m_dataUser = user;
}

void CRtspCliApp::SetBrokenCallback(RtspRealBrokenCallback callback, intptr_t user) {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_brokenCallback = callback;
    m_brokenUser = user;
}

// Blocks the caller while the reply handlers carry the handshake on from OPTIONS to PLAY. When
// OPTIONS cannot be sent, the result keeps its first value, RTSP_START_CONNECT_FAILED.
int CRtspCliApp::StartPlay() {
    int result = RTSP_START_CONNECT_FAILED;
    if (!m_conn) {
        m_conn = new (std::nothrow) CRTSPClient(this, 0);
        if (!m_conn)
            return result;
    }
    // Armed before the first request, so that a fast reply is never missed.
    m_startEvent.Reset();
    m_startResult = RTSP_START_BAD_REPLY;
    m_startDecided = false;
    if (m_conn->Open(m_ip, m_port) < 0)
        return result;
    if (SendOptions() == 0) {
        struct timeval wait = {kStartWaitMs / 1000, 0};
        result = m_startEvent.Wait(&wait) == 0 ? m_startResult.load() : RTSP_START_TIMEOUT;
    }
    // A session is registered only after PLAY succeeded, so supervision does not meet one that is
    // still starting. If the registry refuses it, StopPlay gets false, as there is no entry to
    // remove.
    if (result == RTSP_START_OK && CRtspCliAppManager::GetInstance()->AddCli(this) != 0) {
        StopPlay(false);
        result = RTSP_START_REGISTRY_FULL;
    }
    return result;
}

// Ends the session but leaves m_conn allocated for the destructor. Callers pass false for
// unregister when the session is not in the registry: TakeCli has removed it, or AddCli refused
// it. The mutex keeps two stops from interleaving their TEARDOWN and shutdown.
int CRtspCliApp::StopPlay(bool unregister) {
    std::lock_guard<std::mutex> lock(m_stopMutex);
    m_rtcpSeen = 0;
    if (!m_conn)
        return -1;
    if (m_state != kStateClosed && SendTeardown() == 0)
        m_conn->WaitSent(m_teardownSendId, kTeardownWaitMs); // so that TEARDOWN goes out before the close
    if (unregister) {
        if (CRtspCliAppManager* manager = CRtspCliAppManager::PeekInstance())
            manager->DelCli(m_handle);
    }
    m_conn->Shutdown();
    ClearPending();
    ClearQueue();
    return 0;
}

// Gives null once the state is closed, which keeps every request built here from going out after a
// disconnect. The caller fills in further headers and then passes the request to Submit.
HTTPRequest* CRtspCliApp::NewRequest(const char* who, int method, const char* uri, const char* userAgent) {
    if (!m_conn || m_state == kStateClosed)
        return nullptr;
    HTTPRequest* request = new (std::nothrow) HTTPRequest;
    if (!request) {
        RtspLog::Write(this, "CRtspCliApp::%s(): new HTTPRequest falied! \n", who);
        return nullptr;
    }
    request->m_method = method;
    request->m_protocol = PROTOCOL_RTSP;
    CopyCut(request->m_h.requestUri, sizeof(request->m_h.requestUri), uri);
    CopyCut(request->m_h.userAgent, sizeof(request->m_h.userAgent), userAgent);
    return request;
}

// Takes over the request in every case, so callers must not free it. Returns the send id, or -1. A
// tracked request gets the next CSeq and an entry in m_pending; an untracked one, the keep-alive,
// carries CSeq 0 and leaves the counter, m_awaiting and m_pending untouched.
int CRtspCliApp::Submit(HTTPRequest* request, const char* who, bool tracked) {
    CRTSPPdu* pdu = new (std::nothrow) CRTSPPdu;
    if (!pdu) {
        RtspLog::Write(this, "CRtspCliApp::%s(): new CRTSPPdu falied! \n", who);
        delete request;
        return -1;
    }
    // This reference is released below when the send fails or the request is untracked; otherwise
    // it passes to m_pending.
    pdu->AddRef();
    pdu->SetMessage(request);
    const char* method = MethodName(request->m_method);
    m_auth.MakeAuthorization(method ? method : "", request->m_h.requestUri, request->m_h.authorization,
                             sizeof(request->m_h.authorization));
    // Held from numbering to AddPending. onResponse takes the same lock, so even an immediate
    // reply is looked up only after its request was stored.
    CCritSecGuard guard(m_pendingLock);
    if (tracked) {
        snprintf(request->m_h.cseq, sizeof(request->m_h.cseq), "%d", ++m_cseq);
        m_awaiting = request->m_method; // before it goes out: its reply is handled under this lock
    } else
        CopyCut(request->m_h.cseq, sizeof(request->m_h.cseq), "0");
    const int id = m_conn ? m_conn->sendPacket(0, pdu) : -1;
    if (id < 0 || !tracked) {
        pdu->Release();
        return id < 0 ? -1 : id;
    }
    AddPending(m_cseq, pdu);
    return id;
}

int CRtspCliApp::SendOptions() {
    HTTPRequest* request = NewRequest("SendOptions", METHOD_OPTIONS, m_param.url, kOptionsAgent);
    return request && Submit(request, "SendOptions", true) >= 0 ? 0 : -1;
}

int CRtspCliApp::SendDescribe() {
    HTTPRequest* request = NewRequest("SendDescribe", METHOD_DESCRIBE, m_param.url, kClientAgent);
    if (!request)
        return -1;
    CopyCut(request->m_h.accept, sizeof(request->m_h.accept), "application/sdp");
    return Submit(request, "SendDescribe", true) >= 0 ? 0 : -1;
}

int CRtspCliApp::SendSetup(bool audio) {
    const char* control = audio ? m_sdp.m_audioControl : m_sdp.m_videoControl;
    std::string uri = control;
    if (FindNoCase(control, "rtsp://", true) < 0)
        uri = std::string(m_param.url) + "/" + control; // cut to 255 characters as the Request-URI
    HTTPRequest* request = NewRequest("SendSetup", METHOD_SETUP, uri.c_str(), kClientAgent);
    if (!request)
        return -1;
    // The audio SETUP carries the id that the video reply brought, so both streams join one
    // session.
    CopyCut(request->m_h.session, sizeof(request->m_h.session), m_sessionId);
    // These channel pairs must match onInterleavedData: the even number carries RTP, the odd one
    // RTCP, with video on 0-1 and audio on 2-3.
    CopyCut(request->m_h.transport, sizeof(request->m_h.transport),
            audio ? "RTP/AVP/TCP;unicast;interleaved=2-3" : "RTP/AVP/TCP;unicast;interleaved=0-1");
    return Submit(request, "SendSetup", true) >= 0 ? 0 : -1;
}

int CRtspCliApp::SendPlay() {
    HTTPRequest* request = NewRequest("SendPlay", METHOD_PLAY, m_param.url, kClientAgent);
    if (!request)
        return -1;
    CopyCut(request->m_h.range, sizeof(request->m_h.range), "npt=0.000000-");
    CopyCut(request->m_h.session, sizeof(request->m_h.session), m_sessionId);
    return Submit(request, "SendPlay", true) >= 0 ? 0 : -1;
}

int CRtspCliApp::SendTeardown() {
    HTTPRequest* request = NewRequest("SendTeardown", METHOD_TEARDOWN, m_param.url, kClientAgent);
    if (!request)
        return -1;
    CopyCut(request->m_h.session, sizeof(request->m_h.session), m_sessionId);
    // Kept so that StopPlay can wait until exactly this packet has been sent.
    m_teardownSendId = Submit(request, "SendTeardown", true);
    return m_teardownSendId >= 0 ? 0 : -1;
}

// Takes over the caller's reference. An older request under the same number is released first, or
// its reference would leak.
void CRtspCliApp::AddPending(int cseq, CRTSPPdu* pdu) {
    CCritSecGuard guard(m_pendingLock);
    auto it = m_pending.find(cseq);
    if (it != m_pending.end())
        it->second->Release();
    m_pending[cseq] = pdu;
}

// The pointer is borrowed from the map: it carries no reference of its own, so the caller has to
// hold m_pendingLock for as long as it uses it, as onResponse does.
CRTSPPdu* CRtspCliApp::FindPending(int cseq) {
    CCritSecGuard guard(m_pendingLock);
    auto it = m_pending.find(cseq);
    return it == m_pending.end() ? nullptr : it->second;
}

void CRtspCliApp::ClearPending() {
    CCritSecGuard guard(m_pendingLock);
    for (auto& entry : m_pending)
        entry.second->Release();
    m_pending.clear();
}

// The first outcome wins: a disconnect after a successful PLAY, for example, no longer changes the
// result. The value is stored before the event is set, so the woken StartPlay reads the final one.
void CRtspCliApp::StartDone(int result) {
    if (m_startDecided.exchange(true))
        return;
    m_startResult = result;
    m_startEvent.Set();
}

// Turns the last tracked request into a start result: a connection lost after DESCRIBE went out
// gives RTSP_START_REFUSED, one lost during either SETUP gives RTSP_START_SETUP_FAILED.
int CRtspCliApp::LostConnectionResult() const {
    switch (m_awaiting.load()) {
    case METHOD_DESCRIBE:
        return RTSP_START_REFUSED;
    case METHOD_SETUP:
        return RTSP_START_SETUP_FAILED;
    case METHOD_PLAY:
        return RTSP_START_PLAY_FAILED;
    default:
        return RTSP_START_CONNECT_FAILED; // not one RTSP answer came
    }
}

int CRtspCliApp::onOtherProtocolReply(int) {
    StartDone(RTSP_START_REFUSED); // an HTTP or SIP server answered: nothing to play here
    return 0;
}

int CRtspCliApp::onRefusedReply(int) {
    StartDone(RTSP_START_BAD_REPLY); // the answer the start waits for is gone: it ends now, not at its time-out
    return 0;
}

int CRtspCliApp::onResponse(int, int, CRTSPPdu* pdu) {
    HTTPCommon* message = pdu ? pdu->GetMessage() : nullptr;
    if (!message || message->IsRequest())
        return 0; // requests from the server are not served
    // Held while the handlers run, and these send the next request through Submit, which locks
    // again on the same thread; the lock must therefore stay re-entrant.
    CCritSecGuard guard(m_pendingLock);
    const int parsed = ParseDecimal(message->m_h.cseq);
    CRTSPPdu* request = FindPending(parsed < 0 ? 0 : parsed);
    if (!request || !request->GetMessage()) {
        StartDone(RTSP_START_BAD_REPLY);
        return -1;
    }
    const int method = request->GetMessage()->m_method;
    // Ends a server that keeps answering 401, since each 401 makes the handlers ask again. Replies
    // of one kind in a row count 0, 1, 2, 3, so the fourth is refused. A video and an audio SETUP
    // reply reach only 1.
    if (method == m_lastReplyKind) {
        ++m_repeatCount;
    } else {
        m_lastReplyKind = method;
        m_repeatCount = 0;
    }
    if (m_repeatCount > 2) {
        StartDone(RTSP_START_BAD_REPLY);
        return -1;
    }
    const int status = static_cast<HTTPResponse*>(message)->m_statusCode;
    switch (method) {
    case METHOD_OPTIONS:
        return OnOptionsReply(status, pdu);
    case METHOD_DESCRIBE:
        return OnDescribeReply(status, pdu);
    case METHOD_SETUP:
        return OnSetupReply(status, pdu);
    case METHOD_PLAY:
        return OnPlayReply(status);
    case METHOD_TEARDOWN:
        return OnTeardownReply(status);
    default:
        return 0;
    }
}

// Has to run before the request is sent again: Submit asks m_auth for the header, which now holds
// the new challenge.
void CRtspCliApp::OnUnauthorized(CRTSPPdu* pdu) {
    m_auth.OnUnauthorized(pdu->GetMessage()->m_h.wwwAuthenticate);
}

int CRtspCliApp::OnOptionsReply(int status, CRTSPPdu* pdu) {
    if (status == 200) {
        m_state = kStateInit;
        SendDescribe();
    } else if (status == 401) {
        OnUnauthorized(pdu);
        SendOptions();
    } else {
        StartDone(RTSP_START_REFUSED);
    }
    return 0;
}

int CRtspCliApp::OnDescribeReply(int status, CRTSPPdu* pdu) {
    if (status == 401) {
        OnUnauthorized(pdu);
        SendDescribe();
    } else if (status != 200) {
        StartDone(RTSP_START_REFUSED);
    } else {
        // Parsed before SetVideoInfo because sizes and frame rate the caller left at 0 come from
        // the description through m_param.
        m_sdp.Parse(pdu->GetMessage()->m_body, m_param);
        if (!m_sdp.VideoIsH264()) {
            RtspLog::Write(this, "CRtspCliApp::onDescribe(): video encoding %s is not H.264\n", m_sdp.m_videoCodec);
            StartDone(RTSP_START_SETUP_FAILED); // its frames could never be assembled
            return 0;
        }
        m_videoDec->SetVideoInfo(m_param.width, m_param.height, m_param.frameRate);
        // Stored only as a pair; without both, the assembler depends on the parameter sets that
        // arrive in the stream.
        if (m_sdp.m_spsLength > 0 && m_sdp.m_ppsLength > 0)
            m_videoDec->SetParameterSets(m_sdp.m_sps, m_sdp.m_spsLength, m_sdp.m_pps, m_sdp.m_ppsLength);
        m_state = kStateSetup;
        SendSetup(false);
    }
    return 0;
}

// Serves the video and the audio reply. m_audioState tells them apart: 1 means audio is still to
// be set up, 2 that its SETUP was sent, which happens only after the video one succeeded. A
// failure in state 2 is therefore the audio's and does not end the start.
int CRtspCliApp::OnSetupReply(int status, CRTSPPdu* pdu) {
    if (status == 200) {
        std::string session = pdu->GetMessage()->m_h.session;
        // Drops parameters after the id: "1234;timeout=60" becomes "1234". Without a semicolon
        // find gives npos and the whole text stays.
        session = session.substr(0, session.find(';'));
        CopyCut(m_sessionId, sizeof(m_sessionId), session.c_str());
        m_state = kStateReady;
        if (m_sdp.m_audioState == 1) {
            m_sdp.m_audioState = 2;
            SendSetup(true);
        } else {
            SendPlay();
        }
    } else if (m_sdp.m_audioState == 2) {
        SendPlay(); // the audio SETUP failed: go on with video only
    } else {
        StartDone(RTSP_START_SETUP_FAILED);
    }
    return 0;
}

int CRtspCliApp::OnPlayReply(int status) {
    // Set before StartDone wakes the thread in StartPlay, so that thread already finds the session
    // playing.
    if (status == 200)
        m_state = kStatePlaying;
    StartDone(status == 200 ? RTSP_START_OK : RTSP_START_PLAY_FAILED);
    return 0;
}

int CRtspCliApp::OnTeardownReply(int status) {
    if (status == 200)
        m_state = kStateClosed;
    return 0;
}

int CRtspCliApp::onDisconnect(int, int) {
    // Closed comes first, so that NewRequest refuses anything sent from now on, the broken
    // callback included.
    m_state = kStateClosed;
    StartDone(LostConnectionResult()); // a start under way ends at once
    RtspRealBrokenCallback callback;
    intptr_t user;
    {
        // Only the copy is made under the mutex; a consumer that stays long in its callback does
        // not block SetBrokenCallback.
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        callback = m_brokenCallback;
        user = m_brokenUser;
    }
    if (callback)
        callback(m_handle, -1, user);
    return 0;
}

// Requests sent by the server are not served; replies arrive through onResponse.
int CRtspCliApp::onSetup(int, int, CRTSPPdu*) {
    return 0;
}
int CRtspCliApp::onAnnounce(int, int, CRTSPPdu*) {
    return 0;
}
int CRtspCliApp::onTeardown(int, int, CRTSPPdu*) {
    return 0;
}
int CRtspCliApp::onOptions(int, int, CRTSPPdu*) {
    return 0;
}
int CRtspCliApp::onDescribe(int, int, CRTSPPdu*) {
    return 0;
}
int CRtspCliApp::onPlay(int, int, CRTSPPdu*) {
    return 0;
}
int CRtspCliApp::onPause(int, int, CRTSPPdu*) {
    return 0;
}
int CRtspCliApp::onRecord(int, int, CRTSPPdu*) {
    return 0;
}
int CRtspCliApp::onGetParameter(int, int, CRTSPPdu*) {
    return 0;
}
int CRtspCliApp::onSetParameter(int, int, CRTSPPdu*) {
    return 0;
}

int CRtspCliApp::onInterleavedData(int channel, int, const unsigned char* data, int length) {
    // Data on any channel counts as a sign of life, RTCP included.
    m_lastDataMs = RtspMonotonicMs();
    if (channel == 1) {
        // The server's RTCP on the video's control channel is what switches on the receiver
        // reports in KeepAlive.
        m_rtcpSeen = 1;
        return 1;
    }
    if (channel == 3)
        return 1;
    // Exists for this call only; the assembler keeps its own copy of what it needs.
    CRTPPacket packet;
    if (!packet.Attach(data, length))
        return 0; // shorter than the RTP header it announces
    if (channel == 0 && packet.GetSequence() > m_highestSeq)
        m_highestSeq = packet.GetSequence();
    ProcVideoPacket(channel == 0 ? m_videoDec : m_audioDec, &packet);
    return 0;
}

int CRtspCliApp::onDataLost(int) {
    m_needIFrame = true; // received bytes were dropped: wait for a fresh I frame
    return 0;
}

// Serves both streams despite its name. It feeds one packet in and then drains all frames that
// became ready, since a single packet can complete or unblock several. Only the video assembler
// may set m_needIFrame, as lost audio breaks no later picture.
int CRtspCliApp::ProcVideoPacket(CRtpStreamDec* assembler, const CRTPPacket* packet) {
    if (!packet || !assembler)
        return -1;
    bool dropped = false;
    const int result = assembler->inputData(packet, packet->GetTotalLength(), &dropped);
    if (dropped && assembler == m_videoDec)
        m_needIFrame = true;
    if (result != 0)
        return result;
    for (;;) {
        bool gap = false;
        const int got = assembler->GetFrame(m_frame, &gap);
        if (gap && assembler == m_videoDec)
            m_needIFrame = true; // a lost packet breaks the pictures that follow
        if (got >= 60)
            continue; // that frame is gone; a later one may be ready
        // Any other value below 60 means that nothing more is ready yet, so the loop ends until
        // the next packet.
        if (got != 0)
            break;
        const int type = m_frame->GetFrameType();
        if (m_needIFrame && type != CVdFrame::kTypeI) {
            m_frame->Clear();
            continue;
        }
        RtspRealDataCallback callback;
        intptr_t user;
        {
            // Read anew for each frame, so a callback replaced meanwhile takes effect with the
            // next frame, while this one goes wholly to the copy.
            std::lock_guard<std::mutex> lock(m_callbackMutex);
            callback = m_dataCallback;
            user = m_dataUser;
        }
        // The wait for an I frame ends with one that is handed on: a consumer whose callback
        // comes after the start (or after a null one) begins with a picture it can decode.
        if (type == CVdFrame::kTypeI && callback)
            m_needIFrame = false;
        if (type != CVdFrame::kTypeP && type != CVdFrame::kTypeI && type != CVdFrame::kTypeAudio) {
            m_frame->Clear();
            continue;
        }
        const int callbackType = type == CVdFrame::kTypeI ? RTSP_FRAME_I : RTSP_FRAME_OTHER;
        // Each buffer of the frame is handed over in a call of its own and released right after
        // it, which is why the data is valid only during the call. Without a callback the buffers
        // are still taken out and released.
        while (CPacket* buffer = m_frame->FrontPacket()) {
            if (buffer->GetLength() > 0 && callback)
                callback(m_handle, callbackType, buffer->GetData(), buffer->GetLength(), user);
            m_frame->PopFront();
            buffer->Release();
        }
        m_frame->Clear();
    }
    return 0;
}

bool CRtspCliApp::TimedOut(int64_t nowMs) {
    // A silence of exactly kInactivityMs is still in time; only a longer one counts.
    if (nowMs - m_lastDataMs.load() <= kInactivityMs)
        return false;
    return !m_timedOut.exchange(true); // one time-out, one report
}

void CRtspCliApp::CloseConnection() {
    // Stops the receiver reports for a connection that is about to close.
    m_rtcpSeen = 0;
    if (m_conn)
        m_conn->RequestClose();
}

// Called in every supervision round; the time stamps thin this out. With whole seconds, a report
// is due once 6 s have passed and an OPTIONS once 31 s have.
int CRtspCliApp::KeepAlive(RtspHandle handle) {
    if (handle == 0)
        return -1;
    const int64_t now = RtspNowSeconds();
    // The unsigned cast also covers a clock set back: now 100 against a stored 103 gives -3, which
    // turns into a huge number, so the report goes out at once and the stored time is corrected.
    if (m_rtcpSeen && static_cast<uint64_t>(now - m_rtcpTime) > 5) {
        m_rtcpTime = now;
        SendRtcpReport();
    }
    if (static_cast<uint64_t>(now - m_keepAliveTime.load()) > 30) {
        m_keepAliveTime = now;
        SendKeepAlive();
    }
    return 0;
}

// Sends a receiver report and a source description together as one RTCP compound packet. It goes
// out as raw interleaved data, past Submit, so it has no CSeq and no entry in m_pending.
int CRtspCliApp::SendRtcpReport() {
    CRtcpPacket report(CRtcpPacket::kReceiverReport);
    report.SetVersion(2);
    // Zeroed, so every field but the highest sequence number is reported as 0.
    RtcpReportBlock block{};
    block.highestSequence = static_cast<uint32_t>(m_highestSeq.load());
    report.AddReportBlock(1, block);
    CRtcpPacket sdes(CRtcpPacket::kSourceDescription);
    sdes.SetVersion(2);
    RtcpSdesChunk chunk{};
    chunk.itemType = 1; // CNAME
    // The length of the text without a NUL; it must change together with the text and the memcpy
    // below.
    chunk.itemLength = 10;
    memcpy(chunk.itemText, "onvif_rtsp", 10);
    sdes.AddSdesChunk(1, chunk);

    unsigned char frame[4 + 2 * CRtcpPacket::kBufferSize];
    const int rr = report.GetTotalBytes();
    const int sd = sdes.GetTotalBytes();
    // RTSP's interleaved framing: a dollar sign, the channel (1, video RTCP), then the length of
    // both packets, high byte first. A length of 300 would go out as 1 and 44.
    frame[0] = '$';
    frame[1] = 1;
    frame[2] = static_cast<unsigned char>((rr + sd) >> 8);
    frame[3] = static_cast<unsigned char>(rr + sd);
    memcpy(frame + 4, report.GetBuffer(), static_cast<size_t>(rr));
    memcpy(frame + 4 + rr, sdes.GetBuffer(), static_cast<size_t>(sd));
    if (m_conn)
        m_conn->SendRawData(0, frame, 4 + rr + sd);
    return 0;
}

int CRtspCliApp::SendKeepAlive() {
    // Stricter than the check in NewRequest, which refuses only a closed session: before PLAY is
    // answered the handshake's own requests are under way.
    if (!m_conn || m_state != kStatePlaying)
        return -1;
    // The reply itself is not needed, as inactivity is judged by interleaved data alone; the
    // request is therefore sent untracked.
    HTTPRequest* request = NewRequest("SendOptions", METHOD_OPTIONS, m_param.url, kOptionsAgent);
    return request && Submit(request, "SendOptions", false) >= 0 ? 0 : -1;
}

int CRtspCliApp::ClearQueue() {
    m_needIFrame = true;
    return 0;
}
