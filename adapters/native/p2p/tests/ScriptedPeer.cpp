/*
 * Plays a device peer on one UDP socket shared by two threads: the test's thread registers,
 * accepts the link and sends queries, while a receive thread passes each datagram to handle.
 * handle stores the client's request, its address and the query answer under m_lock and signals
 * m_changed, on which AcceptLink and WaitQueryAnswer wait. The expected order is Register,
 * AcceptLink, then SendQuery, whose destination is known only after a request has come in.
 * Messages starting with 0x2012 are little-endian, the reliable-UDP packets starting with 0x1201
 * big-endian.
 */
#include "ScriptedPeer.h"

#include "P2pSocket.h"
#include "P2pTime.h"
#include "TeaCipher.h"
#include "WireBytes.h"

#include <chrono>
#include <cstring>

namespace {

constexpr int kConnectRequestSize = 464;
constexpr int kPunchSize = 120;

void header(uint8_t* m, uint16_t type) {
    PutLe16(m, 0x2012);
    PutLe16(m + 2, type);
}

void putText(uint8_t* field, size_t size, const std::string& text) {
    Text_CopyBounded(reinterpret_cast<char*>(field), size, "%s", text.c_str());
}

} // namespace

ScriptedPeer::ScriptedPeer(const FakeRendezvous& server, const std::string& id, int version)
    : m_server(Sock_Address(server.ip(0), server.port(0))), m_id(id), m_version(version) {
    m_socket = Sock_BindUdpOn("127.0.0.1", 0);
    // Started last, when the socket is bound and the members that run uses are initialised.
    m_thread = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer() {
    m_running = false;
    // The thread leaves after its current receive times out or returns; the socket is closed only
    // then, as run still uses it.
    m_thread.join();
    Sock_Close(&m_socket);
}

// Repeats the datagram until the server lists the id, at most 100 times 20 ms apart, about two
// seconds. An id that is already registered sends nothing.
bool ScriptedPeer::Register(const FakeRendezvous& server) {
    for (int attempt = 0; attempt < 100 && !server.isRegistered(m_id); ++attempt) {
        uint8_t m[20 + 104] = {};
        header(m, 1021);
        PutLe32(m + 4, uint32_t(P2pTime_NowSeconds()));
        PutLe32(m + 8, uint32_t(m_version));
        PutLe32(m + 12, 1);
        // The field is 104 bytes, so the id may have at most 103 characters plus its terminator.
        memcpy(m + 20, m_id.c_str(), m_id.size() + 1);
        // The first 16 bytes of the message are the key, so they must be complete before this
        // call; the length at offset 16 lies outside the key and can follow. The size rounds up to
        // whole blocks: an 8-character id with its terminator is 9 bytes and becomes 16.
        const int n = Tea_Encipher(m + 20, int(m_id.size() + 1), m);
        PutLe32(m + 16, uint32_t(n));
        Sock_SendDatagram(m_socket, m, 20 + n, &m_server);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return server.isRegistered(m_id);
}

bool ScriptedPeer::AcceptLink() {
    std::vector<uint8_t> request;
    {
        std::unique_lock<std::mutex> guard(m_lock);
        // The predicate also accepts a request that arrived before this call. m_request is not
        // cleared, so a second call answers the same request again.
        if (!m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return !m_request.empty(); }))
            return false;
        // Copied so that the lock is not held while the answer is built and sent.
        request = m_request;
    }
    uint8_t m[kConnectRequestSize] = {};
    header(m, 1004);
    PutLe32(m + 4, m_linkNumber);
    putText(m + 8, 100, m_id);
    memcpy(m + 108, request.data() + 8, 100); // the client's id
    PutLe16(m + 226, uint32_t(Sock_LocalPort(m_socket)));
    // A nonzero number here marks an answer; handle takes a 1004 message as a request only when
    // this field is 0.
    PutLe32(m + 328, GetLe32(request.data() + 4)); // the request this one answers
    PutLe32(m + 352, uint32_t(P2pTime_NowSeconds()));
    PutLe32(m + 356, uint32_t(m_version));
    PutLe32(m + 360, 1);
    Sock_SendDatagram(m_socket, m, sizeof m, &m_server);
    return true;
}

int ScriptedPeer::port() const {
    return Sock_LocalPort(m_socket);
}

sockaddr_in ScriptedPeer::clientAddress() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_client;
}

std::vector<uint8_t> ScriptedPeer::Punch() const {
    std::vector<uint8_t> m(kPunchSize, 0);
    header(m.data(), 2000);
    PutLe32(m.data() + 4, m_linkNumber);
    putText(m.data() + 8, 100, m_id);
    PutLe32(m.data() + 112, uint32_t(m_version));
    PutLe32(m.data() + 116, 1);
    return m;
}

std::vector<uint8_t> ScriptedPeer::PunchAnswer() const {
    std::vector<uint8_t> m = Punch();
    PutLe16(m.data() + 2, 2001);
    PutLe32(m.data() + 116, 0);
    return m;
}

std::vector<uint8_t> ScriptedPeer::Keepalive() const {
    std::vector<uint8_t> m(24, 0);
    header(m.data(), 2002);
    PutLe32(m.data() + 8, uint32_t(m_version));
    PutLe32(m.data() + 12, 1);
    return m;
}

void ScriptedPeer::SendQuery(const char* text1, const char* text2) {
    uint8_t m[72] = {};
    header(m, 2007);
    putText(m + 4, 32, text1);
    putText(m + 36, 36, text2);
    const sockaddr_in to = clientAddress();
    Sock_SendDatagram(m_socket, m, sizeof m, &to);
}

// Returns false after 10 seconds and leaves *answer untouched. The flag is not reset, so once an
// answer has arrived later calls return the latest one at once.
bool ScriptedPeer::WaitQueryAnswer(int* answer) {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_queryAnswered; }))
        return false;
    *answer = m_queryAnswer;
    return true;
}

void ScriptedPeer::run() {
    uint8_t buffer[2048];
    while (m_running) {
        sockaddr_in from{};
        // The timeout lets the loop look at m_running even when nothing arrives.
        const int got = Sock_ReceiveFrom(m_socket, buffer, sizeof buffer, &from, 20000);
        if (got > 0)
            handle(buffer, got, from);
    }
}

void ScriptedPeer::handle(uint8_t* m, int length, const sockaddr_in& from) {
    // The two protocols differ in their second byte: 0x1201 big-endian is 12 01 on the wire,
    // 0x2012 little-endian is 12 20.
    if (length >= 20 && GetBe16(m) == 0x1201 && GetBe16(m + 2) == 0x1000) {
        PutBe16(m + 2, 0x1001); // a reliable-UDP probe: answered, so the client's stream stays alive
        Sock_SendDatagram(m_socket, m, length, &from);
        return;
    }
    if (length < 4 || GetLe16(m) != 0x2012)
        return;
    switch (GetLe16(m + 2)) {
    case 1004:
        // The length check comes first because it covers every offset read below.
        if (length >= kConnectRequestSize && GetLe32(m + 328) == 0) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_request.assign(m, m + kConnectRequestSize);
            // One byte more than the 16-byte field, so the text is terminated even when the field
            // is full.
            char ip[17] = {};
            memcpy(ip, m + 208, 16);
            m_client = Sock_Address(ip, int(GetLe16(m + 224)));
            m_changed.notify_all();
        }
        break;
    case 2000:
        // Counted whether or not it is answered, so a test can watch punches arrive while answers
        // are off.
        ++m_punches;
        if (m_answerPunches && length >= kPunchSize) {
            const std::vector<uint8_t> answer = PunchAnswer();
            Sock_SendDatagram(m_socket, answer.data(), int(answer.size()), &from);
        }
        break;
    case 2002: {
        // Keepalives are answered whatever AnswerPunches was set to.
        const std::vector<uint8_t> keepalive = Keepalive();
        Sock_SendDatagram(m_socket, keepalive.data(), int(keepalive.size()), &from);
        break;
    }
    case 2008:
        if (length >= 8) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queryAnswered = true;
            m_queryAnswer = int32_t(GetLe32(m + 4));
            m_changed.notify_all();
        }
        break;
    default:
        break;
    }
}
