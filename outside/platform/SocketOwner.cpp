/*
 * Traces loopback TCP sockets to processes and users through /proc. Both public functions scan
 * /proc/net/tcp with ForEachTcpRow: ListensOnLoopback collects the inodes of the matching
 * listeners and then looks for one of them among the process's descriptor links, while
 * LoopbackPeerUser takes the uid straight from the matching row. Each call reads the table afresh,
 * so an answer holds only for the moment of reading.
 */
#include "SocketOwner.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// The address as the kernel's bytes read on a little-endian machine: 127.0.0.1.
constexpr unsigned kLoopback = 0x0100007F;
// Connection states as the table's st column gives them, in hex.
constexpr unsigned kEstablished = 0x01;
constexpr unsigned kListen = 0x0A;

struct TcpRow {
    unsigned localAddress = 0, localPort = 0, remoteAddress = 0, remotePort = 0, state = 0, uid = 0;
    unsigned long inode = 0;
};

// Calls take for each IPv4 socket of the system's table until it answers true.
template <class Take> void ForEachTcpRow(Take take) {
    FILE* table = std::fopen("/proc/net/tcp", "r");
    if (!table)
        return;
    char line[512];
    if (!std::fgets(line, sizeof line, table)) { // the heading
        std::fclose(table);
        return;
    }
    while (std::fgets(line, sizeof line, table)) {
        // Fields read with %* are not counted, so a complete row gives 7; a row that parses short
        // is skipped.
        TcpRow row;
        // "  sl  local_address rem_address   st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode"
        if (std::sscanf(line, " %*u: %8X:%4X %8X:%4X %2X %*8X:%*8X %*2X:%*8X %*8X %u %*d %lu", &row.localAddress,
                        &row.localPort, &row.remoteAddress, &row.remotePort, &row.state, &row.uid, &row.inode) != 7)
            continue;
        if (take(row))
            break;
    }
    std::fclose(table);
}

// The inodes of the IPv4 sockets that listen on 127.0.0.1:port.
std::set<unsigned long> LoopbackListeners(uint16_t port) {
    std::set<unsigned long> inodes;
    ForEachTcpRow([&](const TcpRow& row) {
        // Ports are printed as plain hex numbers, 8080 as 1F90, and need no byte swapping.
        if (row.localAddress == kLoopback && row.localPort == port && row.state == kListen && row.inode != 0)
            inodes.insert(row.inode);
        // False keeps the scan going, since several sockets may listen on one port.
        return false;
    });
    return inodes;
}

} // namespace

bool ListensOnLoopback(long pid, uint16_t port) {
    if (pid <= 0 || port == 0)
        return false;
    const std::set<unsigned long> listeners = LoopbackListeners(port);
    if (listeners.empty())
        return false;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (!fds)
        return false;
    bool found = false;
    while (dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[64];
        const std::string link = folder + '/' + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        // readlink does not terminate its result; the size passed above leaves room for this byte.
        target[n] = '\0';
        unsigned long inode = 0;
        // A socket's link reads like socket:[12345]; links to files or pipes do not match the
        // pattern.
        if (std::sscanf(target, "socket:[%lu]", &inode) == 1 && listeners.count(inode)) {
            found = true;
            break;
        }
    }
    closedir(fds);
    return found;
}

long LoopbackPeerUser(uint16_t peerPort, uint16_t localPort) {
    long user = -1;
    if (peerPort == 0 || localPort == 0)
        return user;
    ForEachTcpRow([&](const TcpRow& row) {
        // This is the peer's own row, where its port is the local one. The row of the near end has
        // the ports swapped and would give that end's user.
        if (row.localAddress != kLoopback || row.localPort != peerPort || row.remoteAddress != kLoopback ||
            row.remotePort != localPort || row.state != kEstablished)
            return false;
        user = long(row.uid);
        return true;
    });
    return user;
}

} // namespace platform
