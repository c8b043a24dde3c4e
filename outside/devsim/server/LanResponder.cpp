/*
 * Answers device searches and network-setting requests that arrive as UDP datagrams on one socket.
 * start() also opens a second kind of socket, one per device and bound to that device's address,
 * so m_replyFds runs parallel to m_devices and index i means the same device in both. run(), on a
 * detached thread, tells the requests apart by length and head, builds the answers from the
 * devices and sends them back to the sender through the socket of the device concerned.
 */
#include "LanResponder.h"

#include "Corvane.h"
#include "DeviceServer.h"

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace devsim {

// The reply sockets come first and the thread last, so run() finds an entry in m_replyFds for each
// device. False as soon as one socket cannot be opened; no thread is started then.
bool LanResponder::start(int port) {
    for (SimDevice* d : m_devices) {
        int any = 0;
        const int fd = listenLoopback(any, SOCK_DGRAM, d->address());
        if (fd < 0)
            return false;
        m_replyFds.push_back(fd);
    }
    m_fd = listenLoopback(port, SOCK_DGRAM);
    if (m_fd < 0)
        return false;
    m_port = port;
    std::thread([this] { run(); }).detach();
    return true;
}

void LanResponder::run() {
    uint8_t buf[2048];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Any receive error but an interrupted call ends the thread, and with it all
            // answering.
            return;
        }
        auto reply = [&](const std::vector<uint8_t>& d, int fd) {
            ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        };
        if (n == 8 && memcmp(buf, "VDSRCH1", 8) == 0) {
            for (size_t i = 0; i < m_devices.size(); ++i) {
                SimDevice* d = m_devices[i];
                if (d->silent || d->config().maker != "native")
                    continue;
                std::vector<uint8_t> out(8, 0);
                memcpy(out.data(), "VDLAN1", 6);
                std::vector<uint8_t> entry = d->lanEntry();
                out.insert(out.end(), entry.begin(), entry.end());
                reply(out, m_replyFds[i]);
            }
        } else if (n > 8 && memcmp(buf, kMakerSearchHead, 8) == 0) {
            Reader r(buf + 8, static_cast<size_t>(n) - 8);
            const std::string maker = r.str();
            // The name has to fill the rest of the datagram, or it gets no answer.
            if (!r.atEnd())
                continue;
            for (size_t i = 0; i < m_devices.size(); ++i) {
                SimDevice* d = m_devices[i];
                if (d->silent || d->config().maker != maker)
                    continue;
                Writer w;
                w.data().assign(kMakerAnswerHead, kMakerAnswerHead + 8);
                d->makerLanEntry().write(w);
                reply(w.data(), m_replyFds[i]);
            }
        } else if (n == 8 + static_cast<ssize_t>(sizeof(CorvaneNetBlock)) && memcmp(buf, "VDSET1", 7) == 0) {
            CorvaneNetBlock block;
            memcpy(&block, buf + 8, sizeof block);
            int32_t result = -1;
            int answerFd = m_fd;
            for (size_t i = 0; i < m_devices.size(); ++i) {
                SimDevice* d = m_devices[i];
                // Read before readdress(), which can change the address; the comparison below
                // decides whether a new socket is needed.
                const uint32_t was = d->address();
                if (!d->silent && strncmp(d->config().mac.c_str(), block.mac, sizeof block.mac) == 0 &&
                    d->readdress(buf + 8, sizeof block)) {
                    result = 1;
                    // A device that moved answers from its new address from now on.
                    int any = 0;
                    // The new socket is opened before the old one is closed, so a failure leaves
                    // the device answering from its old socket.
                    const int moved = d->address() == was ? -1 : listenLoopback(any, SOCK_DGRAM, d->address());
                    if (moved >= 0) {
                        ::close(m_replyFds[i]);
                        m_replyFds[i] = moved;
                    }
                    answerFd = m_replyFds[i];
                }
            }
            std::vector<uint8_t> out(12, 0);
            memcpy(out.data(), "VDSETOK", 7);
            // The result follows the 8-byte head in host byte order.
            memcpy(out.data() + 8, &result, 4);
            reply(out, answerFd);
        }
    }
}

} // namespace devsim
