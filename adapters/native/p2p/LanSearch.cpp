/*
 * Sends one search request to a multicast group and as a directed broadcast, then gathers the
 * answers into the caller's text as lines of the form uuid=...,ip=.... The text itself serves as
 * the list of devices already seen.
 */
#include "P2pClient.h"
#include "P2pSocket.h"
#include "WireBytes.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>

namespace {
constexpr int kSearchPort = 60320;
constexpr const char* kSearchGroup = "239.255.255.255";
constexpr uint16_t kRequest = 0x1000;
constexpr uint16_t kAnswer = 0x2000;
constexpr int kMaxAnswer = 1402;
} // namespace

int P2P_SearchLan(char* text, unsigned size) {
    int s = Sock_Create(SOCK_DGRAM);
    if (!s)
        return -1;
    Sock_SetBroadcast(s);
    Sock_SetMulticastTtl(s);
    Sock_JoinMulticast(s, kSearchGroup);
    if (text && size > 0)
        text[0] = '\0';
    uint8_t request[102] = {};
    PutBe16(request, kRequest);
    Sock_SendTo(s, request, sizeof request, kSearchGroup, kSearchPort);
    Sock_DirectedBroadcast(s, request, sizeof request, kSearchPort);
    int count = 0;
    uint8_t answer[kMaxAnswer + 1];
    // Discarded and repeated answers use up attempts too, so a busy network cannot keep the loop
    // running.
    for (int attempt = 0; attempt < 100 && text && size > 0; ++attempt) {
        sockaddr_in from{};
        const int n = Sock_ReceiveFrom(s, answer, kMaxAnswer, &from, 10000);
        // Two type bytes and at least one byte of id are needed.
        if (n < 3 || GetBe16(answer) != kAnswer)
            continue;
        answer[n] = 0;
        // The id comes from the network: only its printable characters make it into the list.
        std::string id;
        for (const uint8_t* c = answer + 2; *c; ++c)
            if (*c >= 0x20 && *c < 0x7F)
                id += char(*c);
        char ip[16];
        Text_AddressOf(from, ip, sizeof ip);
        // The closing comma keeps id 12 from matching a listed 123.
        std::string key = std::string("uuid=") + id + ",";
        if (strstr(text, key.c_str()))
            continue;
        const std::string line = key + "ip=" + ip + "\n";
        // Equality stops as well, since strcat also writes a NUL.
        if (strlen(text) + line.size() >= size)
            break;
        strcat(text, line.c_str());
        ++count;
    }
    Sock_Close(&s);
    return count;
}
