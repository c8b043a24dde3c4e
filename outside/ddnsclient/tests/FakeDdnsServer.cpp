/*
 * Runs a single thread that polls a wake pipe, the listening socket and the accepted clients, and
 * answers the newline-terminated lines they send. Start() opens the descriptors before it starts
 * that thread; Stop() wakes it through the pipe, joins it and then closes them. The setters may be
 * called while it runs: they share m_mutex with the answering code, so a change applies from the
 * next line handled.
 */
#include "FakeDdnsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

FakeDdnsServer::FakeDdnsServer() = default;

FakeDdnsServer::~FakeDdnsServer() {
    Stop();
}

bool FakeDdnsServer::Start() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0 || ::pipe(m_wake) != 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0, so bind picks a free one and getsockname writes it back into
    // addr for Port().
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 8) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return false;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void FakeDdnsServer::Stop() {
    // Without a running thread, as after a failed Start() or an earlier Stop(), just the
    // descriptors still open are closed; the -1 set below makes a repeated call harmless.
    if (m_thread.joinable()) {
        char c = 'q';
        (void)!::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    for (int* fd : {&m_listen, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void FakeDdnsServer::SetEntry(const std::string& id, const Entry& entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[id] = entry;
}

void FakeDdnsServer::SetRawAnswer(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_raw = line;
}

void FakeDdnsServer::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

void FakeDdnsServer::Serve() {
    std::vector<int> clients;
    std::vector<std::string> buffers;
    for (;;) {
        // Rebuilt in each round: entry 0 is the wake pipe, entry 1 the listener, and client i sits
        // at i + 2.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (int c : clients)
            fds.push_back({c, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        for (size_t i = 0; i < clients.size();) {
            if (!(fds[i + 2].revents & (POLLIN | POLLHUP))) {
                ++i;
                continue;
            }
            char buf[256];
            ssize_t n = ::recv(clients[i], buf, sizeof buf, 0);
            // Zero means the client closed, a negative value an error. The client leaves all three
            // vectors together so that i and i + 2 still match, and i stays put because the next
            // client has moved into its place.
            if (n <= 0) {
                ::close(clients[i]);
                clients.erase(clients.begin() + static_cast<long>(i));
                buffers.erase(buffers.begin() + static_cast<long>(i));
                fds.erase(fds.begin() + static_cast<long>(i) + 2);
                continue;
            }
            buffers[i].append(buf, static_cast<size_t>(n));
            size_t nl;
            // TCP keeps no line borders: "QUERY a\nQUERY b\nQU" gives two answers and leaves "QU"
            // in the buffer until more arrives.
            while ((nl = buffers[i].find('\n')) != std::string::npos) {
                const std::string line = buffers[i].substr(0, nl);
                buffers[i].erase(0, nl + 1);
                m_queries++;
                std::string reply;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // Goes on to the next buffered line. The query is already counted, so
                    // Queries() grows in silent mode too.
                    if (m_silent)
                        continue;
                    if (!m_raw.empty()) {
                        reply = m_raw;
                    } else {
                        // "QUERY cam1" gives "cam1"; a line without the prefix is looked up under
                        // an empty id.
                        const std::string id = line.rfind("QUERY ", 0) == 0 ? line.substr(6) : std::string();
                        auto it = m_entries.find(id);
                        if (it == m_entries.end()) {
                            reply = "NOTFOUND";
                        } else {
                            const Entry& e = it->second;
                            reply = "OK " + e.address + " " + std::to_string(e.v132) + " " + std::to_string(e.v140) +
                                    " " + std::to_string(e.v144) + " " + std::to_string(e.v148);
                        }
                    }
                }
                reply += "\n";
                (void)!::send(clients[i], reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ++i;
        }
        // Accepted after the polled clients are served: fds holds an entry for those only.
        if (fds[1].revents & POLLIN) {
            int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                clients.push_back(c);
                buffers.emplace_back();
                m_connections++;
            }
        }
    }
    for (int c : clients)
        ::close(c);
}
