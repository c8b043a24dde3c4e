/*
 * Sends a maker's search request over loopback UDP and picks the well-formed answers from the same
 * socket. The socket is never bound explicitly: the first send gives it the port that answers come
 * back to, so a request has to go out before next() can hear one. The object owns the socket until
 * its destructor.
 */
#include "MakerLanSearch.h"

#include "DevsimControl.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devsim {

MakerLanSearch::MakerLanSearch(const std::string& maker)
    : m_maker(maker), m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

MakerLanSearch::~MakerLanSearch() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool MakerLanSearch::ask() {
    if (m_fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(defaultSearchPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Writer request;
    // The head goes in as 8 raw bytes, without the length that str() puts before the maker.
    request.data().assign(kMakerSearchHead, kMakerSearchHead + 8);
    request.str(m_maker);
    const bool sent = ::sendto(m_fd, request.data().data(), request.data().size(), 0, reinterpret_cast<sockaddr*>(&to),
                               sizeof to) > 0;
    m_anySent = m_anySent || sent;
    return sent;
}

void MakerLanSearch::askEvery(std::chrono::milliseconds period) {
    const auto now = std::chrono::steady_clock::now();
    // m_asked marks the first call, as m_lastAsked holds no real time yet. A failed send also
    // counts, so it is retried only after period.
    if (m_asked && now - m_lastAsked < period)
        return;
    ask();
    m_asked = true;
    m_lastAsked = now;
}

bool MakerLanSearch::next(int waitMs, MakerLanEntry* entry) {
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
        return false;
    uint8_t buffer[2048];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    // One datagram is taken per call, so false can mean a foreign or malformed answer as well as a
    // timeout, and can come before waitMs is over.
    if (n <= 8 || memcmp(buffer, kMakerAnswerHead, 8) != 0)
        return false;
    Reader r(buffer + 8, static_cast<size_t>(n) - 8);
    MakerLanEntry e;
    if (!e.read(r) || !r.atEnd() || e.maker != m_maker)
        return false;
    *entry = std::move(e);
    return true;
}

bool MakerLanSearch::firstHeard(const MakerLanEntry& entry) {
    return m_seen.insert({entry.mac, entry.port}).second;
}

} // namespace devsim
