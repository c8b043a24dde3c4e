// A device for the consumer test, in a process of its own: it answers LAN searches for its gid on
// one loopback UDP port and echoes every message that reaches it over reliable UDP on another.
// Usage: tunlio_echo_device <gid>. Its first output line is "<search port> <data port>"; it ends
// when its standard input closes.
#include "SctTestKit.h"

#include "vantor/Sct.h"

#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint16_t kSearchRequest = 0xA007;
constexpr uint16_t kSearchReply = 0xA008;
constexpr size_t kGidField = 32;
constexpr int kStepMs = 200;

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void putLe16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

// A general search (all-zero gid) or one naming our gid gets the reply with our data port.
void answerSearch(int socket, const std::string& gid, uint16_t dataPort) {
    sctkit::Datagram request;
    if (!sctkit::receive(socket, request, 0))
        return;
    const std::vector<uint8_t>& r = request.bytes;
    if (r.size() < 4 + kGidField || le16(r.data()) != kSearchRequest)
        return;
    const std::string asked(reinterpret_cast<const char*>(r.data() + 4),
                            strnlen(reinterpret_cast<const char*>(r.data() + 4), kGidField));
    if (!asked.empty() && asked != gid)
        return;
    std::vector<uint8_t> reply(72, 0);
    putLe16(reply, 0, kSearchReply);
    putLe16(reply, 2, 68);
    memcpy(reply.data() + 4, gid.data(), gid.size() < kGidField - 1 ? gid.size() : kGidField - 1);
    putLe16(reply, 36, dataPort);
    sctkit::sendTo(socket, request.from, reply);
}

constexpr int kSendBufferBytes = 2 << 20;

// Queues the whole message, waiting while the send window is full; false when the link broke.
bool sendAll(int id, const char* data, int length, const std::atomic<bool>& running) {
    while (running) {
        const int sent = SCTSend(id, data, length);
        if (sent == length)
            return true;
        if (sent >= 0)
            return false;
        usleep(1000);
    }
    return false;
}

void echo(int id, const std::atomic<bool>& running) {
    // A window wide enough that the echo keeps up with what the channel sends.
    SCTSetOption(id, 1, kSendBufferBytes);
    std::vector<char> buffer(65536);
    while (running) {
        const int n = SCTRecv(id, buffer.data(), int(buffer.size()));
        if (n == 0)
            return; // closed by the peer
        if (n < 0)
            usleep(1000);
        else if (!sendAll(id, buffer.data(), n, running))
            return;
    }
}

void serve(int listener, const std::atomic<bool>& running) {
    while (running) {
        int id = SCTAcceptTimeOut(listener, nullptr, nullptr, kStepMs);
        if (id <= 0)
            continue;
        echo(id, running);
        SCTClose(&id);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <gid>\n", argv[0]);
        return 2;
    }
    const std::string gid = argv[1];
    uint16_t searchPort = 0;
    uint16_t dataPort = 0;
    const int search = sctkit::openUdp(&searchPort);
    const int data = sctkit::openUdp(&dataPort);
    startup();
    int listener = SCTOpen();
    if (search < 0 || data < 0 || listener <= 0 || SCTBind(listener, data) != 1 || SCTListen(listener, 4) != 1) {
        fprintf(stderr, "echo device: no sockets\n");
        return 1;
    }
    printf("%u %u\n", searchPort, dataPort);
    fflush(stdout);

    std::atomic<bool> running{true};
    std::thread server(serve, listener, std::cref(running));
    for (;;) {
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {search, POLLIN, 0}};
        if (poll(p, 2, -1) < 0)
            break;
        char c;
        if (p[0].revents != 0 && read(STDIN_FILENO, &c, 1) <= 0)
            break;
        if (p[1].revents != 0)
            answerSearch(search, gid, dataPort);
    }
    running = false;
    server.join();
    SCTClose(&listener);
    cleanup();
    close(search);
    close(data);
    return 0;
}
