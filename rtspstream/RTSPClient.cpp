/*
 * Runs the client side of an RTSP connection over a TCP client. Open connects and registers with
 * the shared receive loop; received bytes reach onData, which cuts them into interleaved frames
 * and messages for the listener. In the other direction, sendPacket and SendRawData keep queued
 * bytes alive in m_sendTable and m_rawTable until onSendDone removes them. Those tables and
 * m_sentEarly are guarded by m_sendLock, because a send can complete before its id has been
 * recorded.
 */
#include "RTSPClient.h"

#include "IRTSPListener.h"
#include "RTSPPdu.h"
#include "RtspLog.h"
#include "TPTCPClient.h"
#include "ThreadBase.h"
#include "http/src/http.h"

#include <cstring>

CRTSPClient::CRTSPClient(IRTSPListener* listener, int userValue)
    : m_tcp(new TPTCPClient(this, userValue)), m_listener(listener), m_userValue(userValue) {}

CRTSPClient::~CRTSPClient() {
    Shutdown();
    // The TCP client goes before the PDUs, since its queued rows may still point into their text.
    delete m_tcp;
    for (auto& entry : m_sendTable)
        entry.second->Release();
    RtspLog::Release(this);
}

namespace {
// The connect waits this long at most; afterwards a Poll (not used by the receive loop) waits
// this long for a wake-up that went missing.
const int kConnectSeconds = 3;
const int kIdleWaitSeconds = 30;
} // namespace

int CRTSPClient::ConnectTo(const char* address, int port) {
    m_tcp->SetSelectTimeout(kConnectSeconds, 0);
    const int result = m_tcp->Connect(address, port);
    m_tcp->SetSelectTimeout(kIdleWaitSeconds, 0);
    return result;
}

int CRTSPClient::Open(const char* address, int port) {
    m_address = address ? address : "";
    m_port = port;
    const int result = ConnectTo(address, port);
    if (result < 0)
        return result;
    RtspReceiveLoop& loop = RtspReceiveLoop::Instance();
    m_loopToken = loop.Add(this, result);
    // A zero token means the loop did not take the connection, so it is closed instead of staying
    // open unserved.
    if (m_loopToken == 0) {
        m_tcp->Close();
        return -1;
    }
    m_tcp->WatchBy(&loop, m_loopToken);
    return result;
}

int CRTSPClient::Shutdown() {
    // The connection leaves the loop before its socket closes; with the token cleared, a second
    // call skips this step.
    if (m_loopToken != 0) {
        RtspReceiveLoop::Instance().Remove(m_loopToken);
        m_loopToken = 0;
    }
    m_tcp->Close();
    return 0;
}

int CRTSPClient::PollOnce() {
    return m_tcp ? m_tcp->Poll() : 0;
}

int CRTSPClient::SendRawData(int tag, const unsigned char* data, int length) {
    if (!data || length <= 0)
        return -1;
    // The caller may reuse its buffer at once: the connection sends from its own copy.
    auto copy = std::make_unique<std::vector<unsigned char>>(data, data + length);
    const int id = m_tcp->Send(tag, copy->data(), length);
    if (id < 0)
        return id;
    CCritSecGuard guard(m_sendLock);
    // An id found in m_sentEarly has already been sent, and the copy is freed on return. Otherwise
    // the table takes it over; moving the pointer leaves the bytes where Send was told they are.
    if (m_sentEarly.erase(id) == 0)
        m_rawTable[id] = std::move(copy);
    return id;
}

int CRTSPClient::OnReady(uint32_t events) {
    // A requested close is carried out here, when the loop serves the connection.
    if (m_closeRequested) {
        m_tcp->Close();
        return 0;
    }
    // onData sets these again while Serve runs, so the result describes this call alone.
    m_mediaReceived = false;
    m_receiveFilled = false;
    m_tcp->Serve(events);
    return (m_mediaReceived ? RtspReceiveLoop::kMedia : 0) | (m_receiveFilled ? RtspReceiveLoop::kFilled : 0);
}

void CRTSPClient::RequestClose() {
    // Set first, so that OnReady and onClose already see it when the socket wakes the loop.
    m_closeRequested = true;
    m_tcp->ShutdownReceive(); // the socket reads as closed: the loop comes to it
}

int CRTSPClient::sendPacket(int tag, CRTSPPdu* pdu) {
    if (!pdu)
        return -1;
    HTTPCommon* message = pdu->GetMessage();
    if (!message)
        return -2;
    // This count keeps the text valid while it is queued; the failure path, the early-sent path or
    // onSendDone gives it back.
    pdu->AddRef();
    const char* text = message->ToText();
    const int id = m_tcp->Send(tag, reinterpret_cast<const unsigned char*>(text), message->TextLength());
    if (id < 0) {
        pdu->Release();
        return id;
    }
    CCritSecGuard guard(m_sendLock);
    if (m_sentEarly.erase(id)) {
        pdu->Release();
        return id;
    }
    auto old = m_sendTable.find(id);
    if (old != m_sendTable.end())
        old->second->Release();
    m_sendTable[id] = pdu;
    return id;
}

bool CRTSPClient::WaitSent(int sendId, int timeoutMs) {
    // Checks about every 5 ms, so a limit of 12 gives up at 15. An id in neither table counts as
    // sent.
    for (int waited = 0;; waited += 5) {
        {
            CCritSecGuard guard(m_sendLock);
            if (m_sendTable.find(sendId) == m_sendTable.end() && m_rawTable.find(sendId) == m_rawTable.end())
                return true;
        }
        if (waited >= timeoutMs || m_tcp->Socket() < 0)
            return false;
        RtspSleepMs(5);
    }
}

int CRTSPClient::onSendDone(int /*userValue*/, int /*tag*/, int sendId, int bytesSent) {
    if (bytesSent != 0)
        return 0;
    CCritSecGuard guard(m_sendLock);
    auto it = m_sendTable.find(sendId);
    if (it == m_sendTable.end()) {
        // In neither table means the sender has not recorded the id yet; it will find it in
        // m_sentEarly.
        if (m_rawTable.erase(sendId) == 0)
            m_sentEarly.insert(sendId);
        return 0;
    }
    it->second->Release();
    m_sendTable.erase(it);
    return 0;
}

int CRTSPClient::onClose(int userValue, int sock) {
    if (m_closeRequested)
        return 0; // the end that was asked for (its receiving was shut down): whoever asked reported it
    return m_listener->onDisconnect(userValue, sock);
}

// Skips bytes that cannot begin a message or an interleaved frame: up to the next '$' or
// the next line that starts with a request or response word. Returns the bytes to skip.
int CRTSPClient::SkipJunk(const unsigned char* p, int n) {
    // Starts at 1 because the caller has ruled out the first byte, so at least one byte is skipped
    // and the loop in onData advances.
    for (int i = 1; i < n; ++i) {
        if (p[i] == '$')
            return i;
        if (p[i - 1] == '\n' && LooksLikeMessageStart(reinterpret_cast<const char*>(p + i), n - i) != 0)
            return i;
    }
    return n;
}

int CRTSPClient::onData(int /*userValue*/, int sock, const unsigned char* data, int length) {
    // A full read hints that the socket holds more.
    m_receiveFilled = length >= TPTCPClient::kReceiveSize;
    if (m_buffer.AddData(data, length) != 0) {
        m_discardLeft = 0;
        m_listener->onDataLost(m_userValue);
        return -1;
    }
    for (;;) {
        const int n = m_buffer.UnreadCount();
        const unsigned char* p = m_buffer.Data();
        if (n <= 0)
            break;
        // A refused message may be longer than what has arrived: of 5000 bytes with 2000 here,
        // 3000 are left for later calls.
        if (m_discardLeft > 0) {
            const int k = m_discardLeft < n ? static_cast<int>(m_discardLeft) : n;
            m_buffer.Consume(k);
            m_discardLeft -= k;
            continue;
        }
        if (p[0] == '$') {
            if (n <= 4)
                break;
            const int channel = p[1];
            // Big-endian length: 0x05 0xDC is 1500, so the frame is handled once 1504 bytes are
            // there.
            const int frameLength = (p[2] << 8) | p[3];
            if (frameLength + 4 > n)
                break;
            // Frames of higher channels are consumed unreported, which keeps the stream aligned.
            if (channel <= 3) {
                m_listener->onInterleavedData(channel, sock, p + 4, frameLength);
                m_mediaReceived = true;
            }
            // Only now, because the payload handed out points into m_buffer.
            m_buffer.Consume(frameLength + 4);
            continue;
        }
        const int start = LooksLikeMessageStart(reinterpret_cast<const char*>(p), n);
        if (start == 0) {
            m_buffer.Consume(SkipJunk(p, n));
            continue;
        }
        // Too few bytes to decide; they stay for the next call.
        if (start == 2)
            break;
        int consumed = 0;
        int discard = 0;
        HTTPCommon* message = CreateMessage(reinterpret_cast<const char*>(p), n, &consumed, true, &discard);
        if (!message) {
            if (discard > 0) {
                RtspLog::Write(this, "CRTSPClient::onData(): message refused, skipping %d bytes\n", discard);
                m_discardLeft = discard;
                if (n >= 5 && std::memcmp(p, "RTSP/", 5) == 0)
                    m_listener->onRefusedReply(m_userValue);
                continue;
            }
            // No message and nothing to discard: the bytes wait for more data.
            break;
        }
        // Without progress the loop would meet the same bytes again. No PDU holds the message yet,
        // so it is deleted here.
        if (consumed < 1) {
            delete message;
            break;
        }
        CRTSPPdu* pdu = new CRTSPPdu;
        pdu->SetMessage(message);
        pdu->SetRaw(reinterpret_cast<const char*>(p), consumed);
        m_buffer.Consume(consumed);
        // Holds the PDU through the callback; a listener that keeps it longer needs its own count.
        pdu->AddRef();
        if (message->m_protocol == PROTOCOL_RTSP)
            Dispatch(sock, pdu);
        else if (!message->IsRequest())
            m_listener->onOtherProtocolReply(m_userValue);
        pdu->Release();
    }
    return 0;
}

void CRTSPClient::Dispatch(int sock, CRTSPPdu* pdu) {
    const int u = m_userValue;
    switch (pdu->GetMessage()->m_method) {
    case METHOD_OPTIONS:
        m_listener->onOptions(u, sock, pdu);
        break;
    case METHOD_DESCRIBE:
        m_listener->onDescribe(u, sock, pdu);
        break;
    case METHOD_ANNOUNCE:
        m_listener->onAnnounce(u, sock, pdu);
        break;
    case METHOD_SETUP:
        m_listener->onSetup(u, sock, pdu);
        break;
    case METHOD_PLAY:
        m_listener->onPlay(u, sock, pdu);
        break;
    case METHOD_PAUSE:
        m_listener->onPause(u, sock, pdu);
        break;
    case METHOD_TEARDOWN:
        m_listener->onTeardown(u, sock, pdu);
        break;
    case METHOD_GET_PARAMETER:
        m_listener->onGetParameter(u, sock, pdu);
        break;
    case METHOD_SET_PARAMETER:
        m_listener->onSetParameter(u, sock, pdu);
        break;
    case METHOD_RECORD:
        m_listener->onRecord(u, sock, pdu);
        break;
    // Replies land here, as does a request whose method is not listed above.
    default:
        m_listener->onResponse(u, sock, pdu);
        break;
    }
}
