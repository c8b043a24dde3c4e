// The Sadp stand-in: asks the simulator's search port for the devices of maker "hikvision" and
// hands every answer to the caller's callback on its own thread.
#include "Sadp.h"

#include "DevsimPersonality.h"
#include "FixedText.h"
#include "MakerLanSearch.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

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
    MakerLanSearch lan("hikvision");
    if (!lan.isOpen())
        return;
    MakerLanEntry entry;
    while (!search().stop) {
        lan.askEvery(std::chrono::seconds(1));
        if (!lan.next(50, &entry) || !lan.firstHeard(entry))
            continue;
        const SadpDeviceInfo info = toInfo(entry);
        for (int i = search().copies; i > 0 && !search().stop; --i)
            callback(&info, user);
    }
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
