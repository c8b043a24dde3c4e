// The libdads stand-in: asks the simulator's search port for the devices of maker "teksdk" and
// hands every answer to the caller's callback on its own thread.
#include "libdads.h"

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

constexpr int32_t kVersion = 2;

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

void run(DadSearchCallback callback) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(defaultSearchPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Writer request;
    request.data().assign(kMakerSearchHead, kMakerSearchHead + 8);
    request.str("teksdk");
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
        MakerLanEntry e;
        if (!e.read(r) || !r.atEnd() || e.maker != "teksdk" || !seen.insert({e.mac, e.port}).second)
            continue;
        for (int i = search().copies; i > 0 && !search().stop; --i)
            callback(kVersion, e.model.c_str(), e.mac.c_str(), e.address.c_str(), e.mask.c_str(), "0.0.0.0", e.port, 80,
                     e.channels, 0, 0, e.name.c_str(), "", (e.model + e.mac).c_str(), e.typeCode, "");
    }
    ::close(fd);
}

} // namespace

DADS_API int DAD_StartService(DadSearchCallback callback) {
    if (!callback)
        return 0;
    std::lock_guard<std::mutex> lock(search().mutex);
    if (search().thread.joinable())
        return 0;
    search().stop = false;
    search().thread = std::thread(run, callback);
    return 1;
}

DADS_API int DAD_StopService(void) {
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

DADS_API void DAD_TestSetAnswerCopies(int copies) {
    search().copies = copies > 0 ? copies : 1;
}
