// The AutoSearchDevice stand-in: asks the simulator's search port for the devices of maker "ync"
// and hands each answer (once per search) to the searcher's callback on its own thread.
#include "AutoSearchDevice.h"

#include "DevsimControl.h"
#include "DevsimPersonality.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace devsim;

namespace {

// The state of one search. stop is atomic because the search thread reads it without the mutex;
// callback and user are handed to the thread as copies when it starts.
struct Searcher {
    std::mutex mutex; // callback, user, thread
    ASDAnswerCallback callback = nullptr;
    void* user = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
};

struct Library {
    std::mutex mutex;
    std::map<ASD_HANDLE, std::shared_ptr<Searcher>> searchers;
    // Made-up answers ordered for the next search; ASD_Start takes them and sets them back to 0.
    int madeUp = 0, longAddresses = 0;
};

Library& library() {
    static Library* l = new Library; // never destroyed: search threads may outlive the statics
    return *l;
}

// Returns a shared pointer so that the Searcher outlives the lock, even if another thread erases
// it from the map meanwhile. An unknown handle gives nullptr.
std::shared_ptr<Searcher> searcherOf(ASD_HANDLE handle) {
    std::lock_guard<std::mutex> lock(library().mutex);
    auto it = library().searchers.find(handle);
    return it == library().searchers.end() ? nullptr : it->second;
}

// Cuts text that is too long and always ends it with a zero: size 4 turns "abcdef" into "abc".
// size must be at least 1, or size - 1 wraps round.
void copyText(char* field, size_t size, const std::string& text) {
    const size_t n = std::min(size - 1, text.size());
    memcpy(field, text.data(), n);
    field[n] = 0;
}

void run(Searcher* s, ASDAnswerCallback callback, void* user, int madeUp, int longAddresses) {
    for (int i = 0; i < madeUp && !s->stop; ++i) {
        ASDAnswer a{};
        // Keeps the last two parts at two digits and different for each answer: i = 95 ends in
        // 11:15.
        copyText(a.mac, sizeof a.mac, "02:59:4e:00:" + std::to_string(10 + i / 90) + ":" + std::to_string(10 + i % 90));
        // The first longAddresses answers get the long form, the others count through 10.8: i =
        // 260 gives 10.8.1.11.
        copyText(a.address, sizeof a.address,
                 i < longAddresses ? "fd00:1234:5678::" + std::to_string(i + 1)
                                   : "10.8." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
        a.port = 554;
        callback(a, nullptr, user);
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(defaultSearchPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Writer request;
    request.data().assign(kMakerSearchHead, kMakerSearchHead + 8);
    request.str("ync");
    std::set<std::pair<std::string, int>> seen;
    // The clock's zero point, so the first pass normally asks at once; after that the request is
    // repeated each second, since datagrams can be lost.
    auto lastAsked = std::chrono::steady_clock::time_point();
    uint8_t buffer[2048];
    while (!s->stop) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastAsked >= std::chrono::seconds(1)) {
            ::sendto(fd, request.data().data(), request.data().size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            lastAsked = now;
        }
        pollfd p{fd, POLLIN, 0};
        // The short wait bounds how long a stop goes unnoticed when nothing arrives.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Also covers a failed recv, which gives -1, before the length is used.
        if (n <= 8 || memcmp(buffer, kMakerAnswerHead, 8) != 0)
            continue;
        Reader r(buffer + 8, static_cast<size_t>(n) - 8);
        MakerLanEntry entry;
        // The insert comes last, so only readable answers of this maker are remembered. A device
        // counts as new by MAC and port together.
        if (!entry.read(r) || entry.maker != "ync" || !seen.insert({entry.mac, entry.port}).second)
            continue;
        ASDAnswer a{};
        copyText(a.name, sizeof a.name, entry.name);
        copyText(a.mac, sizeof a.mac, entry.mac);
        copyText(a.address, sizeof a.address, entry.address);
        a.port = entry.port;
        callback(a, nullptr, user);
    }
    ::close(fd);
}

} // namespace

ASD_API int ASD_Init(void) {
    return 0;
}

ASD_API void ASD_Release(void) {}

ASD_API ASD_HANDLE ASD_CreateSearcher(void) {
    auto s = std::make_shared<Searcher>();
    ASD_HANDLE handle = s.get();
    std::lock_guard<std::mutex> lock(library().mutex);
    library().searchers[handle] = s;
    return handle;
}

ASD_API void ASD_DestroySearcher(ASD_HANDLE handle) {
    // Must come before the lock: ASD_Stop takes the same mutex through searcherOf and would block
    // forever.
    ASD_Stop(handle);
    std::lock_guard<std::mutex> lock(library().mutex);
    library().searchers.erase(handle);
}

ASD_API int ASD_SetAnswerCallback(ASD_HANDLE handle, ASDAnswerCallback callback, void*, void* user) {
    auto s = searcherOf(handle);
    if (!s || !callback)
        return -1;
    std::lock_guard<std::mutex> lock(s->mutex);
    s->callback = callback;
    s->user = user;
    return 0;
}

ASD_API int ASD_Start(ASD_HANDLE handle) {
    auto s = searcherOf(handle);
    if (!s)
        return -1;
    int madeUp, longAddresses;
    {
        std::lock_guard<std::mutex> lock(library().mutex);
        madeUp = library().madeUp;
        longAddresses = library().longAddresses;
        library().madeUp = library().longAddresses = 0;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    // A thread that has not been joined counts as running even if its search has ended, so a
    // second start needs ASD_Stop first.
    if (!s->callback || s->thread.joinable())
        return -1;
    s->stop = false;
    s->thread = std::thread(run, s.get(), s->callback, s->user, madeUp, longAddresses);
    return 0;
}

ASD_API void ASD_Stop(ASD_HANDLE handle) {
    auto s = searcherOf(handle);
    if (!s)
        return;
    // Moved out under the lock but joined after it, so a callback that needs the mutex can finish
    // while this waits.
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->stop = true;
        thread = std::move(s->thread);
    }
    if (!thread.joinable())
        return;
    // True when the callback itself calls stop; a thread cannot join itself.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

ASD_API void ASD_TestAddAnswers(int count, int longAddresses) {
    std::lock_guard<std::mutex> lock(library().mutex);
    library().madeUp = count > 0 ? count : 0;
    library().longAddresses = longAddresses > 0 ? longAddresses : 0;
}
