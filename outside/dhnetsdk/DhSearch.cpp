// The LAN search of the dhnetsdk stand-in: asks the simulator's search port for the devices of
// maker "dahua" and hands every answer (and the answers a test added) to the callback on the
// search's own thread.
#include "DhState.h"

#include "MakerLanSearch.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace devsim;
using namespace dhnet;

namespace {

struct Search {
    std::mutex mutex; // the fields below
    std::map<int, std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> running;
    int next = 1;
};

Search& search() {
    static Search* s = new Search;
    return *s;
}

DhSearchAnswer toAnswer(const MakerLanEntry& e) {
    DhSearchAnswer a{};
    a.family = 4;
    copyText(a.address, sizeof a.address, e.address);
    a.port = e.port;
    copyText(a.mask, sizeof a.mask, e.mask);
    copyText(a.mac, sizeof a.mac, e.mac);
    copyText(a.deviceType, sizeof a.deviceType, e.model);
    return a;
}

void run(DhSearchCallback callback, void* user, std::shared_ptr<std::atomic<bool>> stop) {
    std::vector<DhSearchAnswer> extra;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        extra = state().extraAnswers;
    }
    for (const DhSearchAnswer& a : extra)
        if (!*stop)
            callback(&a, user);
    MakerLanSearch lan("dahua");
    if (!lan.isOpen())
        return;
    MakerLanEntry entry;
    while (!*stop) {
        lan.askEvery(std::chrono::seconds(1));
        if (!lan.next(50, &entry) || !lan.firstHeard(entry)) // each device (MAC, port) once per search
            continue;
        const DhSearchAnswer answer = toAnswer(entry);
        callback(&answer, user);
    }
}

} // namespace

DHSDK_API int32_t DHSDK_StartSearchDevices(DhSearchCallback callback, void* user, const char*) {
    countCall();
    if (!callback)
        return fail(DHSDK_ERROR_ARGUMENT, 0);
    std::lock_guard<std::mutex> lock(search().mutex);
    const int id = search().next++;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    search().running[id] = {std::thread(run, callback, user, stop), stop};
    return id;
}

DHSDK_API int DHSDK_StopSearchDevices(int32_t id) {
    countCall();
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(search().mutex);
        auto it = search().running.find(id);
        if (it == search().running.end())
            return fail(DHSDK_ERROR_HANDLE, 0);
        *it->second.second = true;
        thread = std::move(it->second.first);
        search().running.erase(it);
    }
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
    return 1;
}

DHSDK_API void DHSDK_TestAddSearchAnswer(const char* address, const char* deviceType, int family) {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!address) {
        state().extraAnswers.clear();
        return;
    }
    DhSearchAnswer a{};
    a.family = family;
    // An over-long address fills the field without its terminator, as a device may send it.
    memcpy(a.address, address, std::min(strlen(address), sizeof a.address));
    a.port = 37777;
    copyText(a.mac, sizeof a.mac, "3c:ef:8c:00:00:01");
    copyText(a.deviceType, sizeof a.deviceType, deviceType ? deviceType : "");
    state().extraAnswers.push_back(a);
}
