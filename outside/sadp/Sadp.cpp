// The Sadp stand-in: asks the simulator's search port for the devices of maker "hikvision" and
// hands every answer to the caller's callback on its own thread.
#include "Sadp.h"

#include "DevsimControl.h"
#include "DevsimPersonality.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace devsim;

namespace {

struct Search {
    std::mutex mutex; // the thread handle
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> copies{1};
};

Search& search() {
    static Search* s = new Search;
    return *s;
}

void copyText(char* field, size_t size, const std::string& text) {
    const size_t n = std::min(size - 1, text.size());
    memcpy(field, text.data(), n);
    field[n] = 0;
}

SadpDeviceInfo toInfo(const MakerLanEntry& e) {
    SadpDeviceInfo info{};
    copyText(info.serialNumber, sizeof info.serialNumber, e.model + e.mac);
    copyText(info.mac, sizeof info.mac, e.mac);
    copyText(info.address, sizeof info.address, e.address);
    copyText(info.mask, sizeof info.mask, e.mask);
    info.deviceType = e.typeCode;
    info.port = e.port;
    copyText(info.description, sizeof info.description, e.name);
    return info;
}

void run(SadpDeviceCallback callback, void* user) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(defaultSearchPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Writer request;
    request.data().assign(kMakerSearchHead, kMakerSearchHead + 8);
    request.str("hikvision");
    std::set<std::pair<std::string, int>> seen; // (MAC, port): each device once per search
    auto lastAsked = std::chrono::steady_clock::time_point();
    uint8_t buffer[2048];
    while (!search().stop) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastAsked >= std::chrono::seconds(1)) {
            ::sendto(fd, request.data().data(), request.data().size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            lastAsked = now;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 8 || memcmp(buffer, kMakerAnswerHead, 8) != 0)
            continue;
        Reader r(buffer + 8, static_cast<size_t>(n) - 8);
        MakerLanEntry entry;
        if (!entry.read(r) || !r.atEnd() || entry.maker != "hikvision" || !seen.insert({entry.mac, entry.port}).second)
            continue;
        const SadpDeviceInfo info = toInfo(entry);
        for (int i = search().copies; i > 0 && !search().stop; --i)
            callback(&info, user);
    }
    ::close(fd);
}

} // namespace

SADP_API int SADP_Start_V30(SadpDeviceCallback callback, int mode, void* user) {
    if (!callback || mode != 1)
        return 0;
    std::lock_guard<std::mutex> lock(search().mutex);
    if (search().thread.joinable())
        return 0;
    search().stop = false;
    search().thread = std::thread(run, callback, user);
    return 1;
}

SADP_API int SADP_Stop(void) {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(search().mutex);
        if (!search().thread.joinable())
            return 0;
        search().stop = true;
        thread = std::move(search().thread);
    }
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
    return 1;
}

SADP_API void SADP_TestSetAnswerCopies(int copies) {
    search().copies = copies > 0 ? copies : 1;
}
