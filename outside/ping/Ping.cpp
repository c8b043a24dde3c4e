/*
 * Decides whether a host is present at an IPv4 address by asking three sources in order: a
 * scripted answer, an installed probe, then TCP connections to a few ports. The script is one
 * process-wide object whose mutex guards the table, the probe and its user pointer. Ping copies
 * what it needs under that lock and lets go before any step that may block.
 */
#include "Ping.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kAnswered = 1;
constexpr int kNothing = 0;
// One wait covers the whole set of sockets, so a silent address costs about 300 ms, not 300 ms for
// each of the eight ports.
constexpr int kWaitMs = 300;
// Ports a camera, a recorder, a computer or a router usually serves.
constexpr unsigned short kPorts[] = {80, 443, 22, 554, 8000, 34567, 445, 139};

struct Script {
    std::mutex mutex;
    std::map<std::string, int> answers;
    PingProbe probe = nullptr;
    void* user = nullptr;
    bool environmentRead = false;
};

Script& TheScript() {
    static Script script;
    return script;
}

// Entries of VELMO_PING_ANSWERS, under the script's lock.
void ReadEnvironment(Script& script) {
    if (script.environmentRead)
        return;
    // Set before the lookup, so an unset variable is remembered too and later changes to it have
    // no effect.
    script.environmentRead = true;
    const char* text = std::getenv("VELMO_PING_ANSWERS");
    if (!text)
        return;
    std::stringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, ',')) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        char* end = nullptr;
        const std::string value = entry.substr(equals + 1);
        const long result = std::strtol(value.c_str(), &end, 10);
        if (!value.empty() && *end == '\0')
            script.answers[entry.substr(0, equals)] = int(result);
    }
}

// Starts a connection to each port; the host answers when one is taken or refused in time.
int ProbeNetwork(const in_addr& address) {
    std::vector<pollfd> sockets;
    bool answered = false;
    for (unsigned short port : kPorts) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr = address;
        // A refusal counts because it shows that something at the address replied.
        if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 || errno == ECONNREFUSED) {
            answered = true;
            close(fd);
            break;
        }
        if (errno != EINPROGRESS) {
            close(fd);
            continue;
        }
        sockets.push_back(pollfd{fd, POLLOUT, 0});
    }
    if (!answered && !sockets.empty() && poll(sockets.data(), sockets.size(), kWaitMs) > 0) {
        for (const pollfd& p : sockets) {
            if (!(p.revents & (POLLOUT | POLLERR | POLLHUP)))
                continue;
            int error = 0;
            socklen_t size = sizeof error;
            // A finished connect may also have failed, so SO_ERROR decides: 0 is taken,
            // ECONNREFUSED is refused, and an error such as EHOSTUNREACH is no answer.
            if (getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && (error == 0 || error == ECONNREFUSED))
                answered = true;
        }
    }
    for (const pollfd& p : sockets)
        close(p.fd);
    return answered ? kAnswered : kNothing;
}

} // namespace

extern "C" int Ping(const char* address) {
    if (!address)
        return kAnswered;
    const std::string text(address);
    PingProbe probe = nullptr;
    void* user = nullptr;
    {
        Script& script = TheScript();
        std::lock_guard<std::mutex> locker(script.mutex);
        ReadEnvironment(script);
        const auto found = script.answers.find(text);
        if (found != script.answers.end())
            return found->second;
        probe = script.probe;
        user = script.user;
    }
    if (probe)
        return probe(address, user);
    in_addr parsed{};
    if (inet_pton(AF_INET, address, &parsed) != 1)
        return kAnswered;
    return ProbeNetwork(parsed);
}

extern "C" void Ping_SetAnswer(const char* address, int result) {
    if (!address)
        return;
    Script& script = TheScript();
    std::lock_guard<std::mutex> locker(script.mutex);
    // Read first, so that a later first read cannot overwrite the answer set here.
    ReadEnvironment(script);
    script.answers[address] = result;
}

extern "C" void Ping_ClearAnswers(void) {
    Script& script = TheScript();
    std::lock_guard<std::mutex> locker(script.mutex);
    // Without this, the next Ping could load the environment's entries into the table just
    // emptied.
    script.environmentRead = true;
    script.answers.clear();
}

extern "C" void Ping_SetProbe(PingProbe probe, void* user) {
    Script& script = TheScript();
    std::lock_guard<std::mutex> locker(script.mutex);
    // Both change under one lock, so Ping never pairs a probe with another's user pointer. A Ping
    // that has already copied the old pair may still be using it after this returns.
    script.probe = probe;
    script.user = user;
}
